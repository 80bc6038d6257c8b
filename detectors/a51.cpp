// A5/1 of the GMR-1 satellite telephone standard: the feedback tap masks of its four shift
// registers. Each mask alone is too common to report; the four together are reported once.
#include <array>

#include "detectors/catalogue.h"
#include "scan/found_set.h"
#include "scan/helper.h"

namespace tabscout {
namespace {

// R[0] to R[3] as 32-bit little-endian words.
constexpr auto a51_R = le_bytes<4>(std::array<std::uint32_t, 4>{
    0x00072000,  // taps 13, 16, 17, 18: 19-bit register
    0x00311000,  // taps 12, 16, 20, 21: 22-bit register
    0x00660000,  // taps 17, 18, 21, 22: 23-bit register
    0x00013100,  // taps 8, 12, 13, 16: 17-bit register
});
constexpr std::size_t MEMBER_SIZE = 4;
constexpr auto a51_R_be = swap_entries<MEMBER_SIZE>(a51_R);

constexpr MemberTable A51_MASKS{found_set(SetKind::gmr1_a51), a51_R, a51_R_be, MEMBER_SIZE};

}  // namespace

std::int32_t find_a51(Report& out, ScanBytes at, std::uint64_t offset) {
  const auto claim = claim_member_at(out, A51_MASKS, at);
  if (!claim) return 0;
  const auto value = le32(std::span(a51_R).subspan(claim->index * MEMBER_SIZE));
  write_completions(out, *claim, IndexedLabel("GMR-1 A5/1 R[", claim->index), value, MEMBER_SIZE, offset,
                    static_cast<std::int32_t>(a51_R.size()));
  return MEMBER_SIZE;
}

void a51_patterns(PatternList& out) { add_member_patterns(out, A51_MASKS); }

}  // namespace tabscout
