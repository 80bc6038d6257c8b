/*
 * Checks the skipjack F-table: a 256-byte permutation from cipher2_tables.h that is found at the
 * odd offset 0x21 between filler bytes, while changing byte 0, 100 or 255 stops detection.
 */
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/cipher2_tables.h"

namespace tabscout::testing {
namespace skipjack_test {

using namespace cipher2;

TEST(Skipjack, FTableIsFoundWithItsFirstBytes) {
  const Bytes f = skipjack_ftable();
  ASSERT_EQ(f.size(), 256U);
  EXPECT_TRUE(is_permutation_of_iota(f));
  const Bytes file = Fixture(0x21).append(f).append(Bytes(7, 0x11)).bytes();
  EXPECT_EQ(scan_both(file), "skipjack S-box    (0xa3d70983)  256 bytes found at 0x00000021\n");
}

TEST(Skipjack, OneChangedByteDefeatsTheTable) {
  for (std::size_t k : {0UL, 100UL, 255UL}) {
    const auto r = detect(find_skipjack, with_byte_changed(skipjack_ftable(), k));
    EXPECT_EQ(r.count, 0) << k;
    EXPECT_EQ(r.line, "");
  }
}

}  // namespace
}  // namespace tabscout::testing
