// Found-sets: groups of short constants that belong to one algorithm and may lie anywhere in
// a file. Each member counts once, at the first place it is met; the set is reported once, by
// the call that meets its last missing member. The state is shared by every scanning thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "scan/detector.h"

namespace tabscout {

// One set's state: a flag per member (0 not met, 1 met) and the count of members met.
struct FoundSet {
  std::span<std::atomic<std::int32_t>> flag_arr;
  std::atomic<std::int32_t>& flag;  // the counter; named as the catalogue names it

  // Clears the set. The scanners never do this (one process scans one file); tests do.
  void reset() const noexcept;
};

struct MemberClaim {
  std::size_t index;  // the member just counted
  bool completed;     // this call counted the set's last missing member
};

// Claims member k if it is still unflagged. The flag changes 0 -> 1 by one atomic exchange,
// so of several threads meeting the same member only one counts it; the counter's
// fetch-add result decides completion, so exactly one thread completes the set.
inline std::optional<MemberClaim> claim_member(const FoundSet& set, std::size_t k) noexcept {
  if (set.flag_arr[k].exchange(1, std::memory_order_acq_rel) != 0) return std::nullopt;
  const auto met = set.flag.fetch_add(1, std::memory_order_acq_rel) + 1;
  return MemberClaim{k, static_cast<std::size_t>(met) == set.flag_arr.size()};
}

// Tries the members in order, skipping flagged ones, and claims the first that stands at the
// position. `stands_at(k)` compares member k with the bytes at the position.
template <class StandsAt>
std::optional<MemberClaim> claim_first_member(const FoundSet& set, StandsAt&& stands_at) {
  for (std::size_t k = 0; k < set.flag_arr.size(); ++k) {
    if (set.flag_arr[k].load(std::memory_order_relaxed) != 0) continue;
    if (!stands_at(k)) continue;
    // Another thread may have flagged it since the load; then it counts as flagged before.
    if (auto claim = claim_member(set, k)) return claim;
  }
  return std::nullopt;
}

// The common case: members of equal width stored back to back in one table.
std::optional<MemberClaim> claim_member_at(const FoundSet& set,
                                           std::span<const std::uint8_t> members,
                                           std::size_t width, ScanBytes at) noexcept;

// One pattern per member of a fixed-width table, each carrying the member's flag.
void add_member_patterns(PatternList& out, const FoundSet& set,
                         std::span<const std::uint8_t> members, std::size_t width);

}  // namespace tabscout
