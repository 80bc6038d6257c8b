// The paths of the pair probe (scan/probe.h), one function each; the vector ones are built
// for their instruction sets through target attributes, so the rest of the program stays
// baseline x86-64, and are called only where the processor has those instructions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/probe.h"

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
#endif

}  // namespace tabscout::probe_paths
