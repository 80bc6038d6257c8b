// SHA-256: initial value and constants, recomputed with exact integer roots of the primes.
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace sha256_test {

using namespace hash;

TEST(Sha256, TablesFromTheirDefinition) {
  const Words h = sha256_init();
  const Words k = sha256_constants();
  EXPECT_EQ(h[0], 0x6A09E667u);
  EXPECT_EQ(k[0], 0x428A2F98u);
  EXPECT_EQ(k[63], 0xC67178F2u);
  // Eight 4-byte words give the 32-byte count.
  const auto ri = detect(find_sha256, le_words(h, 4));
  EXPECT_EQ(ri.line, "SHA256 Init       (0x6a09e667)   32 bytes found at 0x00000000\n");
  EXPECT_EQ(ri.count, 32);
  // 64 words give 256 bytes.
  const auto rk = detect(find_sha256, le_words(k, 4));
  EXPECT_EQ(rk.line, "SHA256 Constants  (0x428a2f98)  256 bytes found at 0x00000000\n");
  EXPECT_EQ(rk.count, 256);
}

TEST(Sha256, BigEndianOrCutShortGivesNothing) {
  // For both tables, one byte short or big-endian words must give a count of 0.
  for (const Words& w : {sha256_init(), sha256_constants()}) {
    const Bytes le = le_words(w, 4);
    EXPECT_EQ(detect(find_sha256, Bytes(le.begin(), le.end() - 1)).count, 0);
    EXPECT_EQ(detect(find_sha256, be_words(w, 4)).count, 0);
  }
}

TEST(Sha256, WholeScan) {
  // The 0x2400-byte fixture holds the last table, which runs from 0x2000 to 0x2100. The big-endian
  // constants at 0x1000 must not appear in the report.
  Fixture f(0x2400);
  f.at(0x100, le_words(sha256_init(), 4))
      .at(0x1000, be_words(sha256_constants(), 4))
      .at(0x2000, le_words(sha256_constants(), 4));
  const std::string expected =
      "SHA256 Init       (0x6a09e667)   32 bytes found at 0x00000100\n"
      "SHA256 Constants  (0x428a2f98)  256 bytes found at 0x00002000\n";
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
