// The detector contract: what every detector of the catalogue receives and returns, the
// bounded comparison and the report frame they all share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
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
//
// A detector is called once per byte order the scan selects: its little-endian trial tries
// its tables as a little-endian program holds them, its big-endian trial their twins, every
// 16-, 32- or 64-bit entry byte-reversed. Tables that read the same in both orders (bytes,
// text, self-twins) are shared: only the scan's first trial tries them, so they are found
// once.
struct Report {
  // The little-endian trial of a little-endian scan.
  explicit Report(SetFlags& set_flags) noexcept : sets(set_flags) {}
  Report(SetFlags& set_flags, ByteOrder trial, OrderSelection selected, SetFlags* other_order_sets) noexcept
      : sets(set_flags), order(trial), orders(selected), other_sets(other_order_sets) {}

  Find find;
  bool made = false;  // a find was written: a table, or a completed found-set
  bool scored = false;  // its evidence is written too (else the scan weighs the bytes matched)
  // The bytes matched are a found-set member, counted (and perhaps completing its set), not a
  // table: they hide no table that starts at them or inside them.
  bool member = false;
  // A second find of the same call, delivered after `find`: the other order's found-set,
  // completed by a member that reads the same in both orders and so counts in both orders'
  // sets at once; or the defined table that starts where a defined set was completed.
  Find other_find;
  bool other_made = false;
  // The width of the entries of the defined table just matched (1 for bytes and text).
  std::uint8_t entry_width = 1;
  SetFlags& sets;  // the found-sets of this trial's order
  ByteOrder order = ByteOrder::little;
  OrderSelection orders = OrderSelection::little;
  // The other order's found-sets, where the scan selects both and this is the first trial.
  SetFlags* other_sets = nullptr;
  // Where the values of code sets met as x86 immediates go, in a scan that looks for them.
  class CodePass* code = nullptr;

  // Shared tables are tried by the first trial at a position: the little-endian one, unless
  // the scan selects big-endian only.
  bool tries_shared() const noexcept {
    return order == ByteOrder::little || orders == OrderSelection::big;
  }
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

// A table or found-set that reads the same in both byte orders (bytes, text, palindromes)
// is reported as little-endian, whichever order's trial met it: only a twin says big.
inline void report_as_shared(Report& out) noexcept { out.find.order = ByteOrder::little; }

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

// Which trial of its detector a pattern belongs to: a table's little-endian image, its
// big-endian twin, or a table shared by both orders (tried by the scan's first trial). The
// last kind belongs to the little-endian trial of a little-endian-only scan alone: CAST's
// older trial of byte-reversed words, which other scans find as twins.
enum class PatternOrder : std::uint8_t { shared, little, big, little_only_scan };

// What a detector publishes about everything it can match, for the scan's prefilter: the
// leading bytes of a table or member (the whole table, or enough of it that a byte differing
// from its first byte is included), and for a found-set member its flag slot, since a flagged
// member never matches again. Every match a detector can make must start with the head of one
// of its patterns of the trial's order: the prefilter calls a trial only where one stands.
struct Pattern {
  std::span<const std::uint8_t> head;
  std::int32_t flag = NO_FLAG;
  PatternOrder order = PatternOrder::shared;
};
using PatternList = std::vector<Pattern>;

// A found-set whose members have one width and lie back to back in a table, as a little-endian
// program holds them, with the table's big-endian twin (each member byte-reversed). Without a
// twin (byte members, or every member a palindrome) the set is shared by both orders.
struct MemberTable {
  FoundSet set;
  std::span<const std::uint8_t> little;
  std::span<const std::uint8_t> big;
  std::size_t width;

  std::span<const std::uint8_t> member(ByteOrder order, std::size_t k) const noexcept {
    return (order == ByteOrder::big && !big.empty() ? big : little).subspan(k * width, width);
  }
  // A member whose bytes read the same in both orders.
  bool palindrome(std::size_t k) const noexcept;
};

// Claims the first unflagged member of the trial's order that stands at the position. In a
// set with a twin, a palindromic member is shared: the first trial claims it in its own
// order's set and, where the scan selects both orders, in the other's at the same time, so
// that both sets can complete; the claim tells which of them it completed.
std::optional<MemberClaim> claim_member_at(Report& out, const MemberTable& table, ScanBytes at) noexcept;

// The completion finds of a claim: this order's set in `find`, the other order's in
// `other_find`, alike but for their order. Nothing when the claim completed neither.
void write_completions(Report& out, const MemberClaim& claim, std::string_view label, std::uint32_t value,
                       std::int32_t count, std::uint64_t offset, std::int32_t total,
                       std::string_view remark = {}) noexcept;

// One pattern per member (per order: a little-endian and a big-endian one, or a shared one for
// a palindrome or a set without twin), each carrying its member's flag.
void add_member_patterns(PatternList& out, const MemberTable& table);

// Views a text as bytes, for patterns of zero-terminated texts (include the terminator).
inline std::span<const std::uint8_t> text_bytes(const char* text, std::size_t size) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text), size};
}

}  // namespace tabscout
