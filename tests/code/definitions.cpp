#include "tests/code/definitions.h"

#include <fstream>
#include <stdexcept>

#include "scan/catalogue.h"

namespace tabscout::code::testing {

// The code sets as the engine read them from the catalogue it embeds: the tests check the
// decoders and the matcher against the very sets a scan uses, parsed by the one parser.
std::vector<CodeSet> builtin_code_sets() {
  const auto& compiled = compiled_of(Catalogue::instance());
  if (!compiled.code) throw std::runtime_error("the built-in catalogue holds no code sets");
  return compiled.code->sets();
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tabscout::code::testing
