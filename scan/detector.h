// The detector contract: what every detector of the catalogue receives and returns,
// the bounded comparison and the report-line frame they all share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace tabscout {

// Size of one message buffer; a report line holds at most MESSAGE_SIZE - 1 characters.
inline constexpr std::size_t MESSAGE_SIZE = 256;

// Zero bytes behind the file in the scan buffer. Every table of at most this size can be
// compared at any position of the file without a bounds check reaching outside the buffer,
// and tables ending in zero bytes can match where the file ends inside them.
inline constexpr std::size_t SCAN_PADDING = 1024;

using MessageBuffer = std::span<char, MESSAGE_SIZE>;

// The scan position: the bytes from the position to the end of the scan buffer.
using ScanBytes = std::span<const std::uint8_t>;

// Returns the number of bytes matched (a report line may have been written), or 0 with the
// message buffer untouched. Detectors allocate nothing and print nothing.
using Detector = std::int32_t (*)(MessageBuffer msg, ScanBytes at, std::uint64_t offset);

// Bounded comparison: the table matches only if it fits in the bytes left and equals them.
inline bool table_at(ScanBytes at, std::span<const std::uint8_t> table) noexcept {
  return table.size() <= at.size() && std::memcmp(at.data(), table.data(), table.size()) == 0;
}

// A zero-terminated text matches where its characters stand followed by a zero byte.
inline bool cstring_at(ScanBytes at, std::string_view text) noexcept {
  return text.size() < at.size() && at[text.size()] == 0 &&
         std::memcmp(at.data(), text.data(), text.size()) == 0;
}

// Formats one report line into the message buffer, cut to MESSAGE_SIZE - 1 characters.
[[gnu::format(printf, 2, 3)]] void write_line(MessageBuffer msg, const char* format, ...) noexcept;

// The common frame: label padded to 18 columns, "(0x%08x)", count in 4 columns, offset.
void write_report(MessageBuffer msg, std::string_view label, std::uint32_t value, std::int32_t count,
                  std::uint64_t offset) noexcept;

// A label that carries an index: prefix, index in decimal, suffix ("CAST S-box[" 3 "] le").
class IndexedLabel {
 public:
  IndexedLabel(std::string_view prefix, std::size_t index, std::string_view suffix = "]") noexcept;
  operator std::string_view() const noexcept { return {text_, size_}; }  // NOLINT: used as a label

 private:
  char text_[48];
  std::size_t size_;
};

// The frame of a found-set completion line: the common frame, then
// ", total bytes present: %i" and an optional remark.
void write_completion(MessageBuffer msg, std::string_view label, std::uint32_t value,
                      std::int32_t count, std::uint64_t offset, std::int32_t total,
                      std::string_view remark = {}) noexcept;

// What a detector publishes about everything it can match, for the scan's prefilter:
// the leading bytes of a table or member (the whole table, or enough of it that a byte
// differing from its first byte is included), and for a found-set member its flag, since a
// flagged member never matches again. Every match a detector can make must start with the
// head of one of its patterns: the prefilter calls a detector only where one of them stands.
struct Pattern {
  std::span<const std::uint8_t> head;
  const std::atomic<std::int32_t>* flag = nullptr;
};
using PatternList = std::vector<Pattern>;

// Views a text as bytes, for patterns of zero-terminated texts (include the terminator).
inline std::span<const std::uint8_t> text_bytes(const char* text, std::size_t size) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text), size};
}

}  // namespace tabscout
