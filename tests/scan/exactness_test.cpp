// Finds that depend on the bytes alone: not on which other families a scan selects, nor on
// whether it also looks for the other byte order, nor on the window the input is read through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "scan/catalogue.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace exactness_test {

struct Collected final : FindSink {
  void on_find(const Find& find) override { finds.push_back(find); }
  std::vector<Find> finds;
};

struct Options {
  OrderSelection orders = OrderSelection::both;
  std::optional<FamilySelection> families;
  std::size_t window = DEFAULT_WINDOW;
  bool plain = false;
};
Options in_order(OrderSelection orders) {
  Options o;
  o.orders = orders;
  return o;
}
Options of_family(std::size_t family) {
  Options o;
  o.families.emplace().add(family);
  return o;
}
Options plain_pass() {
  Options o;
  o.plain = true;
  return o;
}
Options through_window(std::size_t window) {
  Options o;
  o.window = window;
  return o;
}

// A scan of the whole catalogue's families (or a selection of them), constants in code too,
// as `tabscout` scans an input.
std::vector<Find> scan_all(const Bytes& file, const Options& o, const Catalogue& catalogue = Catalogue::instance()) {
  ScanState state(catalogue);
  MemorySource source(file);
  Collected sink;
  ScanOptions options;
  options.orders = o.orders;
  options.families = o.families;
  options.window = o.window;
  options.plain = o.plain;
  options.size = file.size();
  options.code = true;
  EXPECT_EQ(scan(state, source, sink, options).status, ScanStatus::complete);
  return sink.finds;
}

// The same scan of the input held whole in memory, a window's worth of positions at a time.
std::vector<Find> scan_in_place(const Bytes& file, std::size_t window) {
  ScanState state(Catalogue::instance());
  Collected sink;
  ScanOptions options;
  options.orders = OrderSelection::both;
  options.window = window;
  options.code = true;
  EXPECT_EQ(scan(state, file, sink, options).status, ScanStatus::complete);
  return sink.finds;
}

std::string lines_of(const std::vector<Find>& finds, std::optional<std::size_t> family = std::nullopt) {
  std::string text;
  for (const Find& f : finds)
    if (!family || f.family == *family) text += order_line(f);
  return text;
}

// A table of the catalogue as one byte order holds it, with its family.
struct Placement {
  std::size_t family;
  Bytes bytes;
  PatternOrder order;
};

// Every table of the catalogue in every byte order it has: the detectors' tables as they
// publish them for the prefilter, and the defined tables with their twins.
std::vector<Placement> every_table() {
  const auto& c = compiled_of(Catalogue::instance());
  std::vector<Placement> out;
  for (std::size_t f = 0; f < c.detectors.size(); ++f) {
    PatternList patterns;
    c.detector_patterns[f](patterns);
    for (const auto& p : patterns)
      if (p.flag == NO_FLAG) out.push_back({f, Bytes(p.head.begin(), p.head.end()), p.order});
  }
  for (const auto& e : c.entries)
    if (e.set == -1) out.push_back({e.family, Bytes(e.bytes.begin(), e.bytes.end()), e.order});
  return out;
}

// A table alone in random bytes is found by a scan of every family exactly as by a scan of
// its own family: no other family's constant (a found-set member such as MT19937's ffffffff,
// met where a Diffie-Hellman prime starts) may take its place. Only another family's table of
// the very same bytes may, by the order of trials (Anubis's round constants stored big-endian
// are the first bytes of the Khazad/Anubis S-box).
TEST(Exactness, EveryTableAloneIsFoundWhateverElseTheScanSelects) {
  const auto placements = every_table();
  ASSERT_GT(placements.size(), 500U);
  std::mt19937_64 rng(36);
  for (std::size_t k = 0; k < placements.size(); ++k) {
    const auto& [family, table, order] = placements[k];
    Bytes file(48 + table.size() + 48);
    for (auto& b : file) b = static_cast<std::uint8_t>(rng());
    std::copy(table.begin(), table.end(), file.begin() + 48);
    const auto alone = scan_all(file, of_family(family));
    const auto among = scan_all(file, {});
    std::string expected;
    for (const Find& f : alone) {
      const bool same_bytes = std::any_of(among.begin(), among.end(), [&](const Find& g) {
        return g.family != f.family && g.offset == f.offset && g.size == f.size;
      });
      if (!same_bytes) expected += order_line(f);
    }
    EXPECT_NE(alone.size(), 0U) << Catalogue::instance().families()[family].name << " #" << k;
    EXPECT_EQ(lines_of(among, family), expected) << Catalogue::instance().families()[family].name << " #" << k;
  }
}

