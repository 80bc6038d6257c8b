// Found-sets: groups of short constants that belong to one algorithm and may lie anywhere in
// an input. Each member counts once, at the first place it is met; the set is reported once,
// by the call that meets its last missing member.
//
// The catalogue only describes the sets (which flag slots and which counter each uses); the
// flags and counters themselves live in a scan's state, shared by that scan's threads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabscout/engine.h"

namespace tabscout {

// Every kind of found-set of the catalogue and how many sets of it there are, in one place,
// so that a scan state can hold them all.
enum class SetKind : std::size_t {
  qword_reverse,  // 64-bit bit-reversal masks
  dword_reverse,  // 32-bit bit-reversal masks
  gmr1_a51,       // GMR-1 A5/1 tap masks
  mt19937_64,     // MT19937-64 parameters
  mt19937_32,     // MT19937 parameters
  ec_curve,       // p, a, b of a curve, per curve and letter case
};
struct SetShape {
  std::size_t sets;
  std::size_t members;
};
inline constexpr std::array<SetShape, 6> SET_SHAPES{{{1, 6}, {1, 6}, {1, 4}, {1, 5}, {1, 4}, {40, 3}}};

// One set: its members' flag slots [first_flag, first_flag + members) and its counter slot.
struct FoundSet {
  std::size_t first_flag;
  std::size_t members;
  std::size_t counter;
};

// Set `instance` of a kind (for curves: letter case * 20 + curve).
constexpr FoundSet found_set(SetKind kind, std::size_t instance = 0) noexcept {
  std::size_t flag = 0;
  std::size_t counter = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kind); ++k) {
    flag += SET_SHAPES[k].sets * SET_SHAPES[k].members;
    counter += SET_SHAPES[k].sets;
  }
  const auto& shape = SET_SHAPES[static_cast<std::size_t>(kind)];
  return {flag + instance * shape.members, shape.members, counter + instance};
}

inline constexpr std::size_t FLAG_SLOTS = [] {
  std::size_t n = 0;
  for (const auto& s : SET_SHAPES) n += s.sets * s.members;
  return n;
}();
inline constexpr std::size_t COUNTER_SLOTS = [] {
  std::size_t n = 0;
  for (const auto& s : SET_SHAPES) n += s.sets;
  return n;
}();

// A pattern that belongs to no found-set.
inline constexpr std::int32_t NO_FLAG = -1;

// The found-set state of one scan: a flag per member (0 not met, 1 met) and a counter of
// members met per set; for the sets of defined families, where each member was last met.
// Shared by the scan's threads; every update is atomic. Sized by the catalogue's sets.
struct SetFlags {
  explicit SetFlags(std::size_t flag_slots = FLAG_SLOTS, std::size_t counter_slots = COUNTER_SLOTS,
                    std::size_t seen_slots = 0)
      : flags(flag_slots), counters(counter_slots), seen(seen_slots) {}

  std::vector<std::atomic<std::int32_t>> flags;
  std::vector<std::atomic<std::int32_t>> counters;
  std::vector<std::atomic<std::uint64_t>> seen;  // the member's offset + 1; 0: not met

  void reset() noexcept;
  bool flagged(std::size_t slot) const noexcept {
    return flags[slot].load(std::memory_order_relaxed) != 0;
  }
};

// A scan's found-sets in each byte order: a member stored big-endian counts towards the
// big-endian set only. Tables shared by both orders use the sets of the first order the scan
// selects.
struct OrderSets {
  explicit OrderSets(std::size_t flag_slots = FLAG_SLOTS, std::size_t counter_slots = COUNTER_SLOTS,
                     std::size_t seen_slots = 0)
      : little(flag_slots, counter_slots, seen_slots), big(flag_slots, counter_slots, seen_slots) {}
  SetFlags little;
  SetFlags big;

  SetFlags& of(ByteOrder order) noexcept { return order == ByteOrder::little ? little : big; }
  const SetFlags& of(ByteOrder order) const noexcept { return order == ByteOrder::little ? little : big; }
  void reset() noexcept {
    little.reset();
    big.reset();
  }
};

struct MemberClaim {
  std::size_t index;    // the member just counted
  bool completed;       // this call counted the set's last missing member
  bool twin_completed;  // ... and the last of the other order's set (a member read alike in both)
};

// Claims member k if it is still unflagged. The flag changes 0 -> 1 by one atomic exchange,
// so of several threads meeting the same member only one counts it; the counter's fetch-add
// result decides completion, so exactly one thread completes the set.
inline std::optional<MemberClaim> claim_member(SetFlags& state, const FoundSet& set,
                                               std::size_t k) noexcept {
  if (state.flags[set.first_flag + k].exchange(1, std::memory_order_acq_rel) != 0) return std::nullopt;
  const auto met = state.counters[set.counter].fetch_add(1, std::memory_order_acq_rel) + 1;
  return MemberClaim{k, static_cast<std::size_t>(met) == set.members, false};
}

// Tries the members in order, skipping flagged ones, and claims the first that stands at the
// position. `stands_at(k)` compares member k with the bytes at the position.
template <class StandsAt>
std::optional<MemberClaim> claim_first_member(SetFlags& state, const FoundSet& set,
                                              StandsAt&& stands_at) {
  for (std::size_t k = 0; k < set.members; ++k) {
    if (state.flagged(set.first_flag + k)) continue;
    if (!stands_at(k)) continue;
    // Another thread may have flagged it since the load; then it counts as flagged before.
    if (auto claim = claim_member(state, set, k)) return claim;
  }
  return std::nullopt;
}

// The common case: members of equal width stored back to back in one table.
std::optional<MemberClaim> claim_member_at(SetFlags& state, const FoundSet& set,
                                           std::span<const std::uint8_t> members,
                                           std::size_t width, std::span<const std::uint8_t> at) noexcept;

}  // namespace tabscout
