// The address map: real ELF files against readelf's reading of them, crafted ELF, PE and
// Mach-O files (thin and fat) against their descriptions and against binutils and LLVM
// readers, and malformed headers that must yield no address rather than a wrong one.
#include "executables/executables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "tests/front/executable_images.h"
#include "tests/support/support.h"

namespace tabscout::front {
namespace address_map_test {

namespace img = tabscout::testing::images;
using tabscout::testing::Bytes;

// Reads the map straight from memory through SpanAccess. An empty optional means the bytes gave no
// map at all, which the malformed cases below expect for headers that do not hold together.
std::optional<AddressMap> map_of(const Bytes& bytes) { return read_address_map(SpanAccess(bytes)); }

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration. If the file cannot be
  // opened, the stream yields nothing and the result is empty.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The full path of a program on the PATH (LLVM's tools also in Debian's versioned folders), or
// nothing.
std::optional<std::string> tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::vector<std::filesystem::path> dirs;
  // With PATH unset, the search falls back to /usr/bin and /bin.
  std::istringstream listed(path != nullptr ? path : "/usr/bin:/bin");
  // Empty PATH entries, as from a doubled or trailing colon, are skipped rather than taken as the
  // current folder.
  for (std::string dir; std::getline(listed, dir, ':');)
    if (!dir.empty()) dirs.emplace_back(dir);
  std::error_code error;
  // Each /usr/lib/llvm-* folder adds its bin after all PATH entries. The error_code overload turns
  // a missing /usr/lib into an empty loop instead of an exception. Directory order is unspecified,
  // so with several such folders, which one wins is not fixed.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error))
    if (entry.path().filename().string().starts_with("llvm-")) dirs.push_back(entry.path() / "bin");
  for (const auto& dir : dirs)
    if (access((dir / name).c_str(), X_OK) == 0) return (dir / name).string();
  return std::nullopt;
}

// An independent reading of a file's loaded stretches: what a tool lists.
struct Listed {
  std::string name;
  // File offset of the entry's first byte.
  std::uint64_t offset;
  // Bytes the entry covers in the file, counted from offset.
  std::uint64_t size;
  // Address of the byte at offset; later bytes follow it one to one.
  std::uint64_t address;
};

// Parses base-16 text, with or without a leading 0x; text with no hex digit at its start throws
// std::invalid_argument.
std::uint64_t hex(const std::string& digits) { return std::stoull(digits, nullptr, 16); }

// Where an offset should be placed according to a listing whose entries do not overlap.
std::optional<Listed> listed_at(const std::vector<Listed>& listing, std::uint64_t offset) {
  // The first holding entry wins. Subtracting before comparing keeps an entry near the top of the
  // range from wrapping. For example, offset 0x100 with size 0x80 holds 0x17f but not 0x180.
  for (const auto& l : listing)
    if (offset >= l.offset && offset - l.offset < l.size) return l;
  return std::nullopt;
}

// Probes each listed entry at its first, middle and last byte and just past it, and the
// extra offsets: the map must place exactly what the listing places, at the same address.
void expect_matches_listing(const AddressMap& map, const std::vector<Listed>& listing,
                            std::vector<std::uint64_t> offsets, const std::string& context) {
  // An entry at 0x200 of 0x20 bytes adds probes 0x200, 0x210, 0x21f and 0x220. The last lies past
  // the entry, so it must land in a neighbour or nowhere. offsets is taken by value, so the
  // caller's list is left alone.
  for (const auto& l : listing) offsets.insert(offsets.end(), {l.offset, l.offset + l.size / 2, l.offset + l.size - 1, l.offset + l.size});
  for (const std::uint64_t offset : offsets) {
    const auto expected = listed_at(listing, offset);
    const auto placed = map.locate(offset);
    // The trace names the context and the offset on any failure raised during this pass of the
    // loop.
    SCOPED_TRACE(context + " at offset 0x" + (std::ostringstream() << std::hex << offset).str());
    // ASSERT leaves the whole function on the first disagreement, so later offsets are not checked
    // against a map already known wrong.
    ASSERT_EQ(placed.has_value(), expected.has_value());
    if (!expected) continue;
    // The address grows with the distance into the entry: offset 0x210 in an entry at 0x200 mapped
    // to 0x10010200 must give 0x10010210.
    EXPECT_EQ(placed->address, expected->address + (offset - expected->offset));
    EXPECT_EQ(placed->section, expected->name);
  }
}

// What readelf says about one ELF file, kept for comparison with the map.
struct ReadelfView {
  std::string format;                 // "elf64-le"
  std::uint64_t section_table = 0;    // e_shoff
  std::vector<Listed> loaded;         // allocated sections with file bytes
  std::vector<Listed> others;         // the rest, with file offsets
  std::vector<Listed> load_segments;  // PT_LOAD, named as the map names them
};

// Splits on any run of whitespace, so no word is empty.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// True only for a non-empty run of decimal digits; it tells a section row's index from '[Nr]' and
// other bracketed text.
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `readelf -hlSW`, parsed.
ReadelfView readelf(const std::string& file) {
  // Callers check tool("readelf") before calling, so reaching this throw means no readelf was
  // found.
  const auto program = tool("readelf");
  if (!program) throw std::runtime_error("readelf missing");
  // -h prints the file header, -l the program headers and -S the section table. -W keeps each row
  // on one line, so the word counts below hold.
  const auto result = tabscout::testing::run(*program, {"-hlSW", file});
  EXPECT_EQ(result.status, 0) << file;
  ReadelfView view;
  std::string bits, order;
  // declared comes from the header line and parsed counts the section rows read; the two must
  // agree at the end.
  std::size_t declared = 0, parsed = 0;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    const auto w = words(line);
    if (w.empty()) continue;
    // 'Class: ELF64' gives '64' once the three letters are cut.
    if (w.size() == 2 && w[0] == "Class:") bits = w[1].substr(3);  // "ELF64"
    if (w[0] == "Data:") order = line.find("little endian") != std::string::npos ? "le" : "be";
    // A line such as 'Start of section headers: 6480 (bytes into file)' has its decimal number as
    // the fifth word.
    if (line.find("Start of section headers:") != std::string::npos) view.section_table = std::stoull(w.at(4));
    if (line.find("Number of section headers:") != std::string::npos) declared = std::stoul(w.at(4));
    // "LOAD 0x000000 0x0000000000400000 0x0000000000400000 0x0005d8 0x0005d8 R 0x1000"
    if (w[0] == "LOAD" && w.size() >= 5)
      view.load_segments.push_back({"LOAD[" + std::to_string(view.load_segments.size()) + "]", hex(w[1]),
                                    hex(w[4]), hex(w[2])});
    // "[Nr] Name Type Address Off Size ES Flg Lk Inf Al": the name is empty for [0], the flags
    // may be empty too.
    const auto open = line.find('['), close = line.find(']');
    // Only lines whose first non-space character is '[' can be section rows; header, segment and
    // mapping lines are passed over.
    if (open == std::string::npos || close == std::string::npos || close < open || line.find_first_not_of(' ') != open)
      continue;
    // The bracket must hold a lone decimal index. This drops the '[Nr]' title row and bracketed
    // notes such as the program interpreter line.
    if (const auto index = words(line.substr(open + 1, close - open - 1)); index.size() != 1 || !all_digits(index[0]))
      continue;
    const std::string rest = line.substr(close + 1);
    auto fields = words(rest);
    std::string name;
    // readelf leaves one space after ']' before the name, so a second space means the name column
    // is empty, as in entry [0].
    if (rest.size() > 1 && rest[1] != ' ') {
      name = fields.front();
      fields.erase(fields.begin());
    }
    // Once the name is removed, a row holds Type, Address, Off, Size and ES, then flags only when
    // it has any, then Lk, Inf and Al. That makes 8 or 9 words; any other count is not a row this
    // parser reads.
    if (fields.size() != 8 && fields.size() != 9) continue;
    // Every row counts, even those dropped just below, since the header's count includes them.
    ++parsed;
    const std::string flags = fields.size() == 9 ? fields[5] : "";
    // The words run Type, Address, Off, Size, so Off is index 2 and Address index 1.
    const Listed s{name, hex(fields[2]), hex(fields[3]), hex(fields[1])};
    // Empty and NOBITS sections take no file bytes, so no offset can belong to them.
    if (s.size == 0 || fields[0] == "NOBITS") continue;
    (flags.find('A') != std::string::npos ? view.loaded : view.others).push_back(s);
  }
  // A shortfall means some rows had an unexpected shape, and the comparison would then cover fewer
  // sections than the file has.
  EXPECT_EQ(parsed, declared) << "readelf's section table was not fully parsed for " << file;
  // LOAD names were numbered before this step. A file whose segment 1 has no file bytes therefore
  // keeps LOAD[0] and LOAD[2].
  std::erase_if(view.load_segments, [](const Listed& l) { return l.size == 0; });
  // For example 'elf' + '64' + '-' + 'le' gives 'elf64-le', the form format() is compared against.
  view.format = "elf" + bits + "-" + order;
  return view;
}

