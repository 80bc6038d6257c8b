#include "scan/found_set.h"

#include "scan/detector.h"

namespace tabscout {

void SetFlags::reset() noexcept {
  for (auto& f : flags) f.store(0, std::memory_order_relaxed);
  for (auto& c : counters) c.store(0, std::memory_order_relaxed);
}

std::optional<MemberClaim> claim_member_at(SetFlags& state, const FoundSet& set,
                                           std::span<const std::uint8_t> members,
                                           std::size_t width, std::span<const std::uint8_t> at) noexcept {
  return claim_first_member(state, set, [&](std::size_t k) {
    return table_at(at, members.subspan(k * width, width));
  });
}

void add_member_patterns(PatternList& out, const FoundSet& set, std::span<const std::uint8_t> members,
                         std::size_t width) {
  for (std::size_t k = 0; k < set.members; ++k)
    out.push_back({members.subspan(k * width, width), static_cast<std::int32_t>(set.first_flag + k)});
}

}  // namespace tabscout
