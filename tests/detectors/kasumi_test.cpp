/*
 * Checks the KASUMI S-box detector. The S7 and S9 reference tables are first tied to the
 * gate-logic equations: from_equations turns each output bit's equation into XOR-of-AND masks and
 * evaluates every input. The detector is then run on the tables in their stored layout, which is
 * one byte per S7 entry and 16-bit little-endian S9 entries. Other layouts and truncated copies
 * must give nothing. A whole file mixing matches and near misses must give the same report in
 * filtered and plain scan mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "detectors/catalogue.h"
#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace kasumi_test {

using media::Words;

// An S-box from its gate-logic equations, written as KASUMI's definition writes them: each
// output bit y_k is a sum (XOR) of products of input bits, "x0x1x4 + x5 + 1", bit 0 being
// the least significant.
Words from_equations(const std::vector<std::string>& outputs, unsigned input_bits) {
  // One list of monomial masks per output bit, with one mask bit for each input variable of the
  // term.
  std::vector<std::vector<unsigned>> products(outputs.size());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    std::istringstream terms(outputs[k]);
    std::string term;
    // Each '+'-separated term becomes one mask; for example "x0x1x4" sets bits 0, 1 and 4, giving
    // 0x13.
    while (std::getline(terms, term, '+')) {
      unsigned mask = 0;  // the constant 1 is the empty product
      for (std::size_t c = 0; c < term.size(); ++c)
        if (term[c] == 'x') mask |= 1U << (term[c + 1] - '0');
      products[k].push_back(mask);
    }
  }
  Words box;
  // Every input value from 0 to 2^input_bits - 1 is evaluated, so the box has exactly that many
  // entries in input order.
  for (unsigned x = 0; x < (1U << input_bits); ++x) {
    std::uint64_t y = 0;
    for (std::size_t k = 0; k < products.size(); ++k) {
      unsigned bit = 0;
      // A product is 1 when all its variables are set in x; the empty mask of the constant term
      // always passes. For x = 0 only the "+1" terms count: in S7 equations 1, 2, 4 and 5 have
      // one, giving 2+4+16+32 = 54, the published first entry.
      for (unsigned m : products[k]) bit ^= (x & m) == m ? 1U : 0U;
      y |= std::uint64_t{bit} << k;
    }
    box.push_back(y);
  }
  return box;
}

const std::vector<std::string> S7_EQUATIONS{
    "x1x3+x4+x0x1x4+x5+x2x5+x3x4x5+x6+x0x6+x1x6+x3x6+x2x4x6+x1x5x6+x4x5x6",
    "x0x1+x0x4+x2x4+x5+x1x2x5+x0x3x5+x6+x0x2x6+x3x6+x4x5x6+1",
    "x0+x0x3+x2x3+x1x2x4+x0x3x4+x1x5+x0x2x5+x0x6+x0x1x6+x2x6+x4x6+1",
    "x1+x0x1x2+x1x4+x3x4+x0x5+x0x1x5+x2x3x5+x1x4x5+x2x6+x1x3x6",
    "x0x2+x3+x1x3+x1x4+x0x1x4+x2x3x4+x0x5+x1x3x5+x0x4x5+x1x6+x3x6+x0x3x6+x5x6+1",
    "x2+x0x2+x0x3+x1x2x3+x0x2x4+x0x5+x2x5+x4x5+x1x6+x1x2x6+x0x3x6+x3x4x6+x2x5x6+1",
    "x1x2+x0x1x3+x0x4+x1x5+x3x5+x6+x0x1x6+x2x3x6+x1x4x6+x0x5x6",
};

const std::vector<std::string> S9_EQUATIONS{
    "x0x2+x3+x2x5+x5x6+x0x7+x1x7+x2x7+x4x8+x5x8+x7x8+1",
    "x1+x0x1+x2x3+x0x4+x1x4+x0x5+x3x5+x6+x1x7+x2x7+x5x8+1",
    "x1+x0x3+x3x4+x0x5+x2x6+x3x6+x5x6+x4x7+x5x7+x6x7+x8+x0x8+1",
    "x0+x1x2+x0x3+x2x4+x5+x0x6+x1x6+x4x7+x0x8+x1x8+x7x8",
    "x0x1+x1x3+x4+x0x5+x3x6+x0x7+x6x7+x1x8+x2x8+x3x8",
    "x2+x1x4+x4x5+x0x6+x1x6+x3x7+x4x7+x6x7+x5x8+x6x8+x7x8+1",
    "x0+x2x3+x1x5+x2x5+x4x5+x3x6+x4x6+x5x6+x7+x1x8+x3x8+x5x8+x7x8",
    "x0x1+x0x2+x1x2+x3+x0x3+x2x3+x4x5+x2x6+x3x6+x2x7+x5x7+x8+1",
    "x0x1+x2+x1x2+x3x4+x1x5+x2x5+x1x6+x4x6+x7+x2x8+x3x8",
};

// Takes a copy, so sorting leaves the caller's table untouched; any duplicate or out-of-range
// value makes the sorted copy differ from 0..n-1.
bool is_permutation_of_range(Words v) {
  std::sort(v.begin(), v.end());
  Words range(v.size());
  std::iota(range.begin(), range.end(), 0);
  return v == range;
}

// The reference copies are the published tables: permutations with the published first and
// last entries, and equal, entry by entry, to the tables the gate-logic equations produce.
TEST(Kasumi, ReferenceTablesArePublishedSboxes) {
  const Words s7 = media::kasumi_s7_values();
  // ASSERT stops the test here, so the slices begin()+8 and end()-4 below never run on a short
  // table.
  ASSERT_EQ(s7.size(), 128U);
  EXPECT_TRUE(is_permutation_of_range(s7));
  EXPECT_EQ(Words(s7.begin(), s7.begin() + 8), (Words{54, 50, 62, 56, 22, 34, 94, 96}));
  EXPECT_EQ(Words(s7.end() - 4, s7.end()), (Words{88, 119, 59, 3}));
  // For S9 the same x = 0 trace sets bits 0, 1, 2, 5 and 7, giving 167, the first entry checked
  // above.
  EXPECT_EQ(s7, from_equations(S7_EQUATIONS, 7));

  const Words s9 = media::kasumi_s9_values();
  ASSERT_EQ(s9.size(), 512U);
  EXPECT_TRUE(is_permutation_of_range(s9));
  EXPECT_EQ(Words(s9.begin(), s9.begin() + 8), (Words{167, 239, 161, 379, 391, 334, 9, 338}));
  EXPECT_EQ(Words(s9.end() - 4, s9.end()), (Words{436, 464, 59, 461}));
  EXPECT_EQ(s9, from_equations(S9_EQUATIONS, 9));
}

TEST(Kasumi, FindsBothSboxesInTheirLayout) {
  const Bytes s9 = media::kasumi_s9();
  // 16-bit little-endian entries: 167 = 0x00A7 gives A7 00, 239 gives EF 00, and 379 = 0x17B gives
  // 7B 01.
  ASSERT_EQ(Bytes(s9.begin(), s9.begin() + 8), from_hex("A700EF00A1007B01"));

  // Two filler bytes come first and the detector is called at offset 2; the bracketed 0x36323e38
  // matches entries 54, 50, 62 and 56 as bytes 36 32 3E 38.
  const auto r7 = detect(find_kasumi, concat({{0x11, 0x22}, media::kasumi_s7()}), 2);
  EXPECT_EQ(r7.count, 128);
  EXPECT_EQ(r7.line, "KASUMI S7         (0x36323e38)  128 bytes found at 0x00000002\n");

  const auto r9 = detect(find_kasumi, s9);
  // The count is in bytes: 512 entries of two bytes each.
  EXPECT_EQ(r9.count, 1024);
  EXPECT_EQ(r9.line, "KASUMI S9         (0xa700ef00) 1024 bytes found at 0x00000000\n");
}

// Other entry widths and byte orders are other tables; a table cut short by the end of the
// file meets the zero bytes behind it and does not match.
TEST(Kasumi, OtherLayoutsAndCutTablesAreNotFound) {
  const Bytes s7 = media::kasumi_s7();
  const Bytes s9 = media::kasumi_s9();
  // Each table loses exactly one entry: one byte for S7 and two for S9.
  const Bytes s7_cut(s7.begin(), s7.end() - 1);
  const Bytes s9_cut(s9.begin(), s9.end() - 2);
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"S7 16-bit", le_words(media::kasumi_s7_values(), 2)},
      {"S7 32-bit", le_words(media::kasumi_s7_values(), 4)},
      {"S9 big-endian 16-bit", be_words(media::kasumi_s9_values(), 2)},
      {"S9 32-bit", le_words(media::kasumi_s9_values(), 4)},
      {"S7 cut at the end of the file", s7_cut},
      {"S9 cut at the end of the file", s9_cut},
  };
  for (const auto& [name, bytes] : cases) {
    const auto r = detect(find_kasumi, bytes);
    EXPECT_EQ(r.count, 0) << name;
    EXPECT_EQ(r.line, "") << name;
  }
}

TEST(Kasumi, ScanReportsEachTableOnceAndIgnoresNearMisses) {
  // The tables abut one another. The 16-bit S7 fills 0xa0 to 0x1a0, the big-endian S9 fills 0x5a0
  // to 0x9a0, and the last S9 starts at the unaligned offset 0x9a3; only the correct layouts
  // appear in the report.
  const Bytes file = Fixture(0x40)
                         .at(0x10, media::kasumi_s7())
                         .at(0xa0, le_words(media::kasumi_s7_values(), 2))
                         .at(0x1a0, media::kasumi_s9())
                         .at(0x5a0, be_words(media::kasumi_s9_values(), 2))
                         .at(0x9a3, media::kasumi_s9())
                         .at(0xda3, media::kasumi_s7())
                         .bytes();
  const std::string expected =
      "KASUMI S7         (0x36323e38)  128 bytes found at 0x00000010\n"
      "KASUMI S9         (0xa700ef00) 1024 bytes found at 0x000001a0\n"
      "KASUMI S9         (0xa700ef00) 1024 bytes found at 0x000009a3\n"
      "KASUMI S7         (0x36323e38)  128 bytes found at 0x00000da3\n";
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected);
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected);
}

}  // namespace
}  // namespace tabscout::testing
