// WAKE (Word Auto Key Encryption): the eight constants from which the cipher builds its
// S-box. Programs hold them in a ten-word array whose last two words are zero; the zeros are
// part of the match, since eight common-looking words alone would be found too easily.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

constexpr std::array<std::uint32_t, 10> wake_tt_words{
    0x726a8f3b, 0xe69a3b5c, 0xd3c71fe5, 0xab3c73d2, 0x4d3a8eb3,
    0x0396d6e8, 0x3d4c2f7a, 0x9ee27cf3, 0x00000000, 0x00000000,
};

constexpr auto wake_tt = le_bytes<4>(wake_tt_words);
constexpr auto wake_tt_be = swap_entries<4>(wake_tt);

constexpr std::array<TableTrial, 1> WAKE_TABLES{{
    {"WAKE streamcipher", wake_tt, le32(wake_tt), wake_tt_be},
}};

}  // namespace

std::int32_t find_wake(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, WAKE_TABLES);
}

void wake_patterns(PatternList& out) { add_table_patterns(out, WAKE_TABLES); }

}  // namespace tabscout
