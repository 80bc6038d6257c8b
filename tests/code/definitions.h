// Reads the [code "LABEL"] sections of a definition file into code sets: just enough of the
// catalogue format for the tests, which run on the very file the catalogue embeds.
#pragma once
#include <string>
#include <vector>

#include "code/code.h"

namespace tabscout::code::testing {
std::vector<CodeSet> read_code_sets(const std::string& path);
std::vector<CodeSet> builtin_code_sets();  // catalogue/code/code-families.def
std::vector<std::uint8_t> read_file(const std::string& path);
}  // namespace tabscout::code::testing
