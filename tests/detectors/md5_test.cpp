// MD5: the initial values and the sine constants, recomputed from their definition.
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace md5_test {

using namespace hash;

TEST(Md5, SineConstantsFromTheirDefinition) {
  const Words t = md5_sines();
  // The first and last of the 64 computed constants are pinned before detection.
  EXPECT_EQ(t[0], 0xD76AA478u);
  EXPECT_EQ(t[63], 0xEB86D391u);
  // 64 words of 4 bytes give the 256-byte count.
  const auto r = detect(find_md5, le_words(t, 4));
  EXPECT_EQ(r.line, "MD5 Constants     (0xd76aa478)  256 bytes found at 0x00000000\n");
  EXPECT_EQ(r.count, 256);
}

TEST(Md5, DigestAloneOrFollowedByAnything) {
  const Bytes digest = le_words(kMd5Init, 4);
  EXPECT_EQ(digest, from_hex("0123456789ABCDEFFEDCBA9876543210"));
  // The trailers are none, four arbitrary bytes and a single zero; each time the digest alone is
  // reported, with count 16.
  for (const auto& after : {Bytes{}, Bytes{0xF0, 0xE1, 0xD2, 0xC4}, Bytes{0x00}}) {
    const auto r = detect(find_md5, concat({digest, after}));
    EXPECT_EQ(r.line, "MD5 Digest        (0x67452301)   16 bytes found at 0x00000000\n");
    EXPECT_EQ(r.count, 16);
  }
}

TEST(Md5, BigEndianOrCutShortGivesNothing) {
  // Dropping the last byte of either table is enough to lose the match.
  for (const Bytes& table : {le_words(kMd5Init, 4), le_words(md5_sines(), 4)}) {
    EXPECT_EQ(detect(find_md5, Bytes(table.begin(), table.end() - 1)).count, 0);
  }
  EXPECT_EQ(detect(find_md5, be_words(kMd5Init, 4)).count, 0);
  EXPECT_EQ(detect(find_md5, be_words(md5_sines(), 4)).count, 0);
}

TEST(Md5, WholeScanWithSha1Shadowing) {
  Fixture f(0x400);
  f.at(0x10, le_words(kMd5Init, 4))
      .at(0x40, le_words(kSha1Init, 4))  // MD5's values inside SHA-1's: reported as SHA-1 only
      .at(0x80, le_words(md5_sines(), 4))
      .at(0x200, be_words(md5_sines(), 4));
  const std::string expected =
      "MD5 Digest        (0x67452301)   16 bytes found at 0x00000010\n"
      "SHA-1 Init        (0x67452301)   20 bytes found at 0x00000040\n"
      "MD5 Constants     (0xd76aa478)  256 bytes found at 0x00000080\n";
  // At 0x40 the MD5 values are the first 16 bytes of the SHA-1 table. The big-endian constants at
  // 0x200 give no line.
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
