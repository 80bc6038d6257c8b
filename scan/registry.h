// The detectors of the families that have code of their own, by name. Their order, labels
// and facts are in their definitions (catalogue/detectors.def): a definition names its
// detector with `detector = NAME`, and building the catalogue fails unless every detector
// here is named by exactly one definition and every name is one of these.
//
// Adding such a detector:
//  1. detectors/<family>.cpp with its tables (static data: `constexpr`, word tables through
//     `le_bytes`, each with its big-endian twin through `swap_entries<width>`; tables of
//     bytes and self-twins have none), `find_<family>` (whole tables tried in order through
//     `report_first_table`, found-sets through `MemberTable`; the report says which byte
//     order the call tries), `<family>_patterns` (the leading bytes of everything it matches,
//     with their order: a match that starts with none of them is never tried); a found-set
//     gets its kind and count in SET_SHAPES (found_set.h);
//  2. its row in `CODE_DETECTORS` (registry.cpp) and its declarations in detectors/catalogue.h;
//  3. its definition in catalogue/detectors.def, at its place in the calling order;
//  4. tests/detectors/<family>_test.cpp: its tables against an independent source, its lines.
// A family that is only tables needs none of this: a definition file is enough.
#pragma once

#include <span>
#include <string_view>

#include "scan/detector.h"

namespace tabscout {

struct CodeDetector {
  std::string_view name;
  Detector find;
  void (*patterns)(PatternList& out);  // what the detector can match, for the prefilter
};

std::span<const CodeDetector> code_detectors() noexcept;

}  // namespace tabscout
