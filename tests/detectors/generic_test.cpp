// The bit-reversal table and the two mask found-sets.
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace generic_test {

Bytes repeated(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

const std::uint8_t MASKS[6] = {0xaa, 0x55, 0xcc, 0x33, 0xf0, 0x0f};

TEST(Generics, BitReversalTableAtEveryOccurrence) {
  const Bytes table = bit_reversal();
  EXPECT_EQ(table[1], 0x80);
  EXPECT_EQ(table[254], 0x7f);
  const Bytes file = Fixture(64).at(16, table).append(table).bytes();
  const std::string expected =
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00000010\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00000110\n";
  EXPECT_EQ(scan_text(file), expected);
  Bytes changed = table;
  changed[200] ^= 1;
  EXPECT_EQ(detect(find_generics, changed).count, 0);
}

TEST(Generics, MaskSetsReportOnceWhenComplete) {
  Fixture f(8);
  // The 64-bit masks in reverse order, separated; member 0 (AA..) is met last.
  for (int k = 5; k >= 0; --k) f.append(repeated(MASKS[k], 8)).append({0x11, 0x12});
  f.append(repeated(0xaa, 8));  // a repeat counts nothing
  const std::string lines = scan_text(f.bytes());
  EXPECT_EQ(lines,
            "64bit reverse[0]  (0xaaaaaaaa)    8 bytes found at 0x0000003a, total bytes present: "
            "48, e.g. used in IDEA\n");
}

TEST(Generics, SecondEightByteRunGoesToThe32BitSet) {
  // Where a 64-bit member is flagged already, its first half is the 32-bit member.
  Fixture f;
  for (auto m : MASKS) f.append(repeated(m, 8)).append({0x11});
  for (auto m : MASKS) f.append(repeated(m, 8)).append({0x11});
  EXPECT_EQ(scan_text(f.bytes()),
            "64bit reverse[5]  (0x0f0f0f0f)    8 bytes found at 0x0000002d, total bytes present: "
            "48, e.g. used in IDEA\n"
            "32bit reverse[5]  (0x0f0f0f0f)    4 bytes found at 0x00000063, total bytes present: "
            "24, e.g. used in 3way and IDEA\n");
}

TEST(Generics, FiveMembersGiveNoLineButAreSkipped) {
  Fixture f;
  for (int k = 0; k < 5; ++k) f.append(repeated(MASKS[k], 4)).append({0x11});
  EXPECT_EQ(scan_text(f.bytes()), "");
  // Text holds members too: four ASCII '3' are member 3 of the 32-bit set.
  const auto r = detect(find_generics, text("3333"));
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.line, "");
  reset_found_sets();
}

TEST(Generics, FastAndPlainScansAgree) {
  Fixture f(40);
  f.append(bit_reversal()).append(repeated(0x55, 40)).append(repeated(0xaa, 3));
  for (auto m : MASKS) f.append(repeated(m, 13));
  f.append(bit_reversal()).append(repeated(0x33, 4));
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), scan_text(f.bytes(), ScanMode::filtered));
}

}  // namespace
}  // namespace tabscout::testing
