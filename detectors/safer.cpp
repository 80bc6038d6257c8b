// SAFER: the exponentiation table (45^x mod 257, with 256 kept as 0) and its inverse, the
// logarithm table. Both are built from that rule at compile time.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

using Box = std::array<std::uint8_t, 256>;

constexpr Box make_ebox() {
  Box t{};
  unsigned v = 1;
  for (std::size_t x = 0; x < 256; ++x) {
    t[x] = static_cast<std::uint8_t>(v & 0xff);  // 256 (at x = 128) is kept as 0
    v = v * 45 % 257;
  }
  return t;
}

constexpr Box safer_ebox = make_ebox();
constexpr Box safer_lbox = inverse_permutation(safer_ebox);

constexpr std::array<TableTrial, 2> SAFER_TABLES{{
    {"Safer S-box", safer_ebox, bytearr_to_int32be(safer_ebox)},
    {"Safer inv S-box", safer_lbox, bytearr_to_int32be(safer_lbox)},
}};

}  // namespace

std::int32_t find_safer(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, SAFER_TABLES);
}

void safer_patterns(PatternList& out) { add_table_patterns(out, SAFER_TABLES); }

}  // namespace tabscout
