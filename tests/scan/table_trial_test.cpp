// The shared table mechanisms of the catalogue: little-endian byte images of number tables,
// and the ordered list of table trials that reports the first table standing at a position.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "scan/helper.h"
#include "scan/table_trial.h"
#include "tests/support/support.h"

namespace tabscout {
namespace table_trial_test {

using testing::DetectorResult;

TEST(LeBytes, StoresEachValueInWidthBytesLeastSignificantFirst) {
  constexpr auto words = le_bytes<4>(std::array<std::uint32_t, 2>{0x67452301, 0xefcdab89});
  EXPECT_EQ(words, (std::array<std::uint8_t, 8>{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}));
  // Wider entries than the values: zero-filled; narrower: the low bytes only.
  EXPECT_EQ(le_bytes<8>(std::array<std::uint32_t, 1>{0x2765ca00}),
            (std::array<std::uint8_t, 8>{0x00, 0xca, 0x65, 0x27, 0, 0, 0, 0}));
  EXPECT_EQ(le_bytes<2>(std::array<std::uint32_t, 2>{0x12340102, 0x0305}),
            (std::array<std::uint8_t, 4>{0x02, 0x01, 0x05, 0x03}));
  EXPECT_EQ(le_bytes<1>(std::array<std::uint16_t, 3>{0x0100, 0x0001, 0x01ff}),
            (std::array<std::uint8_t, 3>{0x00, 0x01, 0xff}));
  // Signed values as their two's complement bytes.
  EXPECT_EQ(le_bytes<4>(std::array<std::int32_t, 2>{-2, 5}),
            (std::array<std::uint8_t, 8>{0xfe, 0xff, 0xff, 0xff, 0x05, 0, 0, 0}));
  EXPECT_EQ(le_bytes<8>(std::array<std::uint64_t, 1>{0x0102030405060708ULL}),
            (std::array<std::uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
}

// "AB" is a prefix of "ABC": where "ABC" stands both match, and the order decides.
constexpr std::array<std::uint8_t, 3> ABC{'A', 'B', 'C'};
constexpr std::array<std::uint8_t, 2> AB{'A', 'B'};
constexpr std::array<std::uint8_t, 2> XY{'X', 'Y'};
constexpr std::array<TableTrial, 3> TRIALS{{
    {"long first", ABC, 0x414243},
    {"short second", AB, 0x4142},
    {"other", XY, 7},
}};

// Runs the trials at one position, as a detector would.
DetectorResult trial_at(ScanBytes at, std::uint64_t offset, std::span<const TableTrial> trials) {
  SetFlags sets;
  Report out(sets);
  const std::int32_t n = report_first_table(out, at, offset, trials);
  return {n, out.made ? report_line(out.find) : ""};
}

TEST(TableTrial, ReportsTheFirstTableInListOrderAndReturnsItsSize) {
  const std::array<std::uint8_t, 4> abc{'A', 'B', 'C', 0};
  const auto first = trial_at(abc, 0x10, TRIALS);
  EXPECT_EQ(first.count, 3);
  EXPECT_EQ(first.line, "long first        (0x00414243)    3 bytes found at 0x00000010\n");

  const std::array<std::uint8_t, 4> abd{'A', 'B', 'D', 0};
  const auto second = trial_at(abd, 0x20, TRIALS);
  EXPECT_EQ(second.count, 2);
  EXPECT_EQ(second.line, "short second      (0x00004142)    2 bytes found at 0x00000020\n");

  const std::array<std::uint8_t, 2> xy{'X', 'Y'};
  const auto third = trial_at(xy, 0x123456789, TRIALS);
  EXPECT_EQ(third.count, 2);
  EXPECT_EQ(third.line, "other             (0x00000007)    2 bytes found at 0x123456789\n");
}

TEST(TableTrial, MissesLeaveTheBufferUntouchedAndNeverReadPastTheBytesLeft) {
  const std::array<std::uint8_t, 3> none{'A', 'X', 'Y'};
  EXPECT_EQ(trial_at(none, 0, TRIALS).count, 0);
  EXPECT_EQ(trial_at(none, 0, TRIALS).line, "");
  // "ABC" does not fit in two bytes; the bounded comparison falls to "AB".
  const std::array<std::uint8_t, 3> buffer{'A', 'B', 'C'};
  EXPECT_EQ(trial_at(std::span(buffer).first(2), 0, std::span(TRIALS).first(1)).line, "");
  EXPECT_EQ(trial_at({}, 0, TRIALS).count, 0);
  EXPECT_EQ(trial_at(std::span(buffer).first(2), 0, TRIALS).count, 2);
}

TEST(TableTrial, PublishesEveryTableWholeInListOrder) {
  PatternList out;
  add_table_patterns(out, TRIALS);
  ASSERT_EQ(out.size(), TRIALS.size());
  for (std::size_t k = 0; k < TRIALS.size(); ++k) {
    EXPECT_EQ(out[k].head.data(), TRIALS[k].bytes.data());
    EXPECT_EQ(out[k].head.size(), TRIALS[k].bytes.size());
    EXPECT_EQ(out[k].flag, NO_FLAG);
  }
}

}  // namespace
}  // namespace tabscout
