// The paths of the pair probe (scan/probe.h), one function each; the vector ones are built
// for their instruction sets through target attributes, so the rest of the program stays
// baseline x86-64, and are called only where the processor has those instructions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/probe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tabscout::probe_paths {

void scalar_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                  std::size_t count) noexcept;

#if defined(__x86_64__)
#define TABSCOUT_PROBE_X86 1
void sse2_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                std::size_t count) noexcept;
void avx2_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                std::size_t count) noexcept;
void avx512_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                  std::size_t count) noexcept;
// The paths that look pairs up in Tables::pair_follows with gathers.
void avx2_gather_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                       std::size_t count) noexcept;
void avx512_gather_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                         std::size_t count) noexcept;

// A step of 64 positions over 65 bytes of one value (zero pages, padding): the pair's own mark
// answers for all of them. Each path tests for such a run its own way, then answers alike.
inline std::uint64_t one_value_step(const PairProbe::Tables& tables, const std::uint8_t* at) noexcept {
  return tables.run_marked[at[0]] != 0 ? ~std::uint64_t{0} : 0;
}

// Whether the 65 bytes from `at` on are one value: the test of the AVX-512 paths, with buckets
// and with gathers.
__attribute__((target("avx512f,avx512bw"))) inline bool avx512_one_value(const std::uint8_t* at) noexcept {
  const __m512i v0 = _mm512_loadu_si512(at);
  const __m512i v1 = _mm512_loadu_si512(at + 1);
  const __m512i same = _mm512_set1_epi8(static_cast<char>(at[0]));
  return (_mm512_cmpeq_epi8_mask(v0, same) & _mm512_cmpeq_epi8_mask(v1, same)) == ~__mmask64{0};
}
#endif

}  // namespace tabscout::probe_paths
