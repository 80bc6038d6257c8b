// The serial scanner on files holding every GOST, SAFER, Twofish, Camellia, Square and
// Skipjack table, with near misses between them.
#include <gtest/gtest.h>

#include "tests/detectors/cipher2_tables.h"

namespace tabscout::testing {
namespace cipher2_test {

using namespace cipher2;

TEST(Cipher2EndToEnd, EveryTableOnceNearMissesNever) {
  const Bytes mds = le_words32(twofish_mds_words());
  // Each 64-bit sigma constant is split into its high half and then its low half; stored as
  // little-endian 32-bit words at 0x6c00, they form a near miss to key_sigma() at 0x3100.
  std::vector<std::uint32_t> sigma_halves;
  for (std::uint64_t s : camellia_sigma()) {
    sigma_halves.push_back(static_cast<std::uint32_t>(s >> 32));
    sigma_halves.push_back(static_cast<std::uint32_t>(s));
  }
  // The tables at 0x0000 to 0x6100 must each give one line. The entries from 0x6400 on are near
  // misses: a byte changed in q0, big-endian SP1110, the split sigma, skipjack with its last byte
  // changed, only the first quarter of MDS and big-endian Square Td. The trailing 0x40 filler
  // bytes keep the last near miss off the file's end.
  const Bytes file = Fixture(0x10)
                         .at(0x0000, gost_rows())
                         .at(0x0100, safer_ebox())
                         .at(0x0200, safer_lbox())
                         .at(0x0400, twofish_q0())
                         .at(0x0500, twofish_q1())
                         .at(0x0700, twofish_rs())
                         .at(0x0800, twofish_tboxes())
                         .at(0x1000, mds)
                         .at(0x2000, le_words32(camellia_sp_words(0)))
                         .at(0x2400, le_words32(camellia_sp_words(1)))
                         .at(0x2800, le_words32(camellia_sp_words(2)))
                         .at(0x2c00, le_words32(camellia_sp_words(3)))
                         .at(0x3100, key_sigma())
                         .at(0x4000, le_words32(square_te_words()))
                         .at(0x5000, le_words32(square_td_words()))
                         .at(0x6100, skipjack_ftable())
                         // near misses: none of these may be reported
                         .at(0x6400, with_byte_changed(twofish_q0(), 200))
                         .at(0x6600, be_words32(camellia_sp_words(0)))
                         .at(0x6c00, le_words32(sigma_halves))
                         .at(0x6d00, with_byte_changed(skipjack_ftable(), 255))
                         .at(0x7000, Bytes(mds.begin(), mds.begin() + 1024))
                         .at(0x7500, be_words32(square_td_words()))
                         .append(Bytes(0x40, 0x11))
                         .bytes();
  TempDir dir;
  // The serial scanner runs on the written file; status 0 is expected even though near misses are
  // present.
  const auto result = run(serial_bin, {dir.write("cipher2.bin", file)});
  EXPECT_EQ(result.status, 0);
  // The eight GOST rows are 16 bytes each, so they are reported at 0x00 to 0x70. Each Camellia SP
  // table is 1024 bytes, giving 0x2000, 0x2400, 0x2800 and 0x2c00. No line comes from 0x6400
  // onwards.
  EXPECT_EQ(result.out,
            "GOST S-box[0]     (0x040a0902)   16 bytes found at 0x00000000\n"
            "GOST S-box[1]     (0x0e0b040c)   16 bytes found at 0x00000010\n"
            "GOST S-box[2]     (0x0508010d)   16 bytes found at 0x00000020\n"
            "GOST S-box[3]     (0x070d0a01)   16 bytes found at 0x00000030\n"
            "GOST S-box[4]     (0x060c0701)   16 bytes found at 0x00000040\n"
            "GOST S-box[5]     (0x040b0a00)   16 bytes found at 0x00000050\n"
            "GOST S-box[6]     (0x0d0b0401)   16 bytes found at 0x00000060\n"
            "GOST S-box[7]     (0x010f0d00)   16 bytes found at 0x00000070\n"
            "Safer S-box       (0x012de293)  256 bytes found at 0x00000100\n"
            "Safer inv S-box   (0x8000b009)  256 bytes found at 0x00000200\n"
            "Twofish S-box 1   (0xa967b3e8)  256 bytes found at 0x00000400\n"
            "Twofish S-box 2   (0x75f3c6f4)  256 bytes found at 0x00000500\n"
            "Twofish LinearT   (0x01a45587)   32 bytes found at 0x00000700\n"
            "Twofish Qboxes    (0x0801070d)  128 bytes found at 0x00000800\n"
            "Twofish MDS       (0xbcbc3275) 4096 bytes found at 0x00001000\n"
            "Camellia SP1110   (0x70707000) 1024 bytes found at 0x00002000\n"
            "Camellia SP0222   (0x00e0e0e0) 1024 bytes found at 0x00002400\n"
            "Camellia SP3033   (0x38003838) 1024 bytes found at 0x00002800\n"
            "Camellia SP4404   (0x70700070) 1024 bytes found at 0x00002c00\n"
            "Camellia sigma    (0xa09e667f)   48 bytes found at 0x00003100\n"
            "square enctable   (0x97b1b126) 4096 bytes found at 0x00004000\n"
            "square dectable   (0xe368bc02) 4096 bytes found at 0x00005000\n"
            "skipjack S-box    (0xa3d70983)  256 bytes found at 0x00006100\n");
}

TEST(Cipher2EndToEnd, FileEndingInsideA4096ByteTableReportsNothing) {
  // Square's encryption table, 4096 bytes little-endian.
  const Bytes te = le_words32(square_te_words());
  TempDir dir;
  // 0x20 filler bytes, then only the first 3000 bytes of the table, so the file ends 1096 bytes
  // short of the table's end.
  const auto result = run(serial_bin, {dir.write("cut.bin", concat({Bytes(0x20, 0x11), Bytes(te.begin(), te.begin() + 3000)}))});
  EXPECT_EQ(result.status, 0);
  // Success status with empty output: a cut table is no error and no find.
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace tabscout::testing