// The section-based reading of an ELF file must agree with readelf's section table.
void expect_matches_readelf(const std::string& file, const Bytes& bytes) {
  const ReadelfView view = readelf(file);
  // A file with no loaded section would leave the comparison empty, and it would pass without
  // testing anything.
  ASSERT_FALSE(view.loaded.empty()) << file;
  const auto map = map_of(bytes);
  ASSERT_TRUE(map) << file;
  EXPECT_EQ(map->format(), view.format);
  // The map must hold exactly one section per loaded readelf section.
  EXPECT_EQ(map->sections().size(), view.loaded.size()) << file;
  // Extra probes are the first byte, the section table's start and the last byte, plus each
  // unloaded section's start. The listing places these only if a loaded section holds them.
  std::vector<std::uint64_t> offsets{0, view.section_table, bytes.size() - 1};
  for (const auto& other : view.others) offsets.push_back(other.offset);
  expect_matches_listing(*map, view.loaded, offsets, file);
}

std::vector<std::string> real_elf_files() {
  // The test binary itself heads the list. The libc paths cover several library layouts and drop
  // out wherever they are absent.
  std::vector<std::string> candidates{std::filesystem::read_symlink("/proc/self/exe").string(),
                                      tabscout::testing::serial_bin, "/bin/ls",
                                      "/lib/x86_64-linux-gnu/libc.so.6", "/lib/aarch64-linux-gnu/libc.so.6",
                                      "/lib64/libc.so.6"};
  std::vector<std::string> files;
  std::set<std::filesystem::path> seen;
  for (const auto& c : candidates) {
    std::error_code error;
    // canonical fails for a missing path, which is then skipped. It also resolves symbolic links,
    // so two names for one file are read once.
    const auto real = std::filesystem::canonical(c, error);
    if (!error && seen.insert(real).second) files.push_back(real.string());
  }
  return files;
}

