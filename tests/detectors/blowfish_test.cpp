/*
 * Tests the Blowfish table detector and the whole scan against the P-array and S-boxes taken from
 * the fractional hexadecimal words of pi. pi_words builds the 1042-word initial state once.
 * parray_words and sbox_words slice it, and le_words or be_words turn each slice into bytes that
 * fixtures place at chosen offsets. The checks first compare the words with the reference copies.
 * They then show that each of the five tables is found only when intact and stored least
 * significant byte first, and that filtered and plain scans report the same lines.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "detectors/catalogue.h"
#include "tests/detectors/block_cipher_truth.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace blowfish_test {

// The initial state from pi: 18 P-array words, then 4 S-boxes of 256 words.
const std::vector<std::uint64_t>& pi_words() {
  // Built once, on the first call, from 18 + 4 × 256 = 1042 words; the static lets every helper
  // and test share this vector by reference.
  static const std::vector<std::uint64_t> words = [] {
    const auto w = truth::pi_fraction_words(18 + 1024);
    return std::vector<std::uint64_t>(w.begin(), w.end());
  }();
  return words;
}

// The first 18 words, which become 72 bytes once stored as four-byte words.
std::vector<std::uint64_t> parray_words() { return {pi_words().begin(), pi_words().begin() + 18}; }
std::vector<std::uint64_t> sbox_words(std::size_t s) {
  // S-box s starts after the 18 P-array words, so S-box 2 covers words 530 through 785.
  const auto begin = pi_words().begin() + 18 + 256 * static_cast<std::ptrdiff_t>(s);
  return {begin, begin + 256};
}

std::string line(const char* label, std::uint32_t value, int count, std::size_t offset) {
  char buf[128];
  // The label is left-aligned in 18 columns, so a 17-character label such as Blowfish S-box[0]
  // gets one space before the value; the count is right-aligned in 4 columns and the offset is
  // printed as 8 hex digits.
  std::snprintf(buf, sizeof buf, "%-18s(0x%08x) %4i bytes found at 0x%08zx\n", label, value, count, offset);
  return buf;
}

TEST(BlowfishTables, DigitsOfPiEqualTheReferenceCopies) {
  // 1042 = 18 P-array words + 1024 S-box words.
  ASSERT_EQ(pi_words().size(), 1042U);
  EXPECT_EQ(pi_words()[0], 0x243f6a88U);
  EXPECT_EQ(pi_words()[1], 0x85a308d3U);
  EXPECT_EQ(pi_words()[18], 0xd1310ba6U);
  EXPECT_EQ(parray_words(), reference_numbers("blowfish_parray.txt"));
  const auto sboxes = reference_numbers("blowfish_sboxes.txt");
  EXPECT_EQ(std::vector<std::uint64_t>(pi_words().begin() + 18, pi_words().end()), sboxes);
}

// The detector finds exactly the tables computed from pi, stored least significant byte first.
TEST(BlowfishDetector, FindsEveryTableComputedFromPi) {
  const auto p = detect(find_blowfish, le_words(parray_words(), 4));
  // 18 words × 4 bytes = 72.
  EXPECT_EQ(p.count, 72);
  EXPECT_EQ(p.line, "Blowfish P-array  (0x243f6a88)   72 bytes found at 0x00000000\n");
  const std::uint32_t first_words[] = {0xd1310ba6, 0x4b7a70e9, 0xe93d5a68, 0x3a39ce37};
  for (std::size_t s = 0; s < 4; ++s) {
    const auto r = detect(find_blowfish, le_words(sbox_words(s), 4));
    EXPECT_EQ(r.count, 1024);
    const std::string label = "Blowfish S-box[" + std::to_string(s) + "]";
    EXPECT_EQ(r.line, line(label.c_str(), first_words[s], 1024, 0));
  }
}

TEST(BlowfishDetector, S3AloneYieldsIndexTwo) {
  const auto file = Fixture(0x30).append(le_words(sbox_words(2), 4)).bytes();
  EXPECT_EQ(detect(find_blowfish, file, 0x30).line,
            "Blowfish S-box[2] (0xe93d5a68) 1024 bytes found at 0x00000030\n");
  // Position 0x2f is one byte before the table and 0x34 is one word into it; neither is the
  // table's start, so both must report nothing.
  EXPECT_EQ(detect(find_blowfish, file, 0x2f).count, 0);
  EXPECT_EQ(detect(find_blowfish, file, 0x34).count, 0);
}

TEST(BlowfishDetector, ChangedByteOrBigEndianCopyIsNotFound) {
  std::vector<Bytes> misses;
  // Bit flips in the first, fourth and last of the P-array's 72 bytes; the S-box flips below hit
  // its first, middle and last byte.
  for (std::size_t k : {0U, 3U, 71U}) {
    auto p = le_words(parray_words(), 4);
    p[k] ^= 0x80;
    misses.push_back(p);
  }
  for (std::size_t k : {0U, 512U, 1023U}) {
    auto s = le_words(sbox_words(3), 4);
    s[k] ^= 0x01;
    misses.push_back(s);
  }
  // Big-endian copies of all five tables complete the misses, and each must give count 0 and an
  // empty line.
  misses.push_back(be_words(parray_words(), 4));
  for (std::size_t s = 0; s < 4; ++s) misses.push_back(be_words(sbox_words(s), 4));
  for (std::size_t m = 0; m < misses.size(); ++m) {
    const auto r = detect(find_blowfish, misses[m]);
    EXPECT_EQ(r.count, 0) << "case " << m;
    EXPECT_EQ(r.line, "") << "case " << m;
  }
}

// The initial state as libraries hold it: P-array and the four S-boxes back to back.
TEST(BlowfishScan, InitialStateYieldsFiveLines) {
  Bytes state = le_words(pi_words(), 4);
  // 4168 = 1042 words × 4 bytes.
  ASSERT_EQ(state.size(), 4168U);
  const auto file = Fixture(0x200).append(state).append(Bytes(16, 0x11)).bytes();
  // The P-array starts at 0x200 and is 0x48 bytes long, so S-box 0 starts at 0x248 and each later
  // S-box starts 0x400 further on.
  const std::string expected =
      "Blowfish P-array  (0x243f6a88)   72 bytes found at 0x00000200\n"
      "Blowfish S-box[0] (0xd1310ba6) 1024 bytes found at 0x00000248\n"
      "Blowfish S-box[1] (0x4b7a70e9) 1024 bytes found at 0x00000648\n"
      "Blowfish S-box[2] (0xe93d5a68) 1024 bytes found at 0x00000a48\n"
      "Blowfish S-box[3] (0x3a39ce37) 1024 bytes found at 0x00000e48\n";
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

TEST(BlowfishScan, FilteredScanEqualsPlainScanOnTablesAndNearMisses) {
  // A single flipped bit at byte 40 makes this P-array copy a near miss.
  auto bad_p = le_words(parray_words(), 4);
  bad_p[40] ^= 0x10;
  const auto file = Fixture(0x10)
                        .append(le_words(sbox_words(3), 4))
                        .append(be_words(sbox_words(1), 4))
                        .append(bad_p)
                        .append(le_words(sbox_words(0), 4))
                        .append(be_words(parray_words(), 4))
                        .append(le_words(parray_words(), 4))
                        .append(le_words(sbox_words(2), 4))
                        .append(le_words(sbox_words(1), 4))
                        .bytes();
  // From 0x10: S-box 3 runs to 0x410, big-endian S-box 1 to 0x810, the damaged P-array to 0x858,
  // S-box 0 to 0xc58 and big-endian P-array to 0xca0; the P-array, S-box 2 at 0xce8 and S-box 1 at
  // 0x10e8 follow, and only the intact little-endian copies appear.
  const std::string expected =
      "Blowfish S-box[3] (0x3a39ce37) 1024 bytes found at 0x00000010\n"
      "Blowfish S-box[0] (0xd1310ba6) 1024 bytes found at 0x00000858\n"
      "Blowfish P-array  (0x243f6a88)   72 bytes found at 0x00000ca0\n"
      "Blowfish S-box[2] (0xe93d5a68) 1024 bytes found at 0x00000ce8\n"
      "Blowfish S-box[1] (0x4b7a70e9) 1024 bytes found at 0x000010e8\n";
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
