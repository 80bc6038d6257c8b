// The code families on compiled reference implementations, on noise, and the matcher's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "code/code.h"
#include "code/decoders.h"
#include "tests/code/definitions.h"
#include "tests/code/expected_labels.h"

namespace tabscout::code {
namespace {

using testing::builtin_code_sets;
using testing::expected_labels;
using testing::known_misses;
using testing::read_file;

const CodeMatcher& builtin() {
  static const CodeMatcher m(builtin_code_sets());
  return m;
}

std::size_t set_index(const std::string& label) {
  const auto& sets = builtin().sets();
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (sets[i].label == label) return i;
  }
  throw std::runtime_error("no code set " + label);
}

// ---------------------------------------------------------------------------------------------
// Compiled reference implementations: tests/code/fixtures/ARCH-LEVEL-ALGORITHM.o, written by
// scripts/code-fixtures.sh from tests/code/ref/.

struct Target {
  const char* arch;  // the fixtures' name prefix
  std::vector<const char*> levels;
  IsaMask header;  // what isas_of_header must say
  IsaMask finds;   // the ISAs its finds may carry
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.arch; }

const IsaMask arm = isa_bit(Isa::arm32) | isa_bit(Isa::thumb2);
const std::vector<const char*> gcc_levels{"O0", "O2", "Os"};
const std::vector<const char*> clang_levels{"O2"};

class CodeFixtures : public ::testing::TestWithParam<Target> {};

TEST_P(CodeFixtures, EachReferenceImplementationIsFoundWithItsLabel) {
  const Target& t = GetParam();
  std::size_t files = 0;
  for (const char* level : t.levels) {
    for (const auto& [algorithm, labels] : expected_labels()) {
      const std::string name = std::string(t.arch) + "-" + level + "-" + algorithm;
      SCOPED_TRACE(name);
      const auto bytes = read_file(std::string(TABSCOUT_CODE_FIXTURES) + "/" + name + ".o");
      ++files;
      const IsaMask isas = isas_of_header(bytes);
      EXPECT_EQ(isas, t.header);
      std::set<std::string> got;
      for (const CodeFind& f : scan_code(builtin(), bytes, isas)) {
        got.insert(builtin().sets()[f.set].label);
        EXPECT_NE(t.finds & isa_bit(f.isa), 0) << isa_name(f.isa);
        EXPECT_LE(f.first_offset, f.last_offset);
        EXPECT_LT(f.last_offset, bytes.size());
        EXPECT_GE(f.members_seen, builtin().sets()[f.set].need);
      }
      if (known_misses().count(name) != 0) {
        EXPECT_NE(got, labels) << "now found: drop it from known_misses()";
        continue;
      }
      EXPECT_EQ(got, labels);
    }
  }
  EXPECT_EQ(files, t.levels.size() * expected_labels().size());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CodeFixtures,
    ::testing::Values(Target{"x86_64", gcc_levels, isa_bit(Isa::x86), isa_bit(Isa::x86)},
                      Target{"i686", gcc_levels, isa_bit(Isa::x86), isa_bit(Isa::x86)},
                      Target{"aarch64", gcc_levels, isa_bit(Isa::aarch64), isa_bit(Isa::aarch64)},
                      Target{"arm", gcc_levels, arm, arm},
                      Target{"thumb", gcc_levels, arm, arm},
                      Target{"riscv64", gcc_levels, isa_bit(Isa::riscv), isa_bit(Isa::riscv)},
                      Target{"mips", gcc_levels, isa_bit(Isa::mips_be), isa_bit(Isa::mips_be)},
                      Target{"mipsel", gcc_levels, isa_bit(Isa::mips_le), isa_bit(Isa::mips_le)},
                      Target{"ppc", gcc_levels, isa_bit(Isa::ppc_be), isa_bit(Isa::ppc_be)},
                      Target{"ppc64le", gcc_levels, isa_bit(Isa::ppc_le), isa_bit(Isa::ppc_le)},
                      Target{"s390x", gcc_levels, isa_bit(Isa::s390x), isa_bit(Isa::s390x)},
                      Target{"clang-x86_64", clang_levels, isa_bit(Isa::x86), isa_bit(Isa::x86)},
                      Target{"clang-i686", clang_levels, isa_bit(Isa::x86), isa_bit(Isa::x86)},
                      Target{"clang-aarch64", clang_levels, isa_bit(Isa::aarch64), isa_bit(Isa::aarch64)},
                      Target{"clang-arm", clang_levels, arm, arm},
                      Target{"clang-thumb", clang_levels, arm, arm},
                      Target{"clang-riscv64", clang_levels, isa_bit(Isa::riscv), isa_bit(Isa::riscv)},
                      Target{"clang-mips", clang_levels, isa_bit(Isa::mips_be), isa_bit(Isa::mips_be)},
                      Target{"clang-mipsel", clang_levels, isa_bit(Isa::mips_le), isa_bit(Isa::mips_le)},
                      Target{"clang-ppc", clang_levels, isa_bit(Isa::ppc_be), isa_bit(Isa::ppc_be)},
                      Target{"clang-ppc64le", clang_levels, isa_bit(Isa::ppc_le), isa_bit(Isa::ppc_le)},
                      Target{"clang-s390x", clang_levels, isa_bit(Isa::s390x), isa_bit(Isa::s390x)}),
    [](const ::testing::TestParamInfo<Target>& p) {
      std::string name = p.param.arch;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(TABSCOUT_CODE_FIXTURES)) {
    if (e.path().extension() == ".o") names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every completed set is backed by the plain decoder: at least `need` distinct members (or their
// negations, or 64-bit halves) among the values decode_immediates reports in its
// window. The matcher's filter may only drop values that are no member.
TEST(CodeFixtures, EveryFindIsBackedByThePlainDecoder) {
  for (const std::string& name : fixture_names()) {
    SCOPED_TRACE(name);
    const auto bytes = read_file(std::string(TABSCOUT_CODE_FIXTURES) + "/" + name);
    const IsaMask isas = isas_of_header(bytes);
    std::vector<Immediate> all;
    decode_immediates(bytes, 0, isas, [&](const Immediate& im) { all.push_back(im); });
    for (const CodeFind& f : scan_code(builtin(), bytes, isas)) {
      const CodeSet& set = builtin().sets()[f.set];
      std::set<std::uint64_t> whole;
      std::set<std::uint32_t> words;
      for (const Immediate& im : all) {
        if (im.isa != f.isa || im.offset < f.first_offset || im.offset > f.last_offset) continue;
        whole.insert(im.value);
        for (const std::uint32_t w : {static_cast<std::uint32_t>(im.value), static_cast<std::uint32_t>(im.value >> 32)}) {
          words.insert(w);
          words.insert(0U - w);
        }
      }
      std::size_t met = 0;
      for (const std::uint64_t m : set.members) {
        const bool ok = set.bits == 32 ? words.count(static_cast<std::uint32_t>(m)) != 0
                                       : whole.count(m) != 0 || (words.count(static_cast<std::uint32_t>(m)) != 0 &&
                                                                 words.count(static_cast<std::uint32_t>(m >> 32)) != 0);
        met += ok ? 1 : 0;
      }
      EXPECT_GE(met, set.need) << set.label;
      EXPECT_EQ(met >= f.members_seen, true) << set.label;
    }
  }
}

// Fed in windows of any size, the scan finds what it finds in one piece: instruction pairs that
// straddle a window edge are decoded from the kept tail.
TEST(CodeScan, WindowsGiveTheSameFindsAsOnePiece) {
  std::vector<std::uint8_t> all;
  for (const std::string& name : fixture_names()) {
    if (name.rfind("riscv64-O2", 0) != 0 && name.rfind("mips-O0", 0) != 0) continue;
    const auto bytes = read_file(std::string(TABSCOUT_CODE_FIXTURES) + "/" + name);
    all.insert(all.end(), bytes.begin(), bytes.end());
    all.resize((all.size() + 8191) / 8192 * 8192, 0);  // keep families apart (spans are at most 4096)
  }
  const IsaMask isas = isa_bit(Isa::riscv) | isa_bit(Isa::mips_be);
  const auto key = [](const CodeFind& f) { return std::tuple(f.set, f.isa, f.first_offset, f.last_offset, f.members_seen); };
  std::vector<std::tuple<std::size_t, Isa, std::uint64_t, std::uint64_t, std::size_t>> whole, pieces;
  for (const CodeFind& f : scan_code(builtin(), all, isas)) whole.push_back(key(f));
  ASSERT_GE(whole.size(), 20U);
  for (const std::size_t step : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{514}, std::size_t{3}}) {
    SCOPED_TRACE(step);
    CodeScan scan(builtin());
    std::vector<CodeFind> finds;
    for (std::size_t at = 0; at < all.size(); at += step) {
      const std::size_t n = std::min(step, all.size() - at);
      scan.feed(std::span(all).subspan(at, n), at, isas, finds);
    }
    scan.finish(finds);
    pieces.clear();
    for (const CodeFind& f : finds) pieces.push_back(key(f));
    auto a = whole, b = pieces;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

// ---------------------------------------------------------------------------------------------
// The rules of a set, on x86 buffers with members placed as 32-bit words.

struct Placement {
  std::uint64_t offset;
  std::uint32_t value;
};
struct Expected {
  std::string label;
  std::uint64_t first, last;
  std::size_t seen;
};
struct RuleCase {
  const char* name;
  std::vector<Placement> words;
  std::vector<Expected> finds;
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, NeedSpanTellingAndShadows) {
  const RuleCase& c = GetParam();
  std::vector<std::uint8_t> bytes(64 * 1024, 0x90);
  for (const Placement& p : c.words) std::memcpy(bytes.data() + p.offset, &p.value, 4);
  std::vector<Expected> got;
  for (const CodeFind& f : scan_code(builtin(), bytes, isa_bit(Isa::x86))) {
    got.push_back({builtin().sets()[f.set].label, f.first_offset, f.last_offset, f.members_seen});
  }
  ASSERT_EQ(got.size(), c.finds.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].label, c.finds[i].label);
    EXPECT_EQ(got[i].first, c.finds[i].first);
    EXPECT_EQ(got[i].last, c.finds[i].last);
    EXPECT_EQ(got[i].seen, c.finds[i].seen);
  }
}

const std::string sha1 = "SHA-1 round constants in code";
const std::string md4 = "MD4 constants in code";
const std::string start = "SHA-0/SHA-1 starting words in code";

INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    ::testing::Values(
        RuleCase{"four_round_constants",
                 {{100, 0x5a827999}, {200, 0x6ed9eba1}, {300, 0x8f1bbcdc}, {400, 0xca62c1d6}},
                 {{sha1, 100, 400, 4}}},
        // 0xca62c1d6 tells SHA-1 from RIPEMD-160 and MD4: without it, no SHA-1.
        RuleCase{"telling_member_missing",
                 {{100, 0x5a827999}, {200, 0x6ed9eba1}, {300, 0x8f1bbcdc}, {400, 0x67452301}},
                 {}},
        // Further apart than the span (4096): never four within one window.
        RuleCase{"beyond_the_span",
                 {{100, 0x5a827999}, {2000, 0x6ed9eba1}, {4000, 0x8f1bbcdc}, {6000, 0xca62c1d6}},
                 {}},
        // Negated members count as the member: `sub $-k` adds k, `add $-k` subtracts it.
        RuleCase{"negated",
                 {{100, 0U - 0x5a827999U}, {200, 0U - 0x6ed9eba1U}, {300, 0x8f1bbcdc}, {400, 0xca62c1d6}},
                 {{sha1, 100, 400, 4}}},
        // A complement does not: `sub $~k` adds ~(~k) + 1 = k + 1, another constant.
        RuleCase{"complemented",
                 {{100, ~0x5a827999U}, {200, ~0x6ed9eba1U}, {300, 0x8f1bbcdc}, {400, 0xca62c1d6}},
                 {}},
        // Members met after completion within the span widen the reported window.
        RuleCase{"window_grows",
                 {{100, 0x5a827999}, {200, 0x6ed9eba1}, {300, 0x8f1bbcdc}, {400, 0xca62c1d6},
                  {3000, 0x67452301}, {6000, 0xefcdab89}},
                 {{sha1, 100, 6000, 6}}},
        // MD4's constants are all SHA-1's: near SHA-1 they are SHA-1's; far from it, MD4's own.
        RuleCase{"md4_in_sha1s_shadow",
                 {{100, 0x67452301}, {104, 0xefcdab89}, {108, 0x98badcfe}, {112, 0x10325476},
                  {200, 0x5a827999}, {300, 0x6ed9eba1}, {400, 0x8f1bbcdc}, {500, 0xca62c1d6}},
                 {{sha1, 100, 500, 8}}},
        RuleCase{"md4_apart_from_sha1",
                 {{100, 0x5a827999}, {200, 0x6ed9eba1}, {300, 0x8f1bbcdc}, {400, 0xca62c1d6},
                  {30000, 0x67452301}, {30004, 0xefcdab89}, {30008, 0x98badcfe}, {30012, 0x10325476},
                  {30100, 0x5a827999}, {30200, 0x6ed9eba1}},
                 {{sha1, 100, 400, 4}, {md4, 30000, 30200, 6}}},
        RuleCase{"starting_words_alone",
                 {{100, 0x67452301}, {104, 0xefcdab89}, {108, 0x98badcfe}, {112, 0x10325476}, {116, 0xc3d2e1f0}},
                 {{start, 100, 116, 5}}}),
    [](const ::testing::TestParamInfo<RuleCase>& p) { return std::string(p.param.name); });

// s390x: `slfi x` adds -x = ~x + 1. Eight of MD5's sines subtracted as their negations are MD5;
// subtracted as their complements they add the sines plus one, which is no MD5.
TEST(Rules, SubtractionAddsTheNegationNotTheComplement) {
  const auto& sines = builtin().sets()[set_index("MD5 sines in code")].members;
  const auto slfi = [&](bool complement) {
    std::vector<std::uint8_t> code;
    for (std::size_t k = 0; k < 8; ++k) {
      const auto m = static_cast<std::uint32_t>(sines[k]);
      const std::uint32_t x = complement ? ~m : 0U - m;
      for (const int b : {0xC2, 0x15, int(x >> 24), int((x >> 16) & 0xFF), int((x >> 8) & 0xFF), int(x & 0xFF)})
        code.push_back(static_cast<std::uint8_t>(b));
      code.insert(code.end(), {0x18, 0x21});  // lr %r2,%r1: keeps the operands off 4-byte words
    }
    return scan_code(builtin(), code, isa_bit(Isa::s390x));
  };
  const auto negated = slfi(false);
  ASSERT_EQ(negated.size(), 1U);
  EXPECT_EQ(builtin().sets()[negated[0].set].label, "MD5 sines in code");
  EXPECT_EQ(negated[0].members_seen, 8U);
  EXPECT_TRUE(slfi(true).empty());
}

// A 64-bit member is met whole (movabs) or as its two halves built apart (32-bit code).
TEST(Rules, SixtyFourBitMembersAsWholeValuesOrHalves) {
  const CodeMatcher m({CodeSet{"sip", "SipHash", {0x736f6d6570736575ULL, 0x646f72616e646f6dULL}, 64, 2, 1024, {}}});
  // mips: lui/ori pairs for each half (big-endian words).
  const auto words = [](std::initializer_list<std::uint32_t> ws) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t w : ws) {
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(w >> s));
    }
    return out;
  };
  // lui $2,0x736f; ori $2,$2,0x6d65; lui $3,0x7073; ori $3,$3,0x6575; lui $4,0x646f;
  // ori $4,$4,0x7261; lui $5,0x6e64; ori $5,$5,0x6f6d
  const auto both = words({0x3c02736f, 0x34426d65, 0x3c037073, 0x34636575, 0x3c04646f, 0x34847261, 0x3c056e64, 0x34a56f6d});
  const auto finds = scan_code(m, both, isa_bit(Isa::mips_be));
  ASSERT_EQ(finds.size(), 1U);
  EXPECT_EQ(finds[0].members_seen, 2U);
  // One half of the second member is not enough.
  const auto half = words({0x3c02736f, 0x34426d65, 0x3c037073, 0x34636575, 0x3c04646f, 0x34847261});
  EXPECT_TRUE(scan_code(m, half, isa_bit(Isa::mips_be)).empty());
  // x86-64: movabs of each.
  std::vector<std::uint8_t> x86;
  for (const std::uint64_t v : {0x736f6d6570736575ULL, 0x646f72616e646f6dULL}) {
    x86.push_back(0x48);
    x86.push_back(0xB8);
    for (int s = 0; s < 64; s += 8) x86.push_back(static_cast<std::uint8_t>(v >> s));
  }
  EXPECT_EQ(scan_code(m, x86, isa_bit(Isa::x86)).size(), 1U);
}

