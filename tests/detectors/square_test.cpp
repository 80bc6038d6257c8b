/*
 * Checks the Square tables from cipher2_tables.h. The byte S-boxes are checked as a permutation
 * with known leading bytes, and the diffusion polynomials as inverses. The 1024-word round tables
 * are checked through their published entries. The round tables are then detected as 4096-byte
 * little-endian blocks, which one changed byte, big-endian words or a truncated buffer must
 * defeat.
 */
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/cipher2_tables.h"

namespace tabscout::testing {
namespace square_test {

using namespace cipher2;

// 1024 words of 4 bytes each give the 4096-byte count reported below.
Bytes te() { return le_words32(square_te_words()); }
Bytes td() { return le_words32(square_td_words()); }

TEST(Square, SBoxesFromFieldInversionAndTheAffineMap) {
  const Bytes se = square_se(), sd = square_sd();
  EXPECT_TRUE(is_permutation_of_iota(se));
  EXPECT_EQ(Bytes(se.begin(), se.begin() + 4), from_hex("B1CEC395"));
  EXPECT_EQ(Bytes(sd.begin(), sd.begin() + 4), from_hex("35BE072E"));
}

TEST(Square, DiffusionPolynomialsAreInverse) {
  // c(x) = 02 + 01 x + 01 x^2 + 03 x^3 times d(x) = 0E + 09 x + 0D x^2 + 0B x^3 mod x^4 + 1.
  const unsigned c[4] = {0x02, 0x01, 0x01, 0x03}, d[4] = {0x0e, 0x09, 0x0d, 0x0b};
  unsigned prod[4] = {};
  for (unsigned i = 0; i < 4; ++i)
    for (unsigned j = 0; j < 4; ++j) prod[(i + j) % 4] ^= field_product(c[i], d[j], SQUARE_POLY);
  EXPECT_EQ(prod[0], 1U);
  EXPECT_EQ(prod[1] | prod[2] | prod[3], 0U);
}

TEST(Square, RoundTablesBeginWithThePublishedEntries) {
  const auto e = square_te_words(), d = square_td_words();
  EXPECT_EQ(e[0], 0x97b1b126U);
  // Entries 256 apart are the first word rotated right by 8 bits each step: 0x97b1b126, then
  // 0x2697b1b1, then 0xb12697b1.
  EXPECT_EQ(e[256], 0x2697b1b1U);
  EXPECT_EQ(e[512], 0xb12697b1U);
  EXPECT_EQ(e[768], 0xb1b12697U);
  EXPECT_EQ(d[0], 0xe368bc02U);
}

TEST(Square, EncThenDecYieldsTwoLines) {
  const Bytes file = Fixture(0x30).append(te()).append(td()).append(Bytes(5, 0x11)).bytes();
  EXPECT_EQ(scan_both(file),
            "square enctable   (0x97b1b126) 4096 bytes found at 0x00000030\n"
            "square dectable   (0xe368bc02) 4096 bytes found at 0x00001030\n");
}

TEST(Square, OneChangedByteAndBigEndianWordsDefeatTheTables) {
  for (const Bytes& t : {te(), td()})
    for (std::size_t k : {std::size_t{0}, std::size_t{2048}, std::size_t{4095}}) {
      const auto r = detect(find_square, with_byte_changed(t, k));
      EXPECT_EQ(r.count, 0) << k;
      EXPECT_EQ(r.line, "");
    }
  // Big-endian words of both tables, laid back to back, give an empty report.
  EXPECT_EQ(scan_both(concat({be_words32(square_te_words()), be_words32(square_td_words())})), "");
}

TEST(Square, TablesNeedAllTheirBytesInsideTheScanBuffer) {
  for (const Bytes& t : {te(), td()}) {
    // A scan buffer that ends one byte before the table does must give no count and no line.
    const auto cut = call(find_square, ScanBytes(t).first(4095));
    EXPECT_EQ(cut.count, 0);
    EXPECT_EQ(cut.line, "");
    // A file of 3071 bytes also gives nothing, while the full table counts 4096.
    EXPECT_EQ(detect(find_square, Bytes(t.begin(), t.begin() + 3071)).count, 0);
    EXPECT_EQ(detect(find_square, t).count, 4096);
  }
}

}  // namespace
}  // namespace tabscout::testing
