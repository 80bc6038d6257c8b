// The built `tabscout` as users run it: inputs (trees, lists, standard input, archives),
// outputs (text and JSON Lines, read back by Python's parser), family selection, exit
// statuses, addresses checked against readelf and crafted PE and Mach-O files, and the same
// output whatever -j.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "tests/detectors/block_cipher_truth.h"
#include "tests/detectors/hash_tables.h"
#include "tests/front/executable_images.h"
#include "tests/front/cli_support.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace cli_test {

namespace img = images;
using Words = std::vector<std::uint64_t>;

std::string hex8(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08" PRIx64, value);
  return text;
}

// The report lines of the tables planted below, as the scanner builds print them.
std::string lut_line(std::uint64_t at) { return "LUT: byte revers. (0x008040c0)  256 bytes found at " + hex8(at) + "\n"; }
std::string sha1_line(std::uint64_t at) { return "SHA-1 Init        (0x67452301)   20 bytes found at " + hex8(at) + "\n"; }
std::string md5_line(std::uint64_t at) { return "MD5 Digest        (0x67452301)   16 bytes found at " + hex8(at) + "\n"; }
std::string crc_line(std::uint64_t at) { return "CRC-32-IEEE 802.3 (0x04c11db7)    4 bytes found at " + hex8(at) + "\n"; }

// The bit-reversal table at `at` over a filler that holds nothing.
Bytes lut_at(std::size_t at, std::size_t size = 0) { return Fixture(size).at(at, bit_reversal()).bytes(); }

// Three families: the bit-reversal table (generics), the SHA-1 initial values (whose first
// 16 bytes are MD5's: SHA-1 comes first in the catalogue and hides MD5) and a CRC polynomial.
Bytes three_families() {
  return Fixture(0x40)
      .at(0x40, bit_reversal())
      .at(0x180, le_words(hash::kSha1Init, 4))
      .at(0x1c0, le_words(Words{0x04c11db7}, 4))
      .at(0x1d0, Bytes(16, 0x11))
      .bytes();
}

Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(n);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

void make_dirs(const TempDir& dir, const std::string& name) { std::filesystem::create_directories(dir.path() + "/" + name); }

// --- inputs ----------------------------------------------------------------------------

// A tree walked depth first, each directory's entries in byte order of their names ('B' before
// 'a', "a" before "a.bin"), every line named by its path; links followed only with -L.
TEST(FrontInputs, ADirectoryTreeIsWalkedInNameOrder) {
  const TempDir dir;
  for (const char* sub : {"tree/a/m", "tree/empty dir"}) make_dirs(dir, sub);
  dir.write("tree/b.bin", lut_at(1));
  dir.write("tree/a/z.bin", lut_at(2));
  dir.write("tree/a/m/deep.bin", lut_at(3));
  dir.write("tree/a.bin", lut_at(4));
  dir.write("tree/B.bin", lut_at(5));
  dir.write("tree/empty", {});
  dir.write("tree/text", text("no tables here"));
  std::filesystem::create_symlink("b.bin", dir.path() + "/tree/link");
  std::filesystem::create_symlink("a", dir.path() + "/tree/dirlink");

  const std::string walked = "tree/B.bin:" + lut_line(5) + "tree/a/m/deep.bin:" + lut_line(3) +
                             "tree/a/z.bin:" + lut_line(2) + "tree/a.bin:" + lut_line(4) + "tree/b.bin:" + lut_line(1);
  for (const char* path : {"tree", "tree/"}) {
    const auto r = tabscout(dir.path(), {path});
    EXPECT_EQ(r.out, walked) << path;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  const auto followed = tabscout(dir.path(), {"-L", "tree"});
  EXPECT_EQ(followed.out, walked + "tree/dirlink/m/deep.bin:" + lut_line(3) + "tree/dirlink/z.bin:" + lut_line(2) +
                              "tree/link:" + lut_line(1));
  EXPECT_EQ(followed.status, 0);

  // One file named: the bare report line, as the scanner builds print it. A link named on the
  // command line is followed without -L.
  const auto one = tabscout(dir.path(), {"tree/link"});
  EXPECT_EQ(one.out, lut_line(1));
  EXPECT_EQ(one.status, 0);
  // Two inputs: each line names its input, in command-line order.
  const auto two = tabscout(dir.path(), {"tree/b.bin", "tree/a"});
  EXPECT_EQ(two.out, "tree/b.bin:" + lut_line(1) + "tree/a/m/deep.bin:" + lut_line(3) + "tree/a/z.bin:" + lut_line(2));
}

// An input that cannot be opened gets one message naming it; the others are scanned; status 2.
TEST(FrontInputs, AnUnopenableInputIsNamedAndTheOthersAreScanned) {
  const TempDir dir;
  dir.write("first.bin", lut_at(7));
  dir.write("last.bin", lut_at(9));
  std::filesystem::create_symlink("nowhere", dir.path() + "/dangling");
  const auto r = tabscout(dir.path(), {"first.bin", "missing", "dangling", "last.bin"});
  EXPECT_EQ(r.out, "first.bin:" + lut_line(7) + "last.bin:" + lut_line(9));
  EXPECT_EQ(r.err,
            "tabscout: missing: No such file or directory\n"
            "tabscout: dangling: No such file or directory\n");
  EXPECT_EQ(r.status, 2);
  // -L: a dangling link met in a walked directory is named too.
  make_dirs(dir, "walked");
  dir.write("walked/a.bin", lut_at(1));
  std::filesystem::create_symlink("nowhere", dir.path() + "/walked/b-dangling");
  const auto walked = tabscout(dir.path(), {"-L", "walked"});
  EXPECT_EQ(walked.out, "walked/a.bin:" + lut_line(1));
  EXPECT_EQ(walked.err, "tabscout: walked/b-dangling: No such file or directory\n");
  EXPECT_EQ(walked.status, 2);
}

TEST(FrontInputs, StandardInputIsStreamed) {
  const TempDir dir;
  // Larger than a pipe's buffer, the table past the first 64 KiB.
  dir.write("image.bin", lut_at(0x12345, 0x30000));
  const auto alone = shell(dir.path(), "cat image.bin | \"$TABSCOUT\" -");
  EXPECT_EQ(alone.out, lut_line(0x12345));
  EXPECT_EQ(alone.err, "");
  EXPECT_EQ(alone.status, 0);
  const auto with_file = shell(dir.path(), "cat image.bin | \"$TABSCOUT\" image.bin -");
  EXPECT_EQ(with_file.out, "image.bin:" + lut_line(0x12345) + "-:" + lut_line(0x12345));
  const auto nothing = shell(dir.path(), "printf 'no tables' | \"$TABSCOUT\" -");
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.status, 1);
}

// A large file is mapped and scanned where it lies, a stream of the same bytes read: both
// give the same finds, and the inventory hashes the mapped bytes as sha256sum does.
TEST(FrontInputs, ALargeFileMappedFindsWhatItsStreamFinds) {
  const TempDir dir;
  const std::size_t size = (17 << 20) + 12345;
  dir.write("large.bin", Fixture(size)
                             .at(3 << 20, bit_reversal())
                             .at((9 << 20) + 7, bit_reversal())
                             .at(size - 300, bit_reversal())
                             .bytes());
  const auto mapped = shell(dir.path(), "\"$TABSCOUT\" --json --min-confidence low large.bin");
  const auto streamed = shell(dir.path(), "cat large.bin | \"$TABSCOUT\" --json --min-confidence low -");
  ASSERT_EQ(mapped.status, 0) << mapped.err;
  // The finds, without the summary (its time differs), the stream's named as the file.
  const auto finds = [](std::string text) {
    text.erase(text.find(R"({"type":"summary")"));
    for (std::size_t at; (at = text.find(R"("text":"-")")) != std::string::npos;) text.replace(at, 10, R"("text":"large.bin")");
    return text;
  };
  EXPECT_EQ(finds(mapped.out), finds(streamed.out));
  EXPECT_EQ(std::count(mapped.out.begin(), mapped.out.end(), '\n'), 4) << mapped.out;  // 3 finds, the summary
  if (have("sha256sum")) {
    const auto cbom = shell(dir.path(), "\"$TABSCOUT\" --format cbom large.bin");
    const auto sum = shell(dir.path(), "sha256sum large.bin | cut -c1-64");
    ASSERT_EQ(sum.out.size(), 65U);
    EXPECT_NE(cbom.out.find(sum.out.substr(0, 64)), std::string::npos);
  }
}

