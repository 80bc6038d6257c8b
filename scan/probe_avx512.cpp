// The byte-table path of the pair probe: each byte's bucket mask is one lookup in a
// 256-entry table, done as two 128-entry vpermi2b lookups chosen by the byte's top bit. The
// pair's two bytes and its follow bytes each have their table.
#include "scan/probe_paths.h"

#if defined(TABSCOUT_PROBE_X86)

#include <immintrin.h>

namespace tabscout::probe_paths {
namespace {

using Group = PairProbe::Tables;
constexpr unsigned GROUPS = Group::BYTE_GROUPS;

struct ByteTable {
  __m512i quarter[4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline ByteTable load_table(
    const std::array<std::uint8_t, 256>& table) noexcept {
  ByteTable t;
  for (unsigned q = 0; q < 4; ++q) t.quarter[q] = _mm512_load_si512(table.data() + 64 * q);
  return t;
}

// The table's entries for the 64 bytes of v; `high` holds the bytes with their top bit set.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookup(
    const ByteTable& t, __m512i v, __mmask64 high) noexcept {
  const __m512i low_half = _mm512_permutex2var_epi8(t.quarter[0], v, t.quarter[1]);
  const __m512i high_half = _mm512_permutex2var_epi8(t.quarter[2], v, t.quarter[3]);
  return _mm512_mask_blend_epi8(high, low_half, high_half);
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void avx512_steps(
    const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
    std::size_t count) noexcept {
  constexpr unsigned FOLLOWS = PairProbe::FOLLOWS;
  ByteTable first[GROUPS];
  ByteTable second[GROUPS];
  ByteTable follow[FOLLOWS][GROUPS];
  for (unsigned g = 0; g < GROUPS; ++g) {
    first[g] = load_table(tables.first[g]);
    second[g] = load_table(tables.second[g]);
    for (unsigned f = 0; f < FOLLOWS; ++f) follow[f][g] = load_table(tables.follow[f][g]);
  }
  for (std::size_t j = 0; j < count; ++j, at += 64) {
    if (avx512_one_value(at)) {
      out[j] = one_value_step(tables, at);
      continue;
    }
    const __m512i v0 = _mm512_loadu_si512(at);
    const __m512i v1 = _mm512_loadu_si512(at + 1);
    const __mmask64 high0 = _mm512_movepi8_mask(v0);
    const __mmask64 high1 = _mm512_movepi8_mask(v1);
    __m512i vf[FOLLOWS];
    __mmask64 highf[FOLLOWS];
    for (unsigned f = 0; f < FOLLOWS; ++f) {
      vf[f] = _mm512_loadu_si512(at + PairProbe::FOLLOW_OFFSETS[f]);
      highf[f] = _mm512_movepi8_mask(vf[f]);
    }
    __mmask64 bits = 0;
    for (unsigned g = 0; g < GROUPS; ++g) {
      __m512i both = _mm512_and_si512(lookup(first[g], v0, high0), lookup(second[g], v1, high1));
      for (unsigned f = 0; f + 1 < FOLLOWS; ++f) both = _mm512_and_si512(both, lookup(follow[f][g], vf[f], highf[f]));
      bits |= _mm512_test_epi8_mask(both, lookup(follow[FOLLOWS - 1][g], vf[FOLLOWS - 1], highf[FOLLOWS - 1]));
    }
    out[j] = bits;
  }
}

}  // namespace tabscout::probe_paths

#endif
