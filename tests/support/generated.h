// Generated scan inputs full of the catalogue's own tables, their near misses, found-set
// members and runs of equal bytes: where the prefilter and the plain pass could disagree.
#pragma once

#include <cstdint>
#include <vector>

namespace tabscout::testing {

std::vector<std::uint8_t> generated_input(std::uint64_t seed, std::size_t approximate_size);

}  // namespace tabscout::testing