TEST(CodeMatcher, RejectsMalformedSets) {
  const auto bad = [](CodeSet s) {
    EXPECT_THROW(CodeMatcher{std::vector<CodeSet>{std::move(s)}}, std::invalid_argument) << "accepted";
  };
  bad(CodeSet{"empty", "X", {}, 32, 1, 64, {}});
  bad(CodeSet{"need 0", "X", {0x12345678}, 32, 0, 64, {}});
  bad(CodeSet{"need > members", "X", {0x12345678}, 32, 2, 64, {}});
  bad(CodeSet{"wide member", "X", {0x123456789ULL}, 32, 1, 64, {}});
  bad(CodeSet{"width 16", "X", {0x1234}, 16, 1, 64, {}});
  bad(CodeSet{"telling no member", "X", {0x12345678}, 32, 1, 64, {0x87654321}});
  bad(CodeSet{"twice", "X", {0x12345678, 0x12345678}, 32, 1, 64, {}});
  bad(CodeSet{"span 0", "X", {0x12345678}, 32, 1, 0, {}});
  EXPECT_NO_THROW(CodeMatcher{builtin_code_sets()});
}

// Which sets shadow which, found through the sets holding a member, against the rule itself
// applied to every pair: random sets over a few values (so that many hold others), 32- and
// 64-bit, whose halves count for 32-bit sets; and the built-in sets.
TEST(CodeMatcher, ShadowsAreEveryPairsSubsets) {
  const auto expected = [](const std::vector<CodeSet>& sets) {
    std::vector<std::vector<std::size_t>> out(sets.size());
    for (std::size_t a = 0; a < sets.size(); ++a)
      for (std::size_t b = 0; b < sets.size(); ++b) {
        if (a == b || (sets[a].bits == 64 && sets[b].bits == 32)) continue;
        std::set<std::uint64_t> values(sets[b].members.begin(), sets[b].members.end());
        if (sets[a].bits == 32 && sets[b].bits == 64)
          for (const auto v : sets[b].members) values.insert({v & 0xFFFFFFFFULL, v >> 32});
        const bool subset = std::all_of(sets[a].members.begin(), sets[a].members.end(),
                                        [&](std::uint64_t v) { return values.count(v) != 0; });
        if (subset && !(sets[a].members.size() == sets[b].members.size() && sets[a].bits == sets[b].bits))
          out[a].push_back(b);
      }
    return out;
  };
  std::mt19937_64 rng(7);
  constexpr std::array<std::uint64_t, 4> halves{0x12345678, 0x9abcdef0, 0x0f1e2d3c, 0x4b5a6978};
  for (int round = 0; round < 20; ++round) {
    std::vector<CodeSet> sets;
    for (int k = 0; k < 40; ++k) {
      CodeSet s{std::to_string(k), "X", {}, rng() % 3 == 0 ? std::uint8_t{64} : std::uint8_t{32}, 1, 64, {}};
      const std::size_t size = 1 + rng() % 3;
      while (s.members.size() < size) {
        const std::uint64_t v = s.bits == 32 ? halves[rng() % 4] : halves[rng() % 4] << 32 | halves[rng() % 4];
        if (std::find(s.members.begin(), s.members.end(), v) == s.members.end()) s.members.push_back(v);
      }
      sets.push_back(std::move(s));
    }
    EXPECT_EQ(CodeMatcher(sets).supersets(), expected(sets)) << round;
  }
  EXPECT_EQ(builtin().supersets(), expected(builtin().sets()));
}

