// The detector registry: the 29 detectors in calling order.
//
// The order matters: at each scan position the detectors are tried in this order and the
// first that matches wins; the bytes it matched are skipped.
//
// Adding a detector:
//  1. detectors/<family>.cpp with its tables (static data: `constexpr`, word tables through
//     `le_bytes`, each with its big-endian twin through `swap_entries<width>`; tables of
//     bytes and self-twins have none), `find_<family>` (whole tables tried in order through
//     `report_first_table`, found-sets through `MemberTable`; the report says which byte
//     order the call tries), `<family>_patterns` (the leading bytes of everything it matches,
//     with their order: a match that starts with none of them is never tried); a found-set
//     gets its kind and count in SET_SHAPES (found_set.h), whose flags every scan state holds
//     once per byte order;
//  2. the declarations in detectors/catalogue.h;
//  3. its row in `detector_table` (registry.cpp) at its place in the order, with its name,
//     title and labels (FAMILY_COUNT in the public header counts the rows);
//  4. the source file in TABSCOUT_DETECTORS (CMakeLists.txt);
//  5. tests/detectors/<family>_test.cpp: its tables against an independent source, its lines;
//  6. the catalogue tables of README.md and doc/tabscout.1 (a test compares them).
#pragma once

#include <array>
#include <string_view>

#include "scan/detector.h"
#include "tabscout/engine.h"

namespace tabscout {

struct DetectorEntry {
  FamilyInfo family;  // name, title and labels, as `tabscout --list` shows them
  Detector find;
  void (*patterns)(PatternList& out);  // what the detector can match, for the prefilter
};

inline constexpr std::size_t DETECTOR_COUNT = FAMILY_COUNT;
extern const std::array<DetectorEntry, DETECTOR_COUNT> detector_table;

}  // namespace tabscout
