// The engine's shared pieces: byte-order helpers, the report-line frame, the
// found-set mechanism, the stretch partition and the detector contract over the registry.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

#include "detectors/catalogue.h"
#include "scan/found_set.h"
#include "scan/helper.h"
#include "scan/prefilter.h"
#include "scan/registry.h"
#include "scan/scan_loop.h"
#include "tests/support/support.h"

namespace tabscout {
namespace engine_test {

TEST(ByteOrder, CharacteristicValues) {
  const std::array<std::uint8_t, 4> md5_start{0x01, 0x23, 0x45, 0x67};
  EXPECT_EQ(bytearr_to_int32be(md5_start), 0x01234567U);
  const std::array<std::uint16_t, 2> length_codes{0x0101, 0x0102};
  EXPECT_EQ(uint16arr_to_int32be(length_codes), 0x01010201U);
}

TEST(ByteOrder, MemcmpSwapComparesByteReversedWords) {
  const std::array<std::uint32_t, 2> table{0x30fb40d4, 0x9c0a1b2f};
  const std::array<std::uint8_t, 8> reversed{0x30, 0xfb, 0x40, 0xd4, 0x9c, 0x0a, 0x1b, 0x2f};
  EXPECT_EQ(memcmp_swap_int32(table, reversed.data(), 8), 0);
  auto second_differs = reversed;
  second_differs[7] = 0x30;  // word 1 reads 9c0a1b30
  EXPECT_EQ(memcmp_swap_int32(table, second_differs.data(), 8), -1);
  // Stops at the first differing word: only n bytes are looked at.
  EXPECT_EQ(memcmp_swap_int32(table, reversed.data(), 4), 0);
  const std::array<std::uint8_t, 4> wrapped{0xff, 0xff, 0xff, 0xff};
  const std::array<std::uint32_t, 1> one{1};
  EXPECT_EQ(memcmp_swap_int32(one, wrapped.data(), 4), 2);  // 1 - 0xffffffff mod 2^32
}

// The one frame of every report line, from the find record.
TEST(ReportLine, FramePadsLabelsAndColumns) {
  SetFlags sets;
  Report out(sets);
  write_report(out, "AES S-box", 0x637c777b, 256, 0x1000);
  EXPECT_EQ(report_line(out.find), "AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n");
  EXPECT_EQ(value_text(out.find), "0x637c777b");
  Report cast(sets);
  write_report(cast, IndexedLabel("CAST S-box[", 12, "] le"), 0xd440fb30, 1024, 0x123456789);
  EXPECT_EQ(report_line(cast.find), "CAST S-box[12] le (0xd440fb30) 1024 bytes found at 0x123456789\n");
  Report set(sets);
  write_completion(set, IndexedLabel("GMR-1 A5/1 R[", 1), 0x00311000, 4, 0x40, 16);
  EXPECT_EQ(report_line(set.find),
            "GMR-1 A5/1 R[1]   (0x00311000)    4 bytes found at 0x00000040, total bytes present: 16\n");
  Report remark(sets);
  write_completion(remark, "64bit reverse[5]", 0x0f0f0f0f, 8, 0x4400, 48, ", e.g. used in IDEA");
  EXPECT_EQ(report_line(remark.find), "64bit reverse[5]  (0x0f0f0f0f)    8 bytes found at 0x00004400, "
                                      "total bytes present: 48, e.g. used in IDEA\n");
  Find curve;
  curve.set_label("EC ANSIP256R1 [3]");
  curve.curve = true;
  curve.set_digits("5AC635D8AA3A93E7");
  curve.size = 64;
  curve.offset = 0x52bc;
  curve.total = 192;
  EXPECT_EQ(report_line(curve),
            "EC ANSIP256R1 [3] ( 5AC635D8 )   64 bytes found at 0x000052bc, total bytes present: 192\n");
  EXPECT_EQ(value_text(curve), "5AC635D8");
}

TEST(ReportLine, CutsAt255Characters) {
  Find f;
  f.set_label(std::string(300, 'L'));
  f.total = 1;
  f.set_remark(std::string_view(std::string(300, 'r')).substr(0, 0));
  std::array<char, 256> text{};
  EXPECT_LE(format_report_line(f, text), 255U);
  EXPECT_EQ(text.back(), '\0');
  std::array<char, 20> small{};
  EXPECT_EQ(format_report_line(f, small), 19U);
}

// A set of three members of two bytes for the tests: the first set of the curves' kind.
constexpr FoundSet TEST_SET = found_set(SetKind::ec_curve, 0);

TEST(FoundSet, EachMemberCountsOnceAndTheLastCompletes) {
  SetFlags s;
  const std::array<std::uint8_t, 6> members{0xa1, 0xa2, 0xb1, 0xb2, 0xa1, 0xa2};  // 0 and 2 equal
  const std::array<std::uint8_t, 2> a{0xa1, 0xa2}, b{0xb1, 0xb2}, other{0xc1, 0xc2};
  EXPECT_FALSE(claim_member_at(s, TEST_SET, members, 2, other));
  auto first = claim_member_at(s, TEST_SET, members, 2, a);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index, 0U);
  EXPECT_FALSE(first->completed);
  auto second_a = claim_member_at(s, TEST_SET, members, 2, a);  // equal members: next in order
  ASSERT_TRUE(second_a);
  EXPECT_EQ(second_a->index, 2U);
  EXPECT_FALSE(claim_member_at(s, TEST_SET, members, 2, a));  // both taken
  auto last = claim_member_at(s, TEST_SET, members, 2, b);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->index, 1U);
  EXPECT_TRUE(last->completed);
  EXPECT_EQ(s.counters[TEST_SET.counter].load(), 3);
  s.reset();
  EXPECT_EQ(s.counters[TEST_SET.counter].load(), 0);
}

