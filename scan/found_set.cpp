/*
 * Claims found-set members met at a scan position, reports sets that complete, and lists member
 * patterns for the prefilter. A member is compared in the report's byte order; if it is still
 * unflagged, claim_member counts it. A member whose bytes read alike in both orders is also
 * claimed in the other order's state. write_completions then writes a line for each set this call
 * completed. add_member_patterns gives a member one shared pattern when it reads alike in both
 * orders, otherwise one per order under the same flag.
 */
#include "scan/found_set.h"

#include <algorithm>

#include "scan/detector.h"

namespace tabscout {

// Zeroes every flag, counter and seen offset.
void SetFlags::reset() noexcept {
  for (auto& f : flags) f.store(0, std::memory_order_relaxed);
  for (auto& c : counters) c.store(0, std::memory_order_relaxed);
  for (auto& m : seen) m.store(0, std::memory_order_relaxed);
}

std::optional<MemberClaim> claim_member_at(SetFlags& state, const FoundSet& set,
                                           std::span<const std::uint8_t> members,
                                           std::size_t width, std::span<const std::uint8_t> at) noexcept {
  // Member k is bytes [k * width, (k + 1) * width) of the table, e.g. width 4, k 2 gives bytes 8
  // to 11.
  return claim_first_member(state, set, [&](std::size_t k) {
    return table_at(at, members.subspan(k * width, width));
  });
}

bool MemberTable::palindrome(std::size_t k) const noexcept {
  // Without a big-endian image no member has a twin. Otherwise member k reads alike when both
  // images match, e.g. 0x01000001 is 01 00 00 01 either way.
  if (big.empty()) return false;
  const auto a = little.subspan(k * width, width);
  return std::equal(a.begin(), a.end(), big.subspan(k * width, width).begin());
}

std::optional<MemberClaim> claim_member_at(Report& out, const MemberTable& table, ScanBytes at) noexcept {
  const bool twinned = !table.big.empty();
  // A set without twin is shared as a whole.
  if (!twinned && !out.tries_shared()) return std::nullopt;
  for (std::size_t k = 0; k < table.set.members; ++k) {
    const bool shared = table.palindrome(k);
    // Such a member is tried only when out.tries_shared() allows it.
    if (shared && !out.tries_shared()) continue;
    // A shared member's flags change together (both exchanges are made by whoever meets it),
    // so this order's flag alone tells whether it was met.
    if (out.sets.flagged(table.set.first_flag + k)) continue;
    // Compares the member's image in this report's order with the bytes at the position.
    if (!table_at(at, table.member(out.order, k))) continue;
    auto claim = claim_member(out.sets, table.set, k);
    // The other order's claim is tried even when this order's was lost. A won twin claim yields a
    // claim that completes nothing here, so the other set's completion is still reported.
    if (shared && out.other_sets != nullptr) {
      if (auto other = claim_member(*out.other_sets, table.set, k)) {
        if (!claim) claim = MemberClaim{k, false, false};
        claim->twin_completed = other->completed;
      }
    }
    // Another thread may have counted it since the load; then it counts as flagged before.
    if (claim) {
      out.member = true;
      return claim;
    }
  }
  return std::nullopt;
}

void write_completions(Report& out, const MemberClaim& claim, std::string_view label, std::uint32_t value,
                       std::int32_t count, std::uint64_t offset, std::int32_t total,
                       std::string_view remark) noexcept {
  if (claim.completed) write_completion(out, label, value, count, offset, total, remark);
  if (claim.twin_completed) {
    // The twin's line goes through a Report for the flipped order on the other sets, or this
    // report's own sets when there are none. Its find is handed back in other_find.
    Report other(out.other_sets != nullptr ? *out.other_sets : out.sets,
                 out.order == ByteOrder::little ? ByteOrder::big : ByteOrder::little, out.orders, nullptr);
    write_completion(other, label, value, count, offset, total, remark);
    out.other_find = other.find;
    out.other_made = true;
  }
}

void add_member_patterns(PatternList& out, const MemberTable& table) {
  for (std::size_t k = 0; k < table.set.members; ++k) {
    const auto flag = static_cast<std::int32_t>(table.set.first_flag + k);
    // E.g. a set with first_flag 12 and 6 members gives flags 12 to 17, each once or twice.
    if (table.big.empty() || table.palindrome(k)) {
      out.push_back({table.member(ByteOrder::little, k), flag, PatternOrder::shared});
      continue;
    }
    out.push_back({table.member(ByteOrder::little, k), flag, PatternOrder::little});
    out.push_back({table.member(ByteOrder::big, k), flag, PatternOrder::big});
  }
}

}  // namespace tabscout
