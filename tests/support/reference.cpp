/*
 * Reads text reference files from the project's test data folder. Blank lines and lines starting
 * with '#' are skipped. The files are read either as whitespace-separated numbers or as 'name:
 * value' pairs.
 */
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

std::ifstream open_reference(const std::string& file) {
  std::ifstream in(std::string(TABSCOUT_TEST_DATA) + "/reference/" + file);
  // A missing or unopenable file throws instead of yielding an empty list.
  if (!in) throw std::runtime_error("missing reference file " + file);
  return in;
}

}  // namespace

std::vector<std::uint64_t> reference_numbers(const std::string& file, int base) {
  auto in = open_reference(file);
  std::vector<std::uint64_t> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) values.push_back(std::stoull(word, nullptr, base));
  }
  return values;
}

std::vector<std::pair<std::string, std::string>> reference_named(const std::string& file) {
  auto in = open_reference(file);
  std::vector<std::pair<std::string, std::string>> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    // Lines without a colon are dropped silently.
    if (colon == std::string::npos) continue;
    auto value = line.substr(colon + 1);
    // Strips only leading spaces. A value of all spaces becomes empty, because find_first_not_of
    // returns npos and erase then clears the rest.
    value.erase(0, value.find_first_not_of(' '));
    values.emplace_back(line.substr(0, colon), value);
  }
  return values;
}

}  // namespace tabscout::testing
