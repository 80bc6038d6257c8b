// Both byte orders: every table of 16-, 32- or 64-bit entries is also found with each entry
// byte-reversed, as a big-endian program holds it. The twins here are built by the tests from
// the little-endian truths the family tests build from independent sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scan/registry.h"
#include "tests/detectors/block_cipher_truth.h"
#include "tests/detectors/cipher2_tables.h"
#include "tests/detectors/hash_tables.h"
#include "tests/detectors/media_tables.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace byte_order_test {

constexpr auto LE = OrderSelection::little;
constexpr auto BE = OrderSelection::big;
constexpr auto BOTH = OrderSelection::both;

// Each entry of `width` bytes in reverse order.
Bytes swapped(const Bytes& image, std::size_t width) {
  Bytes out(image);
  for (std::size_t i = 0; i + width <= out.size(); i += width) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(i + width));
  return out;
}

std::vector<std::uint64_t> widen(const std::vector<std::uint32_t>& w) { return {w.begin(), w.end()}; }

constexpr std::size_t AT = 16;
Bytes placed(const Bytes& table) { return Fixture(AT).append(table).append(Bytes(16, 0x11)).bytes(); }

std::string describe(const std::vector<Find>& finds) {
  std::string text;
  for (const auto& f : finds) text += order_line(f);
  return text.empty() ? "nothing\n" : text;
}

struct WideTable {
  std::string name;
  std::function<Bytes()> little;  // the truth as a little-endian program holds it
  std::size_t width;
};

std::vector<WideTable> wide_tables() {
  using namespace hash;
  std::vector<WideTable> t{
      {"LZMA compression", lzma_compress, 4},
      {"LZMA uncompress", lzma_uncompress, 4},
      {"zlib compress len", [] { return le_words(kLengthBase, 4); }, 4},
      {"zlib compress eb", [] { return le_words(kLengthExtra, 4); }, 4},
      {"zlib compress dst", [] { return le_words(kDistBase, 4); }, 4},
      {"zlib compress deb", [] { return le_words(kDistExtra, 4); }, 4},
      {"zlib decompr lc32", [] { return le_words(length_code_map(), 4); }, 4},
      {"zlib decompr lc16", [] { return le_words(length_code_map(), 2); }, 2},
      {"SHA-1 Init", [] { return le_words(kSha1Init, 4); }, 4},
      {"SHA256 Init", [] { return le_words(sha256_init(), 4); }, 4},
      {"SHA256 Constants", [] { return le_words(sha256_constants(), 4); }, 4},
      {"MD5 Digest", [] { return le_words(kMd5Init, 4); }, 4},
      {"MD5 Constants", [] { return le_words(md5_sines(), 4); }, 4},
      {"Whirlpool rc", [] { return le_words(whirlpool_rc(), 8); }, 8},
      {"Tiger hashtable", [] { return le_words(tiger_words(), 8); }, 8},
      {"Blowfish P-array", [] { return le_words(widen(truth::pi_fraction_words(18)), 4); }, 4},
      {"CSS table0", media::css_tab0, 4},
      {"Cryptomeria/C2 rc", media::cryptomeria_rc, 4},
      {"Twofish MDS", [] { return cipher2::le_words32(cipher2::twofish_mds_words()); }, 4},
      {"Camellia sigma", cipher2::key_sigma, 8},
      {"square enctable", [] { return cipher2::le_words32(cipher2::square_te_words()); }, 4},
      {"square dectable", [] { return cipher2::le_words32(cipher2::square_td_words()); }, 4},
      {"KASUMI S9", media::kasumi_s9, 2},
      {"WAKE streamcipher", [] { return le_words(media::wake_tt(), 4); }, 4},
  };
  for (const auto& row : crc_rows()) t.push_back({row.label, [p = row.poly] { return le_words(Words{p}, 4); }, 4});
  for (std::size_t b = 0; b < 4; ++b)
    t.push_back({"Whirlpool hashC[" + std::to_string(b) + "]", [b] { return whirlpool_block(whirlpool_2001(), b); }, 8});
  for (std::size_t s = 0; s < 4; ++s)
    t.push_back({"Blowfish S-box[" + std::to_string(s) + "]",
                 [s] {
                   const auto words = widen(truth::pi_fraction_words(18 + 1024));
                   return le_words(std::span(words).subspan(18 + 256 * s, 256), 4);
                 },
                 4});
  for (std::size_t k = 0; k < 8; ++k)
    t.push_back({"DES S-box[" + std::to_string(k) + "]",
                 [k] {
                   const auto words = truth::des_spbox_words();
                   return le_words(std::span(words).subspan(64 * k, 64), 4);
                 },
                 4});
  for (int k = 0; k < 4; ++k)
    t.push_back({"Camellia SP table " + std::to_string(k),
                 [k] { return cipher2::le_words32(cipher2::camellia_sp_words(k)); }, 4});
  for (std::size_t s = 0; s < 8; ++s)
    t.push_back({"CAST S-box[" + std::to_string(s) + "]",
                 [s] {
                   const auto all = reference_numbers("cast128_sboxes.txt");
                   return le_words(std::span(all).subspan(256 * s, 256), 4);
                 },
                 4});
  return t;
}

