// The nibble path of the pair probe: a byte's bucket mask is the AND of the masks of its low
// and its high nibble, each one vpshufb lookup in a 16-entry table.
#include "scan/probe_paths.h"

#if defined(TABSCOUT_PROBE_X86)

#include <immintrin.h>

namespace tabscout::probe_paths {
namespace {

constexpr unsigned GROUPS = PairProbe::Tables::NIBBLE_GROUPS;

struct NibbleTables {
  __m256i first_low[GROUPS], first_high[GROUPS], second_low[GROUPS], second_high[GROUPS];
};

__attribute__((target("avx2"))) inline __m256i broadcast(const std::array<std::uint8_t, 16>& t) noexcept {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// Bit k set: position at + k may be marked, for k < 32.
__attribute__((target("avx2"))) inline std::uint32_t step32(const NibbleTables& t,
                                                              const std::uint8_t* at) noexcept {
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  const __m256i low0 = _mm256_and_si256(v0, nibble);
  const __m256i high0 = _mm256_and_si256(_mm256_srli_epi16(v0, 4), nibble);
  const __m256i low1 = _mm256_and_si256(v1, nibble);
  const __m256i high1 = _mm256_and_si256(_mm256_srli_epi16(v1, 4), nibble);
  __m256i any = _mm256_setzero_si256();
  for (unsigned g = 0; g < GROUPS; ++g) {
    const __m256i first = _mm256_and_si256(_mm256_shuffle_epi8(t.first_low[g], low0),
                                           _mm256_shuffle_epi8(t.first_high[g], high0));
    const __m256i second = _mm256_and_si256(_mm256_shuffle_epi8(t.second_low[g], low1),
                                            _mm256_shuffle_epi8(t.second_high[g], high1));
    any = _mm256_or_si256(any, _mm256_and_si256(first, second));
  }
  const __m256i none = _mm256_cmpeq_epi8(any, _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}

}  // namespace

__attribute__((target("avx2"))) void avx2_steps(const PairProbe::Tables& tables,
                                                const std::uint8_t* at, std::uint64_t* out,
                                                std::size_t count) noexcept {
  NibbleTables t;
  for (unsigned g = 0; g < GROUPS; ++g) {
    t.first_low[g] = broadcast(tables.first_low[g]);
    t.first_high[g] = broadcast(tables.first_high[g]);
    t.second_low[g] = broadcast(tables.second_low[g]);
    t.second_high[g] = broadcast(tables.second_high[g]);
  }
  for (std::size_t j = 0; j < count; ++j, at += 64)
    out[j] = step32(t, at) | std::uint64_t{step32(t, at + 32)} << 32;
}

}  // namespace tabscout::probe_paths

#endif