// A named FIFO whose writer comes after the scan started is read to the writer's end. (The
// script then opens the FIFO itself, so that a writer left without a reader ends all the same.)
TEST(FrontInputs, AFifoIsReadWhenItsWriterComesLate) {
  const TempDir dir;
  dir.write("image.bin", lut_at(0x123, 0x1000));
  const auto r = shell(dir.path(), "mkfifo f || exit 9; { sleep 0.5; cat image.bin > f; } & \"$TABSCOUT\" f; s=$?; "
                                   "exec 3<>f; wait; exit $s");
  EXPECT_EQ(r.out, lut_line(0x123));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Lists of paths: newline- or NUL-separated, from a file or from standard input, empty
// entries skipped, and names with blanks and line breaks kept whole.
TEST(FrontInputs, FilesFromListsInEveryForm) {
  const TempDir dir;
  make_dirs(dir, "sub dir");
  dir.write("a.bin", lut_at(1));
  dir.write("sub dir/b c.bin", lut_at(2));
  dir.write("new\nline.bin", lut_at(3));
  const std::string both = "a.bin:" + lut_line(1) + "sub dir/b c.bin:" + lut_line(2);

  dir.write("lines.txt", text("a.bin\n\nsub dir/b c.bin\nmissing\n"));
  const auto lines = tabscout(dir.path(), {"--files-from", "lines.txt"});
  EXPECT_EQ(lines.out, both);
  EXPECT_EQ(lines.err, "tabscout: missing: No such file or directory\n");
  EXPECT_EQ(lines.status, 2);

  Bytes nul = text("a.bin");
  for (const std::string name : {"", "sub dir/b c.bin", "new\nline.bin"}) {
    nul.push_back(0);
    nul.insert(nul.end(), name.begin(), name.end());
  }  // the last entry without a terminator
  dir.write("nul.list", nul);
  const std::string all = both + "new\nline.bin:" + lut_line(3);
  const auto from_file = tabscout(dir.path(), {"-0", "--files-from", "nul.list"});
  EXPECT_EQ(from_file.out, all);
  EXPECT_EQ(from_file.err, "");
  EXPECT_EQ(from_file.status, 0);
  const auto from_stdin = shell(dir.path(), "\"$TABSCOUT\" --files-from - --null < nul.list");
  EXPECT_EQ(from_stdin.out, all);
  EXPECT_EQ(from_stdin.status, 0);
  // Paths on the command line come first, then the list's.
  const auto mixed = shell(dir.path(), "printf 'a.bin\\n' | \"$TABSCOUT\" --files-from - 'sub dir'");
  EXPECT_EQ(mixed.out, "sub dir/b c.bin:" + lut_line(2) + "a.bin:" + lut_line(1));
  // A list that cannot be read.
  const auto unreadable = tabscout(dir.path(), {"--files-from", "no-list", "a.bin"});
  EXPECT_EQ(unreadable.out, "a.bin:" + lut_line(1));
  EXPECT_EQ(unreadable.err, "tabscout: no-list: No such file or directory\n");
  EXPECT_EQ(unreadable.status, 2);
}

// --- archives --------------------------------------------------------------------------

TEST(FrontArchives, FindsInMembersNameTheContainerAndTheMember) {
  for (const char* tool : {"bsdtar", "zip", "xz", "gzip"})
    if (!have(tool)) GTEST_SKIP() << "no " << tool;
  const TempDir dir;
  make_dirs(dir, "tree/sub");
  dir.write("tree/sub/x.bin", lut_at(0x10));
  dir.write("tree/y.bin", three_families());
  dir.write("tree/z.txt", text("nothing"));
  dir.write("single.bin", lut_at(0x20));
  const auto made = shell(dir.path(),
                          "cd tree && zip -qr ../t.zip sub y.bin z.txt && bsdtar -cJf ../t.tar.xz sub y.bin z.txt && "
                          "cd .. && gzip -k single.bin && bsdtar -cf outer.tar t.zip");
  ASSERT_EQ(made.status, 0) << made.err;

  auto members = [](const std::string& container) {
    return container + ":sub/x.bin:" + lut_line(0x10) + container + ":y.bin:" + lut_line(0x40) + container +
           ":y.bin:" + sha1_line(0x180) + container + ":y.bin:" + crc_line(0x1c0);
  };
  const auto r = tabscout(dir.path(), {"--min-confidence", "low", "-z", "t.zip", "t.tar.xz", "single.bin.gz", "outer.tar"});
  EXPECT_EQ(r.out, members("t.zip") + members("t.tar.xz") + "single.bin.gz:single.bin:" + lut_line(0x20) +
                       "outer.tar:t.zip!sub/x.bin:" + lut_line(0x10) + "outer.tar:t.zip!y.bin:" + lut_line(0x40) +
                       "outer.tar:t.zip!y.bin:" + sha1_line(0x180) + "outer.tar:t.zip!y.bin:" + crc_line(0x1c0));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // One archive alone still names its members.
  EXPECT_EQ(tabscout(dir.path(), {"-z", "single.bin.gz"}).out, "single.bin.gz:single.bin:" + lut_line(0x20));
  // Without -z a compressed file is scanned as the bytes it is: the table is not there.
  const auto raw = tabscout(dir.path(), {"single.bin.gz", "t.tar.xz"});
  EXPECT_EQ(raw.out, "");
  EXPECT_EQ(raw.status, 1);
}

// --carve opens the streams embedded in a file that is neither archive nor compressed; -z does
// not (its one find is the lz4 stream's table, which lz4 keeps as literals).
TEST(FrontArchives, CarveNamesEachEmbeddedStreamByItsContainerOffsetAndFormat) {
  const std::string data = std::string(TABSCOUT_TEST_DATA) + "/carve";
  const std::string table = "CRC-32 table (0xedb88320) (0x00000000) 1024 bytes found at 0x";
  const auto carved = tabscout(data, {"--carve", "streams.bin"});
  std::string expected = table + "00003a53\n";
  for (const char* member : {"streams.bin@0x1003.gz", "streams.bin@0x184a.xz", "streams.bin@0x20a9.lzma",
                             "streams.bin@0x28db.zst", "streams.bin@0x30ec.bz2", "streams.bin@0x3a43.lz4",
                             "streams.bin@0x426b.gz!streams.bin@0x426b.gz@0x1f4.xz"})
    expected += "streams.bin:" + std::string(member) + ":" + table + "00000000\n";
  EXPECT_EQ(carved.out, expected);
  EXPECT_EQ(carved.err, "");
  EXPECT_EQ(carved.status, 0);
  EXPECT_EQ(tabscout(data, {"-z", "streams.bin"}).out, table + "00003a53\n");
}

// 300 MiB of zeros packed into about 10 KB: stopped as soon as the ratio limit (1000:1 once
// past 8 MiB) is passed, with a message naming it; the next input is still scanned.
TEST(FrontArchives, ADecompressionBombIsStoppedAndNamed) {
  for (const char* tool : {"zstd", "gzip"})
    if (!have(tool)) GTEST_SKIP() << "no " << tool;
  const TempDir dir;
  dir.write("good.bin", lut_at(5));
  const auto made = shell(dir.path(), "head -c 300M /dev/zero | zstd -q -3 > bomb.zst && gzip -k good.bin");
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string message =
      "stopped: the input expanded more than 1000 times its own size (a decompression bomb?); the rest of it is "
      "not read";
  const auto r = tabscout(dir.path(), {"-z", "bomb.zst", "good.bin.gz"});
  EXPECT_EQ(r.out, "good.bin.gz:good.bin:" + lut_line(5));
  EXPECT_EQ(r.err, "tabscout: bomb.zst:bomb: " + message + "\n");
  EXPECT_EQ(r.status, 2);
  const auto json = tabscout(dir.path(), {"-z", "--json", "bomb.zst"});
  EXPECT_EQ(json.out.substr(0, json.out.find('\n') + 1),
            R"({"type":"error","path":{"text":"bomb.zst"},"member":{"text":"bomb"},"message":")" + message + "\"}\n");
  EXPECT_EQ(json.status, 2);
}

