#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace cryptomeria_test {

TEST(Cryptomeria, FindsRcStoredLittleEndian) {
  ASSERT_EQ(media::cryptomeria_rc(), from_hex("00CA6527"));
  const auto r = detect(find_cryptomeria, concat({Bytes(0x12345, 0x11), media::cryptomeria_rc()}), 0x12345);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.line, "Cryptomeria/C2 rc (0x2765ca00)    4 bytes found at 0x00012345\n");
}

// No found-set: every occurrence has its line. Big-endian rc and rc cut by the end of the
// file (its last byte would come from the zero padding) are not found.
TEST(Cryptomeria, ScanReportsEveryOccurrence) {
  const Bytes file = Fixture(2)
                         .append(media::cryptomeria_rc())
                         .append(media::cryptomeria_rc())
                         .append(from_hex("112765CA0011"))
                         .append(media::cryptomeria_rc())
                         .append(from_hex("00CA65"))
                         .bytes();
  const std::string expected =
      "Cryptomeria/C2 rc (0x2765ca00)    4 bytes found at 0x00000002\n"
      "Cryptomeria/C2 rc (0x2765ca00)    4 bytes found at 0x00000006\n"
      "Cryptomeria/C2 rc (0x2765ca00)    4 bytes found at 0x00000010\n";
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

}  // namespace
}  // namespace tabscout::testing
