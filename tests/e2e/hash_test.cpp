// The serial scanner on one file holding every compression, encoding, checksum and hash table
// of the catalogue, with near misses between them.
#include <gtest/gtest.h>

#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace hash_test {

using namespace hash;

Bytes hash_fixture() {
  // Kept in a local so the span of its first 1024 words, placed at 0x6100, views storage that
  // outlives the whole call chain.
  const Words whirlpool_final = whirlpool_2003();
  Fixture f(0x100);
  // Tables given with a narrower element width are separate catalogue entries. kLengthExtra as
  // 4-byte words is 116 bytes, and as 1-byte words 116 / 4 = 29 bytes. Likewise 120 shrinks to 30
  // for the distance extras, and the length-code map at 2 bytes gives 512 instead of 1024. The
  // alphabet at 0xe00 is reported as 65 bytes: its 64 characters and the terminating zero.
  f.at(0x100, lzma_compress())
      .at(0x140, lzma_uncompress())
      .at(0x160, lzma_defines(true))
      .at(0x180, lzma_defines(false))
      .at(0x1a0, snappy_stream())
      .at(0x200, le_words(kLengthBase, 4))
      .at(0x300, le_words(kLengthExtra, 4))
      .at(0x400, le_words(kLengthExtra, 1))
      .at(0x500, le_words(kDistBase, 4))
      .at(0x600, le_words(kDistExtra, 4))
      .at(0x700, le_words(kDistExtra, 1))
      .at(0x800, le_words(length_code_map(), 4))
      .at(0xc00, le_words(length_code_map(), 2))
      .at(0xe00, text(base64_alphabet(), true))
      .at(0xe80, text(base64_alphabet() + "="));  // no terminating zero
  // Each polynomial takes four little-endian bytes in an 8-byte slot. The eight reported rows fill
  // 0xf00 to 0xf3f, just before the big-endian copy at 0xf40.
  std::size_t off = 0xf00;
  for (const auto& row : crc_rows()) {
    f.at(off, le_words(Words{row.poly}, 4));
    off += 8;
  }
  // The byte-swapped copies at 0xf40 and 0x1400 and the 2003 Whirlpool columns at 0x6100 give no
  // line. The 2001 tables give lines only for C0 to C3, each 256 × 8 = 2048 bytes apart, and the
  // 10 round constants of 8 bytes make 80 bytes.
  f.at(0xf40, be_words(Words{crc_rows()[0].poly}, 4))  // most significant byte first
      .at(0x1000, le_words(kSha1Init, 4))
      .at(0x1040, le_words(kMd5Init, 4))
      .at(0x1100, le_words(md5_sines(), 4))
      .at(0x1200, le_words(sha256_init(), 4))
      .at(0x1240, le_words(sha256_constants(), 4))
      .at(0x1400, be_words(sha256_constants(), 4))
      .at(0x2000, le_words(whirlpool_2001(), 8))  // C0 ... C7
      .at(0x6000, le_words(whirlpool_rc(), 8))
      .at(0x6100, le_words(std::span(whirlpool_final).first(1024), 8));  // C0 ... C3 of 2003
  // The four boxes in order are found as one 8192-byte table. Swapping the first two at 0xa100
  // gives no line.
  f.at(0x8100, concat({tiger_box(0), tiger_box(1), tiger_box(2), tiger_box(3)}))
      .at(0xa100, concat({tiger_box(1), tiger_box(0), tiger_box(2), tiger_box(3)}))
      .at(0xc110, text(base64_alphabet()));  // ends the file: the zero behind it completes it
  return f.bytes();
}

TEST(HashE2e, SerialScanReportsEveryTable) {
  const TempDir dir;
  const std::string path = dir.write("hash.bin", hash_fixture());
  const auto r = run(serial_bin, {path});
  EXPECT_EQ(r.status, 0);
  // Lines come in ascending offset order, one for each reported table; near misses are absent.
  EXPECT_EQ(r.out,
            "LZMA compression  (0x00000005)   28 bytes found at 0x00000100\n"
            "LZMA uncompress   (0x00000003)   16 bytes found at 0x00000140\n"
            "LZMA uncompressBE (0x18010000)   10 bytes found at 0x00000160\n"
            "LZMA uncompressLE (0x18000000)   10 bytes found at 0x00000180\n"
            "LZMA decoder strm (0xff060000)   10 bytes found at 0x000001a0\n"
            "zlib compress len (0x00000003)  116 bytes found at 0x00000200\n"
            "zlib compress eb  (0x00000000)  116 bytes found at 0x00000300\n"
            "zlib compress ebc (0x00000000)   29 bytes found at 0x00000400\n"
            "zlib compress dst (0x00000001)  120 bytes found at 0x00000500\n"
            "zlib compress deb (0x00000000)  120 bytes found at 0x00000600\n"
            "zlib compress de8 (0x00000000)   30 bytes found at 0x00000700\n"
            "zlib decompr lc32 (0x00000101) 1024 bytes found at 0x00000800\n"
            "zlib decompr lc16 (0x01010201)  512 bytes found at 0x00000c00\n"
            "base64_charset    (0x41424344)   65 bytes found at 0x00000e00\n"
            "CRC-32-IEEE 802.3 (0x04c11db7)    4 bytes found at 0x00000f00\n"
            "CRC-32 (reversed) (0xedb88320)    4 bytes found at 0x00000f08\n"
            "CRC-32C (Castag.) (0x1edc6f41)    4 bytes found at 0x00000f10\n"
            "CRC-32C (revers.) (0x82f63b78)    4 bytes found at 0x00000f18\n"
            "CRC-32K (Koopman) (0x741b8cd7)    4 bytes found at 0x00000f20\n"
            "CRC-32K (revers.) (0xeb31d82e)    4 bytes found at 0x00000f28\n"
            "CRC-32Q           (0x814141ab)    4 bytes found at 0x00000f30\n"
            "CRC-32Q (revers.) (0xd5828281)    4 bytes found at 0x00000f38\n"
            "SHA-1 Init        (0x67452301)   20 bytes found at 0x00001000\n"
            "MD5 Digest        (0x67452301)   16 bytes found at 0x00001040\n"
            "MD5 Constants     (0xd76aa478)  256 bytes found at 0x00001100\n"
            "SHA256 Init       (0x6a09e667)   32 bytes found at 0x00001200\n"
            "SHA256 Constants  (0x428a2f98)  256 bytes found at 0x00001240\n"
            "Whirlpool hashC[0](0x18182818) 2048 bytes found at 0x00002000\n"
            "Whirlpool hashC[1](0x78181828) 2048 bytes found at 0x00002800\n"
            "Whirlpool hashC[2](0xd8781818) 2048 bytes found at 0x00003000\n"
            "Whirlpool hashC[3](0xc0d87818) 2048 bytes found at 0x00003800\n"
            "Whirlpool rc      (0x1823c6e8)   80 bytes found at 0x00006000\n"
            "Tiger hashtable   (0x02aab17c) 8192 bytes found at 0x00008100\n"
            "base64_charset    (0x41424344)   65 bytes found at 0x0000c110\n");
}

}  // namespace
}  // namespace tabscout::testing