// Set members are no tables: meeting one, even the one that completes its set, hides no
// defined table that starts there or inside it.
TEST(Exactness, SetMembersHideNoDefinedTable) {
  const std::vector<std::pair<std::string, std::string>> texts{{"marks.def", R"def(
[family marks]
title = "two marks anywhere"
algorithm = "M"
kind = hash
[set "marks"]
bytes = 11223344 | 55667788
[family tables]
title = "tables that start with a mark or inside one"
algorithm = "T"
kind = hash
[table "at the mark"]
bytes = 55 66 77 88 99 aa bb cc
[table "in the mark"]
bytes = 77 88 de ad be ef
[table "in MT19937's d"]
bytes = ff ff ff 12 34 56 78
)def"}};
  const auto catalogue = Catalogue::with_texts(texts);
  struct Case {
    Bytes tail;
    std::vector<std::pair<std::string, std::uint64_t>> expected;  // label, offset
  };
  const std::vector<Case> cases{
      {from_hex("5566778899AABBCC"), {{"marks", 40}, {"at the mark", 40}}},
      {from_hex("55667788DEADBEEF"), {{"marks", 40}, {"in the mark", 42}}},
      {from_hex("FFFFFFFF12345678"), {{"in MT19937's d", 41}}},
  };
  for (const auto& c : cases) {
    const Bytes file = Fixture(40).at(8, from_hex("11223344")).append(c.tail).append(Bytes(8, 0x11)).bytes();
    std::vector<std::pair<std::string, std::uint64_t>> got;
    for (const Find& f : scan_all(file, Options{}, *catalogue))
      got.emplace_back(std::string(f.label()), f.offset);
    EXPECT_EQ(got, c.expected) << lines_of(scan_all(file, Options{}, *catalogue));
  }
}

// Whether a find of a little-endian scan is made in a scan of both orders too. CAST's trial
// of byte-reversed words there ("CAST S-box[i] le") is the big-endian twin's find here.
bool made_in(const Find& f, const std::vector<Find>& both) {
  const bool reversed = f.label().ends_with(" le");
  return std::any_of(both.begin(), both.end(), [&](const Find& g) {
    return reversed ? g.order == ByteOrder::big && g.offset == f.offset &&
                          g.label() == f.label().substr(0, f.label().size() - 3)
                    : order_line(g) == order_line(f);
  });
}

// A big-endian match hides no little-endian table, whichever kind of table each is: for
// every pair of tables of the catalogue, the first stored big-endian and the second
// little-endian from inside it wherever their bytes agree, the scan of both orders makes every
// find of the little-endian scan, and the plain pass agrees with it. The first case: the AES
// round constants stored big-endian are the words 1, 2, 4, ..., 0x36, and Noekeon's round
// constants start at their 0x80.
TEST(Exactness, BothOrdersFindEveryTableTheLittleEndianScanFinds) {
  const std::vector<std::uint64_t> words{1,    2,    4,    8,    0x10, 0x20, 0x40, 0x80, 0x1b, 0x36, 0x6c, 0xd8,
                                         0xab, 0x4d, 0x9a, 0x2f, 0x5e, 0xbc, 0x63, 0xc6, 0x97, 0x35, 0x6a, 0xd4};
  const Bytes rcon = Fixture(3980).append(le_words(words, 4)).append(Bytes(16, 0x11)).bytes();
  EXPECT_EQ(lines_of(scan_all(rcon, in_order(OrderSelection::little))),
            "Noekeon RC (words)(0x00000080)   68 bytes found at 0x00000fa8\n");
  EXPECT_EQ(lines_of(scan_all(rcon, {})),
            "be AES rcon          (0x01000000)   40 bytes found at 0x00000f8c\n"
            "Noekeon RC (words)(0x00000080)   68 bytes found at 0x00000fa8\n");

  const auto placements = every_table();
  std::size_t overlaps = 0;
  for (const auto& first : placements) {
    if (first.order != PatternOrder::big) continue;
    for (const auto& second : placements) {
      if (second.order == PatternOrder::big) continue;
      const Bytes& big = first.bytes;
      const Bytes& little = second.bytes;
      for (std::size_t at = 1; at < big.size(); ++at) {
        const std::size_t common = std::min(big.size() - at, little.size());
        const auto from = big.begin() + static_cast<std::ptrdiff_t>(at);
        if (!std::equal(from, from + static_cast<std::ptrdiff_t>(common), little.begin())) continue;
        ++overlaps;
        Bytes layout = concat({Bytes(8, 1), Bytes(big.begin(), from), little, Bytes(16, 1)});
        const auto le = scan_all(layout, in_order(OrderSelection::little));
        const auto both = scan_all(layout, {});
        const auto name = [](const Placement& p) { return Catalogue::instance().families()[p.family].name; };
        for (const Find& f : le)
          EXPECT_TRUE(made_in(f, both)) << name(first) << " [be] then " << name(second) << " at +" << at << ": "
                                        << order_line(f) << "is not among\n" << lines_of(both);
        EXPECT_EQ(lines_of(scan_all(layout, plain_pass())), lines_of(both)) << name(first) << " then " << name(second);
      }
    }
  }
  EXPECT_GT(overlaps, 100U);
}

// The offsets of the finds of constants held in code.
std::vector<std::uint64_t> code_offsets(const std::vector<Find>& finds) {
  std::vector<std::uint64_t> out;
  for (const Find& f : finds)
    if (f.architecture != Architecture::none) out.push_back(f.offset);
  return out;
}

// The project's compiled fixtures of one instruction set, one after the other.
Bytes fixtures_of(const std::string& isa) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TABSCOUT_SOURCE_DIR) + "/tests/code/fixtures"))
    if (entry.path().filename().string().starts_with(isa + "-")) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  Bytes out;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// A code find is reported at the first constant of the first place its set completes,
