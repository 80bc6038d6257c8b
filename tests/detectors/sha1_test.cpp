// SHA-1: the initial hash value, which begins with MD5's.
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace sha1_test {

using namespace hash;

TEST(Sha1, InitialValue) {
  const Bytes init = le_words(kSha1Init, 4);
  // Five 4-byte words give the 20-byte count.
  const auto r = detect(find_sha1, init);
  EXPECT_EQ(r.line, "SHA-1 Init        (0x67452301)   20 bytes found at 0x00000000\n");
  EXPECT_EQ(r.count, 20);
  EXPECT_EQ(detect(find_sha1, Bytes(init.begin(), init.end() - 1)).count, 0);  // last byte C3 missing
  EXPECT_EQ(detect(find_sha1, be_words(kSha1Init, 4)).count, 0);
}

TEST(Sha1, WholeScanTakesTheTwentyBytesBeforeMd5) {
  // The table at 0x8 begins with MD5's 16 initial bytes, yet the scan reports only the 20-byte
  // SHA-1 line.
  const Bytes f = Fixture(0x40).at(0x8, le_words(kSha1Init, 4)).bytes();
  const std::string expected = "SHA-1 Init        (0x67452301)   20 bytes found at 0x00000008\n";
  EXPECT_EQ(scan_text(f, ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f, ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
