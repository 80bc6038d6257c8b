// Tiger: the four S-boxes from the reference copy, found only as the whole run t1..t4.
#include <gtest/gtest.h>

#include <array>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace tiger_test {

using namespace hash;

// Expected report for a full run at offset 0; the value in parentheses is the high 32 bits of the
// first word checked below.
const std::string kLine0 = "Tiger hashtable   (0x02aab17c) 8192 bytes found at 0x00000000\n";

// Appends the boxes in the given order, so {3, 2, 1, 0} puts t4 first; each box is 2048 bytes, so
// four give 8192.
Bytes tiger_run(std::initializer_list<std::size_t> order) {
  Bytes out;
  for (auto k : order) out = concat({out, tiger_box(k)});
  return out;
}

TEST(Tiger, FullRunInOrder) {
  const Words w = tiger_words();
  // Entries 0, 256, 512 and 768 are the first words of t1 to t4.
  ASSERT_EQ(w.size(), 1024u);
  EXPECT_EQ(w[0], 0x02AAB17CF7E90C5Eu);
  EXPECT_EQ(w[256], 0xE6A6BE5A05A12138u);
  EXPECT_EQ(w[512], 0xF49FCC2FF1DAF39Bu);
  EXPECT_EQ(w[768], 0x5B0E608526323C55u);
  const auto r = detect(find_tiger, tiger_run({0, 1, 2, 3}));
  EXPECT_EQ(r.line, kLine0);
  EXPECT_EQ(r.count, 8192);
}

TEST(Tiger, PartsOtherOrdersAndBigEndianGiveNothing) {
  // Each candidate is followed by 16 filler bytes, so it never ends the file and padding cannot
  // complete it.
  for (const Bytes& b : {tiger_box(0), tiger_run({0, 1, 2}), tiger_run({3, 2, 1, 0}), tiger_run({1, 0, 2, 3}),
                         be_words(tiger_words(), 8)})
    EXPECT_EQ(detect(find_tiger, concat({b, Bytes(16, 0x11)})).count, 0);
  const Bytes run = tiger_run({0, 1, 2, 3});
  // A non-zero last byte means a run cut by one byte cannot be completed by zero padding.
  ASSERT_NE(run.back(), 0);
  EXPECT_EQ(detect(find_tiger, Bytes(run.begin(), run.end() - 1)).count, 0);
}

// Fewer than 8192 bytes left: no match and no read beyond them, even if all present agree.
TEST(Tiger, FewerBytesLeftThanTheTable) {
  const Bytes run = tiger_run({0, 1, 2, 3});
  // The buffer itself ends one byte short, rather than the file; call must neither match nor read
  // past it.
  const std::vector<std::uint8_t> exact(run.begin(), run.end() - 1);
  const auto cut = call(find_tiger, exact);
  EXPECT_EQ(cut.count, 0);
  EXPECT_EQ(cut.line, "");
  const std::vector<std::uint8_t> whole(run.begin(), run.end());
  EXPECT_EQ(call(find_tiger, whole).count, 8192);
}

TEST(Tiger, WholeScan) {
  Fixture f(0x40);
  // Reordered run at 0x40 takes 0x2000 bytes, plus 8 filler bytes: the ordered run starts at 0x40
  // + 0x2000 + 8 = 0x2048, the only line.
  f.append(tiger_run({3, 2, 1, 0})).append(Bytes(8, 0x11)).append(tiger_run({0, 1, 2, 3}));
  const std::string expected = "Tiger hashtable   (0x02aab17c) 8192 bytes found at 0x00002048\n";
  // Plain and filtered scans must give the same text.
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
