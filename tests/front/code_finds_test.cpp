// Constants in code through the program: what `tabscout` reports of the compiled reference
// implementations (tests/code/fixtures), beside the tables it finds in data, and the exact lines
// of a few crafted inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "tests/code/expected_labels.h"
#include "tests/code/raw_image.h"
#include "tests/front/cli_support.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

const std::string fixtures = std::string(TABSCOUT_SOURCE_DIR) + "/tests/code/fixtures";

// The string value of `"key":"..."` in a JSON line (the values read here hold no escapes).
std::string field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const auto at = line.find(start);
  if (at == std::string::npos) return {};
  const auto from = at + start.size();
  return line.substr(from, line.find('"', from) - from);
}

// Constants a program holds as data: the program reports the table, and no code find where the
// table stands, though the decoders alone read its words as constants too. Each entry: a code
// set's label, the table reported in its place, and the fixtures (`*-ALGORITHM`: every target's).
struct AsTable {
  const char* code_label;
  const char* table_label;
  std::vector<const char*> fixtures;
};

const std::string starts512 = "SHA-512/BLAKE2b starting words in code";
const std::string k512 = "SHA-512 round constants in code";
const std::string starts256 = "SHA-256/BLAKE2s starting words in code";

const std::vector<AsTable>& as_tables() {
  static const std::vector<AsTable> t{
      // Tables alone.
      {starts512.c_str(), "SHA-512 IV", {"*-sha512data"}},
      {k512.c_str(), "SHA-512 K", {"*-sha512data"}},
      // Starting words and round constants that the compiler put in .rodata (vectors, loops over
      // an array) or a literal pool.
      {starts512.c_str(), "SHA-512 IV",
       {"aarch64-O2-sha512", "arm-O0-sha512", "arm-O2-sha512", "arm-Os-sha512", "clang-aarch64-O2-sha512",
        "clang-ppc64le-O2-sha512", "clang-riscv64-O2-sha512", "clang-x86_64-O2-sha512", "ppc64le-O0-sha512",
        "riscv64-O0-sha512", "riscv64-O2-sha512", "riscv64-Os-sha512", "s390x-O0-sha512", "thumb-O0-sha512",
        "thumb-Os-sha512", "x86_64-O2-sha512"}},
      {k512.c_str(), "SHA-512 K",
       {"clang-riscv64-O2-sha512", "ppc64le-O0-sha512", "riscv64-O0-sha512", "riscv64-O2-sha512", "riscv64-Os-sha512"}},
      {starts256.c_str(), "SHA256 Init",
       {"aarch64-O2-sha256", "arm-Os-sha256", "clang-aarch64-O2-sha256", "clang-ppc64le-O2-sha256",
        "clang-x86_64-O2-sha256", "ppc64le-O2-sha256", "x86_64-O2-sha256"}},
      {"SHA-256 round constants in code", "SHA256 Constants", {"arm-Os-sha256"}},
      {"SipHash starting words in code", "SipHash constant text", {"s390x-O0-siphash"}},
      {"SM3 constants in code", "SM3 IV", {"x86_64-O2-sm3", "clang-x86_64-O2-sm3"}},
      // MD4's starting words as a .rodata vector (MD4 and MD5 start alike): the two round
      // constants left in code are not the six MD4 needs.
      {"MD4 constants in code", "MD5 Digest", {"x86_64-O2-md4", "clang-x86_64-O2-md4"}},
      // A CRC-32 polynomial held as a word of the bytes (an x86 immediate, a literal pool entry)
      // is the crc32 detector's find.
      {"CRC-32 polynomial in code", "CRC-32 (reversed)",
       {"x86_64-O0-crc", "x86_64-O2-crc", "x86_64-Os-crc", "i686-O0-crc", "i686-O2-crc", "i686-Os-crc",
        "clang-x86_64-O2-crc", "clang-i686-O2-crc", "arm-Os-crc", "thumb-Os-crc"}},
      {"CRC-32C polynomial in code", "CRC-32C (revers.)",
       {"x86_64-O0-crc", "x86_64-O2-crc", "x86_64-Os-crc", "i686-O0-crc", "i686-O2-crc", "i686-Os-crc",
        "clang-x86_64-O2-crc", "clang-i686-O2-crc", "arm-Os-crc", "thumb-Os-crc"}},
  };
  return t;
}

