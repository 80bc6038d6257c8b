/*
 * Checks the AES S-box and inverse S-box. The tables are rebuilt from the field in
 * block_cipher_truth.h, compared with the reference number files, and shown to invert each other.
 * The detector must report them whole and at their offsets. It must report nothing if one byte is
 * changed or the table is cut short by the file end. Filtered and plain scans must give the same
 * lines, including on near misses placed between real tables.
 */
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/block_cipher_truth.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace aes_test {

const std::string SBOX_LINE = "AES S-box         (0x637c777b)  256 bytes found at 0x00000000\n";
const std::string INVSBOX_LINE = "AES inverse S-box (0x52096ad5)  256 bytes found at 0x00000000\n";

// Reads the reference file's numbers and packs each into one byte through le_words with width 1.
Bytes reference_bytes(const std::string& file) {
  const auto v = reference_numbers(file);
  return le_words(v, 1);
}

TEST(AesTables, ComputedFromTheFieldEqualTheReferenceCopies) {
  const auto sbox = truth::aes_sbox();
  const auto invsbox = truth::aes_invsbox();
  EXPECT_EQ(sbox, reference_bytes("aes_sbox.txt"));
  EXPECT_EQ(invsbox, reference_bytes("aes_invsbox.txt"));
  // Checks that invsbox undoes sbox for all 256 inputs; ASSERT stops at the first mismatch.
  for (unsigned x = 0; x < 256; ++x) ASSERT_EQ(invsbox[sbox[x]], x);
}

// The detector finds exactly the computed tables, so its copies equal them byte for byte.
TEST(AesDetector, FindsTheComputedTables) {
  EXPECT_EQ(detect(find_aes, truth::aes_sbox()).count, 256);
  EXPECT_EQ(detect(find_aes, truth::aes_sbox()).line, SBOX_LINE);
  EXPECT_EQ(detect(find_aes, truth::aes_invsbox()).count, 256);
  EXPECT_EQ(detect(find_aes, truth::aes_invsbox()).line, INVSBOX_LINE);
}

TEST(AesDetector, OneChangedByteDefeatsEitherTable) {
  for (const auto& table : {truth::aes_sbox(), truth::aes_invsbox()}) {
    // Flips the low bit at the start, in the middle and at the end of each table; any one change
    // must defeat the match.
    for (std::size_t k : {0U, 1U, 3U, 4U, 128U, 254U, 255U}) {
      auto changed = table;
      changed[k] ^= 0x01;
      const auto r = detect(find_aes, changed);
      EXPECT_EQ(r.count, 0) << "byte " << k;
      EXPECT_EQ(r.line, "") << "byte " << k;
    }
  }
}

// A table cut short by the end of the file does not match over the zero bytes behind it.
TEST(AesDetector, TableCutByTheFileEndIsNotFound) {
  // Drops the last byte, leaving 255; the scan must not complete the table from what lies behind
  // the file.
  auto cut = truth::aes_sbox();
  cut.pop_back();
  EXPECT_EQ(scan_text(cut, ScanMode::plain), "");
}

TEST(AesScan, SboxThenInverseSboxAtTheirOffsets) {
  // The S-box sits at 0x1000 and the inverse at 0x1100, 256 bytes later. The 64 filler bytes keep
  // either table from ending the file.
  const auto file =
      Fixture(0x1000).append(truth::aes_sbox()).append(truth::aes_invsbox()).append(Bytes(64, 0x11)).bytes();
  const std::string expected =
      "AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"
      "AES inverse S-box (0x52096ad5)  256 bytes found at 0x00001100\n";
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

// Near misses around the real tables: changed bytes, a table shifted against its neighbour.
TEST(AesScan, FilteredScanEqualsPlainScanOnTablesAndNearMisses) {
  auto changed = truth::aes_sbox();
  changed[200] = 0;
  auto inv_changed = truth::aes_invsbox();
  inv_changed[0] = 0x53;
  // Layout from 0x40: inverse S-box (0x40), S-box with byte 200 zeroed (0x140), three bytes that
  // repeat the S-box's start (0x240), S-box (0x243), inverse with first byte 0x53 (0x343), S-box
  // (0x443). Only the three intact tables are reported.
  const auto file = Fixture(0x40)
                        .append(truth::aes_invsbox())
                        .append(changed)
                        .append(Bytes{0x63, 0x7c, 0x77})
                        .append(truth::aes_sbox())
                        .append(inv_changed)
                        .append(truth::aes_sbox())
                        .bytes();
  const std::string expected =
      "AES inverse S-box (0x52096ad5)  256 bytes found at 0x00000040\n"
      "AES S-box         (0x637c777b)  256 bytes found at 0x00000243\n"
      "AES S-box         (0x637c777b)  256 bytes found at 0x00000443\n";
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