// Every wide table's twin is found with its little-endian twin's label, value and size and
// order big, where the scan selects the big-endian order, and only there; the little-endian
// table is found as before in any scan that selects its order.
TEST(ByteOrders, EveryWideTableIsFoundByteReversedWithItsLabelAndValue) {
  for (const auto& table : wide_tables()) {
    SCOPED_TRACE(table.name);
    const Bytes little = placed(table.little());
    const Bytes big = placed(swapped(table.little(), table.width));
    const auto reference = scan_finds(little, LE);
    ASSERT_EQ(reference.size(), 1U) << describe(reference);
    const Find& le = reference[0];
    EXPECT_EQ(le.offset, AT);
    EXPECT_EQ(static_cast<std::size_t>(le.size), table.little().size());
    EXPECT_EQ(le.order, ByteOrder::little);

    for (const auto orders : {BE, BOTH}) {
      const auto finds = scan_finds(big, orders);
      ASSERT_EQ(finds.size(), 1U) << describe(finds);
      const Find& be = finds[0];
      EXPECT_EQ(be.label(), le.label());
      EXPECT_EQ(be.value, le.value);
      EXPECT_EQ(be.size, le.size);
      EXPECT_EQ(be.offset, AT);
      EXPECT_EQ(be.family, le.family);
      EXPECT_EQ(be.order, ByteOrder::big);
      EXPECT_EQ(scan_text(big, ScanMode::plain, orders), describe(finds));
    }
    const auto again = scan_finds(little, BOTH);
    ASSERT_EQ(again.size(), 1U) << describe(again);
    EXPECT_EQ(order_line(again[0]), order_line(le));
    // The wrong order for the selection: not found. CAST's older trial of byte-reversed
    // words stays in the little-endian-only scan, as its own line.
    EXPECT_EQ(describe(scan_finds(little, BE)), "nothing\n");
    const auto le_only = scan_finds(big, LE);
    if (table.name.starts_with("CAST")) {
      ASSERT_EQ(le_only.size(), 1U) << describe(le_only);
      EXPECT_EQ(le_only[0].label(), std::string(le.label()) + " le");
      EXPECT_EQ(le_only[0].order, ByteOrder::little);
    } else {
      EXPECT_EQ(describe(le_only), "nothing\n");
    }
  }
}

// A table of entries below 256 after zero bytes reads as its own twin a few bytes earlier:
// where both orders are selected, the little-endian table is taken, at its own place.
TEST(ByteOrders, SmallEntriesAfterZerosAreTakenForTheLittleEndianTable) {
  const Bytes css0 = media::css_tab0();
  const Bytes eb = le_words(hash::kLengthExtra, 4);
  const Bytes deb = le_words(hash::kDistExtra, 4);
  const Bytes file = concat({Bytes(16, 0), css0, Bytes(8, 0), eb, Bytes(8, 0), deb, Bytes(8, 0x11)});
  const auto le = scan_finds(file, LE);
  ASSERT_EQ(le.size(), 3U) << describe(le);
  EXPECT_EQ(describe(scan_finds(file, BOTH)), describe(le));
  EXPECT_EQ(scan_text(file, ScanMode::plain, BOTH), describe(le));
  // Big-endian only, the same bytes read as the twins three bytes earlier.
  const auto be = scan_finds(file, BE);
  ASSERT_EQ(be.size(), 3U) << describe(be);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(be[k].offset + 3, le[k].offset);
    EXPECT_EQ(be[k].order, ByteOrder::big);
  }
}

