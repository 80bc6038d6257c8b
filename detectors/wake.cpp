// WAKE (Word Auto Key Encryption): the eight constants from which the cipher builds its
// S-box. Programs hold them in a ten-word array whose last two words are zero; the zeros are
// part of the match, since eight common-looking words alone would be found too easily.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"

namespace tabscout {
namespace {

constexpr std::array<std::uint32_t, 10> wake_tt_words{
    0x726a8f3b, 0xe69a3b5c, 0xd3c71fe5, 0xab3c73d2, 0x4d3a8eb3,
    0x0396d6e8, 0x3d4c2f7a, 0x9ee27cf3, 0x00000000, 0x00000000,
};

constexpr std::array<std::uint8_t, 40> make_wake_tt() {
  std::array<std::uint8_t, 40> out{};
  for (std::size_t k = 0; k < out.size(); ++k)
    out[k] = static_cast<std::uint8_t>(wake_tt_words[k / 4] >> (8 * (k % 4)));
  return out;
}

constexpr auto wake_tt = make_wake_tt();

}  // namespace

std::int32_t find_wake(MessageBuffer msg, ScanBytes at, std::uint64_t offset) {
  if (!table_at(at, wake_tt)) return 0;
  write_report(msg, "WAKE streamcipher", le32(wake_tt), 40, offset);
  return 40;
}

void wake_patterns(PatternList& out) { out.push_back({wake_tt}); }

}  // namespace tabscout