// A tar cut inside its member's data: the member is scanned up to the cut (its table, 9 KiB
// before the cut, was lost with the read that failed), the bytes counted are those scanned,
// and the cut is an error. From a pipe as from a file.
TEST(FrontArchives, AMemberCutShortIsScannedUpToTheCut) {
  if (!have("tar")) GTEST_SKIP() << "no tar";
  const TempDir dir;
  dir.write("l.bin", lut_at(20000, 40000));
  const auto made = shell(dir.path(), "tar --format=ustar -cf l.tar l.bin && head -c 30000 l.tar > cut.tar");
  ASSERT_EQ(made.status, 0) << made.err;
  const auto json = tabscout(dir.path(), {"-z", "--json", "cut.tar"});
  EXPECT_EQ(json.out.substr(0, json.out.rfind("\"elapsed_s\"")),
            R"({"type":"find","path":{"text":"cut.tar"},"member":{"text":"l.bin"},"offset":20000,"family":"generics",)"
            R"("label":"LUT: byte revers.","value":"0x008040c0","size":256,"total":null,"byte_order":"le",)"
                R"("algorithm":"bit reversal","shared_with":[],"kind":"encoding","confidence":"high",)"
                R"("form":"table","distinctive_bytes":254,"evidence_bits":2004})" "\n"
            R"({"type":"error","path":{"text":"cut.tar"},"member":{"text":"l.bin"},"message":"Truncated tar archive"})" "\n"
            R"({"type":"summary","files":1,"bytes":29488,"finds":1,"errors":1,)");
  EXPECT_EQ(json.status, 2);
  const auto piped = shell(dir.path(), "cat cut.tar | exec \"$TABSCOUT\" -z -");
  EXPECT_EQ(piped.out, "-:l.bin:" + lut_line(20000));
  EXPECT_EQ(piped.err, "tabscout: -:l.bin: Truncated tar archive\n");
  EXPECT_EQ(piped.status, 2);
}

// One member of an ar archive, its header padded as ar(1) writes it.
std::string ar_member(const std::string& name, const std::string& data) {
  char header[61];
  std::snprintf(header, sizeof header, "%-16s%-12d%-6d%-6d%-8s%-10zu`\n", name.c_str(), 0, 0, 0, "644", data.size());
  return std::string(header, 60) + data + (data.size() % 2 != 0 ? "\n" : "");
}

// A static library whose symbol table starts as a bare lzma stream may (a count below 256,
// then offsets: the first 13 bytes fit the ranges of that format's header, which has no
// signature) is read as the library it is, its members scanned, without an error; a true
// lzma stream is still decompressed.
TEST(FrontArchives, AStaticLibraryIsNoLzmaStream) {
  const TempDir dir;
  std::string symbols;
  for (const std::uint32_t word : {8U, 0xdcU, 0x6c8U, 0x118cU, 0x1a38U, 0x240cU, 0x2f30U, 0x398cU, 0x4120U})
    for (int shift = 24; shift >= 0; shift -= 8) symbols += static_cast<char>((word >> shift) & 0xff);
  symbols += std::string("XauDisposeAuth\0XauFileName\0XauGetAuthByAddr\0", 44);
  const Bytes table = lut_at(0x10, 0x200);
  dir.write("libx.a", text("!<arch>\n" + ar_member("/", symbols) +
                           ar_member("x.o/", std::string(table.begin(), table.end()))));
  const auto r = tabscout(dir.path(), {"-z", "libx.a"});
  EXPECT_EQ(r.out, "libx.a:x.o:" + lut_line(0x10));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  if (!have("xz")) return;
  dir.write("t.bin", lut_at(0x30));
  ASSERT_EQ(shell(dir.path(), "xz --format=lzma -k t.bin").status, 0);
  const auto lzma = tabscout(dir.path(), {"-z", "t.bin.lzma"});
  EXPECT_EQ(lzma.out, "t.bin.lzma:t.bin:" + lut_line(0x30));
  EXPECT_EQ(lzma.err, "");
}

// --- output ----------------------------------------------------------------------------

// Checks every JSON line against the schema and prints it back with sorted keys; the summary's
// elapsed time becomes "X" once checked.
const char* const JSON_CHECK = R"(
import json, sys
text = sys.stdin.buffer.read().decode("utf-8")
assert text.endswith("\n"), "the last line has no line break"
lines = text[:-1].split("\n")
FIND = {"type", "path", "offset", "family", "label", "value", "size", "total", "byte_order", "algorithm",
        "shared_with", "kind", "confidence", "form", "distinctive_bytes", "evidence_bits"}
KINDS = {"block-cipher", "hash", "stream-cipher", "mac", "kdf", "prng", "public-key", "checksum",
         "compression", "encoding"}
def is_int(v): return type(v) is int
def name(v):
    assert type(v) is dict and len(v) == 1, v
    (key, value), = v.items()
    assert key in ("text", "bytes") and type(value) is str, v
for n, line in enumerate(lines):
    o = json.loads(line)
    kind = o["type"]
    if kind == "find":
        assert FIND <= set(o) <= FIND | {"member", "address", "section", "architecture", "members"}, sorted(o)
        assert o["form"] in ("table", "code") and (o["form"] == "code") == ("architecture" in o), o
        assert is_int(o["offset"]) and is_int(o["size"]) and (o["total"] is None or is_int(o["total"])), o
        assert all(type(o[k]) is str for k in ("family", "label", "value")), o
        assert o["byte_order"] in ("le", "be"), o
        assert is_int(o.get("address", 0)) and type(o.get("section", "")) is str, o
        assert type(o["algorithm"]) is str and o["kind"] in KINDS, o
        assert type(o["shared_with"]) is list and all(type(a) is str for a in o["shared_with"]), o
        assert o["confidence"] in ("low", "medium", "high"), o
        assert is_int(o["distinctive_bytes"]) and is_int(o["evidence_bits"]), o
        # What the rest of the check compares: the keys every find has had from the start.
        for k in ("algorithm", "shared_with", "kind", "confidence", "form", "distinctive_bytes", "evidence_bits"): del o[k]
    elif kind == "error":
        assert {"type", "path", "message"} <= set(o) <= {"type", "path", "member", "message"}, sorted(o)
        assert type(o["message"]) is str
    else:
        assert kind == "summary" and n == len(lines) - 1, line
        assert set(o) == {"type", "files", "bytes", "finds", "errors", "elapsed_s"}, sorted(o)
        assert all(is_int(o[k]) for k in ("files", "bytes", "finds", "errors")), o
        assert type(o["elapsed_s"]) is float and o["elapsed_s"] >= 0, o
        o["elapsed_s"] = "X"
    if kind != "summary": name(o["path"])
    if "member" in o: name(o["member"])
    print(json.dumps(o, sort_keys=True))
)";