// A big-endian match covering the start of a little-endian table hides nothing: for every pair
// of wide tables, the first's twin overlapped by the second's little-endian image wherever
// their bytes agree, every find of the little-endian scan is made in the scan of both orders,
// and the plain pass agrees. The first case: Cryptomeria's constant stored big-endian ends
// with the zero byte that starts zlib's length extra bits.
TEST(ByteOrders, ABigEndianMatchHidesNoLittleEndianTable) {
  const Bytes rc_be = swapped(media::cryptomeria_rc(), 4);
  const Bytes file = concat({Bytes(5, 1), Bytes(rc_be.begin(), rc_be.end() - 1), le_words(hash::kLengthExtra, 4),
                             Bytes(16, 1)});
  EXPECT_EQ(describe(scan_finds(file, BOTH)),
            "be Cryptomeria/C2 rc (0x2765ca00)    4 bytes found at 0x00000005\n"
            "zlib compress eb  (0x00000000)  116 bytes found at 0x00000008\n");

  struct Images {
    std::string name;
    Bytes little;
    Bytes big;
  };
  std::vector<Images> tables;
  for (const auto& t : wide_tables()) {
    Bytes little = t.little();
    Bytes big = swapped(little, t.width);
    tables.push_back({t.name, std::move(little), std::move(big)});
  }
  std::size_t overlaps = 0;
  for (const auto& first : tables) {
    const Bytes& big = first.big;
    for (const auto& second : tables) {
      const Bytes& little = second.little;
      for (std::size_t at = 1; at < big.size(); ++at) {
        const std::size_t common = std::min(big.size() - at, little.size());
        const auto from = big.begin() + static_cast<std::ptrdiff_t>(at);
        if (!std::equal(from, from + static_cast<std::ptrdiff_t>(common), little.begin())) continue;
        ++overlaps;
        Bytes layout = concat({Bytes(8, 1), big});
        layout.resize(8 + at);
        layout = concat({layout, little, Bytes(16, 1)});
        const auto le = scan_finds(layout, LE);
        const auto both_finds = scan_finds(layout, BOTH);
        const std::string both = describe(both_finds);
        for (const Find& f : le) {
          // CAST's trial of byte-reversed words in the little-endian scan ("CAST S-box[i] le")
          // is the big-endian twin's find in the others.
          const bool reversed = f.label().ends_with(" le");
          const bool made = std::any_of(both_finds.begin(), both_finds.end(), [&](const Find& g) {
            return reversed ? g.order == ByteOrder::big && g.offset == f.offset &&
                                  g.label() == f.label().substr(0, f.label().size() - 3)
                            : order_line(g) == order_line(f);
          });
          EXPECT_TRUE(made) << first.name << " [be] then " << second.name << " at +" << at << ": " << order_line(f)
                            << "is not among\n" << both;
        }
        EXPECT_EQ(scan_text(layout, ScanMode::plain, BOTH), both) << first.name << " then " << second.name;
      }
    }
  }
  EXPECT_GT(overlaps, 100U);
}

// Tables of bytes or text have no twin: found once, in any selection, with the order of the
// scan's first trial.
TEST(ByteOrders, ByteTablesAreFoundOnceInEverySelection) {
  const std::vector<std::pair<std::string, Bytes>> tables{
      {"AES S-box", truth::aes_sbox()},
      {"skipjack S-box", cipher2::skipjack_ftable()},
      {"KASUMI S7", media::kasumi_s7()},
      {"zlib compress ebc", le_words(hash::kLengthExtra, 1)},
      {"LZMA uncompressBE", hash::lzma_defines(true)},
      {"LZMA uncompressLE", hash::lzma_defines(false)},
      {"base64_charset", text(hash::base64_alphabet(), true)},
      {"GOST S-box[0]", [] {
         const Bytes rows = cipher2::gost_rows();
         return Bytes(rows.begin(), rows.begin() + 16);
       }()},
  };
  for (const auto& [label, bytes] : tables) {
    const Bytes file = placed(bytes);
    for (const auto orders : {LE, BE, BOTH}) {
      const auto finds = scan_finds(file, orders);
      ASSERT_EQ(finds.size(), 1U) << label << "\n" << describe(finds);
      EXPECT_EQ(finds[0].label(), label);
      EXPECT_EQ(finds[0].order, ByteOrder::little) << label;  // no twin: little in every selection
    }
  }
}

