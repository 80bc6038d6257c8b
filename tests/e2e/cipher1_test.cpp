// The serial scanner on a file holding every AES, Blowfish, CAST-128 and DES table, and near
// misses of them that must stay silent.
#include <gtest/gtest.h>

#include "tests/detectors/block_cipher_truth.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace cipher1_test {

// Copies n entries from index begin; begin + n must not exceed v.size().
std::vector<std::uint64_t> slice(const std::vector<std::uint64_t>& v, std::size_t begin, std::size_t n) {
  return {v.begin() + static_cast<std::ptrdiff_t>(begin), v.begin() + static_cast<std::ptrdiff_t>(begin + n)};
}

Bytes block_cipher_fixture() {
  // AES tables as one byte per entry.
  const auto aes_sbox = le_words(reference_numbers("aes_sbox.txt"), 1);
  const auto aes_invsbox = le_words(reference_numbers("aes_invsbox.txt"), 1);
  // Blowfish and CAST values stay as numbers here and become bytes at placement, little-endian or
  // big-endian.
  const auto bf_parray = reference_numbers("blowfish_parray.txt");
  const auto bf_sboxes = reference_numbers("blowfish_sboxes.txt");
  const auto cast = reference_numbers("cast128_sboxes.txt");
  const auto spbox = truth::des_spbox_words();

  auto aes_changed = aes_sbox;
  // Flipping bit 5 of byte 17 leaves the near miss at 0x4500 one byte away from the S-box.
  aes_changed[17] ^= 0x20;
  // S-box 2 of CAST (words 512 to 767) with its first 512 bytes, 128 words, swapped to big-endian
  // and the rest left little-endian.
  auto cast_mixed = le_words(slice(cast, 512, 256), 4);
  const auto cast_be = be_words(slice(cast, 512, 256), 4);
  std::copy(cast_be.begin(), cast_be.begin() + 512, cast_mixed.begin());

  // The P-array is 72 bytes, so the Blowfish S-boxes follow at 0x400 + 0x48 = 0x448. The eight
  // CAST boxes fill 0x1500 to 0x3500, and the DES S-boxes fill 0x3c00 to 0x4400, before the near
  // misses.
  return Fixture(0x5000)
      .at(0x0100, aes_sbox)
      .at(0x0200, aes_invsbox)
      .at(0x0400, concat({le_words(bf_parray, 4), le_words(bf_sboxes, 4)}))
      .at(0x1500, le_words(cast, 4))
      .at(0x3600, be_words(slice(cast, 0, 256), 4))
      .at(0x3b00, le_words(truth::des_keyswap_words(), 4))
      .at(0x3c00, le_words(spbox, 4))
      // Near misses: one changed byte, big-endian copies, a partly byte-reversed S-box.
      .at(0x4500, aes_changed)
      .at(0x4600, be_words(slice(bf_sboxes, 256, 256), 4))
      .at(0x4a00, be_words(slice(spbox, 5 * 64, 64), 4))
      .at(0x4b00, cast_mixed)
      .bytes();
}

TEST(Cipher1E2e, SerialScanReportsEveryBlockCipherTable) {
  TempDir dir;
  // write returns the path passed to the scanner.
  const auto path = dir.write("block_ciphers.bin", block_cipher_fixture());
  const auto r = run(serial_bin, {path});
  EXPECT_EQ(r.status, 0);
  // Lines come in offset order. The big-endian copy of CAST S-box 0 at 0x3600 gets the "le" label,
  // the keyswap data yields two 64-byte lines, and no line comes from 0x4500 onwards.
  EXPECT_EQ(r.out,
            "AES S-box         (0x637c777b)  256 bytes found at 0x00000100\n"
            "AES inverse S-box (0x52096ad5)  256 bytes found at 0x00000200\n"
            "Blowfish P-array  (0x243f6a88)   72 bytes found at 0x00000400\n"
            "Blowfish S-box[0] (0xd1310ba6) 1024 bytes found at 0x00000448\n"
            "Blowfish S-box[1] (0x4b7a70e9) 1024 bytes found at 0x00000848\n"
            "Blowfish S-box[2] (0xe93d5a68) 1024 bytes found at 0x00000c48\n"
            "Blowfish S-box[3] (0x3a39ce37) 1024 bytes found at 0x00001048\n"
            "CAST S-box[0]     (0x30fb40d4) 1024 bytes found at 0x00001500\n"
            "CAST S-box[1]     (0x1f201094) 1024 bytes found at 0x00001900\n"
            "CAST S-box[2]     (0x8defc240) 1024 bytes found at 0x00001d00\n"
            "CAST S-box[3]     (0x9db30420) 1024 bytes found at 0x00002100\n"
            "CAST S-box[4]     (0x7ec90c04) 1024 bytes found at 0x00002500\n"
            "CAST S-box[5]     (0xf6fa8f9d) 1024 bytes found at 0x00002900\n"
            "CAST S-box[6]     (0x85e04019) 1024 bytes found at 0x00002d00\n"
            "CAST S-box[7]     (0xe216300d) 1024 bytes found at 0x00003100\n"
            "CAST S-box[0] le  (0xd440fb30) 1024 bytes found at 0x00003600\n"
            "DES Keyswap       (0x00000000)   64 bytes found at 0x00003b00\n"
            "DES Keyswap       (0x00000000)   64 bytes found at 0x00003b40\n"
            "DES S-box[0]      (0x01010400)  256 bytes found at 0x00003c00\n"
            "DES S-box[1]      (0x80108020)  256 bytes found at 0x00003d00\n"
            "DES S-box[2]      (0x00000208)  256 bytes found at 0x00003e00\n"
            "DES S-box[3]      (0x00802001)  256 bytes found at 0x00003f00\n"
            "DES S-box[4]      (0x00000100)  256 bytes found at 0x00004000\n"
            "DES S-box[5]      (0x20000010)  256 bytes found at 0x00004100\n"
            "DES S-box[6]      (0x00200000)  256 bytes found at 0x00004200\n"
            "DES S-box[7]      (0x10001040)  256 bytes found at 0x00004300\n");
}

}  // namespace
}  // namespace tabscout::testing
