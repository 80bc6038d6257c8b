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
  std::span<const std::uint8_t> bytes;
  std::uint32_t value;  // the characteristic value the report line shows
};

// Tries the tables in order with the bounded comparison. Returns the size of the first that
// matches, with its line written; 0, the message buffer untouched, when none does.
std::int32_t report_first_table(Report& out, ScanBytes at, std::uint64_t offset,
                                std::span<const TableTrial> trials) noexcept;

// One pattern per table: the whole table.
void add_table_patterns(PatternList& out, std::span<const TableTrial> trials);

}  // namespace tabscout