// The catalogue's published twins, checked against each other: a twin equal to a table of
// the little-endian side would report one table twice.
std::vector<std::pair<std::string, Pattern>> all_patterns() {
  std::vector<std::pair<std::string, Pattern>> out;
  for (const auto& entry : code_detectors()) {
    PatternList patterns;
    entry.patterns(patterns);
    for (const auto& p : patterns) out.emplace_back(std::string(entry.name), p);
  }
  return out;
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

TEST(ByteOrders, NoTwinEqualsATableOfTheLittleEndianSide) {
  const auto patterns = all_patterns();
  std::size_t twins = 0;
  for (const auto& [family, twin] : patterns) {
    if (twin.order != PatternOrder::big) continue;
    ++twins;
    for (const auto& [other_family, p] : patterns) {
      if (p.order == PatternOrder::little || p.order == PatternOrder::shared) {
        EXPECT_FALSE(same_bytes(twin.head, p.head)) << family << "'s twin equals a table of " << other_family;
      }
    }
  }
  EXPECT_GT(twins, 50U);
}

// Every table of the little-endian side whose entries, byte-reversed at some width, give a
// table of that side again (itself, or another) is a self-twin: it must publish no twin. The
// list is found by trying every width, so a table added later shows here.
TEST(ByteOrders, SelfTwinsAreFoundOnceAndListedHere) {
  const auto patterns = all_patterns();
  std::map<std::string, int> self_twins;  // "family, N bytes" -> count
  for (const auto& [family, p] : patterns) {
    if (p.order != PatternOrder::little && p.order != PatternOrder::shared) continue;
    bool twin_of_a_table = false;
    for (const std::size_t width : {2U, 4U, 8U}) {
      if (p.head.size() % width != 0) continue;
      const Bytes twin = swapped(Bytes(p.head.begin(), p.head.end()), width);
      for (const auto& [other_family, q] : patterns)
        if ((q.order == PatternOrder::little || q.order == PatternOrder::shared) && same_bytes(twin, q.head))
          twin_of_a_table = true;
    }
    if (!twin_of_a_table) continue;
    EXPECT_EQ(p.order, PatternOrder::shared) << family << ": a self-twin publishes no twin";
    ++self_twins[family + ", " + std::to_string(p.head.size()) + " bytes"];
  }
  const std::map<std::string, int> expected{
      {"generics, 8 bytes", 6},    // the 64-bit bit-reversal masks, each one byte repeated
      {"generics, 4 bytes", 6},    // the 32-bit masks
      {"des, 64 bytes", 2},        // the key-swap halves: each is the other's twin
      {"mt19937_64, 8 bytes", 1},  // d = 0x5555555555555555
      {"mt19937_32, 4 bytes", 1},  // d = 0xffffffff
      {"zlib, 30 bytes", 1},       // distance extra bits as bytes: pairs of equal bytes
  };
  EXPECT_EQ(self_twins, expected);
}

// The key-swap halves and the bit-reversal masks read alike in both orders: one find each,
// whatever the selection.
TEST(ByteOrders, SelfTwinTablesAreReportedOnce) {
  const Bytes keyswap = le_words(truth::des_keyswap_words(), 4);
  const Bytes halves = placed(keyswap);
  Fixture mask_file(AT);
  for (const std::uint8_t b : Bytes{0xaa, 0x55, 0xcc, 0x33, 0xf0, 0x0f}) mask_file.append(Bytes(4, b)).append(Bytes(3, 0x11));
  const Bytes masks = mask_file.bytes();
  for (const auto orders : {LE, BE, BOTH}) {
    const auto finds = scan_finds(halves, orders);
    ASSERT_EQ(finds.size(), 2U) << describe(finds);
    EXPECT_EQ(finds[0].label(), "DES Keyswap");
    EXPECT_EQ(finds[1].offset, AT + 64);
    const auto set = scan_finds(masks, orders);
    ASSERT_EQ(set.size(), 1U) << describe(set);
    EXPECT_EQ(set[0].label(), "32bit reverse[5]");
    EXPECT_EQ(set[0].order, ByteOrder::little);  // one set for both orders
  }
}

// --- found-sets ----------------------------------------------------------------------------

Bytes members(const std::vector<std::uint64_t>& words, std::size_t width, bool big) {
  Bytes out;
  for (const auto w : words) {
    const Bytes one = le_words(std::vector<std::uint64_t>{w}, width);
    out = concat({out, big ? swapped(one, width) : one, Bytes(3, 0x11)});
  }
  return out;
}

// Members stored big-endian complete the big-endian set only, with the completion line the
// little-endian set shows for the same layout.
TEST(ByteOrders, FoundSetsCountPerOrder) {
  struct Set {
    std::string label;
    std::vector<std::uint64_t> words;
    std::size_t width;
  };
  // MT19937-64's d is also a 64-bit bit-reversal mask and starts with a 32-bit one, which
  // the earlier detector takes at their first places: it stands three times.
  auto mt64 = media::mt64_members();
  mt64.insert(mt64.begin() + 2, 2, mt64[2]);
  const std::vector<Set> sets{{"GMR-1 A5/1", media::a51_masks(), 4},
                              {"Mersenne Twist.32", media::mt32_members(), 4},
                              {"Mersenne Twist.64", mt64, 8}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.label);
    const Bytes little = placed(members(set.words, set.width, false));
    const Bytes big = placed(members(set.words, set.width, true));
    const auto le = scan_finds(little, LE);
    ASSERT_EQ(le.size(), 1U) << describe(le);
    EXPECT_TRUE(std::string(le[0].label()).starts_with(set.label));
    for (const auto orders : {BE, BOTH}) {
      const auto be = scan_finds(big, orders);
      ASSERT_EQ(be.size(), 1U) << describe(be);
      EXPECT_EQ(order_line(be[0]), "be " + order_line(le[0]));
    }
    EXPECT_EQ(describe(scan_finds(big, LE)), "nothing\n");
    EXPECT_EQ(describe(scan_finds(little, BE)), "nothing\n");
  }
}

