/*
 * Tests the DES detector against eight SP-box tables and a 32-entry key-swap table built in
 * block_cipher_truth.h. spbox(k) and keyswap_half(h) slice those words, and sbox_line and
 * keyswap_line format the expected report lines. The tests check the tables' defining rules and
 * that each table and half is found in little-endian order, while changed bytes and big-endian
 * SP-boxes are not. They also cover how the scan handles the end of the file, a big-endian
 * key-swap table and near misses.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>

#include "detectors/catalogue.h"
#include "tests/detectors/block_cipher_truth.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace des_test {

std::vector<std::uint64_t> keyswap_half(std::size_t h) {
  const auto all = truth::des_keyswap_words();
  // Half h is words 16h to 16h + 15 of the 32-word list.
  return {all.begin() + 16 * static_cast<std::ptrdiff_t>(h), all.begin() + 16 * static_cast<std::ptrdiff_t>(h + 1)};
}
std::vector<std::uint64_t> spbox(std::size_t k) {
  static const auto all = truth::des_spbox_words();
  // SP-box k is the 64-word slice starting at word 64k.
  const auto begin = all.begin() + 64 * static_cast<std::ptrdiff_t>(k);
  return {begin, begin + 64};
}

constexpr std::array<std::uint32_t, 8> FIRST_ENTRIES{0x01010400, 0x80108020, 0x00000208, 0x00802001,
                                                     0x00000100, 0x20000010, 0x00200000, 0x10001040};

std::string sbox_line(std::size_t k, std::size_t offset) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "DES S-box[%zu]      (0x%08x)  256 bytes found at 0x%08zx\n", k,
                FIRST_ENTRIES[k], offset);
  return buf;
}
std::string keyswap_line(std::size_t offset) {
  char buf[128];
  // The key-swap value is fixed at 0 because entry 0 of either half has no bits set; 64 bytes is
  // 16 words × 4.
  std::snprintf(buf, sizeof buf, "DES Keyswap       (0x00000000)   64 bytes found at 0x%08zx\n", offset);
  return buf;
}

TEST(DesTables, SpboxBuiltFromSboxesAndPermutationHasThePublishedFirstEntries) {
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(spbox(k)[0], FIRST_ENTRIES[k]) << "table " << k;
  // P moves bits without losing any: every entry carries its S-box output's four bits.
  const auto s = reference_numbers("des_sboxes.txt");
  std::size_t ones = 0;
  // Counts set bits over all 8 × 64 SP entries, which must equal the set bits of the reference
  // S-box values.
  for (std::size_t k = 0; k < 8; ++k)
    for (auto w : spbox(k)) ones += static_cast<std::size_t>(std::popcount(w));
  std::size_t expected_ones = 0;
  for (auto v : s) expected_ones += static_cast<std::size_t>(std::popcount(v));
  EXPECT_EQ(ones, expected_ones);
}

// The half-swap tables follow their rule: byte b of entry i of the first half is bit b of
// i, and the second half mirrors the byte order.
TEST(DesTables, KeyswapListFollowsItsRule) {
  for (std::uint64_t i = 0; i < 16; ++i) {
    // For example, i = 5 (bits 0 and 2) gives first 0x00010001 and second 0x01000100.
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    for (unsigned b = 0; b < 4; ++b)
      if ((i >> b) & 1U) {
        first |= std::uint64_t{1} << (8 * b);
        second |= std::uint64_t{1} << (24 - 8 * b);
      }
    EXPECT_EQ(keyswap_half(0)[i], first);
    EXPECT_EQ(keyswap_half(1)[i], second);
  }
}

TEST(DesDetector, FindsEveryTableBuiltFromItsDefinition) {
  for (std::size_t h = 0; h < 2; ++h) {
    // Both halves give the same line because both start with a zero entry.
    const auto r = detect(find_des, le_words(keyswap_half(h), 4));
    EXPECT_EQ(r.count, 64);
    EXPECT_EQ(r.line, keyswap_line(0));
  }
  for (std::size_t k = 0; k < 8; ++k) {
    const auto r = detect(find_des, le_words(spbox(k), 4));
    EXPECT_EQ(r.count, 256);
    EXPECT_EQ(r.line, sbox_line(k, 0));
  }
}

TEST(DesDetector, S4AloneYieldsIndexThree) {
  // SP-box index 3 at offset 7, a position not aligned to four bytes.
  const auto file = Fixture(0x7).append(le_words(spbox(3), 4)).bytes();
  EXPECT_EQ(detect(find_des, file, 0x7).line,
            "DES S-box[3]      (0x00802001)  256 bytes found at 0x00000007\n");
}

TEST(DesDetector, ChangedByteOrBigEndianSpboxIsNotFound) {
  std::vector<Bytes> misses;
  for (std::size_t k : {0U, 4U, 63U}) {
    auto half = le_words(keyswap_half(1), 4);
    half[k] ^= 0x02;
    misses.push_back(half);
  }
  for (std::size_t k : {0U, 255U}) {
    auto table = le_words(spbox(6), 4);
    table[k] ^= 0x02;
    misses.push_back(table);
  }
  // Big-endian copies of all eight SP-boxes are misses too.
  for (std::size_t k = 0; k < 8; ++k) misses.push_back(be_words(spbox(k), 4));
  for (std::size_t m = 0; m < misses.size(); ++m) {
    const auto r = detect(find_des, misses[m]);
    EXPECT_EQ(r.count, 0) << "case " << m;
    EXPECT_EQ(r.line, "") << "case " << m;
  }
}

// Tables whose last stored byte is zero still match where the file ends one byte early: the
// zero bytes behind the file complete them.
TEST(DesScan, TableCompletedByTheZeroBytesBehindTheFile) {
  for (std::size_t k : {1U, 2U, 3U, 6U}) {
    // For these four tables the little-endian image ends in a zero byte. It is dropped so the file
    // ends one byte short of the table at 0x20, yet the full 256-byte line is expected.
    auto table = le_words(spbox(k), 4);
    ASSERT_EQ(table.back(), 0) << "table " << k;
    table.pop_back();
    const auto file = Fixture(0x20).append(table).bytes();
    EXPECT_EQ(scan_text(file, ScanMode::filtered), sbox_line(k, 0x20)) << "table " << k;
    EXPECT_EQ(scan_text(file, ScanMode::plain), sbox_line(k, 0x20)) << "table " << k;
  }
}

// Each key-swap half with its bytes reversed is the other half, so a big-endian copy of the
// table is still found: the same two lines.
TEST(DesScan, BigEndianKeyswapIsFoundAsTheHalvesSwapped) {
  const auto be = be_words(truth::des_keyswap_words(), 4);
  // The first 64 bytes of the big-endian table equal half 1 stored little-endian, so lines appear
  // at 0x10 and at 0x10 + 64 = 0x50.
  EXPECT_EQ(Bytes(be.begin(), be.begin() + 64), le_words(keyswap_half(1), 4));
  const auto file = Fixture(0x10).append(be).bytes();
  EXPECT_EQ(scan_text(file, ScanMode::filtered), keyswap_line(0x10) + keyswap_line(0x50));
}

TEST(DesScan, KeyswapYieldsTwoLinesSixtyFourBytesApart) {
  const auto file = Fixture(0x100)
                        .append(le_words(keyswap_half(0), 4))
                        .append(le_words(keyswap_half(1), 4))
                        .append(Bytes(4, 0x11))
                        .bytes();
  // Half 0 is at 0x100 and half 1 at 0x140.
  const std::string expected = keyswap_line(0x100) + keyswap_line(0x140);
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

TEST(DesScan, FilteredScanEqualsPlainScanOnTablesAndNearMisses) {
  auto bad = le_words(spbox(0), 4);
  bad[100] ^= 0x40;
  Fixture f(0x3);
  f.append(le_words(keyswap_half(1), 4));
  f.append(bad);
  f.append(be_words(spbox(2), 4));
  // Appends SP-boxes 7 down to 0.
  for (std::size_t k = 8; k-- > 0;) f.append(le_words(spbox(k), 4));
  f.append(le_words(keyswap_half(0), 4));
  f.append(Bytes(2, 0x11));
  std::string expected = keyswap_line(0x3);
  // From 0x3, half 1 (0x40 bytes) ends at 0x43, and the damaged SP-box 0 and big-endian SP-box 2
  // take 0x100 each. SP-box 7 therefore starts at 0x243, each next one 0x100 later, and half 0
  // follows at 0x243 + 0x800 = 0xa43.
  for (std::size_t k = 8, n = 0; k-- > 0; ++n) expected += sbox_line(k, 0x243 + 0x100 * n);
  expected += keyswap_line(0xa43);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
