// LZMA settings and constants, rebuilt from the meaning of their fields.
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace lzma_test {

using namespace hash;

TEST(Lzma, FieldsGiveTheKnownBytes) {
  EXPECT_EQ(lzma_compress(), from_hex("05000000000000010300000000000000020000002000000002000000"));
  EXPECT_EQ(lzma_uncompress(), from_hex("03000000000000000200000000000001"));
  EXPECT_EQ(lzma_defines(true), from_hex("18010000000B08000505"));
  EXPECT_EQ(lzma_defines(false), from_hex("18000000010B00080505"));
  EXPECT_EQ(snappy_stream(), from_hex("FF060000734E61507059"));
}

TEST(Lzma, EachTableGivesItsLine) {
  // Each table is placed alone at 0x40 in a 0x80-byte fixture and checked against its full report
  // line and its byte count.
  const std::vector<std::pair<Bytes, std::string>> cases{
      {lzma_compress(), "LZMA compression  (0x00000005)   28 bytes found at 0x00000040\n"},
      {lzma_uncompress(), "LZMA uncompress   (0x00000003)   16 bytes found at 0x00000040\n"},
      {lzma_defines(true), "LZMA uncompressBE (0x18010000)   10 bytes found at 0x00000040\n"},
      {lzma_defines(false), "LZMA uncompressLE (0x18000000)   10 bytes found at 0x00000040\n"},
      {snappy_stream(), "LZMA decoder strm (0xff060000)   10 bytes found at 0x00000040\n"},
  };
  for (const auto& [bytes, line] : cases) {
    const Bytes file = Fixture(0x80).at(0x40, bytes).bytes();
    const auto r = detect(find_lzma, file, 0x40);
    EXPECT_EQ(r.line, line);
    EXPECT_EQ(r.count, static_cast<std::int32_t>(bytes.size()));
    // Any single byte changed: no match.
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      Bytes changed = file;
      // XOR with 0x40 flips one bit, so the byte always differs from the original value.
      changed[0x40 + k] ^= 0x40;
      EXPECT_EQ(detect(find_lzma, changed, 0x40).count, 0) << line << k;
    }
  }
}

TEST(Lzma, CompressionPropertiesCompletedByTheZerosBehindTheFile) {
  const Bytes p = lzma_compress();
  // lzma_compress() ends in 02 00 00 00, so dropping three bytes leaves 02 as the file's last
  // byte.
  const Bytes file = concat({Bytes(5, 0x11), Bytes(p.begin(), p.end() - 3)});
  EXPECT_EQ(detect(find_lzma, file, 5).line, "LZMA compression  (0x00000005)   28 bytes found at 0x00000005\n");
  // The five 0x11 filler bytes match nothing, so the whole scan's report is just this line.
  EXPECT_EQ(scan_text(file, ScanMode::filtered), detect(find_lzma, file, 5).line);
  const Bytes shorter(file.begin(), file.end() - 1);  // the last non-zero byte is missing
  EXPECT_EQ(detect(find_lzma, shorter, 5).count, 0);
}

TEST(Lzma, WholeScan) {
  Fixture f(0x200);
  f.at(0x10, lzma_compress())
      .at(0x40, lzma_uncompress())
      .at(0x60, lzma_defines(true))
      .at(0x80, lzma_defines(false))
      .at(0xa0, snappy_stream())
      .at(0xc0, concat({Bytes{0xFF}, le_words(Words{6}, 3), text("snappy")}))  // wrong case
      .at(0xe0, be_words(Words{5, 1U << 24, 3, 0, 2, 32, 2}, 4));             // big-endian words
  const std::string expected =
      "LZMA compression  (0x00000005)   28 bytes found at 0x00000010\n"
      "LZMA uncompress   (0x00000003)   16 bytes found at 0x00000040\n"
      "LZMA uncompressBE (0x18010000)   10 bytes found at 0x00000060\n"
      "LZMA uncompressLE (0x18000000)   10 bytes found at 0x00000080\n"
      "LZMA decoder strm (0xff060000)   10 bytes found at 0x000000a0\n";
  // The lowercase "snappy" block at 0xc0 and the big-endian copy of the compression words at 0xe0
  // give no line in either mode.
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