bool names(const char* pattern, const std::string& fixture) {
  const std::string p = pattern;
  return p.starts_with("*") ? fixture.ends_with(p.substr(1)) : fixture == p;
}

// The instruction sets a fixture's code finds may carry, by its target.
std::set<std::string> architectures_of(const std::string& fixture) {
  const std::string name = fixture.starts_with("clang-") ? fixture.substr(6) : fixture;
  const std::string target = name.substr(0, name.find('-'));
  static const std::map<std::string, std::set<std::string>> by_target{
      {"x86_64", {"x86"}},   {"i686", {"x86"}},       {"aarch64", {"aarch64"}}, {"arm", {"arm32", "thumb2"}},
      {"thumb", {"arm32", "thumb2"}}, {"riscv64", {"riscv"}}, {"mips", {"mips"}}, {"mipsel", {"mipsel"}},
      {"ppc", {"ppc"}},      {"ppc64le", {"ppc64le"}}, {"s390x", {"s390x"}}};
  return by_target.at(target);
}

TEST(FrontCode, EveryFixtureGivesTheDecodersLabelsOrTheTablesItHolds) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(fixtures))
    if (e.path().extension() == ".o") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 600U);
  const auto r = tabscout(fixtures, [&] {
    std::vector<std::string> args{"--json", "--min-confidence", "low"};
    args.insert(args.end(), files.begin(), files.end());
    return args;
  }());
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::set<std::string>> code, tables;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (field(line, "type") != "find") continue;
    const std::string path = field(line, "text");
    const std::string fixture = path.substr(0, path.size() - 2);
    if (field(line, "form") == "code") {
      code[fixture].insert(field(line, "label"));
      EXPECT_EQ(architectures_of(fixture).count(field(line, "architecture")), 1U) << line;
    } else {
      tables[fixture].insert(field(line, "label"));
    }
  }
  for (const std::string& file : files) {
    const std::string fixture = file.substr(0, file.size() - 2);
    SCOPED_TRACE(fixture);
    const std::string algorithm = fixture.substr(fixture.rfind('-') + 1);
    std::set<std::string> expected = code::testing::expected_labels().at(algorithm);
    if (code::testing::known_misses().count(fixture) != 0) {
      EXPECT_NE(code[fixture], expected) << "now found: drop it from known_misses()";
      continue;
    }
    for (const AsTable& t : as_tables()) {
      if (std::none_of(t.fixtures.begin(), t.fixtures.end(), [&](const char* p) { return names(p, fixture); })) continue;
      expected.erase(t.code_label);
      EXPECT_EQ(tables[fixture].count(t.table_label), 1U) << t.table_label;
    }
    EXPECT_EQ(code[fixture], expected);
  }
}

