/*
 * Tests the Camellia detector on SP tables and sigma constants built from the test-side
 * definitions in cipher2_tables.h. The tests check their published first entries and their
 * placement in a scanned file, and they show that a one-byte change or another word layout is not
 * reported. scan_both also checks that the filtered scan equals the plain one.
 */
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/cipher2_tables.h"

namespace tabscout::testing {
namespace camellia_test {

using namespace cipher2;

// SP table k as bytes, with each 32-bit word stored least significant byte first.
Bytes sp(int k) { return le_words32(camellia_sp_words(k)); }

TEST(Camellia, SpTablesFromSbox1BeginWithThePublishedEntries) {
  ASSERT_EQ(camellia_sbox1().size(), 256U);
  EXPECT_TRUE(is_permutation_of_iota(camellia_sbox1()));
  const std::uint32_t first[4] = {0x70707000, 0x00e0e0e0, 0x38003838, 0x70700070};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(camellia_sp_words(k).at(0), first[k]) << k;
}

TEST(Camellia, SigmaFromTheSquareRootsOfTheFirstPrimes) {
  const std::vector<std::uint64_t> expected{0xA09E667F3BCC908B, 0xB67AE8584CAA73B2, 0xC6EF372FE94F82BE,
                                            0x54FF53A5F1D36F1C, 0x10E527FADE682D1D, 0xB05688C2B3E6C1FD};
  EXPECT_EQ(camellia_sigma(), expected);
  const Bytes stored = key_sigma();
  // Stored little-endian, the first sigma word 0xA09E667F3BCC908B appears with its bytes reversed.
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), from_hex("8B90CC3B7F669EA0"));
}

TEST(Camellia, FourSpTablesBackToBackThenSigma) {
  // The four 1024-byte tables run from 0x08 to 0x1008, and sigma's 48 bytes (six 8-byte words) are
  // placed apart at 0x1010.
  const Bytes file =
      Fixture(0x08).append(sp(0)).append(sp(1)).append(sp(2)).append(sp(3)).at(0x1010, key_sigma()).bytes();
  EXPECT_EQ(scan_both(file),
            "Camellia SP1110   (0x70707000) 1024 bytes found at 0x00000008\n"
            "Camellia SP0222   (0x00e0e0e0) 1024 bytes found at 0x00000408\n"
            "Camellia SP3033   (0x38003838) 1024 bytes found at 0x00000808\n"
            "Camellia SP4404   (0x70700070) 1024 bytes found at 0x00000c08\n"
            "Camellia sigma    (0xa09e667f)   48 bytes found at 0x00001010\n");
}

TEST(Camellia, OneChangedByteDefeatsEachTable) {
  for (const Bytes& t : {sp(0), sp(1), sp(2), sp(3), key_sigma()})
    for (std::size_t k : {std::size_t{1}, t.size() / 2, t.size() - 1}) {
      const auto r = detect(find_camellia, with_byte_changed(t, k));
      EXPECT_EQ(r.count, 0) << t.size() << " " << k;
      EXPECT_EQ(r.line, "");
    }
}

TEST(Camellia, OtherWordLayoutsAreNotFound) {
  Bytes file;
  // Big-endian SP tables, each followed by eight 0x11 bytes that keep the tables apart.
  for (int k = 0; k < 4; ++k) file = concat({file, be_words32(camellia_sp_words(k)), Bytes(8, 0x11)});
  // Sigma as twelve 32-bit little-endian words, the most significant half of each first.
  std::vector<std::uint32_t> halves;
  for (std::uint64_t s : camellia_sigma()) {
    halves.push_back(static_cast<std::uint32_t>(s >> 32));
    halves.push_back(static_cast<std::uint32_t>(s));
  }
  // Sigma as swapped 32-bit halves and as big-endian 64-bit words; none of these forms may yield a
  // line.
  file = concat({file, le_words32(halves), Bytes(8, 0x11), be_words(camellia_sigma(), 8)});
  EXPECT_EQ(scan_both(file), "");
}

}  // namespace
}  // namespace tabscout::testing
