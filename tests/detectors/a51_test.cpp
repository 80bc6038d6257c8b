#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace a51_test {

// The masks R[0] to R[3] as a file holds them, 32-bit little-endian words.
Bytes mask(std::size_t k) { return le_words(media::Words{media::a51_masks()[k]}, 4); }

// The masks, from their tap positions, are the values the report lines show.
TEST(A51, MasksFollowFromTheRegisterTaps) {
  EXPECT_EQ(media::a51_masks(), (media::Words{0x00072000, 0x00311000, 0x00660000, 0x00013100}));
}

// The four masks in any order and at any distance complete the set once, at the mask met
// last, which the line names.
TEST(A51, FourMasksInAnyOrderCompleteTheSetAtTheLastOne) {
  struct Case {
    std::vector<std::size_t> order;
    std::string line;
  };
  const std::vector<Case> cases{
      {{0, 1, 2, 3},
       "GMR-1 A5/1 R[3]   (0x00013100)    4 bytes found at 0x00000100, total bytes present: 16\n"},
      {{3, 2, 0, 1},
       "GMR-1 A5/1 R[1]   (0x00311000)    4 bytes found at 0x00000100, total bytes present: 16\n"},
      {{2, 3, 1, 0},
       "GMR-1 A5/1 R[0]   (0x00072000)    4 bytes found at 0x00000100, total bytes present: 16\n"},
      {{1, 0, 3, 2},
       "GMR-1 A5/1 R[2]   (0x00660000)    4 bytes found at 0x00000100, total bytes present: 16\n"},
  };
  for (const auto& c : cases) {
    Fixture f(0x10);
    for (std::size_t n = 0; n < 4; ++n) f.at(0x10 + n * (0x20 + n * 0x10), mask(c.order[n]));
    EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), c.line) << c.order[3];
    EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), c.line) << c.order[3];
  }
}

// Each member met counts and is skipped, even without a line; once flagged it no longer
// matches, so repetitions neither count again nor complete the set.
TEST(A51, MembersCountOnceAndIncompleteSetsWriteNothing) {
  reset_found_sets();
  for (std::size_t k = 0; k < 3; ++k) {
    const auto r = detect(find_a51, mask(k));
    EXPECT_EQ(r.count, 4) << k;
    EXPECT_EQ(r.line, "") << k;
  }
  EXPECT_EQ(detect(find_a51, mask(1)).count, 0);
  const auto last = detect(find_a51, concat({Bytes(5, 0x11), mask(3)}), 5);
  EXPECT_EQ(last.count, 4);
  EXPECT_EQ(last.line,
            "GMR-1 A5/1 R[3]   (0x00013100)    4 bytes found at 0x00000005, total bytes present: 16\n");
  EXPECT_EQ(detect(find_a51, mask(3)).count, 0);  // a complete set matches nothing more
  reset_found_sets();

  const Bytes repeated =
      Fixture(4).append(mask(0)).append(mask(0)).append(mask(2)).append({0x11}).append(mask(2)).bytes();
  EXPECT_EQ(scan_text(repeated), "");
  const Bytes completed = concat({repeated, mask(1), mask(0), mask(3)});
  const std::string line =
      "GMR-1 A5/1 R[3]   (0x00013100)    4 bytes found at 0x0000001d, total bytes present: 16\n";
  EXPECT_EQ(scan_text(completed, ScanMode::filtered), line);
  EXPECT_EQ(scan_text(completed, ScanMode::plain), line);
}

// Masks stored big-endian are other bytes; a mask at the end of the file may borrow its
// last zero byte from the padding behind the file.
TEST(A51, BigEndianMasksDoNotMatchAndTheLastZeroMayBePadding) {
  const Bytes big_endian = be_words(media::a51_masks(), 4);
  EXPECT_EQ(scan_text(big_endian, ScanMode::filtered), "");
  EXPECT_EQ(scan_text(big_endian, ScanMode::plain), "");

  const Bytes at_end = concat({mask(0), mask(1), mask(3), from_hex("000066")});
  const std::string line =
      "GMR-1 A5/1 R[2]   (0x00660000)    4 bytes found at 0x0000000c, total bytes present: 16\n";
  EXPECT_EQ(scan_text(at_end, ScanMode::filtered), line);
  EXPECT_EQ(scan_text(at_end, ScanMode::plain), line);
}

}  // namespace
}  // namespace tabscout::testing
