// The elliptic-curve parameter strings: the reference values checked by computation, every
// string of both tables recognised under its curve and index, and the found-set lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "detectors/catalogue.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace eccgfp_test {

// --- the reference curves -----------------------------------------------------------------

struct Curve {
  std::string name;                  // 11 characters, as the report lines print it
  std::array<std::string, 6> param;  // p, a, b, n, Gx, Gy
};

std::vector<Curve> reference_curves() {
  std::vector<Curve> curves;
  const std::string keys[6] = {"p", "a", "b", "n", "gx", "gy"};
  for (const auto& [key, value] : reference_named("ec_curves.txt")) {
    if (key == "curve") {
      curves.push_back({value, {}});
      curves.back().name.resize(11, ' ');
      continue;
    }
    const auto k = static_cast<std::size_t>(std::find(keys, keys + 6, key) - keys);
    if (k < 6 && !curves.empty()) curves.back().param[k] = value;
  }
  return curves;
}

const std::vector<Curve>& curves() {
  static const std::vector<Curve> c = reference_curves();
  return c;
}

std::string lowered(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Bytes zt(const std::string& s) { return text(s, true); }

// --- a small Montgomery arithmetic, enough for primality and the curve equation -----------

using Limbs = std::vector<std::uint32_t>;  // least significant limb first

Limbs parse(const std::string& hex, std::size_t limbs = 0) {
  Limbs out((hex.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const auto digit = static_cast<std::uint32_t>(std::stoul(hex.substr(hex.size() - 1 - i, 1), nullptr, 16));
    out[i / 8] |= digit << (4 * (i % 8));
  }
  while (out.size() > 1 && out.back() == 0 && out.size() > limbs) out.pop_back();
  out.resize(std::max(out.size(), limbs), 0);
  return out;
}

bool less(const Limbs& a, const Limbs& b) {
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

// a - b over the width of a; returns the borrow.
std::uint32_t subtract(Limbs& a, const Limbs& b) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t d = std::uint64_t{a[i]} - b[i] - borrow;
    a[i] = static_cast<std::uint32_t>(d);
    borrow = (d >> 32) & 1U;
  }
  return static_cast<std::uint32_t>(borrow);
}

class Montgomery {
 public:
  explicit Montgomery(Limbs m) : m_(std::move(m)), k_(m_.size()) {
    std::uint32_t x = m_[0];  // inverse of m mod 2^32 by Newton's iteration
    for (int i = 0; i < 5; ++i) x *= 2 - m_[0] * x;
    minv_ = 0 - x;
    one_ = Limbs(k_, 0);
    one_[0] = 1;
    for (std::size_t i = 0; i < 32 * k_; ++i) one_ = add(one_, one_);  // R mod m
    r2_ = one_;
    for (std::size_t i = 0; i < 32 * k_; ++i) r2_ = add(r2_, r2_);  // R^2 mod m
  }

  const Limbs& one() const { return one_; }
  Limbs minus_one() const { return sub(Limbs(k_, 0), one_); }
  Limbs in(const std::string& hex) const { return mul(parse(hex, k_), r2_); }

  Limbs add(const Limbs& a, const Limbs& b) const {
    Limbs s(k_);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < k_; ++i) {
      carry += std::uint64_t{a[i]} + b[i];
      s[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0 || !less(s, m_)) subtract(s, m_);
    return s;
  }

  Limbs sub(Limbs a, const Limbs& b) const {
    if (subtract(a, b) != 0) {
      std::uint64_t carry = 0;
      for (std::size_t i = 0; i < k_; ++i) {
        carry += std::uint64_t{a[i]} + m_[i];
        a[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
    }
    return a;
  }

  // a * b / R mod m.
  Limbs mul(const Limbs& a, const Limbs& b) const {
    std::vector<std::uint32_t> t(k_ + 2, 0);
    for (std::size_t i = 0; i < k_; ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < k_; ++j) {
        const std::uint64_t s = t[j] + std::uint64_t{a[j]} * b[i] + carry;
        t[j] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
      }
      std::uint64_t s = t[k_] + carry;
      t[k_] = static_cast<std::uint32_t>(s);
      t[k_ + 1] = static_cast<std::uint32_t>(s >> 32);
      const std::uint32_t u = t[0] * minv_;
      carry = (t[0] + std::uint64_t{u} * m_[0]) >> 32;
      for (std::size_t j = 1; j < k_; ++j) {
        s = t[j] + std::uint64_t{u} * m_[j] + carry;
        t[j - 1] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
      }
      s = t[k_] + carry;
      t[k_ - 1] = static_cast<std::uint32_t>(s);
      t[k_] = t[k_ + 1] + static_cast<std::uint32_t>(s >> 32);
    }
    Limbs r(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(k_));
    if (t[k_] != 0 || !less(r, m_)) subtract(r, m_);
    return r;
  }

  Limbs pow(const Limbs& base, const Limbs& exponent) const {
    Limbs r = one_;
    for (std::size_t bit = 32 * exponent.size(); bit-- > 0;) {
      r = mul(r, r);
      if ((exponent[bit / 32] >> (bit % 32)) & 1U) r = mul(r, base);
    }
    return r;
  }

 private:
  Limbs m_;
  std::size_t k_;
  std::uint32_t minv_;
  Limbs one_, r2_;
};

// Miller-Rabin with the first twelve primes as bases, for odd numbers above 41.
bool probably_prime(const std::string& hex) {
  const Limbs n = parse(hex);
  const Montgomery mont(n);
  Limbs d = n;
  d[0] -= 1;  // n is odd
  int s = 0;
  while ((d[0] & 1U) == 0) {
    for (std::size_t i = 0; i < d.size(); ++i)
      d[i] = (d[i] >> 1) | (i + 1 < d.size() ? d[i + 1] << 31 : 0U);
    ++s;
  }
  const Limbs minus_one = mont.minus_one();
  for (const char* base : {"2", "3", "5", "7", "B", "D", "11", "13", "17", "1D", "1F", "25"}) {
    Limbs x = mont.pow(mont.in(base), d);
    bool passes = x == mont.one() || x == minus_one;
    for (int r = 1; r < s && !passes; ++r) {
      x = mont.mul(x, x);
      passes = x == minus_one;
    }
    if (!passes) return false;
  }
  return true;
}

bool on_curve(const Curve& c, const std::string& gx, const std::string& gy) {
  const Montgomery f(parse(c.param[0]));
  const Limbs x = f.in(gx), y = f.in(gy);
  const Limbs rhs = f.add(f.add(f.mul(f.mul(x, x), x), f.mul(f.in(c.param[1]), x)), f.in(c.param[2]));
  return f.mul(y, y) == rhs;
}

// --- what a scan reports, worked out from the reference values -----------------------------

// Meets zero-terminated strings one after another as the documented order of trials says:
// upper-case rows 0 to 19 then lower-case rows, in each row p, a, b (unless already met)
// then n, Gx, Gy; the first equal string wins.
class Expected {
 public:
  struct Result {
    std::int32_t count = 0;
    std::string line;
  };

  Result meet(const std::string& s, std::uint64_t offset) {
    for (std::size_t t = 0; t < 2; ++t)
      for (std::size_t r = 0; r < 20; ++r)
        for (std::size_t k = 0; k < 6; ++k) {
          const Curve& c = curves()[r];
          const std::string name = t == 0 ? c.name : lowered(c.name);
          const std::string want = t == 0 ? c.param[k] : lowered(c.param[k]);
          if (want != s || (k < 3 && met_[t][r][k])) continue;
          const auto len = static_cast<int>(s.size());
          char line[256];
          if (k >= 3) {
            std::snprintf(line, sizeof line, "EC %s[%zu] ( %.8s ) %4i bytes found at 0x%08lx\n",
                          name.c_str(), k + 1, s.c_str(), len, static_cast<unsigned long>(offset));
            return {len, line};
          }
          met_[t][r][k] = true;
          if (!(met_[t][r][0] && met_[t][r][1] && met_[t][r][2])) return {len, ""};
          std::snprintf(line, sizeof line,
                        "EC %s[%zu] ( %.8s ) %4i bytes found at 0x%08lx, total bytes present: %i\n",
                        name.c_str(), k + 1, s.c_str(), len, static_cast<unsigned long>(offset), 3 * len);
          return {len, line};
        }
    return {};
  }

 private:
  bool met_[2][20][3] = {};
};

// Every string of both tables in the order of trials.
std::vector<std::string> all_strings() {
  std::vector<std::string> out;
  for (bool lower : {false, true})
    for (const auto& c : curves())
      for (const auto& s : c.param) out.push_back(lower ? lowered(s) : s);
  return out;
}

// --- the reference values -----------------------------------------------------------------

TEST(EccReference, NamesAndWidthsAsTheCurveTable) {
  const std::array<std::pair<const char*, std::size_t>, 20> table{{
      {"ANSIP192R1 ", 48}, {"ANSIP224R1 ", 56}, {"ANSIP256R1 ", 64}, {"SECP192K1  ", 48},
      {"SECP224K1  ", 56}, {"SECP256K1  ", 64}, {"BRAINP160R1", 40}, {"BRAINP160T1", 40},
      {"BRAINP192R1", 48}, {"BRAINP192T1", 48}, {"BRAINP224R1", 56}, {"BRAINP224T1", 56},
      {"BRAINP256R1", 64}, {"BRAINP256T1", 64}, {"BRAINP320R1", 80}, {"BRAINP320T1", 80},
      {"BRAINP384R1", 96}, {"BRAINP384T1", 96}, {"BRAINP512R1", 128}, {"BRAINP512T1", 128}}};
  ASSERT_EQ(curves().size(), 20U);
  for (std::size_t r = 0; r < 20; ++r) {
    const Curve& c = curves()[r];
    EXPECT_EQ(c.name, table[r].first);
    for (std::size_t k = 0; k < 6; ++k) {
      const std::size_t width = (r == 4 && k == 3) ? 58 : table[r].second;
      EXPECT_EQ(c.param[k].size(), width) << c.name << " parameter " << k;
      EXPECT_EQ(c.param[k].find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
  }
  EXPECT_EQ(curves()[4].param[3].substr(0, 2), "01");
  EXPECT_EQ(curves()[5].param[1], std::string(64, '0'));
  std::string seven(64, '0');  // 0...07; built in place, as GCC 12 misjudges `string + "7"` at -O1
  seven.back() = '7';
  EXPECT_EQ(curves()[5].param[2], seven);
}

TEST(EccReference, ArithmeticCatchesComposites) {
  EXPECT_FALSE(probably_prime("231"));                               // 561, a Carmichael number
  EXPECT_FALSE(probably_prime("3FFFFFFFFFFFFFFFC000000000000001"));  // (2^61 - 1)^2
  EXPECT_FALSE(probably_prime("100000000000000000000000000000001"));  // 2^128 + 1
  EXPECT_TRUE(probably_prime("7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));   // 2^127 - 1
}

TEST(EccReference, PrimesAndBasePointsHold) {
  for (const Curve& c : curves()) {
    EXPECT_TRUE(probably_prime(c.param[0])) << c.name << " p";
    EXPECT_TRUE(probably_prime(c.param[3])) << c.name << " n";
    EXPECT_TRUE(on_curve(c, c.param[4], c.param[5])) << c.name;
    // A base point with a changed last digit is off the curve: the check can fail.
    std::string gy = c.param[5];
    gy.back() = gy.back() == '0' ? '1' : '0';
    EXPECT_FALSE(on_curve(c, c.param[4], gy)) << c.name;
  }
}

TEST(EccReference, BrainpoolPairsShareFieldAndOrder) {
  for (std::size_t r = 6; r < 20; r += 2) {
    EXPECT_EQ(curves()[r].param[0], curves()[r + 1].param[0]) << curves()[r].name;
    EXPECT_EQ(curves()[r].param[3], curves()[r + 1].param[3]) << curves()[r].name;
    EXPECT_NE(curves()[r].param[1], curves()[r + 1].param[1]) << curves()[r].name;
  }
}

// --- the detector -------------------------------------------------------------------------

// Each string of both tables met once, in the order of trials: every member is counted for
// its own row (a Brainpool t1 p after its r1 p, a digit-only string in lower case after its
// upper-case twin), every set completes at its b, and n, Gx, Gy name their first row.
TEST(Eccgfp, EveryStringOfBothTablesUnderItsCurveAndIndex) {
  reset_found_sets();
  Expected expected;
  for (const auto& s : all_strings()) {
    const auto want = expected.meet(s, 0);
    const auto got = detect(find_eccgfp, zt(s));
    EXPECT_EQ(got.count, static_cast<std::int32_t>(s.size())) << s;
    EXPECT_EQ(got.line, want.line) << s;
  }
  // Everything of p, a, b is flagged now; a repeat matches only where n, Gx, Gy stand.
  EXPECT_EQ(detect(find_eccgfp, zt(curves()[2].param[0])).count, 0);
  EXPECT_EQ(detect(find_eccgfp, zt(lowered(curves()[3].param[1]))).count, 0);
  reset_found_sets();
}

TEST(Eccgfp, CompletionLineOfTheDocumentedExample) {
  const auto& p256 = curves()[2].param;
  const Bytes file = Fixture(800, 0x20).at(100, zt(p256[0])).at(400, zt(p256[1])).at(700, zt(p256[2])).bytes();
  EXPECT_EQ(scan_text(file),
            "EC ANSIP256R1 [3] ( 5AC635D8 )   64 bytes found at 0x000002bc, total bytes present: 192\n");

  // Call by call: the first two members are counted silently, each returning its length.
  reset_found_sets();
  for (std::size_t at : {100U, 400U}) {
    const auto r = detect(find_eccgfp, file, at);
    EXPECT_EQ(r.count, 64);
    EXPECT_EQ(r.line, "");
  }
  const auto r = detect(find_eccgfp, file, 700);
  EXPECT_EQ(r.count, 64);
  EXPECT_EQ(r.line, "EC ANSIP256R1 [3] ( 5AC635D8 )   64 bytes found at 0x000002bc, total bytes present: 192\n");
  reset_found_sets();
}

TEST(Eccgfp, NearMissesMatchNothing) {
  const auto& p256 = curves()[2].param;
  std::string mixed = p256[4];  // 6B17D1F2...: one letter turned to lower case
  mixed[1] = 'b';
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"newline instead of zero", concat({text(p256[0]), text("\n")})},
      {"blank instead of zero", concat({text(p256[4]), text(" "), Bytes{0}})},
      {"mixed letter case", zt(mixed)},
      {"one digit short", zt(p256[3].substr(1))},
      {"one digit too many", zt(p256[3] + "0")},
  };
  for (const auto& [what, bytes] : cases) {
    reset_found_sets();
    EXPECT_EQ(detect(find_eccgfp, bytes).count, 0) << what;
    EXPECT_EQ(scan_text(bytes), "") << what;
  }
  // The three members followed by newlines complete nothing.
  Fixture f;
  for (int k = 0; k < 3; ++k) f.append(text(p256[static_cast<std::size_t>(k)] + "\n"));
  EXPECT_EQ(scan_text(f.bytes()), "");
}

TEST(Eccgfp, LetterCasesCountSeparately) {
  const auto& p192 = curves()[0].param;
  Fixture f;
  f.append(zt(lowered(p192[0]))).append(zt(p192[1])).append(zt(p192[2]));
  EXPECT_EQ(scan_text(f.bytes()), "");
  f.append(zt(p192[0]));  // the upper-case p completes the upper-case set
  EXPECT_EQ(scan_text(f.bytes()),
            "EC ANSIP192R1 [1] ( FFFFFFFF )   48 bytes found at 0x00000093, total bytes present: 144\n");
}

TEST(Eccgfp, BrainpoolTwistNeedsTheR1StringsFirst) {
  const auto& r1 = curves()[6].param;  // BRAINP160R1
  const auto& t1 = curves()[7].param;  // BRAINP160T1, same p and n
  Fixture lone;
  lone.append(zt(t1[0])).append(zt(t1[1])).append(zt(t1[2]));
  EXPECT_EQ(scan_text(lone.bytes()), "");  // its p went to the r1 row

  Fixture both;
  both.append(zt(r1[0])).append(zt(t1[0])).append(zt(t1[1])).append(zt(t1[2]));
  // The shared n is an r1 string, at every occurrence.
  both.append(zt(t1[3])).append(zt(r1[3]));
  EXPECT_EQ(scan_text(both.bytes()),
            "EC BRAINP160T1[3] ( 7A556B6D )   40 bytes found at 0x0000007b, total bytes present: 120\n"
            "EC BRAINP160R1[4] ( E95E4A5F )   40 bytes found at 0x000000a4\n"
            "EC BRAINP160R1[4] ( E95E4A5F )   40 bytes found at 0x000000cd\n");
}

TEST(Eccgfp, DigitOnlyStringsFillUpperCaseFirst) {
  const auto& k1 = curves()[5].param;  // SECP256K1: a is 64 zeros, b ends in 7
  reset_found_sets();
  const std::vector<std::pair<std::string, std::int32_t>> calls{
      {k1[1], 64},  // upper-case a
      {k1[1], 64},  // lower-case a
      {k1[2], 64},  // upper-case b
      {k1[2], 64},  // lower-case b
      {k1[2], 0},   // third time: no longer matched at its start
  };
  for (const auto& [s, count] : calls) {
    const auto r = detect(find_eccgfp, zt(s));
    EXPECT_EQ(r.count, count);
    EXPECT_EQ(r.line, "");
  }
  const auto up = detect(find_eccgfp, zt(k1[0]));
  EXPECT_EQ(up.line, "EC SECP256K1  [1] ( FFFFFFFF )   64 bytes found at 0x00000000, total bytes present: 192\n");
  const auto low = detect(find_eccgfp, zt(lowered(k1[0])));
  EXPECT_EQ(low.line, "EC secp256k1  [1] ( ffffffff )   64 bytes found at 0x00000000, total bytes present: 192\n");
  // A third 64-zero a is not matched at its start; 8 digits on, the 56 zeros are the a of
  // SECP224K1, counted silently, and the scan goes on behind them.
  EXPECT_EQ(detect(find_eccgfp, zt(k1[1])).count, 0);
  EXPECT_EQ(detect(find_eccgfp, zt(k1[1]), 8).count, 56);
  reset_found_sets();
}

TEST(Eccgfp, UnflaggedParametersAtEveryOccurrence) {
  const auto& k224 = curves()[4].param;
  const auto& p224 = curves()[1].param;
  Fixture f;
  f.append(zt(k224[3]));                                        // the 58-digit n
  f.append(zt(p224[4])).append(zt(p224[0])).append(zt(p224[1])).append(zt(p224[2]));
  f.append(zt(p224[0]));                                        // a repeat: skipped over
  f.append(zt(p224[4])).append(zt(lowered(p224[5])));
  EXPECT_EQ(scan_text(f.bytes()),
            "EC SECP224K1  [4] ( 01000000 )   58 bytes found at 0x00000000\n"
            "EC ANSIP224R1 [5] ( B70E0CBD )   56 bytes found at 0x0000003b\n"
            "EC ANSIP224R1 [3] ( B4050A85 )   56 bytes found at 0x000000e6, total bytes present: 168\n"
            "EC ANSIP224R1 [5] ( B70E0CBD )   56 bytes found at 0x00000158\n"
            "EC ansip224r1 [6] ( bd376388 )   56 bytes found at 0x00000191\n");
  reset_found_sets();
  EXPECT_EQ(detect(find_eccgfp, zt(k224[3])).count, 58);
}

// Every string of both tables, repeats and near misses: the prefilter loses nothing, and the
// lines are those the documented order of trials gives.
TEST(Eccgfp, FastAndPlainScansAgreeOnEveryString) {
  Fixture f(16, 0x20);
  Expected expected;
  std::string want;
  auto put = [&](const std::string& s) {
    const auto offset = f.bytes().size();
    want += expected.meet(s, offset).line;
    f.append(zt(s)).append(text("--"));
  };
  const auto strings = all_strings();
  for (const auto& s : strings) put(s);
  for (const auto& s : strings) f.append(text(s + "\n"));  // never terminated: no match
  for (auto s : strings) {  // one letter in the other case: in neither table
    const auto letter = s.find_first_not_of("0123456789");
    if (letter == std::string::npos) continue;
    s[letter] = static_cast<char>(s[letter] ^ 0x20);
    f.append(zt(s));
  }
  for (std::size_t j = 0; j < strings.size(); j += 7) put(strings[j]);  // repeats
  for (std::size_t j = 3; j < strings.size(); j += 6) put(strings[j]);  // n, Gx, Gy again
  const std::string plain = scan_text(f.bytes(), ScanMode::plain);
  EXPECT_EQ(plain, scan_text(f.bytes(), ScanMode::filtered));
  EXPECT_EQ(plain, want);
  EXPECT_GT(std::count(plain.begin(), plain.end(), '\n'), 40 + 120 + 40);
}

}  // namespace
}  // namespace tabscout::testing
