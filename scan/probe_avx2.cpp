// The nibble path of the pair probe: a byte's bucket mask is the AND of the masks of its low
// and its high nibble, each one vpshufb lookup in a 16-entry table; the pair's two bytes and
// its follow bytes each have their tables.
#include "scan/probe_paths.h"

#if defined(TABSCOUT_PROBE_X86)

#include <immintrin.h>

namespace tabscout::probe_paths {
namespace {

constexpr unsigned GROUPS = PairProbe::Tables::NIBBLE_GROUPS;
constexpr unsigned FOLLOWS = PairProbe::FOLLOWS;

struct NibbleTables {
  __m256i first_low[GROUPS], first_high[GROUPS], second_low[GROUPS], second_high[GROUPS];
  __m256i follow_low[FOLLOWS][GROUPS], follow_high[FOLLOWS][GROUPS];
};

__attribute__((target("avx2"))) inline __m256i broadcast(const std::array<std::uint8_t, 16>& t) noexcept {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// The low and the high nibbles of the 32 bytes from `at`.
struct Nibbles {
  __m256i low, high;
};
__attribute__((target("avx2"))) inline Nibbles nibbles(const std::uint8_t* at) noexcept {
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return {_mm256_and_si256(v, nibble), _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)};
}

__attribute__((target("avx2"))) inline __m256i lookup(__m256i low_table, __m256i high_table, Nibbles n) noexcept {
  return _mm256_and_si256(_mm256_shuffle_epi8(low_table, n.low), _mm256_shuffle_epi8(high_table, n.high));
}

// Bit k set: the scan may have to visit at + k, for k < 32.
__attribute__((target("avx2"))) inline std::uint32_t step32(const NibbleTables& t, const PairProbe::Tables& tables,
                                                              const std::uint8_t* at) noexcept {
  // 33 bytes of one value: the pair's own mark answers for all 32 positions.
  const __m256i same = _mm256_set1_epi8(static_cast<char>(at[0]));
  const __m256i equal = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), same),
                                         _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)), same));
  if (_mm256_movemask_epi8(equal) == -1) return tables.run_marked[at[0]] != 0 ? ~std::uint32_t{0} : 0;
  const Nibbles n0 = nibbles(at);
  const Nibbles n1 = nibbles(at + 1);
  Nibbles nf[FOLLOWS];
  for (unsigned f = 0; f < FOLLOWS; ++f) nf[f] = nibbles(at + PairProbe::FOLLOW_OFFSETS[f]);
  __m256i any = _mm256_setzero_si256();
  for (unsigned g = 0; g < GROUPS; ++g) {
    __m256i all = _mm256_and_si256(lookup(t.first_low[g], t.first_high[g], n0),
                                   lookup(t.second_low[g], t.second_high[g], n1));
    for (unsigned f = 0; f < FOLLOWS; ++f)
      all = _mm256_and_si256(all, lookup(t.follow_low[f][g], t.follow_high[f][g], nf[f]));
    any = _mm256_or_si256(any, all);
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
    for (unsigned f = 0; f < FOLLOWS; ++f) {
      t.follow_low[f][g] = broadcast(tables.follow_low[f][g]);
      t.follow_high[f][g] = broadcast(tables.follow_high[f][g]);
    }
  }
  for (std::size_t j = 0; j < count; ++j, at += 64)
    out[j] = step32(t, tables, at) | std::uint64_t{step32(t, tables, at + 32)} << 32;
}

}  // namespace tabscout::probe_paths

#endif
