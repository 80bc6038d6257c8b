// Build step: writes the pair probe's bucket plans for the built-in catalogues (the scanner
// builds' and tabscout's, in every selection of byte orders) and the built-in definition
// files as the parser reads them, as C++ to the two files named. A file is rewritten only
// when it changes.
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "scan/catalogue.h"
#include "scan/prepared_definitions.h"
#include "scan/prefilter.h"
#include "scan/probe_plans.h"

namespace {

// Writes `source` to `path` unless the file holds it already; false on a write error.
bool update(const char* path, const std::string& source) {
  std::ifstream old(path, std::ios::binary);
  std::stringstream text;
  text << old.rdbuf();
  if (old && text.str() == source) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << source;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tabscout_prepare_plans PLANS.cpp DEFINITIONS.cpp\n";
    return 2;
  }
  using namespace tabscout;
  std::vector<const Prefilter*> filters;
  for (const Catalogue* catalogue : {&Catalogue::detectors(), &Catalogue::instance()})
    for (const auto orders : {OrderSelection::little, OrderSelection::big, OrderSelection::both})
      filters.push_back(&compiled_of(*catalogue).prefilter(orders));
  return update(argv[1], prepared_plans_source(filters)) && update(argv[2], prepared_definitions_source(builtin_definitions()))
             ? 0
             : 1;
}
