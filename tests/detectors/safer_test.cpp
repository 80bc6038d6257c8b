/*
 * Checks the SAFER tables built in cipher2_tables.h: their leading bytes, the matching entries
 * e[128] = 0 and l[0] = 128, detection of both when stored back to back, and that one changed byte
 * in either table defeats detection.
 */
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/cipher2_tables.h"

namespace tabscout::testing {
namespace safer_test {

using namespace cipher2;

TEST(Safer, TablesFromTheExponentRuleBeginAsPublished) {
  const Bytes e = safer_ebox(), l = safer_lbox();
  EXPECT_TRUE(is_permutation_of_iota(e));
  EXPECT_EQ(Bytes(e.begin(), e.begin() + 4), from_hex("012DE293"));
  EXPECT_EQ(Bytes(l.begin(), l.begin() + 4), from_hex("8000B009"));
  EXPECT_EQ(e[128], 0);
  EXPECT_EQ(l[0], 128);
}

TEST(Safer, ExpThenLogYieldsTwoLines) {
  const Bytes file = Fixture(0x10).append(safer_ebox()).append(safer_lbox()).bytes();
  EXPECT_EQ(scan_both(file),
            "Safer S-box       (0x012de293)  256 bytes found at 0x00000010\n"
            "Safer inv S-box   (0x8000b009)  256 bytes found at 0x00000110\n");
}

TEST(Safer, OneChangedByteDefeatsEachTable) {
  for (const Bytes& t : {safer_ebox(), safer_lbox()})
    for (std::size_t k : {0UL, 128UL, 255UL}) {
      const auto r = detect(find_safer, with_byte_changed(t, k));
      EXPECT_EQ(r.count, 0) << k;
      EXPECT_EQ(r.line, "");
    }
}

}  // namespace
}  // namespace tabscout::testing
