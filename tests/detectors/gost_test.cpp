/*
 * Tests the GOST S-box detector on the eight 16-byte rows from `gost_rows()`. Each row is checked
 * to be a permutation with `is_permutation_of_iota`. The whole table must give one line per row,
 * and a lone row must be found at an odd offset. Changing a row's first or last entry defeats the
 * match, and rows packed two entries to a byte are not found.
 */
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/cipher2_tables.h"

namespace tabscout::testing {
namespace gost_test {

using namespace cipher2;

// Row r is bytes 16r to 16r+15 of the table; for example, row 2 is bytes 32 to 47.
Bytes row(std::size_t r) {
  const Bytes all = gost_rows();
  return Bytes(all.begin() + static_cast<std::ptrdiff_t>(16 * r), all.begin() + static_cast<std::ptrdiff_t>(16 * r + 16));
}

TEST(Gost, EveryRowIsAPermutationOfTheNibbles) {
  for (std::size_t r = 0; r < 8; ++r) EXPECT_TRUE(is_permutation_of_iota(row(r))) << "row " << r;
}

TEST(Gost, TheWholeTableYieldsEightRowLines) {
  // The rows start at 0x20, so row r is reported at 0x20 + 16r, for example row 7 at 0x90.
  const Bytes file = Fixture(0x40).at(0x20, gost_rows()).bytes();
  EXPECT_EQ(scan_both(file),
            "GOST S-box[0]     (0x040a0902)   16 bytes found at 0x00000020\n"
            "GOST S-box[1]     (0x0e0b040c)   16 bytes found at 0x00000030\n"
            "GOST S-box[2]     (0x0508010d)   16 bytes found at 0x00000040\n"
            "GOST S-box[3]     (0x070d0a01)   16 bytes found at 0x00000050\n"
            "GOST S-box[4]     (0x060c0701)   16 bytes found at 0x00000060\n"
            "GOST S-box[5]     (0x040b0a00)   16 bytes found at 0x00000070\n"
            "GOST S-box[6]     (0x0d0b0401)   16 bytes found at 0x00000080\n"
            "GOST S-box[7]     (0x010f0d00)   16 bytes found at 0x00000090\n");
}

TEST(Gost, ARowOnItsOwnIsFoundAndOneChangedEntryDefeatsIt) {
  const char* const values[8] = {"040a0902", "0e0b040c", "0508010d", "070d0a01",
                                 "060c0701", "040b0a00", "0d0b0401", "010f0d00"};
  for (std::size_t r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    // The start 0x13 is not a multiple of 16, and the reported address is that start.
    const auto hit = detect(find_gost, Fixture(0x13).append(row(r)).bytes(), 0x13);
    EXPECT_EQ(hit.count, 16);
    EXPECT_EQ(hit.line, "GOST S-box[" + std::to_string(r) + "]     (0x" + values[r] +
                            ")   16 bytes found at 0x00000013\n");
    // Entry 0 and entry 15 bound the row, so both ends of the match are tested.
    for (std::size_t k : {0UL, 15UL}) {
      const auto miss = detect(find_gost, with_byte_changed(row(r), k));
      EXPECT_EQ(miss.count, 0);
      EXPECT_EQ(miss.line, "");
    }
  }
}

TEST(Gost, RowsPackedTwoEntriesToAByteAreNotFound) {
  const Bytes rows = gost_rows();
  Bytes packed;
  // Each 128-byte table becomes 64 bytes, in both nibble orders; neither layout may be reported.
  for (std::size_t k = 0; k < rows.size(); k += 2)
    packed.push_back(static_cast<std::uint8_t>(rows[k] << 4 | rows[k + 1]));
  Bytes low_first;
  for (std::size_t k = 0; k < rows.size(); k += 2)
    low_first.push_back(static_cast<std::uint8_t>(rows[k + 1] << 4 | rows[k]));
  EXPECT_EQ(scan_both(concat({packed, low_first})), "");
}

}  // namespace
}  // namespace tabscout::testing
