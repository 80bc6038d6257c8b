// CRC-32 polynomials: the normal forms as published, the reflected forms computed here.
#include <gtest/gtest.h>

#include <cstdio>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace crc32_test {

using namespace hash;

// The label is printed as is; the rows' labels are 17 characters, which keeps the value column in
// line with the other detectors; the count is fixed at 4 bytes.
std::string crc_line(const CrcRow& row, std::size_t offset) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s (0x%08x)    4 bytes found at 0x%08zx\n", row.label.c_str(), row.poly,
                offset);
  return buf;
}

TEST(Crc32, ReflectedFormsAreThePublishedOnes) {
  const auto rows = crc_rows();
  const std::vector<std::uint32_t> published{0x04C11DB7, 0xEDB88320, 0x1EDC6F41, 0x82F63B78,
                                             0x741B8CD7, 0xEB31D82E, 0x814141AB, 0xD5828281};
  ASSERT_EQ(rows.size(), published.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].poly, published[r]) << r;
    EXPECT_EQ(rows[r].label.size(), 17u);
  }
}

TEST(Crc32, EachLittleEndianPolynomialGivesItsLine) {
  for (const auto& row : crc_rows()) {
    const Bytes le = le_words(Words{row.poly}, 4);
    // Three filler bytes put the polynomial at position 3, where detect is asked to look and where
    // the line reports it.
    const auto r = detect(find_crc32, concat({Bytes(3, 0x11), le}), 3);
    EXPECT_EQ(r.line, crc_line(row, 3));
    EXPECT_EQ(r.count, 4);
    // Most significant byte first: nothing.
    EXPECT_EQ(detect(find_crc32, be_words(Words{row.poly}, 4)).count, 0) << row.label;
  }
  EXPECT_EQ(crc_line(crc_rows()[1], 0x1c0), "CRC-32 (reversed) (0xedb88320)    4 bytes found at 0x000001c0\n");
}

TEST(Crc32, WholeScanReportsEveryOccurrence) {
  Fixture f(0x100);
  const auto rows = crc_rows();
  std::string expected;
  std::size_t off = 0x10;
  // The eight polynomials go at 0x10, 0x18, ... 0x48, eight bytes apart, so each is reported on
  // its own line.
  for (std::size_t r = 0; r < rows.size(); ++r, off += 8) {
    f.at(off, le_words(Words{rows[r].poly}, 4));
    expected += crc_line(rows[r], off);
  }
  // The IEEE polynomial twice more, once directly behind another.
  f.at(0xa0, le_words(Words{rows[0].poly, rows[0].poly}, 4));
  // The big-endian copy at 0xc0 must not appear, while the adjacent pair at 0xa0 gives lines at
  // 0xa0 and 0xa4.
  f.at(0xc0, be_words(Words{rows[0].poly}, 4));
  expected += crc_line(rows[0], 0xa0) + crc_line(rows[0], 0xa4);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