// ---------------------------------------------------------------------------------------------
// The definitions against their rules, computed here independently of the generator.

__extension__ using u128 = unsigned __int128;

std::uint64_t isqrt(u128 n) {
  u128 x = static_cast<u128>(std::sqrt(static_cast<long double>(n)));
  while (x * x > n) --x;
  while ((x + 1) * (x + 1) <= n) ++x;
  return static_cast<std::uint64_t>(x);
}
std::uint64_t icbrt(u128 n) {
  u128 x = static_cast<u128>(std::cbrt(static_cast<long double>(n)));
  while (x * x * x > n) --x;
  while ((x + 1) * (x + 1) * (x + 1) <= n) ++x;
  return static_cast<std::uint64_t>(x);
}

const std::vector<std::uint64_t>& members_of(const std::string& label) { return builtin().sets()[set_index(label)].members; }

TEST(CodeFamilies, MembersFollowTheirRules) {
  // SHA-1 / MD4 / RIPEMD: 2^30 times square and cube roots.
  const auto& s1 = members_of(sha1);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s1[i], isqrt(static_cast<u128>(std::array{2, 3, 5, 10}[i]) << 60));
  const auto& r160 = members_of("RIPEMD-160 round constants in code");
  for (std::size_t i = 0; i < 4; ++i) {
    const int n = std::array{2, 3, 5, 7}[i];
    EXPECT_EQ(r160[i], isqrt(static_cast<u128>(n) << 60));
    EXPECT_EQ(r160[4 + i], icbrt(static_cast<u128>(n) << 90));
  }
  // MD5: floor(|sin(i)| 2^32); a double holds sin well enough for all 64.
  const auto& md5 = members_of("MD5 sines in code");
  ASSERT_EQ(md5.size(), 64U);
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(md5[i], static_cast<std::uint64_t>(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
  }
  // SHA-256 K: the first 32 fractional bits of the cube roots of the first 64 primes.
  const auto& k256 = members_of("SHA-256 round constants in code");
  std::vector<std::uint64_t> primes;
  for (std::uint64_t n = 2; primes.size() < 64; ++n) {
    if (std::none_of(primes.begin(), primes.end(), [&](std::uint64_t p) { return n % p == 0; })) primes.push_back(n);
  }
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(k256[i], icbrt(static_cast<u128>(primes[i]) << 96) & 0xFFFFFFFFU);
  // SHA-512 K: their upper halves are SHA-256's K.
  const auto& k512 = members_of("SHA-512 round constants in code");
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(k512[i] >> 32, k256[i]);
  // TEA: multiples of delta = (sqrt(5) - 1) 2^31.
  const auto& tea = members_of("TEA/XTEA delta multiples in code");
  const std::uint64_t delta = isqrt(static_cast<u128>(5) << 62) - (std::uint64_t{1} << 31);
  for (std::size_t k = 0; k < tea.size(); ++k) EXPECT_EQ(tea[k], (delta * (k + 1)) & 0xFFFFFFFFU);
  // ChaCha: "expand 32-byte k" as little-endian words.
  const auto& chacha = members_of("ChaCha/Salsa20 constant words in code");
  const char* sigma = "expand 32-byte k";
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint32_t w;
    std::memcpy(&w, sigma + 4 * i, 4);
    EXPECT_EQ(chacha[i], w);
  }
  // CRC: the reflected polynomial is the bit reversal of the normal one.
  for (const char* label : {"CRC-32 polynomial in code", "CRC-32C polynomial in code"}) {
    const auto& m = members_of(label);
    std::uint32_t r = 0;
    for (int b = 0; b < 32; ++b) r |= ((static_cast<std::uint32_t>(m[1]) >> b) & 1U) << (31 - b);
    EXPECT_EQ(m[0], r) << label;
  }
  EXPECT_EQ(members_of("CRC-32 polynomial in code")[0], 0xEDB88320U);  // the check value's poly
}