// Code without a header (a raw image of each target's fixtures): decoded as the instruction
// set its bytes hold, unless --arch names one or none.
TEST(FrontCode, RawImagesAreDecodedAsTheSetTheirBytesHold) {
  const TempDir dir;
  const auto code_finds = [&](const std::string& path, std::vector<std::string> extra) {
    std::vector<std::string> args{"--json", "--min-confidence", "low"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    const auto r = tabscout(dir.path(), args);
    EXPECT_LE(r.status, 1) << r.err;
    std::multimap<std::string, std::string> found;  // label, architecture
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (field(line, "type") == "find" && field(line, "form") == "code") found.emplace(field(line, "label"), field(line, "architecture"));
    }
    return found;
  };
  for (const char* target : {"aarch64", "arm", "thumb", "riscv64", "mips", "mipsel", "ppc", "ppc64le", "s390x"}) {
    SCOPED_TRACE(target);
    const std::string path = dir.write(std::string(target) + ".bin", code::testing::raw_image(fixtures, target));
    const auto found = code_finds(path, {});
    for (const auto& [label, architecture] : found) EXPECT_EQ(architectures_of(target).count(architecture), 1U) << label;
    // Each set once per instruction set (SHA-256's constants stand in SHA-512's shadow here).
    EXPECT_GE(found.count("MD5 sines in code"), 1U);
    EXPECT_GE(found.size(), 12U);
    EXPECT_TRUE(code_finds(path, {"--arch", "none"}).empty());
    for (const auto& [label, architecture] : code_finds(path, {"--arch", "x86"})) EXPECT_EQ(architecture, "x86") << label;
  }
  const auto r = tabscout(dir.path(), {"--arch", "arm64", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("invalid instruction set 'arm64'"), std::string::npos) << r.err;
}

// A literal pool reads alike as A32 and T32: its constants take the set of the code around it.
TEST(FrontCode, LiteralPoolsTakeTheSetOfTheirCode) {
  for (const auto& [fixture, architecture] : std::vector<std::pair<std::string, std::string>>{
           {"thumb-Os-sha1.o", "thumb2"}, {"thumb-Os-sm3.o", "thumb2"}, {"thumb-Os-tea.o", "thumb2"},
           {"arm-Os-sha1.o", "arm32"}, {"arm-Os-sm3.o", "arm32"}}) {
    const auto r = tabscout(fixtures, {"--json", fixture});
    ASSERT_EQ(r.status, 0) << fixture << r.err;
    EXPECT_EQ(field(r.out, "architecture"), architecture) << r.out;
  }
}

// x86: the lines of crafted code.
TEST(FrontCode, X86ImmediatesGiveExactFinds) {
  std::mt19937_64 rng(36);
  const auto noise = [&](std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  const auto put = [](Bytes& b, std::size_t at, std::initializer_list<std::uint8_t> opcode, std::uint64_t v, int bytes) {
    for (const std::uint8_t o : opcode) b[at++] = o;
    for (int k = 0; k < bytes; ++k) b[at++] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  const TempDir dir;
  // Eight movabs 16 bytes apart: the find runs from the first operand to the end of the last,
  // 7 * 16 + 8 bytes.
  Bytes movabs = noise(5000);
  const std::uint64_t iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                               0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  for (std::size_t k = 0; k < 8; ++k) put(movabs, 1001 + 16 * k, {0x48, 0xB8}, iv[k], 8);
  dir.write("movabs.bin", movabs);
  EXPECT_EQ(tabscout(dir.path(), {"movabs.bin"}).out,
            "SHA-512/BLAKE2b starting words in code (0x6a09e667)  120 bytes found at 0x000003eb "
            "[code x86, 8 constants]\n");
  // A lone 64-bit polynomial (movabs $0xc96c5795d7870f42,%rcx).
  Bytes crc = noise(5000);
  put(crc, 100, {0x48, 0xB9}, 0xc96c5795d7870f42, 8);
  dir.write("crc64.bin", crc);
  EXPECT_EQ(tabscout(dir.path(), {"--min-confidence", "low", "crc64.bin"}).out,
            "CRC-64 polynomial in code (0xc96c5795)    8 bytes found at 0x00000066 [code x86, 1 constants]\n");
  // TEA as gcc writes it: sub $0x61c88647,%eax adds delta; sub $0x3910c8e0,%ecx adds 32 delta.
  Bytes tea = noise(5000);
  put(tea, 2000, {0x2D}, 0x61c88647, 4);
  put(tea, 2400, {0x81, 0xE9}, 0x3910c8e0U, 4);
  dir.write("tea.bin", tea);
  const auto t = tabscout(dir.path(), {"--min-confidence", "low", "tea.bin"});
  EXPECT_EQ(t.out, "TEA/XTEA delta multiples in code (0x9e3779b9)  405 bytes found at 0x000007d1 [code x86, 2 constants]\n");
}

}  // namespace
}  // namespace tabscout::testing