// JSON Lines read by Python's parser: the lines in input order, then the summary.
Outcome parse_json(const TempDir& dir, const std::string& json) {
  dir.write("out.jsonl", text(json));
  return shell(dir.path(), "exec python3 -c \"$1\" < out.jsonl", {JSON_CHECK});
}

TEST(FrontOutput, JsonLinesParseAndFollowTheSchema) {
  if (!have("python3")) GTEST_SKIP() << "no python3";
  const TempDir dir;
  make_dirs(dir, "tree/sub");
  dir.write("tree/a.bin", three_families());
  dir.write("tree/sub/masks.bin", Fixture()
                                      .append(Bytes(4, 0xaa)).append({1}).append(Bytes(4, 0x55)).append({1})
                                      .append(Bytes(4, 0xcc)).append({1}).append(Bytes(4, 0x33)).append({1})
                                      .append(Bytes(4, 0xf0)).append({1}).append(Bytes(4, 0x0f)).append({1})
                                      .bytes());
  dir.write("tree/sub/quote\"back\\slash.bin", lut_at(3));
  dir.write("tree/z.txt", text("no tables"));
  bool zipped = have("gzip");
  if (zipped) zipped = shell(dir.path(), "gzip -c tree/a.bin > a.bin.gz").status == 0;

  std::vector<std::string> args{"--json", "--min-confidence", "low", "-z", "tree", "missing"};
  if (zipped) args.push_back("a.bin.gz");
  const auto r = tabscout(dir.path(), args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tabscout: missing: No such file or directory\n");
  const auto parsed = parse_json(dir, r.out);
  ASSERT_EQ(parsed.status, 0) << parsed.err << r.out;
  auto find = [](const std::string& path, const std::string& member, std::uint64_t offset, const std::string& family,
                 const std::string& label, const std::string& value, int size, const std::string& total) {
    return "{\"byte_order\": \"le\", \"family\": \"" + family + "\", \"label\": \"" + label + "\", " +
           (member.empty() ? "" : "\"member\": {\"text\": \"" + member + "\"}, ") + "\"offset\": " +
           std::to_string(offset) + ", \"path\": {\"text\": \"" + path + "\"}, \"size\": " + std::to_string(size) +
           ", \"total\": " + total + ", \"type\": \"find\", \"value\": \"" + value + "\"}\n";
  };
  auto three = [&](const std::string& path, const std::string& member) {
    return find(path, member, 0x40, "generics", "LUT: byte revers.", "0x008040c0", 256, "null") +
           find(path, member, 0x180, "sha1", "SHA-1 Init", "0x67452301", 20, "null") +
           find(path, member, 0x1c0, "crc32", "CRC-32-IEEE 802.3", "0x04c11db7", 4, "null");
  };
  std::string expected = three("tree/a.bin", "") +
                         find("tree/sub/masks.bin", "", 25, "generics", "32bit reverse[5]", "0x0f0f0f0f", 4, "24") +
                         find("tree/sub/quote\\\"back\\\\slash.bin", "", 3, "generics", "LUT: byte revers.",
                              "0x008040c0", 256, "null") +
                         "{\"message\": \"No such file or directory\", \"path\": {\"text\": \"missing\"}, \"type\": "
                         "\"error\"}\n";
  std::uint64_t bytes = 0x1e0 + 30 + 256 + 3 + 9;
  if (zipped) {
    expected += three("a.bin.gz", "a.bin");
    bytes += 0x1e0;
  }
  const int finds = zipped ? 8 : 5;
  expected += "{\"bytes\": " + std::to_string(bytes) + ", \"elapsed_s\": \"X\", \"errors\": 1, \"files\": " +
              std::to_string(zipped ? 5 : 4) + ", \"finds\": " + std::to_string(finds) + ", \"type\": \"summary\"}\n";
  EXPECT_EQ(parsed.out, expected);

  // Nothing to scan but one missing input: its error, then the summary.
  const auto only_error = parse_json(dir, tabscout(dir.path(), {"--json", "missing"}).out);
  EXPECT_EQ(only_error.out,
            "{\"message\": \"No such file or directory\", \"path\": {\"text\": \"missing\"}, \"type\": \"error\"}\n"
            "{\"bytes\": 0, \"elapsed_s\": \"X\", \"errors\": 1, \"files\": 0, \"finds\": 0, \"type\": \"summary\"}\n");
}

// A name that is not UTF-8: raw bytes in text, {"bytes": base64} in JSON, decoded back by Python.
TEST(FrontOutput, ANonUtf8NameIsRawInTextAndBase64InJson) {
  if (!have("python3")) GTEST_SKIP() << "no python3";
  const TempDir dir;
  make_dirs(dir, "d");
  const std::string name = "d/caf\xe9 \xff.bin";  // Latin-1, and a byte no encoding has
  dir.write(name, lut_at(4));
  dir.write("d/plain.bin", lut_at(6));
  const auto r = tabscout(dir.path(), {"d"});
  EXPECT_EQ(r.out, name + ":" + lut_line(4) + "d/plain.bin:" + lut_line(6));
  const auto json = tabscout(dir.path(), {"--json", "d"});
  EXPECT_EQ(json.out.substr(0, json.out.find(',', json.out.find(',') + 1)),
            R"({"type":"find","path":{"bytes":"ZC9jYWbpIP8uYmlu"})");
  dir.write("out.jsonl", text(json.out));
  const auto decoded = shell(dir.path(),
                             "exec python3 -c 'import base64, json, sys\n"
                             "for line in open(\"out.jsonl\", encoding=\"utf-8\"):\n"
                             "    p = json.loads(line).get(\"path\", {})\n"
                             "    sys.stdout.buffer.write(base64.b64decode(p[\"bytes\"]) if \"bytes\" in p else "
                             "p.get(\"text\", \"\").encode())\n"
                             "    sys.stdout.buffer.write(b\"|\")'");
  EXPECT_EQ(decoded.out, name + "|d/plain.bin||");
  EXPECT_EQ(decoded.status, 0) << decoded.err;
}

// --- what to find ----------------------------------------------------------------------

TEST(FrontSelection, OnlyAndExcludeChooseFamilies) {
  const TempDir dir;
  dir.write("f.bin", three_families());
  const std::string lut = lut_line(0x40), sha1 = sha1_line(0x180), md5 = md5_line(0x180), crc = crc_line(0x1c0);
  struct Case {
    std::vector<std::string> options;
    std::string out;
    int status;
  };
  const std::vector<Case> cases{
      {{}, lut + sha1 + crc, 0},
      {{"--only", "sha1"}, sha1, 0},
      {{"--only", "generics,crc32"}, lut + crc, 0},
      {{"--only", "generics", "--only=CRC32"}, lut + crc, 0},
      {{"--only", " crc32 , sha1 "}, sha1 + crc, 0},
      // Without SHA-1, the MD5 initial values it began with are found at the same offset.
      {{"--exclude", "sha1"}, lut + md5 + crc, 0},
      {{"--exclude", "sha1", "--only", "md5,sha1"}, md5, 0},
      {{"--only", "aes"}, "", 1},
      {{"--byte-order", "le"}, lut + sha1 + crc, 0},
      // The bit-reversal table is bytes: no twin, found in every selection, as little-endian.
      {{"--byte-order", "be"}, lut, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--min-confidence", "low", "f.bin"});
    const auto r = tabscout(dir.path(), args);
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.options);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.options);
  }
}

