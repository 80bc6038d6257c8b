// Build step: writes the pair probe's bucket plans for the built-in catalogues (the scanner
// builds' and tabscout's, in every selection of byte orders) as C++ to the file named.
// The file is rewritten only when it changes.
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "scan/catalogue.h"
#include "scan/prefilter.h"
#include "scan/probe_plans.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tabscout_prepare_plans OUTPUT.cpp\n";
    return 2;
  }
  using namespace tabscout;
  std::vector<const Prefilter*> filters;
  for (const Catalogue* catalogue : {&Catalogue::detectors(), &Catalogue::instance()})
    for (const auto orders : {OrderSelection::little, OrderSelection::big, OrderSelection::both})
      filters.push_back(&compiled_of(*catalogue).prefilter(orders));
  const std::string source = prepared_plans_source(filters);
  std::ifstream old(argv[1], std::ios::binary);
  std::stringstream text;
  text << old.rdbuf();
  if (old && text.str() == source) return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << source;
  return out ? 0 : 1;
}
