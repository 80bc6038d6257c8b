#include "scan/found_set.h"

namespace tabscout {

void FoundSet::reset() const noexcept {
  for (auto& f : flag_arr) f.store(0, std::memory_order_relaxed);
  flag.store(0, std::memory_order_relaxed);
}

std::optional<MemberClaim> claim_member_at(const FoundSet& set,
                                           std::span<const std::uint8_t> members,
                                           std::size_t width, ScanBytes at) noexcept {
  return claim_first_member(
      set, [&](std::size_t k) { return table_at(at, members.subspan(k * width, width)); });
}

void add_member_patterns(PatternList& out, const FoundSet& set,
                         std::span<const std::uint8_t> members, std::size_t width) {
  for (std::size_t k = 0; k < set.flag_arr.size(); ++k)
    out.push_back({members.subspan(k * width, width), &set.flag_arr[k]});
}

}  // namespace tabscout