TEST(FrontSelection, EveryListedFamilyIsAccepted) {
  const auto list = tabscout("/", {"--list"});
  ASSERT_EQ(list.status, 0);
  std::istringstream lines(list.out);
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.front() != ' ') names.push_back(line.substr(0, line.find(' ')));
  std::vector<std::string> registry;
  for (const auto& family : Catalogue::instance().families()) registry.emplace_back(family.name);
  EXPECT_EQ(names, registry);
  std::string all;
  for (const auto& name : names) all += (all.empty() ? "" : ",") + name;
  const auto r = tabscout("/", {"--only", all, "/dev/null"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

// --- exit statuses ---------------------------------------------------------------------

TEST(FrontStatus, ZeroFoundOneNothingTwoAnInputOrTheCommandLineFailed) {
  const TempDir dir;
  dir.write("table.bin", lut_at(0));
  dir.write("plain.bin", text("plain"));
  dir.write("empty", {});
  const std::string help = "\nTry 'tabscout --help' for more information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Case> cases{
      {{"table.bin"}, lut_line(0), "", 0},
      {{"plain.bin", "table.bin", "empty"}, "table.bin:" + lut_line(0), "", 0},
      {{"plain.bin"}, "", "", 1},
      {{"empty", "plain.bin"}, "", "", 1},
      {{"missing"}, "", "tabscout: missing: No such file or directory\n", 2},
      {{"table.bin", "missing"}, "table.bin:" + lut_line(0), "tabscout: missing: No such file or directory\n", 2},
      {{}, "", "", 1},  // no path: standard input (here /dev/null) is read
      {{"--only", "nope", "table.bin"}, "",
       "tabscout: unknown family 'nope' in --only; 'tabscout --list' shows the family names" + help, 2},
      {{"--exclude", "aes,,des", "table.bin"}, "", "tabscout: empty family name in --exclude 'aes,,des'" + help, 2},
      {{"--only", "md5", "--exclude", "md5", "table.bin"}, "", "tabscout: --exclude leaves no family to scan" + help, 2},
      {{"-j", "0", "table.bin"}, "", "tabscout: invalid number of jobs '0' (a whole number from 1 to 1024)" + help, 2},
      {{"--frobnicate", "table.bin"}, "", "tabscout: unknown or ambiguous option '--frobnicate'" + help, 2},
      {{"-", "-"}, "", "tabscout: standard input ('-') is given more than once" + help, 2},
      {{"-0", "table.bin"}, "", "tabscout: -0/--null applies to the --files-from list and to the names -l, -c and --files print; none is given" + help, 2},
      {{"--list", "table.bin"}, "", "tabscout: --list takes no inputs" + help, 2},
  };
  for (const Case& c : cases) {
    const auto r = tabscout(dir.path(), c.args);
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
  }
  // -q stops at the first find, whatever the jobs: an input after it is never looked at, one
  // before it is (and its error told).
  for (const char* jobs : {"1", "2", "4"}) {
    const auto after = tabscout(dir.path(), {"-q", "-j", jobs, "table.bin", "missing", "plain.bin", "missing"});
    EXPECT_EQ(after.out + after.err, "") << "-j " << jobs;
    EXPECT_EQ(after.status, 0) << "-j " << jobs;
    const auto before = tabscout(dir.path(), {"-q", "-j", jobs, "missing", "table.bin", "missing"});
    EXPECT_EQ(before.out, "") << "-j " << jobs;
    EXPECT_EQ(before.err, "tabscout: missing: No such file or directory\n") << "-j " << jobs;
    EXPECT_EQ(before.status, 0) << "-j " << jobs;
  }
  const auto help_run = tabscout(dir.path(), {"--help", "missing"});
  EXPECT_TRUE(help_run.out.starts_with("Usage: tabscout [OPTIONS] [PATH...]\n")) << help_run.out;
  EXPECT_EQ(help_run.status, 0);
  // A reader that goes away is not an error of ours to print.
  const auto closed = shell(dir.path(), "\"$TABSCOUT\" --json table.bin table.bin | head -c 1 >/dev/null");
  EXPECT_EQ(closed.err, "");
}

// What the actions print is checked as written, whatever its length: a full disk is told.
TEST(FrontStatus, AnActionsOutputThatCannotBeWrittenIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TempDir dir;
  for (const std::string args : {"--list", "--list --json", "--help", "--version", "--generate complete-bash"}) {
    const auto r = shell(dir.path(), "\"$TABSCOUT\" " + args + " >/dev/full");
    EXPECT_EQ(r.err, "tabscout: error writing standard output: No space left on device\n") << args;
    EXPECT_EQ(r.status, 2) << args;
  }
}

// --- addresses -------------------------------------------------------------------------

struct ElfSection {
  std::string name;
  std::uint64_t address, offset, size;
  bool loaded;  // SHF_ALLOC and not NOBITS: bytes of the file that are loaded
};

// `readelf -SW`: "  [Nr] Name Type Address Off Size ES Flg Lk Inf Al".
std::vector<ElfSection> readelf_sections(const std::string& path) {
  const auto r = run("/bin/sh", {"-c", "exec readelf -SW \"$0\"", path});
  std::vector<ElfSection> sections;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find('[');
    const auto close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || line.find("Nr]") != std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    if (f.size() < 8 || f[0] == "NULL") continue;
    // Name, type, address, offset, size, entry size, then the flags (absent when none).
    const bool alloc = f[6].find('A') != std::string::npos &&
                       f[6].find_first_not_of("WAXMSILOGTCxoEDylpR") == std::string::npos;
    sections.push_back({f[0], std::stoull(f[2], nullptr, 16), std::stoull(f[3], nullptr, 16),
                        std::stoull(f[4], nullptr, 16), alloc && f[1] != "NOBITS"});
  }
  return sections;
}

// The project's own executables hold the catalogue's tables, most in .rodata: each find's
// address and section agree with readelf's section headers, and the text lines show the same.
TEST(FrontAddresses, FindsInTheProjectsExecutablesAgreeWithReadelf) {
  if (!have("readelf") || !have("python3")) GTEST_SKIP() << "no readelf or python3";
  const TempDir dir;
  for (const std::string& bin : {serial_bin, quiet_bin, front_bin}) {
    SCOPED_TRACE(bin);
    const auto sections = readelf_sections(bin);
    ASSERT_FALSE(sections.empty());
    const auto json = tabscout("/", {"--json", "--addresses", bin});
    ASSERT_EQ(json.status, 0) << json.err;
    dir.write("finds.jsonl", text(json.out));
    // Offset, address ("-" when none) and section of each find, through Python's parser.
    const auto finds = shell(dir.path(),
                             "exec python3 -c 'import json\n"
                             "for line in open(\"finds.jsonl\"):\n"
                             "    o = json.loads(line)\n"
                             "    if o[\"type\"] == \"find\":\n"
                             "        print(o[\"offset\"], o.get(\"address\", \"-\"), o.get(\"section\", \"-\"))'");
    ASSERT_EQ(finds.status, 0) << finds.err;
    const auto text_lines = tabscout("/", {"--addresses", bin});
    std::istringstream found(finds.out), shown(text_lines.out);
    std::size_t count = 0, in_rodata = 0;
    for (std::string line, text_line; std::getline(found, line); ++count) {
      std::istringstream fields(line);
      std::string offset_text, address_text, section;
      fields >> offset_text >> address_text >> section;
      const std::uint64_t offset = std::stoull(offset_text);
      ASSERT_TRUE(std::getline(shown, text_line));
      const ElfSection* holder = nullptr;
      for (const auto& s : sections)
        if (s.loaded && s.size != 0 && offset >= s.offset && offset - s.offset < s.size) holder = &s;
      if (address_text == "-") {
        EXPECT_EQ(holder, nullptr) << "no address for offset " << offset << " in " << holder->name;
        EXPECT_EQ(text_line.find(" va "), std::string::npos) << text_line;
        continue;
      }
      ASSERT_NE(holder, nullptr) << "an address for offset " << offset << " outside the loaded sections";
      EXPECT_EQ(section, holder->name) << offset;
      const std::uint64_t address = std::stoull(address_text);
      EXPECT_EQ(address, holder->address + (offset - holder->offset)) << section << " " << offset;
      EXPECT_NE(text_line.find(" found at " + hex8(offset)), std::string::npos) << text_line;
      const std::string placed = " va " + hex8(address) + " " + section;
      // A find of constants in code names its instruction set after the place.
      const std::string placed_line = text_line.substr(0, text_line.find(" [code "));
      EXPECT_TRUE(placed_line.ends_with(placed) || placed_line.ends_with(placed + " [be]")) << text_line;
      in_rodata += section == ".rodata";
    }
    std::string extra;
    EXPECT_FALSE(std::getline(shown, extra)) << extra;
    EXPECT_GT(count, 20U);
    EXPECT_GT(in_rodata, 10U);
  }
}

