/*
 * Tests the CSS table detector against tables from media_tables.h. It checks their permutation
 * property and quoted entries and finds each table behind a three-byte prefix. It also shows that
 * a changed byte is rejected and that a scan ignores other forms of the tables.
 * is_byte_permutation and head are small helpers for these checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "detectors/catalogue.h"
#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace css_test {

bool is_byte_permutation(Bytes b) {
  // Sorts its own copy, so the caller's bytes stay unchanged; the result is true only for 256
  // bytes that hold each value once.
  std::sort(b.begin(), b.end());
  Bytes all(256);
  std::iota(all.begin(), all.end(), std::uint8_t{0});
  return b == all;
}

// n must not exceed b.size().
Bytes head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// The tables as the descrambler's description states them: the substitution table with the
// entries quoted from it, the others built from their rules and starting as described.
TEST(Css, TablesAreThoseOfTheDescrambler) {
  const Bytes tab1 = media::css_tab1();
  ASSERT_EQ(tab1.size(), 256U);
  EXPECT_TRUE(is_byte_permutation(tab1));
  EXPECT_EQ(head(tab1, 4), from_hex("33733B26"));
  EXPECT_EQ(tab1[0x33], 0x00);
  EXPECT_EQ(tab1[0x9f], 0xfb);
  EXPECT_EQ(tab1[0xff], 0xff);

  EXPECT_TRUE(is_byte_permutation(media::css_tab2()));
  EXPECT_EQ(head(media::css_tab2(), 12), from_hex("000102030405060709080B0A"));
  EXPECT_EQ(head(media::css_tab3(), 16), from_hex("0024496D92B6DBFF0024496D92B6DBFF"));
  EXPECT_TRUE(is_byte_permutation(media::css_tab5()));
  EXPECT_EQ(head(media::css_tab5(), 8), from_hex("FF7FBF3FDF5F9F1F"));
  EXPECT_EQ(head(media::css_tab0(), 8), from_hex("0500000000000000"));
}

TEST(Css, FindsEachTableWithItsLine) {
  const std::vector<std::tuple<const char*, Bytes, std::string>> cases{
      {"table0", media::css_tab0(), "CSS table0        (0x00000005)   44 bytes found at 0x00000003\n"},
      {"table1", media::css_tab1(), "CSS table1        (0x33733b26)  256 bytes found at 0x00000003\n"},
      {"table2", media::css_tab2(), "CSS table2        (0x00010203)  256 bytes found at 0x00000003\n"},
      {"table3", media::css_tab3(), "CSS table3        (0x0024496d)  512 bytes found at 0x00000003\n"},
      {"table5", media::css_tab5(), "CSS table5        (0xff7fbf3f)  256 bytes found at 0x00000003\n"},
  };
  // Each table sits behind three 0x11 bytes and must be reported at 3 with its full length;
  // flipping bit 6 of its second-to-last byte must leave it unfound.
  for (const auto& [name, table, line] : cases) {
    const auto r = detect(find_css, concat({Bytes(3, 0x11), table}), 3);
    EXPECT_EQ(r.count, static_cast<std::int32_t>(table.size())) << name;
    EXPECT_EQ(r.line, line) << name;
    Bytes changed = table;
    changed[table.size() - 2] ^= 0x40;
    EXPECT_EQ(detect(find_css, changed).count, 0) << name;
  }
}

// Table 0 only as 32-bit words, table 3 only whole; table 4 belongs to the bit-reversal
// detector, first in the registry.
TEST(Css, ScanFindsTheTablesAndIgnoresOtherForms) {
  const Bytes tab3 = media::css_tab3();
  // Table 0 as single bytes spans 0x4 to 0xe and 0x11 fills 0xf, so table 0's 44 bytes start at
  // 0x10. The 256- and 8-byte heads of table 3 are not reported. The whole table 3 at 0x146 runs
  // 512 bytes to 0x346, where table 4 gets the byte-reversal line, and tables 5, 2 and 1 follow
  // 0x100 apart.
  const Bytes file = Fixture(4)
                         .append(from_hex("0500010203040001020304"))  // table 0 as bytes
                         .append({0x11})
                         .append(media::css_tab0())
                         .append(head(tab3, 256))
                         .append({0x11})
                         .append(head(tab3, 8))
                         .append({0x11})
                         .append(tab3)
                         .append(media::css_tab4())
                         .append(media::css_tab5())
                         .append(media::css_tab2())
                         .append(media::css_tab1())
                         .bytes();
  const std::string expected =
      "CSS table0        (0x00000005)   44 bytes found at 0x00000010\n"
      "CSS table3        (0x0024496d)  512 bytes found at 0x00000146\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00000346\n"
      "CSS table5        (0xff7fbf3f)  256 bytes found at 0x00000446\n"
      "CSS table2        (0x00010203)  256 bytes found at 0x00000546\n"
      "CSS table1        (0x33733b26)  256 bytes found at 0x00000646\n";
  // Both scan modes must agree on these six lines.
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

}  // namespace
}  // namespace tabscout::testing
