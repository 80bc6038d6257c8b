// The pair probe against the positions the scan must visit: on every path this processor
// runs, its candidates must include every marked pair that is a run of one byte or that some
// anchor of the pair agrees with in full (and equal the marked pairs on the exact paths),
// whatever the bytes, the alignment, the mark table, and up to the last byte it may read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scan/catalogue.h"
#include "scan/prefilter.h"
#include "scan/probe.h"
#include "tests/support/generated.h"

namespace tabscout {

void PrintTo(ProbeKind kind, std::ostream* os) { *os << probe_kind_name(kind); }

namespace probe_test {

using Bytes = std::vector<std::uint8_t>;
using testing::generated_input;
using Marks = Prefilter::MarkTable;

constexpr ProbeKind PATHS[] = {ProbeKind::scalar, ProbeKind::sse2, ProbeKind::avx2, ProbeKind::avx512};

bool is_exact(ProbeKind kind) { return kind == ProbeKind::scalar || kind == ProbeKind::sse2; }

// The prefilter's own marks for the 64 positions from `at`.
std::uint64_t exact_bits(const Marks& marks, const std::uint8_t* at) {
  std::uint64_t bits = 0;
  for (unsigned q = 0; q < 4; ++q)
    bits |= std::uint64_t{Prefilter::marked_block(marks, at + 16 * q)} << (16 * q);
  return bits;
}

// Of the 64 positions from `at`, those the scan must visit, told the plain way: the pair is
// marked, and it is a run of one byte, or has no anchors, or some anchor's word agrees in
// full with the 8 bytes after the pair's first (anchors: null for none).
std::uint64_t needed_bits(const Marks& marks, const Prefilter* anchors, const std::uint8_t* at) {
  std::uint64_t bits = 0;
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned key = Prefilter::load16(at + k);
    if (marks[key] == 0) continue;
    bool needed = anchors == nullptr || at[k] == at[k + 1] || anchors->pair(key).count == 0;
    if (!needed) {
      const std::uint64_t word = Prefilter::load64(at + k + 1);
      for (const auto& a : anchors->anchors(anchors->pair(key))) needed |= (word & a.mask) == a.word;
    }
    bits |= std::uint64_t{needed} << k;
  }
  return bits;
}

// Every pair of bytes exactly once (a de Bruijn sequence: the Lyndon words of length 1 and 2
// in order), then its first byte again to close the cycle: 65537 bytes.
Bytes every_pair() {
  Bytes bytes;
  for (unsigned a = 0; a < 256; ++a) {
    bytes.push_back(static_cast<std::uint8_t>(a));
    for (unsigned b = a + 1; b < 256; ++b) {
      bytes.push_back(static_cast<std::uint8_t>(a));
      bytes.push_back(static_cast<std::uint8_t>(b));
    }
  }
  bytes.push_back(bytes.front());
  return bytes;
}

Bytes random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// Checks every 64-position step of `bytes` that starts at `first` + 64 j, one step at a
// time and all in one call; `anchors`: what the probe was built with.
::testing::AssertionResult covers(const PairProbe& probe, const Marks& marks, const Bytes& bytes,
                                  std::size_t first, const Prefilter* anchors = &Prefilter::instance()) {
  // needed_bits reads the 8 bytes after each pair's first.
  constexpr std::size_t READ = 64 + 8;
  static_assert(READ >= PairProbe::REACH);
  if (bytes.size() < first + READ) return ::testing::AssertionSuccess();
  const std::size_t steps = (bytes.size() - first - READ) / 64 + 1;
  std::vector<std::uint64_t> together(steps);
  probe.candidates(bytes.data() + first, together);
  for (std::size_t j = 0; j < steps; ++j) {
    const std::uint8_t* at = bytes.data() + first + 64 * j;
    const std::uint64_t exact = exact_bits(marks, at);
    const std::uint64_t needed = needed_bits(marks, anchors, at);
    const std::uint64_t got = probe.candidates(at);
    const auto failure = [&](const char* what) {
      return ::testing::AssertionFailure()
             << probe_kind_name(probe.kind()) << " at offset " << (at - bytes.data()) << ": " << what
             << std::hex << " (candidates " << got << ", needed " << needed << ", marked " << exact << ")";
    };
    if ((needed & ~got) != 0) return failure("a position the scan must visit is no candidate");
    if (probe.exact() && got != exact) return failure("the exact path differs from the marks");
    if (together[j] != got) return failure("a step of the bulk call differs");
    if (probe.marked(marks, at) != (got & exact)) return failure("marked() is not the marked candidates");
  }
  return ::testing::AssertionSuccess();
}

class ProbePaths : public ::testing::TestWithParam<ProbeKind> {
 protected:
  void SetUp() override {
    if (!probe_supported(GetParam()))
      GTEST_SKIP() << "this processor has no " << probe_kind_name(GetParam()) << " path";
  }
  PairProbe probe_of(const Marks& marks, const Prefilter* anchors = &Prefilter::instance()) const {
    PairProbe probe(marks, GetParam(), anchors);
    EXPECT_EQ(probe.kind(), GetParam());
    return probe;
  }
};

TEST_P(ProbePaths, EveryPairAtEveryBitOfAStep) {
  const Bytes bytes = every_pair();
  std::set<unsigned> keys;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) keys.insert(Prefilter::load16(&bytes[i]));
  ASSERT_EQ(keys.size(), 65536U);
  const Marks& marks = Prefilter::instance().marks();
  const PairProbe probe = probe_of(marks);
  for (std::size_t first = 0; first < 64; ++first) ASSERT_TRUE(covers(probe, marks, bytes, first));
}

