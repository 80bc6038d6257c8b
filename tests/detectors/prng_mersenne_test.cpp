#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace prng_mersenne_test {

Bytes mt32(std::size_t k) { return le_words(media::Words{media::mt32_members()[k]}, 4); }
Bytes mt64(std::size_t k) { return le_words(media::Words{media::mt64_members()[k]}, 8); }

// Pieces laid one after the other, each followed by one filler byte.
Bytes spaced(std::initializer_list<Bytes> pieces) {
  Fixture f(1);
  for (const auto& p : pieces) f.append(p).append({0x11});
  return f.bytes();
}

void expect_scan(const Bytes& file, const std::string& expected, const std::string& name = {}) {
  EXPECT_EQ(scan_text(file, ScanMode::filtered), expected) << name;
  EXPECT_EQ(scan_text(file, ScanMode::plain), expected) << name;
}

// The generators' parameters, as the standard library defines them, are the values the
// report lines show.
TEST(Mersenne, MembersAreTheGeneratorParameters) {
  EXPECT_EQ(media::mt32_members(), (media::Words{0x9908B0DF, 0xFFFFFFFF, 0x9D2C5680, 0xEFC60000}));
  EXPECT_EQ(media::mt64_members(),
            (media::Words{0xB5026F5AA96619E9, 0xB5026F5AA96619E9, 0x5555555555555555,
                          0x71D67FFFEDA60000, 0xFFF7EEE000000000}));
}

TEST(Mersenne, FourParametersOfMt19937CompleteOnceAtTheLastOne) {
  const std::vector<std::pair<Bytes, std::string>> cases{
      {spaced({mt32(0), mt32(1), mt32(2), mt32(3)}),
       "Mersenne Twist.32 (0xefc60000)    4 bytes found at 0x00000010, total bytes present: 16\n"},
      {spaced({mt32(3), mt32(2), mt32(1), mt32(0)}),
       "Mersenne Twist.32 (0x9908b0df)    4 bytes found at 0x00000010, total bytes present: 16\n"},
      {spaced({mt32(2), mt32(0), mt32(0), mt32(3), mt32(1), mt32(2)}),
       "Mersenne Twist.32 (0xffffffff)    4 bytes found at 0x00000015, total bytes present: 16\n"},
      {spaced({mt32(0), mt32(0), mt32(2), mt32(3)}), ""},  // a twice does not make up for d
      {spaced({be_words(media::Words{media::mt32_members()[0]}, 4), mt32(1), mt32(2), mt32(3)}), ""},
  };
  for (std::size_t n = 0; n < cases.size(); ++n)
    expect_scan(cases[n].first, cases[n].second, "case " + std::to_string(n));
}

// The 64-bit set wants the coefficient a at two places; halves of members are not members.
// Each file begins with a run of 24 bytes 55: the bit-mask sets of the first detector take
// its first twelve bytes, and MT19937-64's d is met at offset 13.
TEST(Mersenne, Mt19937_64NeedsTheCoefficientTwice) {
  const Bytes a = mt64(0);
  const Bytes b = mt64(3);
  const Bytes c = mt64(4);
  const Bytes low_half_of_a(a.begin(), a.begin() + 4);
  const Bytes high_half_of_a(a.begin() + 4, a.end());
  const Bytes d_run(24, 0x55);
  const std::vector<std::pair<Bytes, std::string>> cases{
      {spaced({d_run, a, b, c}), ""},
      {spaced({d_run, a, b, c, low_half_of_a, high_half_of_a}), ""},
      {spaced({d_run, a, b, c, a}),
       "Mersenne Twist.64 (0xb5026f5a)    8 bytes found at 0x00000035, total bytes present: 40\n"},
      {spaced({d_run, a, a, b, c}),
       "Mersenne Twist.64 (0xfff7eee0)    8 bytes found at 0x00000035, total bytes present: 40\n"},
      {spaced({d_run, a, c, a, b}),
       "Mersenne Twist.64 (0x71d67fff)    8 bytes found at 0x00000035, total bytes present: 40\n"},
      {spaced({d_run, a, a, b, be_words(media::Words{media::mt64_members()[4]}, 8)}), ""},
  };
  for (std::size_t n = 0; n < cases.size(); ++n)
    expect_scan(cases[n].first, cases[n].second, "case " + std::to_string(n));
}

TEST(Mersenne, MembersCountOnceAndIncompleteSetsWriteNothing) {
  reset_found_sets();
  const auto first = detect(find_mt19937_32, mt32(2));
  EXPECT_EQ(first.count, 4);
  EXPECT_EQ(first.line, "");
  EXPECT_EQ(detect(find_mt19937_32, mt32(2)).count, 0);
  reset_found_sets();

  reset_found_sets();
  EXPECT_EQ(detect(find_mt19937_64, mt64(0)).count, 8);  // a as member 0
  EXPECT_EQ(detect(find_mt19937_64, mt64(0)).count, 8);  // a again, as member 1
  EXPECT_EQ(detect(find_mt19937_64, mt64(0)).count, 0);
  reset_found_sets();
}

// The first FF FF FF FF that no earlier detector claims is MT19937's d and is skipped; later
// runs of FF no longer match, and three FF bytes are not d.
TEST(Mersenne, FourFfBytesAreTheMaskD) {
  const Bytes ff8(8, 0xff);
  expect_scan(spaced({ff8, mt32(0), mt32(2), mt32(3)}),
              "Mersenne Twist.32 (0xefc60000)    4 bytes found at 0x00000014, total bytes present: 16\n");
  expect_scan(spaced({mt32(0), mt32(2), mt32(3), Bytes(3, 0xff), ff8, ff8}),
              "Mersenne Twist.32 (0xffffffff)    4 bytes found at 0x00000014, total bytes present: 16\n");
}

// The bit-mask found-sets of the first detector also hold eight and four bytes 55: the first
// run of eight 55 bytes is their 64-bit mask, the second their 32-bit mask (which takes four
// bytes, leaving four), and only a third is MT19937-64's d.
TEST(Mersenne, BitMaskSetsTakeTheFirstRunsOf55Bytes) {
  const Bytes r8(8, 0x55);
  const std::vector<std::pair<Bytes, std::string>> cases{
      {spaced({mt64(0), mt64(0), mt64(3), mt64(4), r8, r8}), ""},
      {spaced({mt64(0), mt64(0), mt64(3), mt64(4), r8, r8, r8}),
       "Mersenne Twist.64 (0x55555555)    8 bytes found at 0x00000037, total bytes present: 40\n"},
      {spaced({mt64(0), mt64(0), mt64(3), mt64(4), Bytes(16, 0x55)}), ""},
      {spaced({mt64(0), mt64(0), mt64(3), mt64(4), Bytes(24, 0x55)}),
       "Mersenne Twist.64 (0x55555555)    8 bytes found at 0x00000031, total bytes present: 40\n"},
  };
  for (std::size_t n = 0; n < cases.size(); ++n)
    expect_scan(cases[n].first, cases[n].second, "case " + std::to_string(n));
}

}  // namespace
}  // namespace tabscout::testing
