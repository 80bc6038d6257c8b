// Cryptomeria (C2), the block cipher of CPRM and CPPM: its round constant rc.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

// rc = 2765CA00, a 32-bit little-endian word.
constexpr auto cryptomeria_rc = le_bytes<4>(std::array<std::uint32_t, 1>{0x2765ca00});
constexpr auto cryptomeria_rc_be = swap_entries<4>(cryptomeria_rc);

constexpr std::array<TableTrial, 1> CRYPTOMERIA_TABLES{{
    {"Cryptomeria/C2 rc", cryptomeria_rc, le32(cryptomeria_rc), cryptomeria_rc_be},
}};

}  // namespace

std::int32_t find_cryptomeria(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, CRYPTOMERIA_TABLES);
}

void cryptomeria_patterns(PatternList& out) { add_table_patterns(out, CRYPTOMERIA_TABLES); }

}  // namespace tabscout