TEST_P(ProbePaths, RandomAndGeneratedBytesAtEveryAlignment) {
  const Marks& marks = Prefilter::instance().marks();
  const PairProbe probe = probe_of(marks);
  const Bytes random = random_bytes(1 << 14, 7);
  for (std::size_t first = 0; first < 64; ++first) ASSERT_TRUE(covers(probe, marks, random, first));
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const Bytes generated = generated_input(seed, 30'000);
    for (std::size_t first = 0; first < 64; first += 5) ASSERT_TRUE(covers(probe, marks, generated, first));
  }
}

// Each anchored pair followed by what one of its anchors asks, at every bit of a step and
// in random surroundings: the follow bytes of a pattern's start must never drop it. For the
// detectors' catalogue (bucket paths) and the whole built-in one (gather paths past the
// buckets' capacity).
::testing::AssertionResult every_anchor_covered(const PairProbe& probe, const Prefilter& filter) {
  const Marks& marks = filter.marks();
  const Bytes bytes = random_bytes(64 + PairProbe::REACH, 3);
  for (unsigned key = 0; key < 65536; ++key) {
    if (marks[key] == 0 || (key & 0xff) == key >> 8) continue;
    for (const auto& a : filter.anchors(filter.pair(key))) {
      for (std::size_t k = 0; k < 64; ++k) {
        Bytes placed = bytes;
        placed[k] = static_cast<std::uint8_t>(key & 0xff);
        for (unsigned i = 0; i < 8; ++i)
          if ((a.mask >> (8 * i) & 0xff) != 0) placed[k + 1 + i] = static_cast<std::uint8_t>(a.word >> (8 * i));
        if ((needed_bits(marks, &filter, placed.data()) >> k & 1) == 0)
          return ::testing::AssertionFailure() << "the placed anchor is not needed";
        if (auto r = covers(probe, marks, placed, 0, &filter); !r)
          return r << " (pair " << std::hex << key << " at bit " << std::dec << k << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_P(ProbePaths, EveryAnchorOfTheWholeCatalogueAtEveryBitOfAStep) {
  const Prefilter& filter = compiled_of(Catalogue::instance()).prefilter(OrderSelection::both);
  const PairProbe probe(filter.marks(), GetParam(), &filter);
  EXPECT_TRUE(every_anchor_covered(probe, filter));
}

TEST_P(ProbePaths, EveryAnchorAtEveryBitOfAStep) {
  EXPECT_TRUE(every_anchor_covered(probe_of(Prefilter::instance().marks()), Prefilter::instance()));
}

// The vector paths drop most anchored pairs that no anchor lets a byte follow: a pair then a
// byte its anchors do not allow right after it.
TEST_P(ProbePaths, FollowBytesNoAnchorAllowsAreMostlyDropped) {
  if (is_exact(GetParam())) GTEST_SKIP() << "the exact paths keep every marked pair";
  const Prefilter& filter = Prefilter::instance();
  const Marks& marks = filter.marks();
  const PairProbe probe = probe_of(marks);
  const PairProbe unnarrowed = probe_of(marks, nullptr);
  std::size_t tried = 0;
  std::size_t dropped = 0;
  for (unsigned key = 0; key < 65536; ++key) {
    if (marks[key] == 0 || (key & 0xff) == key >> 8) continue;
    const auto anchors = filter.anchors(filter.pair(key));
    for (unsigned x = 0; x < 256; x += 17) {
      // No anchor allows x at q + 2 (the anchor word's byte 1).
      if (std::any_of(anchors.begin(), anchors.end(),
                      [&](const auto& a) { return ((x ^ (a.word >> 8)) & (a.mask >> 8) & 0xff) == 0; }))
        continue;
      Bytes bytes(PairProbe::REACH, 0x5a);
      bytes[0] = static_cast<std::uint8_t>(key & 0xff);
      bytes[1] = static_cast<std::uint8_t>(key >> 8);
      bytes[2] = static_cast<std::uint8_t>(x);
      ASSERT_EQ(needed_bits(marks, &filter, bytes.data()) & 1, 0U);
      ASSERT_EQ(unnarrowed.candidates(bytes.data()) & 1, 1U) << "pair " << std::hex << key;
      ++tried;
      dropped += (probe.candidates(bytes.data()) & 1) == 0;
    }
  }
  ASSERT_GT(tried, 100U);
  EXPECT_GT(dropped, tried * 3 / 4) << dropped << " of " << tried;
}

// Runs of one byte: zero pages pass without candidates, runs of a byte some pattern is made
// of are candidates at every position, on every path (the sse2 path answers them at once).
TEST_P(ProbePaths, RunsOfOneByte) {
  const Marks& marks = Prefilter::instance().marks();
  const PairProbe probe = probe_of(marks);
  for (const unsigned b : {0x00U, 0xffU, 0xccU, 0x90U, 0x0fU}) {
    Bytes run(64 * 8 + 1, static_cast<std::uint8_t>(b));
    ASSERT_TRUE(covers(probe, marks, run, 0)) << "byte " << b;
    EXPECT_EQ(probe.marked(marks, run.data()), marks[b * 0x101U] != 0 ? ~std::uint64_t{0} : 0) << b;
    // One different byte at each place breaks the run.
    for (std::size_t k = 0; k <= 64; ++k) {
      Bytes broken = run;
      broken[k] = 0x37;
      ASSERT_TRUE(covers(probe, marks, broken, 0)) << "byte " << b << ", broken at " << k;
    }
  }
  EXPECT_EQ(probe.candidates(Bytes(PairProbe::REACH, 0).data()), 0U);
}

// Other mark tables than the catalogue's: empty, a few pairs, as many as the bucket planner
// takes, more (dealt out by first byte), all; and pairs crowding the frequent bytes.
TEST_P(ProbePaths, AnyMarkTable) {
  const Bytes pairs = every_pair();
  const Bytes random = random_bytes(1 << 12, 11);
  std::mt19937 rng(5);
  const auto table = [&](std::size_t count) {
    auto marks = std::make_unique<Marks>();
    std::vector<unsigned> keys(65536);
    for (unsigned k = 0; k < keys.size(); ++k) keys[k] = k;
    std::shuffle(keys.begin(), keys.end(), rng);
    for (std::size_t i = 0; i < count; ++i) (*marks)[keys[i]] = 1;
    return marks;
  };
  std::vector<std::unique_ptr<Marks>> tables;
  for (const std::size_t count : {0UL, 1UL, 9UL, 300UL, 512UL, 513UL, 20'000UL, 65'536UL}) tables.push_back(table(count));
  auto crowded = std::make_unique<Marks>();
  for (unsigned x = 1; x < 256; x += 3)
    for (const unsigned hot : {0x00U, 0x01U, 0x48U, 0xffU}) {
      (*crowded)[hot | x << 8] = 1;
      (*crowded)[x | hot << 8] = 1;
    }
  (*crowded)[0x4848] = 1;
  tables.push_back(std::move(crowded));
  // Narrowed by the catalogue's anchors where the tables mark its pairs, and not at all.
  for (const Prefilter* anchors : {&Prefilter::instance(), static_cast<const Prefilter*>(nullptr)})
    for (const auto& marks : tables) {
      const PairProbe probe = probe_of(*marks, anchors);
      const auto count = std::count(marks->begin(), marks->end(), 1);
      for (const std::size_t first : {0UL, 1UL, 31UL, 63UL}) {
        ASSERT_TRUE(covers(probe, *marks, pairs, first, anchors)) << count << " marks";
        ASSERT_TRUE(covers(probe, *marks, random, first, anchors)) << count << " marks";
      }
      if (count == 0) {
        EXPECT_EQ(probe.candidates(random.data()), 0U);
      }
    }
}

// A probe reads at[0] .. at[REACH - 1] and no further: the input ends right there (the
// address sanitizer build catches a read past it).
TEST_P(ProbePaths, ReadsNoFurtherThanTheLastPair) {
  const Marks& marks = Prefilter::instance().marks();
  const PairProbe probe = probe_of(marks);
  for (const std::size_t steps : {1UL, 2UL, 5UL}) {
    for (const unsigned fill : {0x00U, 0xffU, 0x30U}) {
      // Exactly 64 (steps - 1) + REACH bytes, the last pair marked or not.
      const std::size_t size = 64 * (steps - 1) + PairProbe::REACH;
      auto bytes = std::make_unique<std::uint8_t[]>(size);
      std::fill_n(bytes.get(), size, static_cast<std::uint8_t>(fill));
      bytes[64 * steps] = 0x00;
      std::vector<std::uint64_t> out(steps);
      probe.candidates(bytes.get(), out);
      const std::uint8_t* last = bytes.get() + 64 * (steps - 1);
      // The runs of `fill` at positions 0 .. 62 (the last pair is fill 00).
      const std::uint64_t needed = exact_bits(marks, last) & ~(std::uint64_t{1} << 63);
      EXPECT_EQ(needed & ~out.back(), 0U);
      EXPECT_EQ(needed & ~probe.candidates(last), 0U);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Path, ProbePaths, ::testing::ValuesIn(PATHS),
                         [](const auto& param_info) { return std::string(probe_kind_name(param_info.param)); });

TEST(ExactMarks, KeepsTheMarkedCandidatesOnlyInBothWidths) {
  const Marks& marks = Prefilter::instance().marks();
  const Bytes bytes = generated_input(3, 4'000);
  for (std::size_t at = 0; at + 65 <= bytes.size(); at += 13) {
    const std::uint64_t exact = exact_bits(marks, &bytes[at]);
    EXPECT_EQ(exact_marks(marks, &bytes[at], ~std::uint64_t{0}), exact);
    EXPECT_EQ(exact_marks(marks, &bytes[at], std::uint32_t{0xffffffff}), static_cast<std::uint32_t>(exact));
    // Bits that are no candidates stay clear even where the pair is marked.
    EXPECT_EQ(exact_marks(marks, &bytes[at], std::uint64_t{0x00ff00ff00ff00ff}), exact & 0x00ff00ff00ff00ff);
    EXPECT_EQ(exact_marks(marks, &bytes[at], std::uint64_t{0}), 0U);
  }
}

TEST(ProbeKinds, NamesParseBackAndUnsupportedPathsFallBackToTheBest) {
  for (const ProbeKind kind : {ProbeKind::automatic, ProbeKind::scalar, ProbeKind::sse2, ProbeKind::avx2,
                               ProbeKind::avx512})
    EXPECT_EQ(parse_probe_kind(probe_kind_name(kind)), kind);
  EXPECT_EQ(parse_probe_kind("AVX2"), std::nullopt);
  EXPECT_EQ(parse_probe_kind(""), std::nullopt);
  EXPECT_TRUE(probe_supported(ProbeKind::scalar));
  EXPECT_TRUE(probe_supported(best_probe_kind()));
  EXPECT_NE(best_probe_kind(), ProbeKind::automatic);

  const Marks& marks = Prefilter::instance().marks();
  for (const ProbeKind kind : PATHS)
    EXPECT_EQ(PairProbe(marks, kind, &Prefilter::instance()).kind(), probe_supported(kind) ? kind : best_probe_kind());
}

// TABSCOUT_PROBE forces a path when the constructor is left to choose; a name it does not
// know leaves the choice to a measurement, and an explicit kind wins over it.
TEST(ProbeKinds, TheEnvironmentForcesThePathOfAnAutomaticProbe) {
  const Marks& marks = Prefilter::instance().marks();
  for (const ProbeKind kind : PATHS) {
    ASSERT_EQ(setenv("TABSCOUT_PROBE", std::string(probe_kind_name(kind)).c_str(), 1), 0);
    EXPECT_EQ(PairProbe(marks, ProbeKind::automatic, &Prefilter::instance()).kind(), probe_supported(kind) ? kind : best_probe_kind());
    EXPECT_EQ(PairProbe(marks, ProbeKind::scalar, &Prefilter::instance()).kind(), ProbeKind::scalar);
  }
  ASSERT_EQ(setenv("TABSCOUT_PROBE", "fastest", 1), 0);
  const ProbeKind measured = PairProbe(marks, ProbeKind::automatic, &Prefilter::instance()).kind();
  EXPECT_TRUE(measured != ProbeKind::automatic && probe_supported(measured)) << probe_kind_name(measured);
  ASSERT_EQ(unsetenv("TABSCOUT_PROBE"), 0);
  const ProbeKind unforced = PairProbe(marks, ProbeKind::automatic, &Prefilter::instance()).kind();
  EXPECT_TRUE(unforced != ProbeKind::automatic && probe_supported(unforced)) << probe_kind_name(unforced);
}

}  // namespace
}  // namespace tabscout
