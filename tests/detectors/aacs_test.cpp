/*
 * Checks the AACS detector on its three named constants, taken from media::aacs by name. A direct
 * detect at the offset where a value starts must count its full size and give its report line. A
 * byte-reversed copy, or a copy with its last byte changed, must count nothing. A whole-file scan,
 * in both filtered and plain modes, must list every occurrence in file order and skip the reversed
 * copy.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "detectors/catalogue.h"
#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace aacs_test {

// Takes the bytes by value, so reversing leaves the caller's copy unchanged.
Bytes reversed(Bytes b) {
  std::reverse(b.begin(), b.end());
  return b;
}

TEST(Aacs, FindsEachConstantWithItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"aacs_aesg3seed", "AACS AESg3seed    (0x7b103c5d)   16 bytes found at 0x00000007\n"},
      {"aacs_la_pubkey_x", "AACS ec160pub_x   (0x63c21dff)   20 bytes found at 0x00000007\n"},
      {"aacs_la_pubkey_y", "AACS ec160pub_y   (0x137ec638)   20 bytes found at 0x00000007\n"},
  };
  for (const auto& [name, line] : cases) {
    const Bytes value = media::aacs(name);
    // Seven filler bytes come before the value, and detection runs at offset 7; the line reports
    // that offset.
    const auto r = detect(find_aacs, concat({Bytes(7, 0x11), value}), 7);
    EXPECT_EQ(r.count, static_cast<std::int32_t>(value.size())) << name;
    EXPECT_EQ(r.line, line) << name;
    // Stored least significant byte first, or with its last byte changed, it is not found.
    EXPECT_EQ(detect(find_aacs, reversed(value)).count, 0) << name;
    Bytes changed = value;
    changed.back() ^= 1;
    EXPECT_EQ(detect(find_aacs, changed).count, 0) << name;
  }
}

TEST(Aacs, ScanFindsEveryOccurrenceAndBothCoordinates) {
  // Offsets after one leading byte: x at 0x01 (20 bytes), y at 0x15, reversed y at 0x29, seed at
  // 0x3d (16 bytes). One byte 0x11 follows at 0x4d, then the second seed at 0x4e.
  const Bytes file = Fixture(1)
                         .append(media::aacs("aacs_la_pubkey_x"))
                         .append(media::aacs("aacs_la_pubkey_y"))
                         .append(reversed(media::aacs("aacs_la_pubkey_y")))
                         .append(media::aacs("aacs_aesg3seed"))
                         .append({0x11})
                         .append(media::aacs("aacs_aesg3seed"))
                         .bytes();
  const std::string expected =
      "AACS ec160pub_x   (0x63c21dff)   20 bytes found at 0x00000001\n"
      "AACS ec160pub_y   (0x137ec638)   20 bytes found at 0x00000015\n"
      "AACS AESg3seed    (0x7b103c5d)   16 bytes found at 0x0000003d\n"
      "AACS AESg3seed    (0x7b103c5d)   16 bytes found at 0x0000004e\n";
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

}  // namespace
}  // namespace tabscout::testing
