// Detectors that try a fixed list of tables at the scan position: the first table that
// stands there is reported with the common frame and its size returned. The list's order is
// the order of trials, and every table in it is published for the prefilter.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "scan/detector.h"

namespace tabscout {

struct TableTrial {
  std::string_view label;
  std::span<const std::uint8_t> bytes;  // as a little-endian program holds the table
  std::uint32_t value;                  // the characteristic value the report line shows
  // The big-endian twin (swap_entries of `bytes`), which the big-endian trial tries in its
  // place with the same label and value. Empty where the table reads the same in both orders:
  // bytes or text, a self-twin, or a table whose twin is another table of the catalogue.
  std::span<const std::uint8_t> twin = {};
};

// Tries the tables of the trial's order in list order with the bounded comparison. Returns
// the size of the first that matches, with its line written; 0, the report untouched, when
// none does.
std::int32_t report_first_table(Report& out, ScanBytes at, std::uint64_t offset,
                                std::span<const TableTrial> trials) noexcept;

// One pattern per table and order: the whole table.
void add_table_patterns(PatternList& out, std::span<const TableTrial> trials);

}  // namespace tabscout
