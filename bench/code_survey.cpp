// Lists the code finds of each file named on the command line (or read from standard input, one
// path a line): "path<TAB>isa<TAB>label<TAB>first<TAB>last<TAB>members/need". Used to measure what
// completes on real programs (crypto libraries, and the non-crypto programs of a machine).
#include <cstdio>
#include <iostream>
#include <string>

#include "code/code.h"
#include "tests/code/definitions.h"

int main(int argc, char** argv) {
  using namespace tabscout::code;
  const CodeMatcher matcher(testing::builtin_code_sets());
  const auto survey = [&](const std::string& path) {
    std::vector<std::uint8_t> bytes;
    try {
      bytes = testing::read_file(path);
    } catch (const std::exception&) {
      return;
    }
    const IsaMask isas = isas_of_header(bytes);
    for (const CodeFind& f : scan_code(matcher, bytes, isas)) {
      const CodeSet& s = matcher.sets()[f.set];
      std::printf("%s\t%s\t%s\t%#llx\t%#llx\t%zu/%zu\n", path.c_str(), std::string(isa_name(f.isa)).c_str(),
                  s.label.c_str(), static_cast<unsigned long long>(f.first_offset),
                  static_cast<unsigned long long>(f.last_offset), f.members_seen, s.need);
    }
  };
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) survey(argv[i]);
  } else {
    for (std::string line; std::getline(std::cin, line);) survey(line);
  }
}
