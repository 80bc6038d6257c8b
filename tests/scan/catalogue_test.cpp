// The catalogue as data: the definition format, families added without code, sets within a
// span, the evidence each find carries, and the data trial against the plain pass.
#include <gtest/gtest.h>

#include <random>

#include "scan/catalogue.h"
#include "scan/definition.h"
#include "scan/evidence.h"
#include "scan/prepared_definitions.h"
#include "scan/probe_plans.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace catalogue_test {

using Words = std::vector<std::uint64_t>;

// A family of 16-bit entries (its twin differs), a text table that may match from a prefix,
// and a set of four words that must stand within 64 bytes.
constexpr std::string_view TOY = R"def(# a toy family
[family toy]
title     = "Toy cipher (test)"
algorithm = "Toy"
kind      = block-cipher
standard  = "none"

[table "Toy S-box"]
width   = 16
entries = 0x1234 0xa55a 0x0ff0 0x3cc3
          0x7e81 0x6996 0xbd42 0xdb24   # continued
shared_with = "Toy2, Toy3"

[table "Toy text"]
text = "the toy cipher's text, long enough"
min  = 12

[set "Toy words"]
width   = 32
members = 0x3d4c5b6a 0x79e8f7a6 0x1b2c3d4e 0x5f6e7d8c
span    = 64
)def";

std::unique_ptr<const Catalogue> toy_catalogue() {
  const std::vector<std::pair<std::string, std::string>> texts{{"toy.def", std::string(TOY)}};
  return Catalogue::with_texts(texts);
}

struct Collected final : FindSink {
  void on_find(const Find& find) override { finds.push_back(find); }
  std::vector<Find> finds;
};

std::vector<Find> scan_with(const Catalogue& catalogue, const Bytes& file, OrderSelection orders,
                            bool plain = false, std::optional<FamilySelection> families = std::nullopt) {
  ScanState state(catalogue);
  MemorySource source(file);
  Collected sink;
  ScanOptions options;
  options.orders = orders;
  options.plain = plain;
  options.families = std::move(families);
  options.size = file.size();
  options.code = true;
  EXPECT_EQ(scan(state, source, sink, options).status, ScanStatus::complete);
  return sink.finds;
}

Bytes toy_sbox(bool big) {
  const std::vector<std::uint64_t> words{0x1234, 0xa55a, 0x0ff0, 0x3cc3, 0x7e81, 0x6996, 0xbd42, 0xdb24};
  return big ? be_words(words, 2) : le_words(words, 2);
}

// The program starts from the definitions parsed at build time: they must be what parsing
// the embedded files gives now, field by field (a stale or lossy copy would change finds).
TEST(BuiltinDefinitions, PreparedAtBuildTimeEqualWhatTheParserReadsNow) {
  ASSERT_FALSE(prepared_definitions().empty());
  const auto prepared = definitions_of(prepared_definitions());
  const auto parsed = parsed_builtin_definitions();
  ASSERT_EQ(prepared.size(), parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) EXPECT_TRUE(prepared[i] == parsed[i]) << parsed[i].name;
  EXPECT_TRUE(builtin_definitions() == parsed);
  // Bytes outside printable ASCII and zero bytes survive the constants.
  const auto has_zero = [](const FamilyDefinition& f) {
    for (const auto& t : f.tables)
      for (const auto& image : t.images)
        if (std::find(image.begin(), image.end(), 0) != image.end()) return true;
    return false;
  };
  EXPECT_TRUE(std::any_of(parsed.begin(), parsed.end(), has_zero));
}