TEST(AddressMapReadelf, RealExecutablesAndLibrariesPlaceOffsetsAsReadelfDoes) {
  if (!tool("readelf")) GTEST_SKIP() << "readelf is not installed";
  const auto files = real_elf_files();
  // At least the test binary itself must resolve.
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) expect_matches_readelf(file, read_file(file));
}

TEST(AddressMapReadelf, WithoutSectionHeadersTheLoadSegmentsPlaceOffsets) {
  if (!tool("readelf")) GTEST_SKIP() << "readelf is not installed";
  const std::string file = std::filesystem::read_symlink("/proc/self/exe").string();
  const ReadelfView view = readelf(file);
  ASSERT_FALSE(view.load_segments.empty());
  // The same file with its section table declared absent, as stripping tools leave it.
  Bytes bytes = read_file(file);
  // ELF header byte 4 is the class (2 for 64-bit) and byte 5 the data encoding (2 for big-endian);
  // together they pick the field offsets and byte order for the patches.
  const bool wide = bytes.at(4) == 2, big = bytes.at(5) == 2;
  const img::ElfFields f = wide ? img::ELF64_FIELDS : img::ELF32_FIELDS;
  // Zeroing the section table offset, count and name table index makes the file look as if it had
  // no section headers, leaving only its program headers.
  img::put(bytes, f.section_table, 0, f.word, big);
  img::put(bytes, f.section_count, 0, 2, big);
  img::put(bytes, f.name_table_index, 0, 2, big);
  const auto map = map_of(bytes);
  ASSERT_TRUE(map);
  // Each LOAD with file bytes becomes one section, named LOAD[k] in readelf's order.
  EXPECT_EQ(map->sections().size(), view.load_segments.size());
  // The probes include one byte past the end, which no segment may place.
  expect_matches_listing(*map, view.load_segments, {0, bytes.size() - 1, bytes.size()}, file);
}

// --- crafted files against their descriptions ------------------------------------------

struct Expect {
  std::uint64_t offset;
  std::optional<std::uint64_t> address;  // nothing: the offset lies in no mapped section
  // Left empty for offsets that place nowhere, where it is never compared.
  std::string section = {};
};

// Each expected offset must place or stay unplaced exactly as listed, and when it places, it must
// land at the given address in the named section.
void expect_places(const AddressMap& map, const std::vector<Expect>& expected, const std::string& context) {
  for (const auto& e : expected) {
    SCOPED_TRACE(context + " at offset 0x" + (std::ostringstream() << std::hex << e.offset).str());
    const auto placed = map.locate(e.offset);
    ASSERT_EQ(placed.has_value(), e.address.has_value());
    if (!placed) continue;
    EXPECT_EQ(placed->address, *e.address);
    EXPECT_EQ(placed->section, e.section);
  }
}

// ELF's writable-section flag, combined with SHF_ALLOC for .data and .bss.
constexpr std::uint32_t SHF_WRITE = 1;

// Entries without a type or flags are loaded sections, as the expectations below show. .bss is
// SHT_NOBITS and .comment carries no SHF_ALLOC, so neither may place an offset. The first segment
// spans 0 to 0x1c0, covering .text and .rodata.
const img::Elf ELF32_BE{
    .wide = false,
    .big = true,
    .contents_size = 0x400,
    .sections = {{".text", 0x100, 0x80, 0x10000100},
                 {".rodata", 0x180, 0x40, 0x10000180},
                 {".data", 0x200, 0x20, 0x10010200, img::SHT_PROGBITS, img::SHF_ALLOC | SHF_WRITE},
                 {".bss", 0x220, 0x100, 0x10010220, img::SHT_NOBITS, img::SHF_ALLOC | SHF_WRITE},
                 {".comment", 0x240, 0x10, 0, img::SHT_PROGBITS, 0}},
    .segments = {{0, 0x1c0, 0x10000000}, {0x200, 0x20, 0x10010200}}};

// The addresses lie in the upper half of the 64-bit range. .rodata.cst16 sits at 0x200 in the file
// but at 0xffffffff80001000 in memory, so address is not offset plus one fixed base.
const img::Elf ELF64_BE{.wide = true,
                        .big = true,
                        .contents_size = 0x300,
                        .sections = {{".text", 0x100, 0x100, 0xffffffff80000100},
                                     {".rodata.cst16", 0x200, 0x30, 0xffffffff80001000}},
                        .segments = {}};

// No program headers: nothing but the section table places offsets.
const img::Elf ELF64_LE{.contents_size = 0x300,
                        .sections = {{".text", 0x100, 0x100, 0x401100}, {".rodata", 0x200, 0x80, 0x402200}},
                        .segments = {}};

