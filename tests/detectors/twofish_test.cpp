/*
 * Checks the Twofish detector against tables rebuilt in the cipher2 helpers. The q permutations
 * are derived from the 4-bit t-boxes and compared with the published ones, and the MDS words'
 * first entries are compared too. One file holding every table at set offsets must give each
 * table's line. Single changed bytes, lone quarters of the MDS table, big-endian words and a table
 * cut short by the buffer or the file must give nothing.
 */
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/cipher2_tables.h"

namespace tabscout::testing {
namespace twofish_test {

using namespace cipher2;

const std::string MDS_LINE_AT_0 = "Twofish MDS       (0xbcbc3275) 4096 bytes found at 0x00000000\n";

// 1024 32-bit words stored little-endian, 4096 bytes.
Bytes mds() { return le_words32(twofish_mds_words()); }

TEST(Twofish, QPermutationsRebuiltFromTheTBoxesEqualThePublishedOnes) {
  const Bytes t = twofish_tboxes();
  ASSERT_EQ(t.size(), 128U);
  // The 128 bytes are eight rows of 16, each a permutation of 0..15.
  for (std::size_t r = 0; r < 8; ++r)
    EXPECT_TRUE(is_permutation_of_iota(Bytes(t.begin() + static_cast<std::ptrdiff_t>(16 * r),
                                             t.begin() + static_cast<std::ptrdiff_t>(16 * r + 16))));
  // The first 64 bytes rebuild q0 and the next 64 rebuild q1.
  EXPECT_EQ(twofish_q_from_tboxes(t.data()), twofish_q0());
  EXPECT_EQ(twofish_q_from_tboxes(t.data() + 64), twofish_q1());
}

TEST(Twofish, MdsTablesBeginWithThePublishedEntries) {
  const auto w = twofish_mds_words();
  ASSERT_EQ(w.size(), 1024U);
  EXPECT_EQ(w[0], 0xbcbc3275U);
  EXPECT_EQ(w[256], 0xa9d93939U);
  EXPECT_EQ(w[512], 0xbc75bc32U);
  EXPECT_EQ(w[768], 0xd939a9d9U);
}

TEST(Twofish, EveryTableYieldsItsLine) {
  // q0 lands at 0x10 and q1 right after it at 0x110, since each is 256 bytes; three filler bytes
  // keep MDS away from the file's end.
  const Bytes file = Fixture(0x10)
                         .append(twofish_q0())
                         .append(twofish_q1())
                         .at(0x300, twofish_rs())
                         .at(0x340, twofish_tboxes())
                         .at(0x400, mds())
                         .append(Bytes(3, 0x11))
                         .bytes();
  EXPECT_EQ(scan_both(file),
            "Twofish S-box 1   (0xa967b3e8)  256 bytes found at 0x00000010\n"
            "Twofish S-box 2   (0x75f3c6f4)  256 bytes found at 0x00000110\n"
            "Twofish LinearT   (0x01a45587)   32 bytes found at 0x00000300\n"
            "Twofish Qboxes    (0x0801070d)  128 bytes found at 0x00000340\n"
            "Twofish MDS       (0xbcbc3275) 4096 bytes found at 0x00000400\n");
}

TEST(Twofish, OneChangedByteDefeatsEachTable) {
  for (const Bytes& t : {twofish_q0(), twofish_q1(), twofish_rs(), twofish_tboxes(), mds()})
    for (std::size_t k : {std::size_t{0}, t.size() / 2, t.size() - 1}) {
      const auto r = detect(find_twofish, with_byte_changed(t, k));
      EXPECT_EQ(r.count, 0) << t.size() << " " << k;
      EXPECT_EQ(r.line, "");
    }
}

TEST(Twofish, MdsPartsAndBigEndianWordsAreNotFound) {
  const Bytes all = mds();
  Bytes file;
  for (std::size_t c = 0; c < 4; ++c) {  // each 1024-byte table alone, filler between
    file = concat({file, Bytes(all.begin() + static_cast<std::ptrdiff_t>(1024 * c),
                               all.begin() + static_cast<std::ptrdiff_t>(1024 * c + 1024)),
                   Bytes(16, 0x11)});
  }
  // The same words big-endian must also stay silent.
  file = concat({file, be_words32(twofish_mds_words())});
  EXPECT_EQ(scan_both(file), "");
}

TEST(Twofish, MdsNeedsAllOfItsBytesInsideTheScanBuffer) {
  const Bytes all = mds();
  // The whole table lies in memory, but the scan buffer ends one byte before its end.
  const auto cut = call(find_twofish, ScanBytes(all).first(4095));
  EXPECT_EQ(cut.count, 0);
  EXPECT_EQ(cut.line, "");
  // A file that ends inside the table: fewer than 4096 bytes remain behind the position.
  EXPECT_EQ(detect(find_twofish, Bytes(all.begin(), all.begin() + 3000)).count, 0);
  // As the file's last bytes it fits and is found.
  EXPECT_EQ(detect(find_twofish, all).line, MDS_LINE_AT_0);
}

}  // namespace
}  // namespace tabscout::testing