// A palindromic member (MT19937's d = 0xffffffff) counts in both orders' sets at once: met
// after the other members in both orders, it completes both sets, and both completions are
// reported, the little-endian one first.
TEST(ByteOrders, APalindromicMemberCompletesBothSetsAtOnce) {
  const auto words = media::mt32_members();  // a, d, b, c
  const std::vector<std::uint64_t> without_d{words[0], words[2], words[3]};
  const Bytes file = placed(concat({members(without_d, 4, false), members(without_d, 4, true),
                                    members({words[1]}, 4, false)}));
  const std::size_t d_at = AT + 2 * 3 * 7;
  const auto finds = scan_finds(file, BOTH);
  ASSERT_EQ(finds.size(), 2U) << describe(finds);
  EXPECT_EQ(finds[0].order, ByteOrder::little);
  EXPECT_EQ(finds[1].order, ByteOrder::big);
  for (const auto& f : finds) {
    EXPECT_EQ(f.offset, d_at);
    EXPECT_EQ(f.total, 16);
    EXPECT_EQ(f.value, 0xffffffffU);
  }
  EXPECT_EQ(scan_text(file, ScanMode::plain, BOTH), describe(finds));
  // Met first, d counts for both sets: each completes at its own last member.
  const Bytes d_first = placed(concat({members({words[1]}, 4, false), members(without_d, 4, true),
                                       members(without_d, 4, false)}));
  const auto apart = scan_finds(d_first, BOTH);
  ASSERT_EQ(apart.size(), 2U) << describe(apart);
  EXPECT_EQ(apart[0].order, ByteOrder::big);
  EXPECT_EQ(apart[0].offset, AT + 7 + 2 * 7);
  EXPECT_EQ(apart[1].order, ByteOrder::little);
  EXPECT_EQ(apart[1].offset, AT + 7 + 3 * 7 + 2 * 7);
  // Big-endian only: the member counts for the one set the scan keeps.
  const auto be_only = scan_finds(d_first, BE);
  ASSERT_EQ(be_only.size(), 1U) << describe(be_only);
  EXPECT_EQ(be_only[0].order, ByteOrder::big);
}

// The streaming scan passes the selection on, and a state's sets of both orders start afresh
// after reset().
TEST(ByteOrders, StreamingScanAndStateResetKeepBothOrders) {
  const Bytes big = placed(concat({swapped(le_words(hash::sha256_init(), 4), 4), members(media::a51_masks(), 4, true)}));
  const std::string expected = scan_text(big, ScanMode::plain, BOTH);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2);
  EXPECT_EQ(stream_text(big, 61, ScanMode::filtered, false, 3, BOTH), expected);
  ScanState state;
  for (int round = 0; round < 2; ++round) {
    MemorySource source(big);
    LineCollector lines;
    ScanOptions options;
    options.orders = BOTH;
    scan(state, source, lines, options);
    EXPECT_EQ(std::count(lines.text.begin(), lines.text.end(), '\n'), 2) << round;
    state.reset();
  }
}

}  // namespace
}  // namespace tabscout::testing