// Entries read name, file offset, raw size, relative address, virtual size. .text has 0x200 raw
// bytes but a virtual size of 0x180, so only 0x200 to 0x37f place, from 0x400000 + 0x1000 onwards.
// .bss has no raw bytes.
const img::Pe PE32{.plus = false,
                   .image_base = 0x400000,
                   .size = 0x600,
                   .sections = {{".text", 0x200, 0x200, 0x1000, 0x180},
                                {".rdata", 0x400, 0x200, 0x2000, 0x200},
                                {".bss", 0, 0, 0x3000, 0x100}}};

// The second name is longer than the 8-byte name field of a PE section header. Its virtual size of
// 0x1f0 leaves the last 0x10 raw bytes unplaced.
const img::Pe PE32_PLUS{.plus = true,
                        .image_base = 0x140000000,
                        .size = 0x800,
                        .sections = {{".text", 0x400, 0x200, 0x1000, 0x200},
                                     {".rodata_long_name", 0x600, 0x200, 0x2000, 0x1f0}}};

// Entries read segment, section, file offset, size, address, then flags; placed names join segment
// and section with a comma. __bss is S_ZEROFILL with offset 0 and places nothing.
const img::Macho MACHO64_LE{
    .sections = {{"__TEXT", "__text", 0x200, 0x80, 0x100000200},
                 {"__TEXT", "__const", 0x280, 0x40, 0x100000280},
                 {"__DATA", "__const", 0x300, 0x20, 0x100001000},
                 {"__DATA", "__bss", 0, 0x100, 0x100001020, img::S_ZEROFILL}}};

// A zerofill section with a file offset still has no bytes in the file.
const img::Macho MACHO32_BE{.wide = false,
                            .big = true,
                            .cpu = img::CPU_PPC,
                            .sections = {{"__TEXT", "__text", 0x180, 0x80, 0x2180},
                                         {"__DATA", "__data", 0x200, 0x80, 0x3000},
                                         {"__DATA", "__bss", 0x280, 0x40, 0x3080, img::S_ZEROFILL}}};

// These are slices for the fat files below. Their placed names gain the architecture as a prefix,
// as in 'x86_64:__TEXT,__text'.
const img::Macho SLICE_X86_64{.sections = {{"__TEXT", "__text", 0x200, 0x80, 0x100000200}}};
const img::Macho SLICE_ARM64{.cpu = img::CPU_ARM64,
                             .sections = {{"__TEXT", "__text", 0x200, 0x100, 0x100000200},
                                          {"__TEXT", "__cstring", 0x300, 0x40, 0x100000300}}};
// A 32-bit slice, used in the fat64 image.
const img::Macho SLICE_I386{.wide = false, .cpu = img::CPU_I386, .sections = {{"__TEXT", "__text", 0x100, 0x40, 0x1100}}};

// One crafted image: its label for messages, its bytes, the format name the map must report, and
// the offsets to probe.
struct Crafted {
  std::string what;
  Bytes bytes;
  std::string format;
  std::vector<Expect> expected;
};

// In the fat images each slice starts at the file offset given with it. x86_64's __text at 0x200
// inside a slice at 0x1000 is therefore probed at 0x1200, while 0x200 itself falls in the fat
// header and places nothing.
std::vector<Crafted> crafted_files() {
  return {
      {"ELF32 big-endian", img::elf_image(ELF32_BE), "elf32-be",
       {{0, {}},
        {0x100, 0x10000100, ".text"},
        {0x17f, 0x1000017f, ".text"},
        {0x180, 0x10000180, ".rodata"},
        {0x1bf, 0x100001bf, ".rodata"},
        {0x1c0, {}},
        {0x210, 0x10010210, ".data"},
        {0x220, {}},    // .bss has no bytes in the file
        {0x240, {}}}},  // .comment is not loaded
      {"ELF64 big-endian", img::elf_image(ELF64_BE), "elf64-be",
       {{0xff, {}},
        {0x100, 0xffffffff80000100, ".text"},
        {0x1ff, 0xffffffff800001ff, ".text"},
        {0x200, 0xffffffff80001000, ".rodata.cst16"},
        {0x22f, 0xffffffff8000102f, ".rodata.cst16"},
        {0x230, {}}}},
      {"ELF64 little-endian", img::elf_image(ELF64_LE), "elf64-le",
       {{0x100, 0x401100, ".text"}, {0x27f, 0x40227f, ".rodata"}, {0x280, {}}}},
      {"PE32", img::pe_image(PE32), "pe32",
       {{0, {}},
        {0x200, 0x401000, ".text"},
        {0x37f, 0x40117f, ".text"},
        {0x380, {}},  // file alignment padding past VirtualSize is not loaded
        {0x400, 0x402000, ".rdata"},
        {0x5ff, 0x4021ff, ".rdata"},
        {0x600, {}}}},
      {"PE32+ with a long section name", img::pe_image(PE32_PLUS), "pe32+",
       {{0x3ff, {}},
        {0x400, 0x140001000, ".text"},
        {0x600, 0x140002000, ".rodata_long_name"},
        {0x7ef, 0x1400021ef, ".rodata_long_name"},
        {0x7f0, {}}}},
      {"Mach-O 64-bit little-endian", img::macho_image(MACHO64_LE), "macho64-le",
       {{0, {}},
        {0x200, 0x100000200, "__TEXT,__text"},
        {0x2a0, 0x1000002a0, "__TEXT,__const"},
        {0x310, 0x100001010, "__DATA,__const"},
        {0x320, {}}}},
      {"Mach-O 32-bit big-endian", img::macho_image(MACHO32_BE), "macho32-be",
       {{0x17f, {}},
        {0x180, 0x2180, "__TEXT,__text"},
        {0x1ff, 0x21ff, "__TEXT,__text"},
        {0x27f, 0x307f, "__DATA,__data"},
        {0x280, {}}}},
      {"fat file with two slices",
       img::fat_image({{img::CPU_X86_64, 0x1000, img::macho_image(SLICE_X86_64)},
                       {img::CPU_ARM64, 0x2000, img::macho_image(SLICE_ARM64)}}),
       "macho-fat",
       {{0x200, {}},
        {0x1200, 0x100000200, "x86_64:__TEXT,__text"},
        {0x127f, 0x10000027f, "x86_64:__TEXT,__text"},
        {0x1280, {}},
        {0x2200, 0x100000200, "arm64:__TEXT,__text"},
        {0x2310, 0x100000310, "arm64:__TEXT,__cstring"},
        {0x2340, {}}}},
      {"fat64 file", img::fat_image({{img::CPU_I386, 0x1000, img::macho_image(SLICE_I386)}}, true), "macho-fat",
       {{0x100, {}}, {0x1100, 0x1100, "i386:__TEXT,__text"}, {0x1140, {}}}},
  };
}