TEST(FoundSet, EverySetHasSlotsOfItsOwn) {
  std::vector<int> flag_users(FLAG_SLOTS, 0), counter_users(COUNTER_SLOTS, 0);
  for (std::size_t kind = 0; kind < SET_SHAPES.size(); ++kind)
    for (std::size_t i = 0; i < SET_SHAPES[kind].sets; ++i) {
      const auto set = found_set(static_cast<SetKind>(kind), i);
      ++counter_users.at(set.counter);
      for (std::size_t k = 0; k < set.members; ++k) ++flag_users.at(set.first_flag + k);
    }
  EXPECT_EQ(std::count(flag_users.begin(), flag_users.end(), 1), static_cast<long>(FLAG_SLOTS));
  EXPECT_EQ(std::count(counter_users.begin(), counter_users.end(), 1), static_cast<long>(COUNTER_SLOTS));
}

TEST(FoundSet, BoundedComparisonAtTheBufferEnd) {
  SetFlags s;
  const std::array<std::uint8_t, 6> members{1, 2, 3, 4, 5, 6};
  const std::array<std::uint8_t, 1> short_tail{1};
  EXPECT_FALSE(claim_member_at(s, TEST_SET, members, 2, short_tail));
}

TEST(FoundSet, ConcurrentClaimsCompleteExactlyOnce) {
  for (int round = 0; round < 200; ++round) {
    SetFlags s;
    std::atomic<int> counted{0}, completed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t k = 0; k < 3; ++k)
          if (auto c = claim_member(s, TEST_SET, (k + static_cast<std::size_t>(t)) % 3)) {
            ++counted;
            if (c->completed) ++completed;
          }
      });
    for (auto& th : threads) th.join();
    ASSERT_EQ(counted.load(), 3);
    ASSERT_EQ(completed.load(), 1);
  }
}