// Crafted PE and Mach-O files with the table in a data section: its address is the section's
// plus the table's distance from the section's start.
TEST(FrontAddresses, PeAndMachOFindsGetTheirAddressAndSection) {
  const Bytes lut = bit_reversal();
  auto planted = [&](Bytes image, std::size_t at) {
    std::copy(lut.begin(), lut.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
  };
  const img::Pe pe32{.plus = false,
                     .image_base = 0x400000,
                     .size = 0x800,
                     .sections = {{".text", 0x200, 0x200, 0x1000, 0x200}, {".rdata", 0x400, 0x400, 0x2000, 0x400}}};
  const img::Pe pe64{.plus = true,
                     .image_base = 0x140000000,
                     .size = 0x800,
                     .sections = {{".text", 0x200, 0x200, 0x1000, 0x200},
                                  {".rdata$tables", 0x400, 0x400, 0x3000, 0x400}}};
  auto macho = [](std::int32_t cpu, bool big) {
    return img::Macho{.wide = true,
                      .big = big,
                      .cpu = cpu,
                      .size = 0x800,
                      .sections = {{"__TEXT", "__text", 0x200, 0x200, 0x100000200},
                                   {"__TEXT", "__const", 0x400, 0x400, 0x100000400}}};
  };
  const Bytes fat = img::fat_image({{img::CPU_X86_64, 0x1000, img::macho_image(macho(img::CPU_X86_64, false))},
                                    {img::CPU_ARM64, 0x2000, planted(img::macho_image(macho(img::CPU_ARM64, false)), 0x480)}});
  struct Case {
    std::string name;
    Bytes image;
    std::uint64_t offset, address;
    std::string section;
  };
  const std::vector<Case> cases{
      {"pe32.exe", planted(img::pe_image(pe32), 0x480), 0x480, 0x402080, ".rdata"},
      {"pe64.dll", planted(img::pe_image(pe64), 0x480), 0x480, 0x140003080, ".rdata$tables"},
      {"macho64", planted(img::macho_image(macho(img::CPU_X86_64, false)), 0x480), 0x480, 0x100000480,
       "__TEXT,__const"},
      {"macho64-be", planted(img::macho_image(macho(img::CPU_PPC | 0x01000000, true)), 0x4a0), 0x4a0, 0x1000004a0,
       "__TEXT,__const"},
      {"fat", fat, 0x2480, 0x100000480, "arm64:__TEXT,__const"},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    dir.write(c.name, c.image);
    const auto json = tabscout(dir.path(), {"--json", c.name});
    EXPECT_EQ(json.out.substr(0, json.out.find('\n') + 1),
              R"({"type":"find","path":{"text":")" + c.name + R"("},"offset":)" + std::to_string(c.offset) +
                  R"(,"family":"generics","label":"LUT: byte revers.","value":"0x008040c0","size":256,"total":null,)"
                  R"("byte_order":"le","algorithm":"bit reversal","shared_with":[],"kind":"encoding",)"
                  R"("confidence":"high","form":"table","distinctive_bytes":254,"evidence_bits":2004,"address":)" + std::to_string(c.address) + R"(,"section":")" + c.section +
                  "\"}\n")
        << c.name;
    EXPECT_EQ(json.status, 0) << c.name;
    const auto shown = tabscout(dir.path(), {"--addresses", c.name});
    EXPECT_EQ(shown.out, lut_line(c.offset).substr(0, lut_line(c.offset).size() - 1) + " va " + hex8(c.address) + " " +
                             c.section + "\n")
        << c.name;
    // Without --addresses the text line is the report line alone.
    EXPECT_EQ(tabscout(dir.path(), {c.name}).out, lut_line(c.offset)) << c.name;
  }
  // Outside every section (the PE headers), and a file that is no executable: no address.
  dir.write("headers.exe", planted(img::pe_image(pe32), 0x100));
  dir.write("raw.bin", lut_at(0x100));
  for (const char* name : {"headers.exe", "raw.bin"}) {
    EXPECT_EQ(tabscout(dir.path(), {"--addresses", name}).out, lut_line(0x100)) << name;
    const auto json = tabscout(dir.path(), {"--json", name});
    EXPECT_EQ(json.out.find("\"address\""), std::string::npos) << json.out;
  }
}

// --- threads ---------------------------------------------------------------------------

// Many small files, some with a table, some without, one missing among the named inputs:
// the same lines, messages and status with one thread or four.
// Threads the system will not give: as many jobs as asked in 2 GiB of address space for one
// input (one thread is all it takes), and no thread at all where each would need a stack
// larger than the machine (the stack limit sets a thread's stack size).
TEST(FrontLimits, ThreadsTheSystemRefusesAreDoneWithout) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own memory does not fit these limits";
#endif
  const TempDir dir;
  for (const char* name : {"f1.bin", "f2.bin", "f3.bin"}) dir.write(name, lut_at(static_cast<std::size_t>(name[1] - '0')));
  const auto one = shell(dir.path(), "ulimit -v 2097152 && exec \"$TABSCOUT\" -j 300 f1.bin");
  EXPECT_EQ(one.out, lut_line(1));
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.status, 0);
  const auto none = shell(dir.path(), "ulimit -s 67108864 && exec \"$TABSCOUT\" -j 4 f1.bin f2.bin f3.bin");
  EXPECT_EQ(none.out, "f1.bin:" + lut_line(1) + "f2.bin:" + lut_line(2) + "f3.bin:" + lut_line(3));
  EXPECT_EQ(none.err, "tabscout: cannot start a scanning thread (Resource temporarily unavailable); scanning without one\n");
  EXPECT_EQ(none.status, 0);
}

// Far fewer descriptors than files in the queue and threads: every input is scanned, whatever
// the jobs; the walk waits for a descriptor rather than lose an input. One that cannot be
// opened for another reason is still an error.
TEST(FrontLimits, ADescriptorLimitLosesNoInput) {
  const TempDir dir;
  make_dirs(dir, "tree");
  std::string expected;
  // Files that take a while each, so that the walk runs ahead of the threads.
  for (int k = 0; k < 120; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "tree/f%03d.bin", k);
    Bytes bytes = random_bytes(256 * 1024, static_cast<unsigned>(k));
    if (k % 3 == 0) {
      const Bytes table = bit_reversal();
      std::copy(table.begin(), table.end(), bytes.begin() + k);
      expected += std::string(name) + ":" + lut_line(static_cast<std::size_t>(k));
    }
    dir.write(name, bytes);
  }
  for (const char* jobs : {"1", "8", "64"}) {
    const auto r = shell(dir.path(), std::string("ulimit -n 16 && exec \"$TABSCOUT\" -j ") + jobs + " tree missing");
    EXPECT_EQ(r.out, expected) << "-j " << jobs;
    EXPECT_EQ(r.err, "tabscout: missing: No such file or directory\n") << "-j " << jobs;
    EXPECT_EQ(r.status, 2) << "-j " << jobs;
  }
}

