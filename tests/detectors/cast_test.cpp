/*
 * Tests the CAST S-box detector against eight S-boxes of 256 32-bit words each, taken from a
 * reference copy. An S-box stored little-endian is reported by plain_line with its first word. One
 * stored big-endian is reported by reversed_line with that word byte-swapped, and VALUES holds
 * both forms for each S-box. The tests cover the first words, detection in both orders, rejection
 * of changed bytes and mixed orders, staying within a short input, and equal results from filtered
 * and plain scans.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "detectors/catalogue.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace cast_test {

// S-box s (0 ... 7) of the reference copy of RFC 2144's S1 ... S8.
std::vector<std::uint64_t> cast_words(std::size_t s) {
  // Loaded once; S-box s is the 256-word slice starting at word 256 × s, so S-box 7 ends at word
  // 2047.
  static const auto all = reference_numbers("cast128_sboxes.txt");
  const auto begin = all.begin() + 256 * static_cast<std::ptrdiff_t>(s);
  return {begin, begin + 256};
}

struct Expected {
  std::uint32_t plain;
  // The first word with its bytes reversed, e.g. 0x30fb40d4 becomes 0xd440fb30, which is the value
  // reported for a big-endian copy.
  std::uint32_t reversed;
};
constexpr std::array<Expected, 8> VALUES{{{0x30fb40d4, 0xd440fb30},
                                          {0x1f201094, 0x9410201f},
                                          {0x8defc240, 0x40c2ef8d},
                                          {0x9db30420, 0x2004b39d},
                                          {0x7ec90c04, 0x040cc97e},
                                          {0xf6fa8f9d, 0x9d8ffaf6},
                                          {0x85e04019, 0x1940e085},
                                          {0xe216300d, 0x0d3016e2}}};

std::string plain_line(std::size_t s, std::size_t offset) {
  char buf[128];
  // Both lines report 1024 bytes (256 four-byte words) and pad the offset to eight hex digits.
  std::snprintf(buf, sizeof buf, "CAST S-box[%zu]     (0x%08x) 1024 bytes found at 0x%08zx\n", s,
                VALUES[s].plain, offset);
  return buf;
}
std::string reversed_line(std::size_t s, std::size_t offset) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "CAST S-box[%zu] le  (0x%08x) 1024 bytes found at 0x%08zx\n", s,
                VALUES[s].reversed, offset);
  return buf;
}

TEST(CastTables, ReferenceCopyBeginsWithThePublishedFirstWords) {
  for (std::size_t s = 0; s < 8; ++s) EXPECT_EQ(cast_words(s)[0], VALUES[s].plain) << "S-box " << s;
}

// The detector finds every S-box of the reference copy in both byte orders, so its table
// equals the reference word for word.
TEST(CastDetector, FindsEverySboxInBothByteOrders) {
  for (std::size_t s = 0; s < 8; ++s) {
    const auto plain = detect(find_cast, le_words(cast_words(s), 4));
    EXPECT_EQ(plain.count, 1024);
    EXPECT_EQ(plain.line, plain_line(s, 0));
    const auto reversed = detect(find_cast, be_words(cast_words(s), 4));
    EXPECT_EQ(reversed.count, 1024);
    EXPECT_EQ(reversed.line, reversed_line(s, 0));
  }
}

TEST(CastDetector, ChangedByteOrMixedByteOrderIsNotFound) {
  std::vector<Bytes> misses;
  // Flips at the first, sixth and last byte of S-box 4, applied to each byte order.
  for (std::size_t k : {0U, 5U, 1023U}) {
    auto plain = le_words(cast_words(4), 4);
    plain[k] ^= 0x04;
    misses.push_back(plain);
    auto reversed = be_words(cast_words(4), 4);
    reversed[k] ^= 0x04;
    misses.push_back(reversed);
  }
  // Only some words stored most significant byte first: neither trial matches.
  const auto le = le_words(cast_words(0), 4);
  const auto be = be_words(cast_words(0), 4);
  auto second_half_reversed = le;
  // Words 128 to 255 (bytes 512 onward) come from the big-endian copy.
  std::copy(be.begin() + 512, be.end(), second_half_reversed.begin() + 512);
  misses.push_back(second_half_reversed);
  auto last_word_plain = be;
  // Only the last word is little-endian in an otherwise big-endian copy.
  std::copy(le.end() - 4, le.end(), last_word_plain.end() - 4);
  misses.push_back(last_word_plain);
  for (std::size_t m = 0; m < misses.size(); ++m) {
    const auto r = detect(find_cast, misses[m]);
    EXPECT_EQ(r.count, 0) << "case " << m;
    EXPECT_EQ(r.line, "") << "case " << m;
  }
}

// The byte-reversed trial stays within the bytes it is given, even fewer than an S-box.
TEST(CastDetector, ReversedTrialNeverReadsPastTheScanBytes) {
  const auto be = be_words(cast_words(0), 4);
  // 1023 bytes, one short of an S-box, built from an iterator range so that the vector ends where
  // the data ends.
  const std::vector<std::uint8_t> short_view(be.begin(), be.end() - 1);  // exactly sized
  const auto result = call(find_cast, short_view);
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(result.line, "");
}

TEST(CastScan, EightSboxesBackToBackYieldEightPlainLines) {
  Fixture f(0x80);
  for (std::size_t s = 0; s < 8; ++s) f.append(le_words(cast_words(s), 4));
  std::string expected;
  // Placed back to back from 0x80, S-box s sits at 0x80 + 0x400 × s; for example, S-box 7 is at
  // 0x1c80.
  for (std::size_t s = 0; s < 8; ++s) expected += plain_line(s, 0x80 + 0x400 * s);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
}

TEST(CastScan, FilteredScanEqualsPlainScanOnBothOrdersAndNearMisses) {
  auto mixed = le_words(cast_words(1), 4);
  const auto be1 = be_words(cast_words(1), 4);
  // Only the first four words are reversed, so this copy matches neither order and yields no line.
  std::copy(be1.begin(), be1.begin() + 16, mixed.begin());  // reversed head, plain rest
  Fixture f(0x21);
  f.append(be_words(cast_words(0), 4));
  f.append(mixed);
  // S-boxes 7 down to 1 follow, even indices stored little-endian and odd indices big-endian.
  for (std::size_t s = 7; s > 0; --s) f.append(s % 2 == 0 ? le_words(cast_words(s), 4) : be_words(cast_words(s), 4));
  f.append(Bytes(7, 0x11));
  std::string expected = reversed_line(0, 0x21);
  for (std::size_t s = 7, k = 0; s > 0; --s, ++k) {
    // The 0x800 skips big-endian S-box 0 and the mixed copy, so S-box 7 lands at 0x821 as a
    // reversed line and S-box 6 at 0xc21 as a plain line.
    const std::size_t offset = 0x21 + 0x800 + 0x400 * k;
    expected += s % 2 == 0 ? plain_line(s, offset) : reversed_line(s, offset);
  }
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