// ---------------------------------------------------------------------------------------------
// Noise: 16 MiB of random bytes and of zeros, every decoder. A set of need 4 or more needs four
// distinct members of its own within its span, each a 1 in 2^32 chance per candidate: nothing.
// Sets of smaller need (CRC polynomials, TEA, xxHash32/64, FNV) are counted, not forbidden.

std::map<std::string, std::size_t> noise_finds(const std::vector<std::uint8_t>& bytes, bool strong_only) {
  std::map<std::string, std::size_t> out;
  CodeScan scan(builtin());
  std::vector<CodeFind> finds;
  constexpr std::size_t window = 1 << 20;
  for (std::size_t at = 0; at < bytes.size(); at += window) {
    scan.feed(std::span(bytes).subspan(at, std::min(window, bytes.size() - at)), at, all_isas, finds);
  }
  scan.finish(finds);
  for (const CodeFind& f : finds) {
    const CodeSet& s = builtin().sets()[f.set];
    if (!strong_only || s.need >= 4) ++out[s.label + " (" + std::string(isa_name(f.isa)) + ")"];
  }
  return out;
}

TEST(Noise, RandomBytesAndZerosCompleteNoStrongSet) {
  std::vector<std::uint8_t> random(16U << 20);
  std::mt19937_64 rng(20261214);
  for (std::size_t i = 0; i < random.size(); i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(random.data() + i, &v, 8);
  }
  EXPECT_EQ(noise_finds(random, true), (std::map<std::string, std::size_t>{}));
  const auto weak = noise_finds(random, false);
  std::size_t total = 0;
  for (const auto& [label, n] : weak) {
    total += n;
    std::printf("random: %s x%zu\n", label.c_str(), n);
  }
  RecordProperty("weak_finds_in_16MiB_random", static_cast<int>(total));
  EXPECT_EQ(noise_finds(std::vector<std::uint8_t>(16U << 20, 0), false), (std::map<std::string, std::size_t>{}));
}

}  // namespace
}  // namespace tabscout::code