TEST(DefinedFamilies, AreFoundInBothByteOrdersWithTheirFacts) {
  const auto catalogue = toy_catalogue();
  const auto toy = *catalogue->family_index("toy");
  EXPECT_EQ(toy, Catalogue::instance().families().size());  // after every built-in family
  const FamilyInfo& info = catalogue->families()[toy];
  EXPECT_EQ(info.title, "Toy cipher (test)");
  EXPECT_EQ(info.algorithm, "Toy");
  EXPECT_EQ(info.kind, Kind::block_cipher);
  EXPECT_EQ(info.origin, "toy.def");

  const Bytes file = Fixture(100).at(10, toy_sbox(false)).at(60, toy_sbox(true)).bytes();
  const auto finds = scan_with(*catalogue, file, OrderSelection::both);
  ASSERT_EQ(finds.size(), 2U);
  EXPECT_EQ(finds[0].offset, 10U);
  EXPECT_EQ(finds[0].order, ByteOrder::little);
  EXPECT_EQ(finds[1].offset, 60U);
  EXPECT_EQ(finds[1].order, ByteOrder::big);
  for (const Find& f : finds) {
    EXPECT_EQ(f.family, toy);
    EXPECT_EQ(f.label(), "Toy S-box");
    EXPECT_EQ(f.size, 16);
    EXPECT_EQ(f.value, 0x34125aa5U);  // the first four bytes of the little-endian image
    const TableInfo& table = catalogue->table_of(f);
    EXPECT_EQ(table.algorithm, "Toy");
    ASSERT_EQ(table.shared_with.size(), 2U);
    EXPECT_EQ(table.shared_with[1], "Toy3");
  }
  EXPECT_EQ(report_line(finds[0]), "Toy S-box         (0x34125aa5)   16 bytes found at 0x0000000a\n");
  // Little-endian only: the twin is not looked for.
  EXPECT_EQ(scan_with(*catalogue, file, OrderSelection::little).size(), 1U);
  // Not selected: not reported.
  FamilySelection others = FamilySelection::all(catalogue->families().size());
  others.remove(toy);
  EXPECT_TRUE(scan_with(*catalogue, file, OrderSelection::both, false, others).empty());
}

TEST(DefinedFamilies, TablesMatchFromTheirMinimumPrefixAndNeverIntoThePadding) {
  const auto catalogue = toy_catalogue();
  const std::string whole = "the toy cipher's text, long enough";
  const Bytes file = concat({text("xx"), text(whole), text("yy"), text(whole.substr(0, 20)), text("!"),
                             text(whole.substr(0, 11)), text("."), text(whole.substr(0, 14))});
  const auto finds = scan_with(*catalogue, file, OrderSelection::both);
  ASSERT_EQ(finds.size(), 3U);
  EXPECT_EQ(finds[0].offset, 2U);
  EXPECT_EQ(finds[0].size, static_cast<std::int32_t>(whole.size()));
  EXPECT_EQ(finds[1].size, 20);
  // 11 bytes are below the minimum; the last 14 end the input: only what is there counts.
  EXPECT_EQ(finds[2].size, 14);
  EXPECT_EQ(finds[2].offset, file.size() - 14);
}

