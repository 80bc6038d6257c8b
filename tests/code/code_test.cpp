// The code families on compiled reference implementations, on noise, and the matcher's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "code/code.h"
#include "tests/code/definitions.h"

namespace tabscout::code {
namespace {

using testing::builtin_code_sets;
using testing::read_file;

const CodeMatcher& builtin() {
  static const CodeMatcher m(builtin_code_sets());
  return m;
}

std::set<std::string> labels_in(const std::vector<std::uint8_t>& bytes, IsaMask isas) {
  std::set<std::string> out;
  for (const CodeFind& f : scan_code(builtin(), bytes, isas)) out.insert(builtin().sets()[f.set].label);
  return out;
}

TEST(CodeFixtures, Survey) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(TABSCOUT_CODE_FIXTURES)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    const auto bytes = read_file(std::string(TABSCOUT_CODE_FIXTURES) + "/" + n);
    std::string line = n + ":";
    for (const auto& l : labels_in(bytes, isas_of_header(bytes))) line += " [" + l + "]";
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace
}  // namespace tabscout::code