// whatever window the input is read through: streamed or in place, the finds are those of
// the input scanned in one piece.
TEST(Exactness, CodeFindsDoNotDependOnTheWindow) {
  // Eight movabs of SHA-512's starting words 16 bytes apart, twice, 200 kB apart.
  const std::vector<std::uint64_t> iv{0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                                      0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  Bytes movabs(300'000);
  std::mt19937_64 rng(3);
  for (auto& b : movabs) b = static_cast<std::uint8_t>(rng());
  for (const std::size_t at : {1001U, 200'001U})
    for (std::size_t k = 0; k < iv.size(); ++k)
      std::copy_n(concat({{0x48, 0xb8}, le_words(std::span(iv).subspan(k, 1), 8)}).begin(), 10,
                  movabs.begin() + static_cast<std::ptrdiff_t>(at + 16 * k));
  for (const std::size_t window : {std::size_t{4096}, std::size_t{65536}, DEFAULT_WINDOW}) {
    EXPECT_EQ(code_offsets(scan_all(movabs, through_window(window))), std::vector<std::uint64_t>{1003}) << window;
    EXPECT_EQ(code_offsets(scan_in_place(movabs, window)), std::vector<std::uint64_t>{1003}) << window;
  }

  // Each instruction set's fixtures hold every code family several times over (one object
  // file per optimisation level), decoded across windows' seams.
  std::size_t code_finds = 0;
  for (const std::string isa : {"x86_64", "i686", "aarch64", "arm", "thumb", "riscv64", "mips", "mipsel", "ppc",
                                "ppc64le", "s390x"}) {
    const Bytes input = fixtures_of(isa);
    ASSERT_GT(input.size(), 100'000U) << isa;
    const std::string whole = lines_of(scan_in_place(input, input.size()));
    code_finds += code_offsets(scan_in_place(input, input.size())).size();
    for (const std::size_t window : {std::size_t{61}, std::size_t{4096}, std::size_t{65536}}) {
      EXPECT_EQ(lines_of(scan_all(input, through_window(window))), whole) << isa << ", window " << window;
      EXPECT_EQ(lines_of(scan_in_place(input, window)), whole) << isa << " in place, window " << window;
    }
  }
  EXPECT_GT(code_finds, 100U);
}

}  // namespace exactness_test
}  // namespace tabscout::testing