// An address space too small for the scans that many jobs would run at once: inputs that find
// no memory are errors named as such, and the run ends with a message and status 2 at worst,
// never by an abort.
TEST(FrontLimits, RunningShortOfMemoryEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own memory does not fit these limits";
#endif
  const TempDir dir;
  make_dirs(dir, "mid");
  for (int k = 0; k < 30; ++k) dir.write("mid/f" + std::to_string(k), random_bytes(200'000, static_cast<unsigned>(k)));
  for (const char* limit : {"60000", "100000", "150000"}) {
    for (const char* format : {"--format=cbom", "-z"}) {
      const auto r = shell(dir.path(), std::string("ulimit -v ") + limit + " && exec \"$TABSCOUT\" " + format + " -j 64 mid");
      EXPECT_LE(r.status, 2) << limit << " " << format << ": " << r.err;
      std::istringstream lines(r.err);
      // libarchive's own message, where it ends the process, is the one other line.
      for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("tabscout: ") || line == "Fatal Internal Error in libarchive: Out of memory")
            << limit << " " << format << ": " << line;
    }
  }
}

TEST(FrontThreads, OutputIsInInputOrderWhateverTheJobs) {
  const TempDir dir;
  std::string expected;
  for (int d = 0; d < 4; ++d) {
    make_dirs(dir, "many/d" + std::to_string(d));
    for (int k = 0; k < 60; ++k) {
      char name[64];
      std::snprintf(name, sizeof name, "many/d%d/f%03d.bin", d, k);
      const std::size_t at = static_cast<std::size_t>(d * 100 + k);
      // Every fifth file holds nothing; every seventh is large enough to take a while.
      if (k % 5 == 0) {
        dir.write(name, text("nothing here"));
        continue;
      }
      dir.write(name, lut_at(at, k % 7 == 0 ? 600'000 : 0));
      expected += std::string(name) + ":" + lut_line(at);
    }
  }
  dir.write("first.bin", lut_at(1));
  const std::string tail = "first.bin:" + lut_line(1);
  for (const char* jobs : {"1", "2", "4", "16"}) {
    const auto r = tabscout(dir.path(), {"-j", jobs, "many", "missing", "first.bin"});
    EXPECT_EQ(r.out, expected + tail) << "-j " << jobs;
    EXPECT_EQ(r.err, "tabscout: missing: No such file or directory\n") << "-j " << jobs;
    EXPECT_EQ(r.status, 2) << "-j " << jobs;
  }
  // JSON too, but for the elapsed time.
  auto without_summary = [](const std::string& out) { return out.substr(0, out.rfind("{\"type\":\"summary\"")); };
  const auto one = tabscout(dir.path(), {"--json", "-j1", "many"});
  const auto four = tabscout(dir.path(), {"--json", "-j4", "many"});
  EXPECT_EQ(without_summary(one.out), without_summary(four.out));
  EXPECT_NE(one.out.rfind("\"finds\":192,\"errors\":0,\"elapsed_s\""), std::string::npos) << one.out;
}


// --- the catalogue as data ----------------------------------------------------------------

const char* const ACME = R"def(# a vendor's cipher
[family acme]
title     = "ACME cipher (vendor SDK 2.1)"
algorithm = "ACME"
kind      = block-cipher

[table "ACME S-box"]
width   = 16
entries = 0x1234 0xa55a 0x0ff0 0x3cc3
          0x7e81 0x6996 0xbd42 0xdb24
)def";

// A family added by one definition file at run time: found in both byte orders with its
// label, algorithm and confidence, listed, and selectable, with no other change.
TEST(FrontCatalogue, AFamilyFromAFileIsFoundListedAndSelectable) {
  if (!have("python3")) GTEST_SKIP() << "no python3";
  const TempDir dir;
  dir.write("acme.def", text(ACME));
  const Words sbox{0x1234, 0xa55a, 0x0ff0, 0x3cc3, 0x7e81, 0x6996, 0xbd42, 0xdb24};
  dir.write("f.bin", Fixture(0x80).at(0x10, le_words(sbox, 2)).at(0x40, be_words(sbox, 2)).bytes());
  const std::string line = "ACME S-box        (0x34125aa5)   16 bytes found at ";
  const auto r = tabscout(dir.path(), {"--catalogue", "acme.def", "f.bin"});
  EXPECT_EQ(r.out, line + "0x00000010\n" + line + "0x00000040 [be]\n");
  EXPECT_EQ(r.status, 0);
  // Without the file the family is unknown, and nothing is found.
  EXPECT_EQ(tabscout(dir.path(), {"f.bin"}).status, 1);
  const auto unknown = tabscout(dir.path(), {"--only", "acme", "f.bin"});
  EXPECT_EQ(unknown.err, "tabscout: unknown family 'acme' in --only; 'tabscout --list' shows the family names\n"
                         "Try 'tabscout --help' for more information.\n");
  // Selection names it like any other, whichever comes first.
  EXPECT_EQ(tabscout(dir.path(), {"--only", "acme,aes", "--catalogue", "acme.def", "--byte-order", "le", "f.bin"}).out,
            line + "0x00000010\n");
  EXPECT_EQ(tabscout(dir.path(), {"--catalogue", "acme.def", "--exclude", "acme", "f.bin"}).status, 1);

  const auto json = tabscout(dir.path(), {"--catalogue", "acme.def", "--json", "f.bin"});
  dir.write("finds.jsonl", text(json.out));
  const auto facts = shell(dir.path(),
                           "exec python3 -c 'import json, sys\n"
                           "for l in open(\"finds.jsonl\"):\n"
                           "  o = json.loads(l)\n"
                           "  if o[\"type\"] == \"find\": print(o[\"family\"], o[\"algorithm\"], o[\"kind\"], "
                           "o[\"confidence\"], o[\"byte_order\"], o[\"shared_with\"])'");
  EXPECT_EQ(facts.out, "acme ACME block-cipher high le []\nacme ACME block-cipher high be []\n");

  const auto list = tabscout(dir.path(), {"--catalogue", "acme.def", "--list"});
  EXPECT_TRUE(list.out.ends_with("acme         ACME cipher (vendor SDK 2.1) [ACME, block-cipher]\n"
                                 "             ACME S-box\n"))
      << list.out;
  const auto list_json = tabscout(dir.path(), {"--catalogue", "acme.def", "--list", "--json"});
  dir.write("list.jsonl", text(list_json.out));
  const auto listed = shell(dir.path(),
                            "exec python3 -c 'import json\n"
                            "rows = [json.loads(l) for l in open(\"list.jsonl\")]\n"
                            "print(len(rows), rows[0][\"name\"], rows[0][\"detector\"], rows[-1][\"origin\"], "
                            "[{k: t[k] for k in (\"label\", \"algorithm\", \"shared_with\")} for t in rows[-1][\"tables\"]], "
                            "rows[-1][\"tables\"][0][\"facts\"][\"primitive\"], "
                            "[r[\"name\"] for r in rows if r[\"name\"] == \"md5\"], "
                            "[t[\"shared_with\"] for r in rows if r[\"name\"] == \"sha1\" for t in r[\"tables\"]])'");
  EXPECT_EQ(listed.out, std::to_string(Catalogue::instance().families().size() + 1) +
                            " generics True acme.def [{'label': 'ACME S-box', 'algorithm': 'ACME', 'shared_with': []}] block-cipher"
                            " ['md5'] [['SHA-0', 'RIPEMD-160']]\n")
      << listed.err;
}

// Each malformed file: one message naming file, line and column, status 2, nothing scanned.
TEST(FrontCatalogue, AMalformedFileStopsTheRunWithOneMessage) {
  const TempDir dir;
  dir.write("f.bin", lut_at(0));
  const std::string head = "[family x]\ntitle = \"X\"\nalgorithm = \"X\"\nkind = hash\n";
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases{
      {head + "[table \"t\"]\nwidth = 32\nbytes = 01 02 03 04 05 06\n",
       "odd.def:7:9: 6 bytes are not a whole number of 32-bit entries"},
      {"[family aes]\ntitle = \"A\"\nalgorithm = \"A\"\nkind = hash\n[table \"t\"]\ntext = \"abcdefgh\"\n",
       "twice.def:1:1: family 'aes' is already defined in catalogue/detectors.def:"},
      {head + "[table \"t\"]\ntext = \"abcdefgh\"\nsize = 3\n", "key.def:7:1: unknown key 'size' in a table"},
      {head + "[set \"s\"]\nwidth = 32\nmembers = 1 2 3\nneed = 4000000000\n",
       "huge.def:8:8: 'need' is 1 to the set's 3 members"},
      {std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "elf.def:1:5: not a definition file: binary data (byte 0x02)"},
  };
  for (const auto& c : cases) {
    const std::string name = c.message.substr(0, c.message.find(':'));
    dir.write(name, text(c.file));
    const auto r = tabscout(dir.path(), {"--catalogue", name, "f.bin"});
    EXPECT_TRUE(r.err.starts_with("tabscout: " + c.message)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
  const auto missing = tabscout(dir.path(), {"--catalogue", "none.def", "f.bin"});
  EXPECT_EQ(missing.err, "tabscout: none.def: cannot be read: No such file or directory\n");
  EXPECT_EQ(missing.status, 2);
  make_dirs(dir, "defs");
  const auto folder = tabscout(dir.path(), {"--catalogue", "defs", "f.bin"});
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "tabscout: defs: cannot be read: Is a directory\n");
  EXPECT_EQ(folder.status, 2);
}

// Lone 4-byte values are low: hidden by default, shown with --min-confidence low.
TEST(FrontCatalogue, TheDefaultConfidenceHidesLoneShortValues) {
  const TempDir dir;
  dir.write("f.bin", three_families());
  EXPECT_EQ(tabscout(dir.path(), {"f.bin"}).out, lut_line(0x40) + sha1_line(0x180));
  EXPECT_EQ(tabscout(dir.path(), {"--min-confidence", "low", "f.bin"}).out,
            lut_line(0x40) + sha1_line(0x180) + crc_line(0x1c0));
  EXPECT_EQ(tabscout(dir.path(), {"--min-confidence", "high", "f.bin"}).out, lut_line(0x40) + sha1_line(0x180));
  const auto bad = tabscout(dir.path(), {"--min-confidence", "sure", "f.bin"});
  EXPECT_EQ(bad.err, "tabscout: invalid confidence 'sure' (low, medium or high)\n"
                     "Try 'tabscout --help' for more information.\n");
  EXPECT_EQ(bad.status, 2);
}


// --- the inventory ------------------------------------------------------------------------------

// -S: a line per file or member with finds, each algorithm once, by kind then name; shared
// tables marked, quantum-vulnerable and weak algorithms named; in JSON an object per unit.
TEST(FrontInventory, TheSummaryNamesEachFilesAlgorithms) {
  const TempDir dir;
  // SHA-1's starting words (shared with RIPEMD-160), the AES S-box, and the bit-reversal table.
  dir.write("a.bin", Fixture(0x40)
                         .at(0x40, truth::aes_sbox())
                         .at(0x180, le_words(hash::kSha1Init, 4))
                         .at(0x200, bit_reversal())
                         .at(0x300, Bytes(8, 0x11))
                         .bytes());
  dir.write("none.bin", Bytes(100, 0x11));
  dir.write("md5.bin", Fixture(0x10).append(le_words(hash::kMd5Init, 4)).append(Bytes(16, 0x11)).bytes());
  const auto r = tabscout(dir.path(), {"-S", "a.bin", "none.bin", "md5.bin"});
  EXPECT_EQ(r.out, "a.bin: AES, SHA-1*, bit reversal [below 128 bits: SHA-1]\n"
                   "md5.bin: MD5* [below 128 bits: MD5]\n");
  EXPECT_EQ(r.status, 0);
  const auto json = tabscout(dir.path(), {"-S", "--json", "md5.bin"});
  EXPECT_EQ(json.out.substr(0, json.out.find('\n') + 1),
            R"({"type":"inventory","path":{"text":"md5.bin"},"algorithms":[{"algorithm":"MD5","kind":"hash",)"
            R"("finds":1,"shared_only":true,"quantum_vulnerable":false,"below_128_bits":true}],)"
            R"("quantum_vulnerable":0,"below_128_bits":1})" "\n");
  EXPECT_EQ(tabscout(dir.path(), {"-S", "none.bin"}).status, 1);
  const auto both = tabscout(dir.path(), {"--format", "cbom", "-S", "a.bin"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(tabscout(dir.path(), {"--format", "xml", "a.bin"}).err,
            "tabscout: invalid format 'xml' (text, json or cbom)\nTry 'tabscout --help' for more information.\n");
}


// --- constants held in code ------------------------------------------------------------------

// SHA-1 compiled for eleven targets (tests/code/fixtures, built by scripts/code-fixtures.sh):
// its round constants found where the instructions build them, with the instruction set.
TEST(FrontCode, ConstantsInInstructionsAreFoundOnEveryArchitecture) {
  const std::string fixtures = std::string(TABSCOUT_SOURCE_DIR) + "/tests/code/fixtures/";
  const std::string label = "SHA-1 round constants in code (0x5a827999) ";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"aarch64", " 492 bytes found at 0x00000044 [code aarch64, 9 constants]"},
      {"arm", " 248 bytes found at 0x00000034 [code arm32, 9 constants]"},
      {"i686", " 441 bytes found at 0x00000046 [code x86, 9 constants]"},
      {"mips", " 320 bytes found at 0x00000040 [code mips, 9 constants]"},
      {"mipsel", " 292 bytes found at 0x00000040 [code mipsel, 9 constants]"},
      {"ppc", " 540 bytes found at 0x00000040 [code ppc, 9 constants]"},
      {"ppc64le", " 676 bytes found at 0x0000004c [code ppc64le, 9 constants]"},
      {"riscv64", " 256 bytes found at 0x00000040 [code riscv, 9 constants]"},
      {"s390x", " 476 bytes found at 0x00000040 [code s390x, 9 constants]"},
      {"thumb", " 184 bytes found at 0x00000034 [code thumb2, 9 constants]"},
      {"x86_64", " 421 bytes found at 0x0000004b [code x86, 9 constants]"},
  };
  const TempDir dir;
  for (const auto& [arch, rest] : cases) {
    const auto r = tabscout(dir.path(), {"--only", "sha1-code", fixtures + arch + "-O2-sha1.o"});
    EXPECT_EQ(r.out, label + rest + "\n") << arch;
  }
  const auto json = tabscout(dir.path(), {"--json", "--only", "sha1-code", fixtures + "riscv64-O2-sha1.o"});
  EXPECT_NE(json.out.find(R"("label":"SHA-1 round constants in code","value":"0x5a827999","size":256,"total":null,)"
                          R"("byte_order":"le","algorithm":"SHA-1","shared_with":[],"kind":"hash",)"
                          R"("confidence":"high","form":"code","architecture":"riscv","members":9,)"),
            std::string::npos)
      << json.out;
}

}  // namespace
}  // namespace tabscout::testing
