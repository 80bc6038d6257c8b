// Whirlpool (2001 form): C0 ... C3 and the round constants, rebuilt from the reference S-box
// with a logarithm-table multiplication; the 2003 matrix gives other tables.
#include <gtest/gtest.h>

#include <cstdio>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace whirlpool_test {

using namespace hash;

// For example, t = 1, value 0x78181828 and offset 5 give "hashC[1](0x78181828) 2048 bytes found at
// 0x00000005".
std::string block_line(std::size_t t, std::uint32_t value, std::size_t offset) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "Whirlpool hashC[%zu](0x%08x) 2048 bytes found at 0x%08zx\n", t, value,
                offset);
  return buf;
}

TEST(Whirlpool, PublishedEntries) {
  const Words c = whirlpool_2001();
  EXPECT_EQ(c[0], 0x1818281878C0D878u);
  // C1 is C0 rotated right by 8 bits: 0x1818281878C0D878 becomes 0x781818281878C0D8.
  EXPECT_EQ(c[256], 0x781818281878C0D8u);
  EXPECT_EQ(whirlpool_rc()[0], 0x1823C6E887B8014Fu);
  const Bytes c0 = whirlpool_block(c, 0);
  ASSERT_EQ(c0.size(), 2048u);
  // Little-endian storage reverses the first word's bytes, giving 78 D8 C0 78 18 28 18 18.
  EXPECT_EQ(Bytes(c0.begin(), c0.begin() + 8), from_hex("78D8C07818281818"));
}

TEST(Whirlpool, BlocksZeroToThreeAndRoundConstants) {
  const Words c = whirlpool_2001();
  // The high 32 bits of each block's first word; block 0's 0x1818281878C0D878 gives 0x18182818.
  const std::vector<std::uint32_t> values{0x18182818, 0x78181828, 0xd8781818, 0xc0d87818};
  for (std::size_t t = 0; t < 8; ++t) {
    const Bytes b = whirlpool_block(c, t);
    ASSERT_NE(b.back(), 0);  // so that a block cut short by the file's end cannot match
    // Five filler bytes come first, and the detector is run at offset 5.
    const auto r = detect(find_whirlpool, concat({Bytes(5, 0x11), b}), 5);
    if (t < 4) {
      EXPECT_EQ(r.line, block_line(t, values[t], 5));
      EXPECT_EQ(r.count, 2048);
      EXPECT_EQ(detect(find_whirlpool, Bytes(b.begin(), b.end() - 1)).count, 0);
    } else {
      // C4 to C7 must give no report.
      EXPECT_EQ(r.count, 0) << "C" << t;
    }
  }
  // Ten 8-byte words, 80 bytes.
  const Bytes rc = le_words(whirlpool_rc(), 8);
  const auto r = detect(find_whirlpool, rc);
  EXPECT_EQ(r.line, "Whirlpool rc      (0x1823c6e8)   80 bytes found at 0x00000000\n");
  EXPECT_EQ(r.count, 80);
  EXPECT_EQ(detect(find_whirlpool, Bytes(rc.begin(), rc.end() - 1)).count, 0);
  EXPECT_EQ(detect(find_whirlpool, be_words(whirlpool_rc(), 8)).count, 0);
  // Block 0's 256 words stored big-endian.
  EXPECT_EQ(detect(find_whirlpool, be_words(std::span(c).first(256), 8)).count, 0);
}

TEST(Whirlpool, FinalVersionTablesDoNotMatchButItsRoundConstantsDo) {
  const Words c03 = whirlpool_2003();
  ASSERT_NE(c03[0], whirlpool_2001()[0]);
  for (std::size_t t = 0; t < 8; ++t) EXPECT_EQ(detect(find_whirlpool, whirlpool_block(c03, t)).count, 0) << t;
  // The round constants come from the S-box alone, so the final version's are the same bytes.
  EXPECT_EQ(detect(find_whirlpool, le_words(whirlpool_rc(), 8)).count, 80);
}

TEST(Whirlpool, WholeScanOfAllEightTablesOfBothVersions) {
  const Words c01 = whirlpool_2001();
  const Words c03 = whirlpool_2003();
  Fixture f(0x100);
  f.append(le_words(c01, 8)).append(le_words(whirlpool_rc(), 8)).append(Bytes(0x30, 0x11));
  f.append(le_words(c03, 8)).append(le_words(whirlpool_rc(), 8));
  std::string expected;
  const std::vector<std::uint32_t> values{0x18182818, 0x78181828, 0xd8781818, 0xc0d87818};
  // C0 to C3 at 0x100, 0x900, 0x1100 and 0x1900; C4 to C7 of the same copy give no line.
  for (std::size_t t = 0; t < 4; ++t) expected += block_line(t, values[t], 0x100 + 2048 * t);
  // The 2001 tables take 8 × 2048 = 0x4000 bytes, so rc sits at 0x100 + 0x4000 = 0x4100.
  expected += "Whirlpool rc      (0x1823c6e8)   80 bytes found at 0x00004100\n";
  // 0x4100 + 80 (0x50) + 0x30 filler = 0x4180, then the 2003 tables' 0x4000 bytes give 0x8180.
  expected += "Whirlpool rc      (0x1823c6e8)   80 bytes found at 0x00008180\n";
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
