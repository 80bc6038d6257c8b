#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace wake_test {

Bytes wake_constants() {  // the eight constants alone, 32 bytes
  const Bytes all = le_words(media::wake_tt(), 4);
  return Bytes(all.begin(), all.begin() + 32);
}

TEST(Wake, FindsTheConstantsFollowedByEightZeroBytes) {
  const Bytes tt = le_words(media::wake_tt(), 4);
  ASSERT_EQ(Bytes(tt.begin(), tt.begin() + 4), from_hex("3B8F6A72"));
  const auto r = detect(find_wake, concat({{0x11}, tt, {0x11}}), 1);
  EXPECT_EQ(r.count, 40);
  EXPECT_EQ(r.line, "WAKE streamcipher (0x726a8f3b)   40 bytes found at 0x00000001\n");
}

// The comparison covers 40 bytes: the constants followed by anything but eight zero bytes,
// or stored big-endian, are not found.
TEST(Wake, NearMissesAreNotFound) {
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"seven zero bytes", concat({wake_constants(), Bytes(7, 0), {0x01}})},
      {"first zero replaced", concat({wake_constants(), {0x01}, Bytes(7, 0)})},
      {"big-endian", be_words(media::wake_tt(), 4)},
  };
  for (const auto& [name, bytes] : cases) {
    const Bytes file = concat({bytes, {0x11}});
    EXPECT_EQ(detect(find_wake, file).count, 0) << name;
    EXPECT_EQ(scan_text(file, ScanMode::filtered), "") << name;
    EXPECT_EQ(scan_text(file, ScanMode::plain), "") << name;
  }
}

// A file that ends with the 32 bytes of constants borrows the zero bytes behind it.
TEST(Wake, ScanFindsEveryCopyAndTheZerosMayLieBehindTheFile) {
  const Bytes file = Fixture(3)
                         .append(le_words(media::wake_tt(), 4))
                         .append(le_words(media::wake_tt(), 4))
                         .append({0x11, 0x11})
                         .append(wake_constants())
                         .bytes();
  const std::string expected =
      "WAKE streamcipher (0x726a8f3b)   40 bytes found at 0x00000003\n"
      "WAKE streamcipher (0x726a8f3b)   40 bytes found at 0x0000002b\n"
      "WAKE streamcipher (0x726a8f3b)   40 bytes found at 0x00000055\n";
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

}  // namespace
}  // namespace tabscout::testing
