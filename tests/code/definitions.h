// The catalogue's code sets and the fixtures, for the tests of the decoders and the matcher.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "code/code.h"

namespace tabscout::code::testing {
std::vector<CodeSet> builtin_code_sets();  // the engine's, from catalogue/code/
std::vector<std::uint8_t> read_file(const std::string& path);
}  // namespace tabscout::code::testing