// A defined table hides the detectors' tables inside it no more than the scanner builds
// would: a CRC table holds its polynomial, which the crc32 detector reports too.
TEST(DefinedFamilies, HideNoDetectorTableInside) {
  const std::vector<std::pair<std::string, std::string>> texts{{"wrap.def", R"def(
[family wrap]
title = "a table around a polynomial"
algorithm = "W"
kind = checksum
[table "wrapper"]
bytes = 11 22 33 44 20 83 b8 ed 55 66 77 88
)def"}};
  const auto catalogue = Catalogue::with_texts(texts);
  const Bytes file = Fixture(8).append(from_hex("11223344" "2083B8ED" "55667788")).append(Bytes(8, 0x11)).bytes();
  const auto finds = scan_with(*catalogue, file, OrderSelection::little);
  ASSERT_EQ(finds.size(), 2U);
  EXPECT_EQ(finds[0].label(), "wrapper");
  EXPECT_EQ(finds[1].label(), "CRC-32 (reversed)");
  EXPECT_EQ(finds[1].offset, 12U);
  // Stored big-endian: the twins, the polynomial's inside the table's.
  const std::vector<std::pair<std::string, std::string>> words{{"words.def", R"def(
[family wrap]
title = "a table around a polynomial"
algorithm = "W"
kind = checksum
[table "wrapper"]
width = 32
entries = 0x11223344 0xedb88320 0x55667788
)def"}};
  const Bytes big = Fixture(8).append(from_hex("11223344" "EDB88320" "55667788")).append(Bytes(8, 0x11)).bytes();
  const auto twins = scan_with(*Catalogue::with_texts(words), big, OrderSelection::both);
  ASSERT_EQ(twins.size(), 2U);
  EXPECT_EQ(twins[0].label(), "wrapper");
  EXPECT_EQ(twins[0].order, ByteOrder::big);
  EXPECT_EQ(twins[1].label(), "CRC-32 (reversed)");
  EXPECT_EQ(twins[1].order, ByteOrder::big);
  EXPECT_EQ(twins[1].offset, 12U);
}

// Small entries beside zeros read as both twins a few bytes apart: a big-endian reading at an
// offset not aligned to the entries yields to the little-endian table; an aligned one is
// reported, and the little-endian reading a few bytes on too, since a scan of both orders
// finds every table a little-endian scan finds.
TEST(DefinedFamilies, OfTwoReadingsTheAlignedOneComesFirst) {
  const std::vector<std::pair<std::string, std::string>> texts{{"small.def", R"def(
[family small]
title = "small entries"
algorithm = "S"
kind = hash
[table "small words"]
width = 32
entries = 1 2 3 4 5 6
)def"}};
  const auto catalogue = Catalogue::with_texts(texts);
  const Words words{1, 2, 3, 4, 5, 6};
  for (const bool big : {false, true}) {
    const Bytes file = Fixture(8, 0).append(big ? be_words(words, 4) : le_words(words, 4)).append(Bytes(8, 0)).bytes();
    const auto finds = scan_with(*catalogue, file, OrderSelection::both);
    ASSERT_EQ(finds.size(), big ? 2U : 1U) << big;
    EXPECT_EQ(finds[0].offset, 8U) << big;
    EXPECT_EQ(finds[0].order, big ? ByteOrder::big : ByteOrder::little);
    if (big) {
      EXPECT_EQ(finds[1].offset, 11U);
      EXPECT_EQ(finds[1].order, ByteOrder::little);
    }
  }
}

TEST(DefinedSets, AreReportedOnceWhenTheirMembersStandWithinTheSpan) {
  const auto catalogue = toy_catalogue();
  const Bytes words = le_words(std::vector<std::uint64_t>{0x3d4c5b6a, 0x79e8f7a6, 0x1b2c3d4e, 0x5f6e7d8c}, 4);
  // Together, twice: one find, at the member met last, with the set's total.
  const Bytes together = Fixture(40).at(8, words).append(Bytes(30, 0x11)).append(words).bytes();
  const auto finds = scan_with(*catalogue, together, OrderSelection::little);
  ASSERT_EQ(finds.size(), 1U);
  EXPECT_EQ(finds[0].label(), "Toy words");
  EXPECT_EQ(finds[0].offset, 20U);
  EXPECT_EQ(finds[0].size, 4);
  EXPECT_EQ(finds[0].total, 16);
  EXPECT_EQ(finds[0].confidence, Confidence::high);

  // Spread further apart than the span: nothing.
  Fixture spread(600);
  for (std::size_t k = 0; k < 4; ++k) spread.at(100 * k + 3, Bytes(&words[4 * k], &words[4 * k] + 4));
  EXPECT_TRUE(scan_with(*catalogue, spread.bytes(), OrderSelection::little).empty());

  // Stored big-endian: the big-endian set, in a scan that looks for it.
  const Bytes big = be_words(std::vector<std::uint64_t>{0x5f6e7d8c, 0x1b2c3d4e, 0x79e8f7a6, 0x3d4c5b6a}, 4);
  const auto be = scan_with(*catalogue, Fixture(10).append(big).bytes(), OrderSelection::both);
  ASSERT_EQ(be.size(), 1U);
  EXPECT_EQ(be[0].order, ByteOrder::big);
}

// A code section must include all its telling members: x86 code holds its 32-bit
// constants as little-endian immediates, and bytes without a header are read as x86 too.
TEST(DefinedSets, CompleteOnlyWithATellingMember) {
  const std::vector<std::pair<std::string, std::string>> texts{{"code.def", R"def(
[family sha1ish]
title = "SHA-1-like constants in code"
algorithm = "SHA-1"
kind = hash
[code "round constants in code"]
width = 32
members = 0x5a827999 0x6ed9eba1 0x8f1bbcdc 0xca62c1d6 0x67452301
need = 3
span = 256
telling = 0x8f1bbcdc 0xca62c1d6
)def"}};
  const auto catalogue = Catalogue::with_texts(texts);
  // mov eax, imm32 (b8 imm32) three times: MD4 shares the first two constants, not the others.
  const auto code = [](std::initializer_list<std::uint64_t> values) {
    Fixture f(16, 0x90);
    for (const auto v : values) f.append({0xb8}).append(le_words(std::vector<std::uint64_t>{v}, 4)).append(Bytes(7, 0x90));
    return f.bytes();
  };
  EXPECT_TRUE(scan_with(*catalogue, code({0x5a827999, 0x6ed9eba1, 0x67452301}), OrderSelection::both).empty());
  EXPECT_TRUE(scan_with(*catalogue, code({0x5a827999, 0x6ed9eba1, 0xca62c1d6}), OrderSelection::both).empty());
  const auto finds = scan_with(*catalogue, code({0x5a827999, 0x8f1bbcdc, 0xca62c1d6}), OrderSelection::both);
  ASSERT_EQ(finds.size(), 1U);
  EXPECT_EQ(finds[0].label(), "round constants in code");
  EXPECT_EQ(finds[0].offset, 16U + 1);            // the first member
  EXPECT_EQ(finds[0].size, 2 * 12 + 4);           // to the end of the last
  EXPECT_EQ(finds[0].members, 3U);
  EXPECT_EQ(finds[0].architecture, Architecture::x86);
  // Code sections hold numbers of 32 or 64 bits; telling members must be members.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"[family f]\ntitle = \"F\"\nalgorithm = \"F\"\nkind = hash\n[code \"c\"]\nwidth = 16\nmembers = 1 2\n",
            "f.def:5:1: a code section's members are numbers of width 32 or 64"},
           {"[family f]\ntitle = \"F\"\nalgorithm = \"F\"\nkind = hash\n[set \"c\"]\nwidth = 32\nmembers = 1 2\ntelling = 3\n",
            "f.def:8:11: '3' is not a member"}}) {
    const std::vector<std::pair<std::string, std::string>> bad{{"f.def", text}};
    try {
      Catalogue::with_texts(bad);
      ADD_FAILURE() << text;
    } catch (const CatalogueError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(Evidence, WeighsDistinctiveBytesAndChance) {
  struct Case {
    Bytes bytes;
    std::uint32_t distinctive;
    Confidence confidence;
  };
  const std::vector<Case> cases{
      {from_hex("2083B8ED"), 4, Confidence::low},                                  // a lone CRC polynomial
      {from_hex("0000000000000000"), 0, Confidence::low},                          // zeros
      {from_hex("5555555555555555"), 1, Confidence::low},                          // a mask
      {from_hex("0123456789ABCDEF"), 8, Confidence::medium},                       // 64 distinctive bits
      {from_hex("0123456789ABCDEFFEDCBA9876543210"), 16, Confidence::high},        // a 16-byte IV
      {text("expand 32-byte k"), 16, Confidence::high},
  };
  for (const auto& c : cases) {
    const Evidence e = weigh(c.bytes);
    EXPECT_EQ(e.distinctive, c.distinctive);
    EXPECT_EQ(confidence_of(beyond_chance(e.bits)), c.confidence) << e.bits;
  }
  // Members standing together weigh more than the same members scattered.
  EXPECT_GT(beyond_chance(32, span_bits(64)), beyond_chance(32));
}

// Detector finds carry evidence too: a table is weighed whole, a set as its members.
TEST(Evidence, DetectorFindsCarryTheirConfidence) {
  const Bytes file = concat({Bytes(8, 0x11), bit_reversal(), from_hex("2083B8ED"), Bytes(8, 0x11)});
  const auto finds = scan_with(Catalogue::instance(), file, OrderSelection::little);
  ASSERT_EQ(finds.size(), 2U);
  EXPECT_EQ(finds[0].label(), "LUT: byte revers.");
  EXPECT_EQ(finds[0].confidence, Confidence::high);
  EXPECT_EQ(finds[1].label(), "CRC-32 (reversed)");
  EXPECT_EQ(finds[1].confidence, Confidence::low);
  EXPECT_EQ(finds[1].distinctive, 4U);
  EXPECT_EQ(Catalogue::instance().table_of(finds[1]).label, "CRC-32 (reversed)");
}

TEST(DefinedFamilies, LabelsOfDetectorFindsNameTheirTable) {
  const FamilyInfo& cast = Catalogue::instance().families()[*Catalogue::instance().family_index("cast")];
  EXPECT_EQ(cast.tables[table_of_label(cast, "CAST S-box[3] le")].label, "CAST S-box[0..7] le");
  EXPECT_EQ(cast.tables[table_of_label(cast, "CAST S-box[7]")].label, "CAST S-box[0..7]");
  const FamilyInfo& md5 = Catalogue::instance().families()[*Catalogue::instance().family_index("md5")];
  EXPECT_EQ(md5.tables[table_of_label(md5, "MD5 Digest")].shared_with.size(), 5U);
}

// The data trial through the prefilter and probe finds exactly what trying every position
// finds, in every selection of byte orders.
TEST(DefinedFamilies, FilteredScanEqualsThePlainPass) {
  const auto catalogue = toy_catalogue();
  std::mt19937_64 rng(7);
  PatternList patterns;
  defined_patterns(compiled_of(*catalogue), patterns);
  for (int round = 0; round < 20; ++round) {
    Bytes file;
    while (file.size() < 20000) {
      const auto& head = patterns[rng() % patterns.size()].head;
      Bytes piece(head.begin(), head.end());
      if (rng() % 3 == 0) piece.resize(1 + rng() % piece.size());  // cut short
      if (rng() % 4 == 0) piece[rng() % piece.size()] ^= 1;          // a near miss
      file.insert(file.end(), piece.begin(), piece.end());
      for (auto n = rng() % 24; n-- > 0;) file.push_back(static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng()));
    }
    for (const auto orders : {OrderSelection::little, OrderSelection::big, OrderSelection::both}) {
      std::string filtered;
      std::string plain;
      for (const Find& f : scan_with(*catalogue, file, orders)) filtered += order_line(f);
      for (const Find& f : scan_with(*catalogue, file, orders, true)) plain += order_line(f);
      ASSERT_EQ(filtered, plain) << round << " " << static_cast<int>(orders);
    }
  }
}

// Each malformed file gives one message naming file, line and column.
TEST(Definitions, MalformedFilesAreRefusedWithWhereAndWhy) {
  std::string many_ones;
  for (int k = 0; k < 9000; ++k) many_ones += "1 ";
  const std::string head = "[family f]\ntitle = \"F\"\nalgorithm = \"F\"\nkind = hash\n";
  struct Case {
    std::string text;
    std::string message;
  };
  std::vector<Case> cases{
      {head + "[table \"t\"]\nwidth = 16\nbytes = 01 02 03 04 05\n", "x.def:7:9: 5 bytes are not a whole number of 16-bit entries"},
      {head + "[table \"t\"]\nwidth = 32\nentries = 0x1ffffffff\n", "x.def:7:11: '0x1ffffffff' does not fit in 32 bits"},
      {head + "[table \"t\"]\ntext = \"abcdefgh\"\ncolour = blue\n", "x.def:7:1: unknown key 'colour' in a table"},
      {head + "[table \"t\"]\ntext = \"abcdefgh\"\nmin = 99999999999999999999\n", "x.def:7:7: '99999999999999999999' is too large"},
      {head + "[table \"t\"]\ntext = \"abcdefgh\"\nmin = 9\n", "x.def:7:7: 'min' is 1 to the table's 8 entries"},
      {head + "[set \"s\"]\nwidth = 32\nmembers = 1 2\nneed = 3\n", "x.def:8:8: 'need' is 1 to the set's 2 members"},
      {head + "[table \"t\"]\nwidth = 8\nentries = " + many_ones + "\n",
       "x.def:7:16395: a table or member longer than 8192 bytes"},
      {head + "[table \"t\"]\ntext = \"abcdefgh\"\n" + head, "x.def:7:9: family 'f' is defined twice (first on line 1)"},
      {"\x7f" "ELF\x02\x01\x01\x00", "x.def:1:5: not a definition file: binary data (byte 0x02)"},
      {"title = \"F\"\n", "x.def:1:1: a key outside any section: start with [family NAME]"},
      {"[family F]\n", "x.def:1:9: a family name is lower-case letters, digits, '-' and '_'"},
      {"[family f]\ntitle = \"F\"\nalgorithm = \"F\"\nkind = sponge\n", "x.def:4:1: unknown kind 'sponge': block-cipher, hash, stream-cipher, mac, kdf, prng, public-key, checksum, compression or encoding"},
      {head, "x.def:1:1: family 'f' has no table or set"},
      {head + "[table \"t\"]\ntext = \"abc\"\n", "x.def:5:1: \"t\" is shorter than 4 bytes: too short to tell from chance"},
      {head + "[table \"" + std::string(48, 'L') + "\"]\n", "x.def:5:8: a label has 1 to 47 bytes"},
      {head + "[table \"t\"]\ntext = \"abcd\\q\"\n", "x.def:6:13: unknown escape \\q"},
      {head + "[table \"t\"]\ntext = \"abcdefgh\" \"ijkl\"\n", "x.def:6:19: a table is one text"},
      {head + "[table \"t\"]\ntext = \"abcdefgh\"\n  \"ijkl\"\n", "x.def:7:3: a table is one text"},
      // Tables found in every run of one byte.
      {head + "[table \"t\"]\nbytes = " + std::string(200, '0') + "\n", "x.def:5:1: \"t\" is one byte repeated: no table, found in every run of it"},
      {head + "[table \"t\"]\nwidth = 32\nentries = 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
       "x.def:5:1: \"t\" is one byte repeated: no table, found in every run of it"},
      {head + "[table \"t\"]\nbytes = 0000000000 01\nmin = 4\n", "x.def:7:7: 'min' covers one byte repeated: it would match in every run of it"},
      // Control characters would forge report lines or drive the terminal.
      {head + "[table \"t\\nAES S-box\"]\ntext = \"abcdefgh\"\n", "x.def:5:8: a control character or a byte that is not UTF-8 in a name, title or label (byte 0x0a)"},
      {"[family f]\ntitle = \"\\x1b[31mF\"\n", "x.def:2:9: a control character or a byte that is not UTF-8 in a name, title or label (byte 0x1b)"},
      {head + "[table \"t\\0\"]\n", "x.def:5:8: a control character or a byte that is not UTF-8 in a name, title or label (byte 0x00)"},
      {head + "[table \"t\"]\nalgorithm = \"A\\xc2\\x9b2J\"\ntext = \"abcdefgh\"\n", "x.def:6:13: a control character or a byte that is not UTF-8 in a name, title or label (byte 0xc2)"},
      {head + "[table \"t\\xff\"]\n", "x.def:5:8: a control character or a byte that is not UTF-8 in a name, title or label (byte 0xff)"},
      // Numbers are read strictly.
      {head + "[table \"t\"]\nwidth = 8\nentries = 1 - 2\n", "x.def:7:13: '-' is not a number"},
      {head + "security = -1\n[table \"t\"]\ntext = \"abcdefgh\"\n", "x.def:5:12: '-1': only entries and members may be negative"},
      {head + "[set \"s\"]\nwidth = 32\nmembers = 1 2\nneed = -1\n", "x.def:8:8: '-1': only entries and members may be negative"},
      {head + "[table \"t\"]\nwidth = 32\nentries = +5 6\n", "x.def:7:11: '+5' is not a number"},
      // What bounds the work of a set.
      {head + "[set \"s\"]\nwidth = 32\nmembers =" + [] {
         std::string m;
         for (int k = 0; k < 257; ++k) m += " " + std::to_string(0x10000 + k);
         return m;
       }() + "\n", "x.def:5:1: \"s\" has 257 members: at most 256"},
      {head + "[code \"c\"]\nwidth = 32\nmembers = 0x12345678 0x23456789 0x3456789a\nneed = 1\ntelling = 0x12345678 0x23456789\n",
       "x.def:5:1: \"c\" has more telling members than it needs"},
  };
  // Files that no definition needs: refused where they show it, before they cost their size.
  const std::string tables_with_one_start = [&] {
    std::string text = head;
    for (int k = 0; k < 65; ++k) text += "[table \"t" + std::to_string(k) + "\"]\nbytes = 61626364 " + std::to_string(10 + k) + "\n";
    return text;
  }();
  const std::vector<Case> too_much{
      {head + "[table \"t\"]\nbytes = " + std::string(70000, '1') + "\n", "x.def:6:65537: a line longer than 65536 bytes"},
      {head + "[table \"t\"]\nbytes =\n" + [] {
         std::string lines;
         while (lines.size() <= LONGEST_DEFINITION_VALUE + 8000) lines += std::string(1000, 'a') + "\n";
         return lines;
       }(), "x.def:4201:1: 'bytes' is longer than 4 MiB of text"},
      {std::string(LONGEST_DEFINITION_FILE + 1, '\n'), "x.def: not a definition file: larger than 64 MiB"},
      {tables_with_one_start, "x.def:133:1: \"t64\": more than 64 tables and set members start with the bytes 61 62 63 64 "
                              "(in one byte order): each would be compared wherever those bytes stand"},
      {head + [] {
         std::string tables;
         for (int k = 0; k < 9; ++k) tables += "[table \"t" + std::to_string(k) + "\"]\ntext = \"" + "abcd" + std::string(8186, 'x') + std::to_string(k) + "\"\n";
         return tables;
       }(), "x.def:21:1: \"t8\": the tables and set members starting with the bytes 61 62 63 64 (in one byte order) hold more "
            "than 65536 bytes between them: each would be compared wherever those bytes stand"},
  };
  cases.insert(cases.end(), too_much.begin(), too_much.end());
  // Limits met only when the families are put together still name the file and line.
  const std::size_t first_over = 65535 - Catalogue::instance().families().size();
  std::string families;
  for (std::size_t k = 0; k <= first_over; ++k)
    families += "[family f" + std::to_string(k) + "]\ntitle = \"F\"\nalgorithm = \"F\"\nkind = hash\n[table \"t\"]\ntext = \"abcdefgh\"\n";
  cases.push_back({families, "x.def:" + std::to_string(6 * first_over + 1) + ":1: too many families: at most 65535"});
  for (const auto& c : cases) {
    const std::vector<std::pair<std::string, std::string>> texts{{"x.def", c.text}};
    try {
      Catalogue::with_texts(texts);
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 200);
    } catch (const CatalogueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A family name the built-in catalogue has already.
  const std::vector<std::pair<std::string, std::string>> clash{{"y.def", "[family aes]\ntitle = \"A\"\nalgorithm = \"A\"\nkind = hash\n[table \"t\"]\ntext = \"abcdefgh\"\n"}};
  try {
    Catalogue::with_texts(clash);
    ADD_FAILURE() << "accepted a second aes";
  } catch (const CatalogueError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("y.def:1:1: family 'aes' is already defined in catalogue/detectors.def:"))
        << e.what();
  }
}

// A device that never ends, or a file of one endless line, is refused once the first bytes
// show it: reading it whole first would take memory without bound.
TEST(Definitions, FilesAreReadOnlyUntilTheyShowAFault) {
  const TempDir dir;
  std::string endless = "[family f]\n";
  endless.resize(endless.size() + (std::size_t{8} << 20), 'a');
  const std::string line_file = dir.write("long-line.def", Bytes(endless.begin(), endless.end()));
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/dev/zero", "/dev/zero:1:1: not a definition file: binary data (byte 0x00)"},
      {line_file, line_file + ":2:65537: a line longer than 65536 bytes"},
  };
  for (const auto& [path, message] : cases) {
    try {
      Catalogue::with_files(std::span(&path, 1));
      ADD_FAILURE() << "accepted " << path;
    } catch (const CatalogueError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(Definitions, ValuesSpanLinesAndTakeEveryNotation) {
  const auto families = parse_definitions(
      "[family f] # comment\ntitle = \"F # not a comment\"\nalgorithm = \"F\"\nkind = hash\n"
      "[table \"t\"]\nwidth = 64\nentries = 0x0102030405060708,\n  -1\n 255\nvalue = 7\n"
      "[set \"s\"]\nbytes = 01020304 | 05 06 07 08\n"
      "[set \"u\"]\ntext = \"ab\\x00d\" \"e\\\"gh\"\n",
      "f.def");
  ASSERT_EQ(families.size(), 1U);
  const auto& f = families[0];
  EXPECT_EQ(f.title, "F # not a comment");
  const auto& t = f.tables[0];
  EXPECT_EQ(t.width, 8U);
  ASSERT_EQ(t.images[0].size(), 24U);
  EXPECT_EQ(t.images[0][0], 0x08);
  EXPECT_EQ(t.images[0][8], 0xff);
  EXPECT_EQ(t.images[0][16], 0xff);
  EXPECT_EQ(t.images[0][17], 0x00);
  EXPECT_EQ(t.value, 7U);
  EXPECT_EQ(f.tables[1].images, (std::vector<std::vector<std::uint8_t>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_EQ(f.tables[2].images, (std::vector<std::vector<std::uint8_t>>{{'a', 'b', 0, 'd'}, {'e', '"', 'g', 'h'}}));
  EXPECT_EQ(f.tables[2].need, 2U);
}

// Start-up must not plan the probe's buckets for a built-in catalogue: the build did.
TEST(DefinedFamilies, TheBuiltInCataloguesProbesArePreparedAtBuildTime) {
  for (const Catalogue* catalogue : {&Catalogue::detectors(), &Catalogue::instance()})
    for (const auto orders : {OrderSelection::little, OrderSelection::big, OrderSelection::both})
      EXPECT_TRUE(plans_prepared(compiled_of(*catalogue).prefilter(orders))) << static_cast<int>(orders);
  EXPECT_FALSE(plans_prepared(compiled_of(*toy_catalogue()).prefilter(OrderSelection::both)));
}

TEST(Definitions, EveryBuiltInFileParses) {
  // The built-in catalogue is built once per process; a fault in it would throw here.
  EXPECT_GE(Catalogue::instance().families().size(), Catalogue::detectors().families().size());
  for (const auto& family : Catalogue::instance().families()) EXPECT_FALSE(family.tables.empty()) << family.name;
}

}  // namespace
}  // namespace tabscout::testing