// Each image must give a map, report its format name and place every listed offset as stated.
TEST(AddressMapCrafted, EachFormatPlacesOffsetsAsDescribed) {
  for (const auto& c : crafted_files()) {
    const auto map = map_of(c.bytes);
    ASSERT_TRUE(map) << c.what;
    EXPECT_EQ(map->format(), c.format) << c.what;
    expect_places(*map, c.expected, c.what);
  }
}

// The crafted files are what other readers take them for: readelf for ELF, objdump for PE,
// llvm-otool for Mach-O (where installed).
TEST(AddressMapCrafted, IndependentReadersAgree) {
  // Each reader runs only where tool finds it, so any of the three blocks may be skipped.
  tabscout::testing::TempDir dir;
  if (tool("readelf"))
    for (const auto& [name, elf] : {std::pair{"elf32be", ELF32_BE}, std::pair{"elf64be", ELF64_BE}}) {
      const Bytes bytes = img::elf_image(elf);
      // readelf reads the file on disk, while the map reads the same bytes from memory.
      expect_matches_readelf(dir.write(name, bytes), bytes);
    }

  if (const auto objdump = tool("objdump"))
    for (const auto& [name, pe] : {std::pair{"pe32", PE32}, std::pair{"pe32plus", PE32_PLUS}}) {
      const Bytes bytes = img::pe_image(pe);
      const auto file = dir.write(name, bytes);
      // objdump -h lists the section headers.
      const auto listing = tabscout::testing::run(*objdump, {"-h", file});
      ASSERT_EQ(listing.status, 0) << listing.out;
      // "Idx Name Size VMA LMA File-off Algn": "  0 .text  00000180  00401000  00401000  00000200  2**2"
      std::vector<Listed> sections;
      std::istringstream lines(listing.out);
      for (std::string text; std::getline(lines, text);)
        if (const auto w = words(text); w.size() == 7 && all_digits(w[0]) && w[6].starts_with("2**") && hex(w[5]) != 0)
          sections.push_back({w[1], hex(w[5]), hex(w[2]), hex(w[3])});
      ASSERT_FALSE(sections.empty()) << listing.out;
      const auto map = map_of(bytes);
      ASSERT_TRUE(map);
      // Offset 0 lies in the headers, before any section.
      expect_matches_listing(*map, sections, {0}, name);
    }

  if (const auto otool = tool("llvm-otool"))
    for (const auto& [name, macho] : {std::pair{"macho64", MACHO64_LE}, std::pair{"macho32", MACHO32_BE}}) {
      const Bytes bytes = img::macho_image(macho);
      const auto file = dir.write(name, bytes);
      // otool -l prints every load command, with its sections, as key-value lines.
      const auto listing = tabscout::testing::run(*otool, {"-l", file});
      ASSERT_EQ(listing.status, 0) << listing.out;
      // "Section / sectname __text / segname __TEXT / addr 0x... / size 0x... / offset 512 / ... flags 0x..."
      std::vector<Listed> sections;
      std::istringstream lines(listing.out);
      std::string key, value;
      Listed s{};
      for (std::string text; std::getline(lines, text);) {
        std::istringstream words(text);
        // Lines with fewer than two words, such as the bare 'Section' title, carry no pair.
        if (!(words >> key >> value)) continue;
        // A sectname line starts a new entry, dropping any unfinished one.
        if (key == "sectname") s = {value, 0, 0, 0};
        // The segment name is prefixed once to match the map's naming. segname lines of segment
        // commands arrive while no section is open and are ignored.
        if (key == "segname" && !s.name.empty() && s.name.find(',') == std::string::npos) s.name = value + "," + s.name;
        if (key == "addr") s.address = hex(value);
        if (key == "size") s.size = hex(value);
        // otool prints a section's offset in decimal, unlike the hex values above.
        if (key == "offset") s.offset = std::stoull(value);
        // Requiring a name skips the flags line of segment commands, which come with no section
        // open.
        if (key == "flags" && !s.name.empty()) {
          // The low byte of flags is the section type. Zerofill sections have no file bytes and
          // are not listed.
          if ((hex(value) & 0xff) != img::S_ZEROFILL) sections.push_back(s);
          s = {};
        }
      }
      ASSERT_FALSE(sections.empty()) << listing.out;
      const auto map = map_of(bytes);
      ASSERT_TRUE(map);
      expect_matches_listing(*map, sections, {0}, name);
    }
}

