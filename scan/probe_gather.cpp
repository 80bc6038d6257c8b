// The gather paths of the pair probe, for catalogues with more marked pairs than the buckets
// hold apart: each position's pair is looked up with a gather (16 positions at a time with
// AVX-512, 8 with AVX2) in a table of a byte per pair, whose bits are the classes of the byte
// that may follow it (PairProbe::follow_class). Close to the bucket paths' speed whatever
// the catalogue's size, and only what the pair and the byte after it allow is left.
#include "scan/probe_paths.h"

#if defined(TABSCOUT_PROBE_X86)

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from _mm512_undefined_epi32(), which its
// flow analysis then reports as maybe uninitialized inside the headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tabscout::probe_paths {

__attribute__((target("avx512f,avx512bw"))) void avx512_gather_steps(const PairProbe::Tables& tables,
                                                                      const std::uint8_t* at, std::uint64_t* out,
                                                                      std::size_t count) noexcept {
  const __m512i seven = _mm512_set1_epi32(7);
  const __m512i one = _mm512_set1_epi32(1);
  const auto* follows = reinterpret_cast<const int*>(tables.pair_follows.data());
  for (std::size_t j = 0; j < count; ++j, at += 64) {
    if (avx512_one_value(at)) {
      out[j] = one_value_step(tables, at);
      continue;
    }
    std::uint64_t bits = 0;
    for (unsigned k = 0; k < 64; k += 16) {
      const __m512i first = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)));
      const __m512i second = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k + 1)));
      const __m512i next = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k + 2)));
      const __m512i pair = _mm512_or_si512(first, _mm512_slli_epi32(second, 8));
      // Four bytes from the pair's entry on; the low one is the entry.
#if defined(__GNUC__) && !defined(__clang__)
      // Unoptimised, GCC's gather is a macro that passes its all-ones mask, an unsigned
      // __mmask16, to a builtin taking a signed short.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
      const __m512i entry = _mm512_i32gather_epi32(pair, follows, 1);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      const __m512i mixed = _mm512_xor_si512(_mm512_xor_si512(next, _mm512_srli_epi32(next, 3)), _mm512_srli_epi32(next, 6));
      const __m512i bit = _mm512_srlv_epi32(entry, _mm512_and_si512(mixed, seven));
      bits |= std::uint64_t{_mm512_test_epi32_mask(bit, one)} << k;
    }
    out[j] = bits;
  }
}

__attribute__((target("avx2"))) void avx2_gather_steps(const PairProbe::Tables& tables, const std::uint8_t* at,
                                                        std::uint64_t* out, std::size_t count) noexcept {
  const __m256i seven = _mm256_set1_epi32(7);
  const auto* follows = reinterpret_cast<const int*>(tables.pair_follows.data());
  for (std::size_t j = 0; j < count; ++j, at += 64) {
    const __m256i same = _mm256_set1_epi8(static_cast<char>(at[0]));
    const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)), same);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 33)), same);
    if (at[0] == at[64] && _mm256_movemask_epi8(_mm256_and_si256(a, b)) == -1) {
      out[j] = one_value_step(tables, at);
      continue;
    }
    std::uint64_t bits = 0;
    for (unsigned k = 0; k < 64; k += 8) {
      const __m256i first = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + k)));
      const __m256i second = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + k + 1)));
      const __m256i next = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + k + 2)));
      const __m256i pair = _mm256_or_si256(first, _mm256_slli_epi32(second, 8));
      const __m256i entry = _mm256_i32gather_epi32(follows, pair, 1);
      const __m256i mixed = _mm256_xor_si256(_mm256_xor_si256(next, _mm256_srli_epi32(next, 3)), _mm256_srli_epi32(next, 6));
      // The class's bit moved to the top of its lane, where movemask reads it.
      const __m256i bit = _mm256_sllv_epi32(entry, _mm256_sub_epi32(_mm256_set1_epi32(31), _mm256_and_si256(mixed, seven)));
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(bit)))) << k;
    }
    out[j] = bits;
  }
}

}  // namespace tabscout::probe_paths

#endif