namespace tabscout::code {
namespace {

// The filters in front of the hash (a byte per upper half, a bit per lower half, the look-ahead
// only for upper halves that may matter) never drop a member: the filtered decoders and the plain
// decoder report the same member sightings, on every fixture and on random bytes with members
// planted at every alignment.
struct Sighting {
  Isa isa;
  std::uint64_t offset, value;
  std::uint8_t bits;
  auto operator<=>(const Sighting&) const = default;
};

bool is_member(const CodeMatcher& m, std::uint64_t value, std::uint8_t bits) {
  if (bits == 32) return !m.lookup32(static_cast<std::uint32_t>(value)).empty();
  return !m.lookup64(value).empty() || !m.lookup32(static_cast<std::uint32_t>(value)).empty() ||
         !m.lookup32(static_cast<std::uint32_t>(value >> 32)).empty();
}

struct FilteredSink {
  const CodeMatcher& m;
  std::set<Sighting>& out;
  bool wide;  // whole64(): also the 64-bit words and movabs operands (the matcher's sink: not)
  const std::uint8_t* high_table() const { return m.high_table(); }
  bool want32(std::uint32_t v) const { return m.maybe_low(v); }
  bool want64(std::uint64_t v) const {
    return m.maybe64(v) || m.maybe32(static_cast<std::uint32_t>(v)) || m.maybe32(static_cast<std::uint32_t>(v >> 32));
  }
  bool whole64() const { return wide; }
  void hit(Isa isa, std::uint64_t offset, std::uint64_t value, std::uint8_t bits) const {
    if (is_member(m, value, bits)) out.insert({isa, offset, value, bits});
  }
};

void expect_same_sightings(const std::vector<std::uint8_t>& bytes, IsaMask isas) {
  const CodeMatcher& m = builtin();
  std::set<Sighting> plain;
  decode_immediates(bytes, 0, isas, [&](const Immediate& im) {
    if (is_member(m, im.value, im.bits)) plain.insert({im.isa, im.offset, im.value, im.bits});
  });
  // With 64-bit words: everything. Without (the unrolled x86 loop): the 32-bit sightings.
  for (const bool wide : {true, false}) {
    std::set<Sighting> filtered, expected;
    FilteredSink sink{m, filtered, wide};
    for (std::size_t k = 0; k < isa_count; ++k) {
      if ((isas & isa_bit(static_cast<Isa>(k))) != 0) detail::decode_isa(static_cast<Isa>(k), bytes, 0, sink);
    }
    for (const Sighting& s : plain) {
      if (wide || s.bits == 32) expected.insert(s);
    }
    if (!wide) std::erase_if(filtered, [](const Sighting& s) { return s.bits != 32; });
    EXPECT_EQ(expected.size(), filtered.size()) << (wide ? "with" : "without") << " 64-bit words";
    EXPECT_TRUE(expected == filtered);
  }
}

TEST(Filters, NeverDropAMember) {
  for (const std::string& name : fixture_names()) {
    SCOPED_TRACE(name);
    const auto bytes = read_file(std::string(TABSCOUT_CODE_FIXTURES) + "/" + name);
    expect_same_sightings(bytes, isas_of_header(bytes));
  }
  std::vector<std::uint8_t> bytes(1 << 16);
  std::mt19937_64 rng(5);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  std::size_t at = 0;
  for (const CodeSet& s : builtin().sets()) {
    for (const std::uint64_t v : s.members) {
      const auto w = static_cast<std::uint32_t>(v);
      for (const std::uint32_t x : {w, 0U - w, ~w}) {
        if (at + 8 > bytes.size()) break;
        std::memcpy(bytes.data() + at, &x, 4);
        at += 7;  // every alignment in turn
      }
    }
  }
  expect_same_sightings(bytes, all_isas);
}

}  // namespace
}  // namespace tabscout::code