// --- the map itself ---------------------------------------------------------------------

TEST(AddressMapSections, OverlapsGoToTheEarliestThenTheSmallestAndWrappingRangesAreDropped) {
  constexpr std::uint64_t top = UINT64_MAX;
  // Entries read name, file offset, size, address. Three are dropped: 'address wraps' runs its
  // addresses past 2^64, 'offset wraps' does the same with its offsets, and 'empty' has no bytes.
  // 'last byte' ends exactly at 2^64 and is kept.
  const AddressMap map("test", {{"outer", 0x100, 0x100, 0x1000},
                                {"later", 0x180, 0x100, 0x3000},
                                {"small", 0x100, 0x10, 0x2000},
                                {"address wraps", 0x500, 0x10, top - 7},
                                {"offset wraps", top - 7, 0x10, 0x6000},
                                {"empty", 0x600, 0, 0x4000},
                                {"last byte", top - 0xf, 0x10, 0x5000}});
  ASSERT_EQ(map.sections().size(), 4U);
  // Kept sections are ordered by file offset, and at equal offsets the smaller comes first:
  // 'small' (0x10 bytes) before 'outer' (0x100), both at 0x100.
  EXPECT_EQ(map.sections()[0].name, "small");
  EXPECT_EQ(map.sections()[1].name, "outer");
  // 0x110 is past 'small' and falls to 'outer'. 0x1ff lies in both 'outer' and 'later' and goes to
  // 'outer', which starts earlier. 0x200 is past 'outer', so 'later' places it at 0x3000 + 0x80 =
  // 0x3080.
  expect_places(map,
                {{0xff, {}},
                 {0x100, 0x2000, "small"},
                 {0x10f, 0x200f, "small"},
                 {0x110, 0x1010, "outer"},
                 {0x1ff, 0x10ff, "outer"},
                 {0x200, 0x3080, "later"},
                 {0x27f, 0x30ff, "later"},
                 {0x280, {}},
                 {0x500, {}},
                 {0x600, {}},
                 {top - 0x10, {}},
                 {top - 0xf, 0x5000, "last byte"},
                 {top, 0x500f, "last byte"}},
                "overlaps");
}

TEST(AddressMapSections, SpanAccessReadsShortAtTheEnd) {
  const Bytes bytes{1, 2, 3, 4, 5};
  const SpanAccess input(bytes);
  std::array<std::uint8_t, 4> out{};
  // read_at returns the count of bytes copied. From offset 3 of five bytes only 2 fit; from the
  // end, or from UINT64_MAX, none do, and offset plus length does not wrap around.
  EXPECT_EQ(input.read_at(3, out), 2U);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(input.read_at(5, out), 0U);
  EXPECT_EQ(input.read_at(UINT64_MAX, out), 0U);
}

// --- malformed headers ------------------------------------------------------------------

Bytes patched(Bytes bytes, std::size_t at, std::uint64_t value, std::size_t width, bool big = false) {
  // Works on the copy taken by value, writing the value at the given width and byte order, so one
  // clean image feeds many cases.
  img::put(bytes, at, value, width, big);
  return bytes;
}

// The first command of a Mach-O image (right after its header).
constexpr std::size_t MACHO64_FIRST_COMMAND = 32;

struct Malformed {
  std::string what;
  Bytes bytes;
  bool mapped;                    // a map is still expected (its other sections intact)
  std::vector<Expect> expected;  // offsets that must place as given, or not at all
};

