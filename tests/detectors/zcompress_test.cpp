// Deflate tables: rebuilt here from the lists of RFC 1951 section 3.2.5 and, for the length-code
// map, by searching the base lengths, then matched against the detector in every width.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace zcompress_test {

using namespace hash;

TEST(Zlib, LengthCodeMapAgreesWithTheBases) {
  const Words m = length_code_map();
  ASSERT_EQ(m.size(), 256u);
  EXPECT_EQ(Words(m.begin(), m.begin() + 10), (Words{257, 258, 259, 260, 261, 262, 263, 264, 265, 265}));
  // Each code other than 284 and 285 covers 2^extra lengths.
  for (std::size_t c = 0; c < 28; ++c) {
    const auto n = static_cast<std::size_t>(std::count(m.begin(), m.end(), 257 + c));
    EXPECT_EQ(n, c == 27 ? 31u : std::size_t{1} << kLengthExtra[c]) << "code " << 257 + c;
  }
}

struct Case {
  Bytes bytes;
  std::string line;  // at offset 0
};

std::vector<Case> all_tables() {
  return {
      {le_words(kLengthBase, 4), "zlib compress len (0x00000003)  116 bytes found at 0x00000000\n"},
      {le_words(kLengthExtra, 4), "zlib compress eb  (0x00000000)  116 bytes found at 0x00000000\n"},
      {le_words(kLengthExtra, 1), "zlib compress ebc (0x00000000)   29 bytes found at 0x00000000\n"},
      {le_words(kDistBase, 4), "zlib compress dst (0x00000001)  120 bytes found at 0x00000000\n"},
      {le_words(kDistExtra, 4), "zlib compress deb (0x00000000)  120 bytes found at 0x00000000\n"},
      {le_words(kDistExtra, 1), "zlib compress de8 (0x00000000)   30 bytes found at 0x00000000\n"},
      {le_words(length_code_map(), 4), "zlib decompr lc32 (0x00000101) 1024 bytes found at 0x00000000\n"},
      {le_words(length_code_map(), 2), "zlib decompr lc16 (0x01010201)  512 bytes found at 0x00000000\n"},
  };
}

TEST(Zlib, EveryTableInItsWidthGivesItsLine) {
  for (const auto& c : all_tables()) {
    // Followed by filler, so that no trailing zero of the table comes from the padding.
    const auto r = detect(find_zlib, concat({c.bytes, Bytes(8, 0x11)}));
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.count, static_cast<std::int32_t>(c.bytes.size())) << c.line;
  }
}

TEST(Zlib, TableCutShortMatchesOnlyInsideItsTrailingZeros) {
  for (const auto& c : all_tables()) {
    std::size_t zeros = 0;
    while (c.bytes[c.bytes.size() - 1 - zeros] == 0) ++zeros;
    // The file ends inside the trailing zeros: the padding completes the table.
    if (zeros > 0) {
      const Bytes cut(c.bytes.begin(), c.bytes.end() - static_cast<std::ptrdiff_t>(zeros));
      EXPECT_EQ(detect(find_zlib, cut).line, c.line);
      // The same in a whole scan, where the prefilter must let the position through.
      const Bytes file = concat({Bytes(3, 0x11), cut});
      const std::string at3 = c.line.substr(0, c.line.size() - 2) + "3\n";
      EXPECT_EQ(scan_text(file, ScanMode::plain), at3);
      EXPECT_EQ(scan_text(file, ScanMode::filtered), at3);
    }
    // One non-zero byte short: no match.
    const Bytes cut(c.bytes.begin(), c.bytes.end() - static_cast<std::ptrdiff_t>(zeros + 1));
    EXPECT_EQ(detect(find_zlib, cut).count, 0) << c.line;
  }
}

TEST(Zlib, OtherWidthsAndByteOrdersGiveNothing) {
  const Bytes after(4, 0x11);
  const std::vector<Bytes> misses{
      le_words(kLengthBase, 2),  le_words(kLengthExtra, 2),   le_words(kDistBase, 2),
      le_words(kDistExtra, 2),   be_words(kLengthBase, 4),    be_words(kLengthExtra, 4),
      be_words(kDistBase, 4),    be_words(kDistExtra, 4),     be_words(length_code_map(), 4),
      be_words(length_code_map(), 2), le_words(length_code_map(), 1),
  };
  for (const auto& m : misses) {
    const Bytes file = concat({m, after});
    for (std::size_t i = 0; i < m.size(); ++i) ASSERT_EQ(detect(find_zlib, file, i).count, 0) << i;
  }
}

// Big-endian words of small numbers are the little-endian table moved by three bytes,
// missing only its last three zero bytes; where zero bytes follow, the table truly is there.
TEST(Zlib, BigEndianSmallNumbersFollowedByZerosHoldTheTable) {
  const Bytes file = concat({be_words(kLengthExtra, 4), Bytes(3, 0), Bytes(4, 0x11)});
  EXPECT_EQ(detect(find_zlib, file, 3).line,
            "zlib compress eb  (0x00000000)  116 bytes found at 0x00000003\n");
}

TEST(Zlib, WholeScanFindsEveryTableOnce) {
  Fixture f(0x2400);
  std::size_t off = 0x100;
  for (const auto& c : all_tables()) {
    f.at(off, c.bytes);
    off += 0x400;
  }
  // A near miss: the distance extra bits in 16-bit entries.
  f.at(off, le_words(kDistExtra, 2));
  const std::string expected =
      "zlib compress len (0x00000003)  116 bytes found at 0x00000100\n"
      "zlib compress eb  (0x00000000)  116 bytes found at 0x00000500\n"
      "zlib compress ebc (0x00000000)   29 bytes found at 0x00000900\n"
      "zlib compress dst (0x00000001)  120 bytes found at 0x00000d00\n"
      "zlib compress deb (0x00000000)  120 bytes found at 0x00001100\n"
      "zlib compress de8 (0x00000000)   30 bytes found at 0x00001500\n"
      "zlib decompr lc32 (0x00000101) 1024 bytes found at 0x00001900\n"
      "zlib decompr lc16 (0x01010201)  512 bytes found at 0x00001d00\n";
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
