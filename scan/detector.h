// The detector contract: what every detector of the catalogue receives and returns, the
// bounded comparison and the report frame they all share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "scan/found_set.h"
#include "tabscout/engine.h"

namespace tabscout {

// Zero bytes behind the input's end in the scan window. Every table of at most this size can
// be compared at any position near the end without a bounds check reaching outside the
// window, and tables ending in zero bytes can match where the input ends inside them.
inline constexpr std::size_t SCAN_PADDING = 1024;

// The longest table of the catalogue (Tiger's four S-boxes of 64-bit words). A detector reads
// no further than this from its position, so a window that holds this many bytes past every
// position it scans compares exactly as the whole input would.
inline constexpr std::size_t LONGEST_TABLE = 8192;

// The scan position: the bytes from the position to the end of the scan window.
using ScanBytes = std::span<const std::uint8_t>;

// What a detector writes besides its byte count: the find it reports, if any, and the scan's
// found-set state it claims members in.
struct Report {
  explicit Report(SetFlags& set_flags) noexcept : sets(set_flags) {}
  Find find;
  bool made = false;  // a find was written: a table, or a completed found-set
  SetFlags& sets;
};

// Returns the number of bytes matched (a find may have been written), or 0 with the report
// untouched. Detectors allocate nothing and print nothing.
using Detector = std::int32_t (*)(Report& out, ScanBytes at, std::uint64_t offset);

// Bounded comparison: the table matches only if it fits in the bytes left and equals them.
inline bool table_at(ScanBytes at, std::span<const std::uint8_t> table) noexcept {
  return table.size() <= at.size() && std::memcmp(at.data(), table.data(), table.size()) == 0;
}

// A zero-terminated text matches where its characters stand followed by a zero byte.
inline bool cstring_at(ScanBytes at, std::string_view text) noexcept {
  return text.size() < at.size() && at[text.size()] == 0 &&
         std::memcmp(at.data(), text.data(), text.size()) == 0;
}

// The common frame: a labelled table of `count` bytes with its characteristic value.
void write_report(Report& out, std::string_view label, std::uint32_t value, std::int32_t count,
                  std::uint64_t offset) noexcept;

// A completed found-set: the common frame of the member met last, the set's total and an
// optional remark (a static text).
void write_completion(Report& out, std::string_view label, std::uint32_t value, std::int32_t count,
                      std::uint64_t offset, std::int32_t total, std::string_view remark = {}) noexcept;

// A label that carries an index: prefix, index in decimal, suffix ("CAST S-box[" 3 "] le").
class IndexedLabel {
 public:
  IndexedLabel(std::string_view prefix, std::size_t index, std::string_view suffix = "]") noexcept;
  operator std::string_view() const noexcept { return {text_, size_}; }  // NOLINT: used as a label

 private:
  char text_[48];
  std::size_t size_;
};

// What a detector publishes about everything it can match, for the scan's prefilter: the
// leading bytes of a table or member (the whole table, or enough of it that a byte differing
// from its first byte is included), and for a found-set member its flag slot, since a flagged
// member never matches again. Every match a detector can make must start with the head of one
// of its patterns: the prefilter calls a detector only where one of them stands.
struct Pattern {
  std::span<const std::uint8_t> head;
  std::int32_t flag = NO_FLAG;
};
using PatternList = std::vector<Pattern>;

// One pattern per member of a fixed-width found-set table, each carrying its member's flag.
void add_member_patterns(PatternList& out, const FoundSet& set, std::span<const std::uint8_t> members,
                         std::size_t width);

// Views a text as bytes, for patterns of zero-terminated texts (include the terminator).
inline std::span<const std::uint8_t> text_bytes(const char* text, std::size_t size) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text), size};
}

}  // namespace tabscout