std::vector<Malformed> malformed_files() {
  // Clean images, each broken in one field by a case below.
  const Bytes elf32 = img::elf_image(ELF32_BE);
  const Bytes elf64 = img::elf_image(ELF64_LE);
  // Start of each image's section table. ELF64 entries are 64 bytes and ELF32 entries 40, so +64
  // reaches entry 1's sh_name, +64+32 its sh_size, and +40+12 an ELF32 entry 1's sh_addr.
  const std::size_t elf64_sections = img::elf_section_table(ELF64_LE);
  const std::size_t elf32_sections = img::elf_section_table(ELF32_BE);
  const Bytes pe32 = img::pe_image(PE32);
  const Bytes macho = img::macho_image(MACHO64_LE);
  const Bytes fat = img::fat_image({{img::CPU_X86_64, 0x1000, img::macho_image(SLICE_X86_64)},
                                    {img::CPU_ARM64, 0x2000, img::macho_image(SLICE_ARM64)}});
  const Bytes fat64 = img::fat_image({{img::CPU_I386, 0x1000, img::macho_image(SLICE_I386)}}, true);
  // Offsets that every case built from that image must leave unplaced.
  const std::vector<Expect> elf64_gone{{0x100, {}}, {0x200, {}}};
  const std::vector<Expect> macho_gone{{0x200, {}}};
  const std::vector<Expect> fat_gone{{0x1200, {}}, {0x2200, {}}};
  // These bytes share their first four with a fat Mach-O file. Read as a fat header, the next word
  // claims 0x34 slices.
  Bytes java{0xca, 0xfe, 0xba, 0xbe, 0x00, 0x00, 0x00, 0x34};
  java.resize(0x3000, 0);
  // ELF64 header offsets are 4 for the class, 40 e_shoff, 60 e_shnum and 62 e_shstrndx; a zero
  // e_shnum moves the count into entry 0's sh_size, here 2^62. In PE, 0x3c holds the PE header
  // offset, then +6 is the section count, +20 the optional header size and +24 its magic. In
  // Mach-O, the first command's +4 is cmdsize and +64 a 64-bit segment's nsects. In fat files, +4
  // is the slice count.
  return {
      {"an empty file", {}, false, {}},
      {"a file shorter than a magic number", {0x7f, 'E', 'L'}, false, {}},
      {"an ELF header cut short", Bytes(elf64.begin(), elf64.begin() + 40), false, {}},
      {"an unknown ELF class", patched(elf64, 4, 3, 1), false, {}},
      {"an ELF section table past the end", patched(elf64, 40, elf64.size() - 10, 8), false, elf64_gone},
      {"an ELF section table whose end wraps", patched(elf64, 40, UINT64_MAX - 0x7f, 8), false, elf64_gone},
      {"an ELF section-name table index out of range", patched(elf64, 62, 40, 2), false, elf64_gone},
      {"an ELF extended section count too large for the file",
       patched(patched(elf64, 60, 0, 2), elf64_sections + 32, std::uint64_t{1} << 62, 8), false, elf64_gone},
      {"an ELF section whose size wraps the offsets",
       patched(elf64, elf64_sections + 64 + 32, UINT64_MAX - 0x7f, 8), true,
       {{0x100, {}}, {0x200, 0x402200, ".rodata"}}},
      {"an ELF section whose name lies past its table",
       patched(elf64, elf64_sections + 64, 0x7fffffff, 4), true, {{0x100, 0x401100, ""}}},
      {"an ELF32 section whose addresses pass 4 GiB",
       patched(elf32, elf32_sections + 40 + 12, 0xffffffc0, 4, true), true,
       {{0x100, {}}, {0x180, 0x10000180, ".rodata"}}},
      {"an ELF32 name table index out of range: the load segments remain",
       patched(elf32, 50, 0x7fff, 2, true), true,
       {{0x100, 0x10000100, "LOAD[0]"}, {0x1c0, {}}, {0x210, 0x10010210, "LOAD[1]"}}},
      {"a PE header offset past the end", patched(pe32, 0x3c, 0xfffffff0, 4), false, {}},
      {"a PE section count beyond the file", patched(pe32, img::PE_HEADER + 6, 0xffff, 2), false, {}},
      {"a PE optional header of unknown kind", patched(pe32, img::PE_HEADER + 24, 0x10c, 2), false, {}},
      {"a PE optional header too small for ImageBase", patched(pe32, img::PE_HEADER + 20, 16, 2), false, {}},
      {"a PE32+ ImageBase that wraps the addresses",
       img::pe_image({.plus = true, .image_base = UINT64_MAX - 0xfff, .sections = {{".text", 0x200, 0x200, 0x1000, 0x200}}}),
       true, {{0x200, {}}}},
      {"a PE32 section past 4 GiB",
       img::pe_image({.image_base = 0xfffff000, .sections = {{".text", 0x200, 0x200, 0x1000, 0x200}}}), true,
       {{0x200, {}}}},
      {"Mach-O commands past the end", patched(macho, img::MACHO_COMMANDS_SIZE, 0xffffff00, 4), false, macho_gone},
      {"a Mach-O command of size zero", patched(macho, MACHO64_FIRST_COMMAND + 4, 0, 4), false, macho_gone},
      {"more Mach-O commands than their size holds", patched(macho, img::MACHO_COMMAND_COUNT, 1000, 4), false,
       macho_gone},
      {"a Mach-O section count beyond its command", patched(macho, MACHO64_FIRST_COMMAND + 64, 0x10000000, 4),
       false, macho_gone},
      {"a fat file claiming 31 slices", patched(fat, 4, 31, 4, true), false, fat_gone},
      {"a fat slice running past the end", patched(fat, 8 + 20 + 12, 0x7fffffff, 4, true), false, fat_gone},
      {"a fat64 slice whose end wraps", patched(fat64, 8 + 8, UINT64_MAX - 0xff, 8, true), false, {{0x1100, {}}}},
      {"a Java class file", java, false, {}},
  };
}

// A map may be returned only where expected, and then it must place each probed offset exactly as
// given or not at all.
TEST(AddressMapMalformed, HeadersThatDoNotHoldTogetherPlaceNothingWrong) {
  for (const auto& m : malformed_files()) {
    const auto map = map_of(m.bytes);
    EXPECT_EQ(map.has_value(), m.mapped) << m.what;
    if (map) expect_places(*map, m.expected, m.what);
  }
}