TEST(Partition, StretchesCoverTheFileInThreadOrder) {
  struct Case {
    std::uint64_t size, threads;
    std::vector<Stretch> expected;
  };
  const std::vector<Case> cases{
      {10, 4, {{0, 3}, {3, 6}, {6, 8}, {8, 10}}},
      {3, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 3}}},
      {0, 3, {{0, 0}, {0, 0}, {0, 0}}},
      {7, 1, {{0, 7}}},
  };
  for (const auto& c : cases)
    for (std::uint64_t t = 0; t < c.threads; ++t) {
      const auto s = stretch_of(c.size, c.threads, t);
      EXPECT_EQ(s.begin, c.expected[t].begin) << c.size << "/" << c.threads << " t" << t;
      EXPECT_EQ(s.end, c.expected[t].end) << c.size << "/" << c.threads << " t" << t;
    }
  // 16 threads over a length that is not a multiple: contiguous, lengths differ by at most one.
  const std::uint64_t size = (std::uint64_t{5} << 32) + 13;
  std::uint64_t next = 0;
  for (std::uint64_t t = 0; t < 16; ++t) {
    const auto s = stretch_of(size, 16, t);
    EXPECT_EQ(s.begin, next);
    EXPECT_EQ(s.end - s.begin, size / 16 + (t < 13 ? 1 : 0));
    next = s.end;
  }
  EXPECT_EQ(next, size);
}

// The scanner builds' lines depend on this order (the earlier family wins at an offset):
// the definitions must keep it, and name every detector exactly once.
TEST(Registry, TheDetectorsFamiliesKeepTheirCallingOrder) {
  const std::vector<std::string_view> expected{
      "generics", "lzma", "zlib", "base64", "crc32", "sha1", "sha256", "md5", "whirlpool", "tiger",
      "aacs", "aes", "blowfish", "cast", "css", "des", "cryptomeria", "gost", "safer", "twofish",
      "camellia", "square", "skipjack", "kasumi", "a51", "wake", "mt19937_64", "mt19937_32", "eccgfp"};
  for (const Catalogue* catalogue : {&Catalogue::detectors(), &Catalogue::instance()}) {
    const auto families = catalogue->families();
    ASSERT_GE(families.size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) {
      EXPECT_EQ(families[j].name, expected[j]) << j;
      EXPECT_TRUE(families[j].detector) << j;
      const auto code = std::find_if(code_detectors().begin(), code_detectors().end(),
                                     [&](const CodeDetector& d) { return d.name == expected[j]; });
      ASSERT_NE(code, code_detectors().end());
      EXPECT_EQ(compiled_of(*catalogue).detectors[j], code->find) << j;
    }
    for (std::size_t j = expected.size(); j < families.size(); ++j) EXPECT_FALSE(families[j].detector) << j;
  }
  EXPECT_EQ(Catalogue::detectors().families().size(), code_detectors().size());
}

// The contract every detector keeps, checked over the whole registry at once.
TEST(Registry, EveryDetectorMissesOnNoiseAndLeavesTheBufferAlone) {
  std::vector<std::uint8_t> noise(4096 + SCAN_PADDING, 0);
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  SetFlags sets;
  for (const auto& entry : code_detectors()) {
    Report out(sets);
    for (std::size_t i = 0; i < 4096; ++i)
      ASSERT_EQ(entry.find(out, std::span<const std::uint8_t>(noise).subspan(i), i), 0) << entry.name;
    EXPECT_FALSE(out.made) << entry.name;
    // Near the end of a buffer nothing matches and nothing outside is read (sanitizer runs).
    const std::vector<std::uint8_t> tiny(3, 0);
    EXPECT_EQ(entry.find(out, tiny, 0), 0) << entry.name;
    EXPECT_FALSE(out.made) << entry.name;
  }
}

TEST(Registry, ThePrefilterCanIndexTheWholeCatalogue) {
  // Otherwise every scan silently falls back to the plain pass, a thousand times slower.
  for (const auto orders : {OrderSelection::little, OrderSelection::big, OrderSelection::both}) {
    EXPECT_TRUE(Prefilter::instance(orders).usable()) << static_cast<int>(orders);
    EXPECT_TRUE(compiled_of(Catalogue::instance()).prefilter(orders).usable()) << static_cast<int>(orders);
  }
}

TEST(Registry, EveryPatternCanBeAnchored) {
  // The prefilter anchors every pattern on a pair of bytes; a shorter one would send every
  // scan to the plain pass.
  for (const auto& entry : code_detectors()) {
    PatternList patterns;
    entry.patterns(patterns);
    for (const auto& p : patterns) EXPECT_GE(p.head.size(), 2U) << entry.name;
  }
}

}  // namespace
}  // namespace tabscout