// What holds for any input: every section lies inside the file without wrapping, and an
// offset goes to the first section (in file order) that holds it, at its address there.
void expect_consistent(const Bytes& bytes, const std::string& context) {
  const auto map = map_of(bytes);
  if (!map) return;
  // The probes are 0, the middle, the last byte and one past the end; for an empty file
  // bytes.size() - 1 wraps to UINT64_MAX, still a valid probe.
  std::vector<std::uint64_t> offsets{0, bytes.size() / 2, bytes.size() - 1, bytes.size()};
  for (const auto& s : map->sections()) {
    // Each kept section has bytes and lies inside the file, and its last address stays within
    // 2^64. That last test is written as size - 1 <= UINT64_MAX - address so the check itself does
    // not overflow.
    ASSERT_GT(s.size, 0U) << context;
    ASSERT_LE(s.file_offset, bytes.size()) << context;
    ASSERT_LE(s.size, bytes.size() - s.file_offset) << context;
    ASSERT_LE(s.size - 1, UINT64_MAX - s.address) << context;
    // For a section at offset 0, file_offset - 1 wraps to UINT64_MAX, one more out-of-range probe.
    offsets.insert(offsets.end(), {s.file_offset - 1, s.file_offset, s.file_offset + s.size - 1, s.file_offset + s.size});
  }
  for (const std::uint64_t offset : offsets) {
    const auto placed = map->locate(offset);
    const auto sections = map->sections();
    // The expected holder is the first section in sections() order that contains the offset, which
    // matches the earliest-start, smallest-first rule tested above.
    const auto holder = std::find_if(sections.begin(), sections.end(), [&](const Section& s) {
      return offset >= s.file_offset && offset - s.file_offset < s.size;
    });
    ASSERT_EQ(placed.has_value(), holder != sections.end()) << context << " offset " << offset;
    if (!placed) continue;
    EXPECT_EQ(placed->address, holder->address + (offset - holder->file_offset)) << context;
    EXPECT_EQ(placed->section, holder->name) << context;
  }
}

// Every prefix of each crafted file (a download cut short) and every single-byte corruption
// of its headers: never a crash, and where the cut file still places an offset, it places it
// at the address the whole file gives.
TEST(AddressMapMalformed, CutAndCorruptedCraftedFilesStayConsistent) {
  for (const auto& c : crafted_files()) {
    const auto whole = map_of(c.bytes);
    ASSERT_TRUE(whole);
    // Every length from 0 up to one byte short of the whole file.
    for (std::size_t length = 0; length < c.bytes.size(); ++length) {
      const Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      expect_consistent(cut, c.what + " cut to " + std::to_string(length));
      const auto map = map_of(cut);
      if (!map) continue;
      for (const auto& s : map->sections())
        for (const std::uint64_t offset : {s.file_offset, s.file_offset + s.size - 1}) {
          // Only offsets the whole file also places are compared. A cut file may lose sections but
          // must not move those that remain.
          if (const auto full = whole->locate(offset)) {
            // map->locate surely places here, since the offset is a section's own first or last
            // byte.
            EXPECT_EQ(map->locate(offset)->address, full->address) << c.what << " cut to " << length;
          }
        }
    }
    // Each byte, header and contents alike, is set in turn to 0x00, 0x7f, 0x80 and 0xff.
    for (std::size_t at = 0; at < c.bytes.size(); ++at)
      for (const std::uint8_t value : std::array<std::uint8_t, 4>{0x00, 0x7f, 0x80, 0xff}) {
        Bytes corrupt = c.bytes;
        corrupt[at] = value;
        expect_consistent(corrupt, c.what + " with byte " + std::to_string(at) + " set");
      }
  }
}

TEST(AddressMapMalformed, RandomBytesBehindEachMagicNumberStayConsistent) {
  // The starts are empty, ELF32 little-endian, ELF64 big-endian, MZ, Mach-O 64-bit little-endian
  // and Mach-O 32-bit big-endian. Then come a fat header claiming 2 slices and a fat64 one
  // claiming 1.
  const std::vector<Bytes> magics{{}, {0x7f, 'E', 'L', 'F', 1, 1}, {0x7f, 'E', 'L', 'F', 2, 2},
                                  {'M', 'Z'}, {0xcf, 0xfa, 0xed, 0xfe}, {0xfe, 0xed, 0xfa, 0xce},
                                  {0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 2}, {0xca, 0xfe, 0xba, 0xbf, 0, 0, 0, 1}};
  // A fixed seed makes every run draw the same inputs, so a failure repeats.
  std::mt19937_64 random(20240611);
  for (const auto& magic : magics)
    for (int round = 0; round < 300; ++round) {
      Bytes bytes = magic;
      // Up to 699 random bytes follow the magic.
      const std::size_t length = random() % 700;
      // Mostly small numbers, so that counts and offsets often point inside the file.
      for (std::size_t k = 0; k < length; ++k)
        bytes.push_back(static_cast<std::uint8_t>(random() % 3 == 0 ? random() : random() % 8));
      expect_consistent(bytes, "random input " + std::to_string(round));
    }
}

}  // namespace
}  // namespace tabscout::front
