// Archives and compressed streams: members and their bytes against the files packed, built
// with the system's own archivers; nesting, depth, plain inputs, damaged and encrypted
// archives, and the decompression-bomb limits.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inputs/inputs.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace archive_test {

using front::ArchiveLimits;
using front::FileSource;
using front::for_each_member;

// True when the shell's `command -v` finds the tool on PATH; tests call it first so that a missing
// archiver skips a case instead of failing it.
bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command in a folder; true when it succeeded.
bool shell(const std::string& folder, const std::string& command) {
  // The folder is single-quoted and the command is wrapped in braces, so every part of a pipeline
  // or `&&` chain runs in that folder and all its output is discarded. A zero status means the
  // last command of the group succeeded; with `&&`, every command before it succeeded too.
  return std::system(("cd '" + folder + "' && { " + command + " ; } >/dev/null 2>&1").c_str()) == 0;
}

// Sizes the string from `filesystem::file_size` and then reads that many bytes. A missing path
// throws from `file_size` before anything is read.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Parent folders are created first, so names such as "a/b/deep.bin" can be written into a fresh
// tree. The temporary stream is flushed and closed at the end of the statement.
void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fixed seed gives the same bytes on every run. Each byte is the low 8 bits of one 32-bit draw,
// so the data barely compresses and its size survives packing.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

// Reads each member whole (in odd chunks) and keeps what it got and the errors.
struct Recorder : front::MemberVisitor {
  // What one delivered member produced: its bytes, whether a read failed, and the size and file
  // flag taken from the `Member`.
  struct Got {
    std::string bytes;
    bool failed = false;
    // The size the walker reported for the member, when it knows one.
    std::optional<std::uint64_t> size;
    // Whether the member arrived with a file attached (a non-null `member.file`), as opposed to a
    // stream.
    bool file = false;
  };
  std::map<std::string, Got> members;  // by member path
  // Member paths in delivery order. A repeated path shows up twice here but only once in
  // `members`.
  std::vector<std::string> order;
  std::vector<std::string> errors;     // ArchiveError::text()

  // Checks that the path is the joined names, then drains the data. A read of 0 ends the member,
  // and `nullopt` marks it failed. The bytes read before a failure are kept, which is how the
  // tests measure what was given before damage.
  void on_member(const front::Member& member, ByteSource& data) override {
    EXPECT_EQ(front::join_member_path(member.names), member.path);
    Got got{{}, false, member.size, member.file != nullptr};
    // 3001 is not a multiple of tar's 512-byte blocks or of any power of two, so the reads cross
    // the readers' internal boundaries.
    std::vector<std::uint8_t> chunk(3001);
    for (;;) {
      const auto n = data.read(chunk);
      // An empty optional means the source failed mid-member. This is different from the clean end
      // that a count of zero signals.
      if (!n) {
        got.failed = true;
        break;
      }
      if (*n == 0) break;
      got.bytes.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    order.push_back(member.path);
    // Assigning into the map means a later member with the same path replaces the earlier record.
    members[member.path] = std::move(got);
  }
  void on_error(const front::ArchiveError& error) override { errors.push_back(error.text()); }
};

// Reads through a seekable `FileSource`. It also checks that the member and error counts returned
// by `for_each_member` match what the visitor was handed. If the open fails, the test is marked
// failed and an empty recorder is returned.
Recorder walk_file(const std::string& path, const ArchiveLimits& limits = {}) {
  Recorder recorder;
  auto opened = FileSource::open(path);
  EXPECT_TRUE(opened.source) << path;
  if (!opened.source) return recorder;
  const auto result = for_each_member(*opened.source, path, limits, recorder);
  EXPECT_EQ(result.members, recorder.order.size());
  EXPECT_EQ(result.errors, recorder.errors.size());
  return recorder;
}

// A stream that cannot seek, giving at most `step` bytes a read.
class MemorySource : public ByteSource {
 public:
  // `step` caps every read, whatever the caller's buffer size.
  MemorySource(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    // The remaining count is 0 at the end, so a read there returns 0, meaning end; this source
    // never fails. Example: 2500 bytes with step 1000 and a 3001-byte buffer give 1000, 1000, 500,
    // then 0.
    const std::size_t n = std::min({out.size(), step_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// Loads the whole file into memory and serves it 1000 bytes at a time with no seeking. Unlike
// `walk_file`, it does not check the counts returned by the walk.
Recorder walk_stream(const std::string& path, const ArchiveLimits& limits = {}) {
  Recorder recorder;
  MemorySource source(file_bytes(path), 1000);
  for_each_member(source, path, limits, recorder);
  return recorder;
}

// A folder of files to pack: nested folders, a large incompressible member, an empty one.
class PackedTree : public ::testing::Test {
 protected:
  // The four files cover distinct cases. random.bin is 300000 incompressible bytes, deep.bin is
  // 5000 random bytes followed by 70000 'z' and sits two folders down, and empty has zero length.
  void SetUp() override {
    files_ = {
        {"top.txt", "top level text\n"},
        {"a/random.bin", random_bytes(300000, 1)},
        {"a/b/deep.bin", random_bytes(5000, 2) + std::string(70000, 'z')},
        {"a/empty", ""},
    };
    for (const auto& [name, bytes] : files_) write_file(tree() + "/" + name, bytes);
  }
  // Archives are written beside the tree by `out()`, not inside it, so packing "." never picks up
  // an earlier archive.
  std::string tree() const { return dir_.path() + "/tree"; }
  std::string out(const std::string& name) const { return dir_.path() + "/" + name; }

  // Every packed file came out whole under its own name (with a prefix such as "./"), and
  // nothing else did.
  void expect_tree(const Recorder& got, const std::string& prefix = "") {
    EXPECT_TRUE(got.errors.empty()) << ::testing::PrintToString(got.errors);
    // The counts must match exactly, so folders such as a/ and a/b/ must not arrive as members.
    EXPECT_EQ(got.members.size(), files_.size()) << ::testing::PrintToString(got.order);
    for (const auto& [name, bytes] : files_) {
      const auto found = got.members.find(prefix + name);
      ASSERT_NE(found, got.members.end()) << prefix + name << " in " << ::testing::PrintToString(got.order);
      EXPECT_FALSE(found->second.failed) << name;
      // Comparing inside `EXPECT_TRUE` rather than `EXPECT_EQ` keeps a mismatch report to the name
      // only, without printing 300000 bytes.
      EXPECT_TRUE(found->second.bytes == bytes) << name;
    }
  }

  TempDir dir_;
  std::map<std::string, std::string> files_;
};

// One way to build a test input. `tool` is the program checked with `have()`, which for compressed
// tars is the compressor rather than tar itself.
struct Packer {
  const char* tool;
  const char* archive;
  const char* command;  // run in the tree's folder; "@" stands for the archive's path
  const char* prefix;   // what the archiver puts before each name
};

TEST_F(PackedTree, EveryArchiveFormatGivesEveryMemberWhole) {
  // t.jar is zipped with `-Z store`, so its members are stored uncompressed. t.tgz packs
  // ./-prefixed paths, so its names come back with "./". The 7z and iso rows are only walked from
  // a file.
  const std::vector<Packer> packers{
      {"zip", "t.zip", "zip -qr @ top.txt a", ""},
      {"zip", "t.jar", "zip -qr -Z store @ top.txt a", ""},
      {"bsdtar", "t.tar", "bsdtar -cf @ top.txt a", ""},
      {"xz", "t.tar.xz", "tar -cJf @ top.txt a", ""},
      {"gzip", "t.tgz", "tar -czf @ ./top.txt ./a", "./"},
      {"bzip2", "t.tar.bz2", "tar -cjf @ top.txt a", ""},
      {"zstd", "t.tar.zst", "tar -cf - top.txt a | zstd -q -o @", ""},
      {"lz4", "t.tar.lz4", "tar -cf - top.txt a | lz4 -q - @", ""},
      {"cpio", "t.cpio", "find top.txt a | cpio -o -H newc > @", ""},
      {"ar", "t.a", "ar rc @ top.txt a/random.bin a/b/deep.bin a/empty", ""},
      {"7z", "t.7z", "7z a -bd @ top.txt a", ""},
      {"genisoimage", "t.iso", "genisoimage -quiet -R -o @ .", ""},
  };
  for (const auto& packer : packers) {
    SCOPED_TRACE(packer.archive);
    if (!have(packer.tool)) {
      std::cout << "skipped " << packer.archive << ": no " << packer.tool << "\n";
      continue;
    }
    std::string command = packer.command;
    // Only the first '@' is replaced, and each command holds exactly one.
    command.replace(command.find('@'), 1, out(packer.archive));
    ASSERT_TRUE(shell(tree(), command)) << command;
    // The ar archive is flat, so members are expected under their base names in the order given on
    // the ar command line.
    if (std::string(packer.tool) == "ar") {
      // ar keeps base names only.
      const Recorder got = walk_file(out(packer.archive));
      EXPECT_TRUE(got.errors.empty()) << ::testing::PrintToString(got.errors);
      EXPECT_EQ(got.order, (std::vector<std::string>{"top.txt", "random.bin", "deep.bin", "empty"}));
      EXPECT_TRUE(got.members.at("deep.bin").bytes == files_["a/b/deep.bin"]);
      continue;
    }
    // Each archive is checked once through a seekable file and, except for 7z, once more through a
    // 1000-byte non-seeking stream.
    expect_tree(walk_file(out(packer.archive)), packer.prefix);
    // From a stream that cannot seek, the same (7-Zip needs seeking: an error instead).
    if (std::string(packer.tool) != "7z") expect_tree(walk_stream(out(packer.archive)), packer.prefix);
  }
}

// A member inside a tar comes out as a stream that cannot seek, so the 7-Zip member cannot be
// opened. It must be reported by its full name and still delivered as its raw bytes.
TEST_F(PackedTree, SevenZipInsideAStreamIsAnErrorNamingIt) {
  if (!have("7z")) GTEST_SKIP() << "no 7z";
  // `-C ..` makes the tar member name plain "t.7z", with no folder part.
  ASSERT_TRUE(shell(tree(), "7z a -bd " + out("t.7z") + " top.txt && tar -cf " + out("t7.tar") + " -C .. t.7z"));
  const Recorder got = walk_file(out("t7.tar"));
  // The error names the container path, then '!', then the member path.
  EXPECT_EQ(got.errors, std::vector<std::string>{out("t7.tar") + "!t.7z: a 7-Zip archive, which can be read only "
                                                                 "from a seekable file; scanned as plain bytes"});
  ASSERT_EQ(got.order, std::vector<std::string>{"t.7z"});
  EXPECT_TRUE(got.members.at("t.7z").bytes == file_bytes(out("t.7z")));
}

TEST(Compressed, BareStreamsGiveOneMemberNamedAsDecompressed) {
  TempDir dir;
  const std::string text = "plain text that compresses\n" + random_bytes(20000, 3);
  write_file(dir.path() + "/blob", text);
  const std::vector<Packer> packers{
      {"gzip", "blob.gz", "gzip -c blob > @", "blob"},
      {"xz", "blob.xz", "xz -c blob > @", "blob"},
      {"bzip2", "blob.bz2", "bzip2 -c blob > @", "blob"},
      {"zstd", "blob.zst", "zstd -q -c blob > @", "blob"},
      {"lz4", "blob.lz4", "lz4 -q -c blob > @", "blob"},
      {"gzip", "blob.tgz", "gzip -c blob > @", "blob.tar"},
      {"gzip", "blob.bin", "gzip -c blob > @", "data"},
      {"xz", "blob.gz.xz", "gzip -c blob | xz -c > @", "blob"},
  };
  for (const auto& packer : packers) {
    SCOPED_TRACE(packer.archive);
    if (!have(packer.tool)) continue;
    std::string command = packer.command;
    command.replace(command.find('@'), 1, dir.path() + "/" + packer.archive);
    ASSERT_TRUE(shell(dir.path(), command));
    // Every stream must give the same single member from a file and from a non-seeking stream.
    for (const Recorder& got : {walk_file(dir.path() + "/" + packer.archive),
                                walk_stream(dir.path() + "/" + packer.archive)}) {
      EXPECT_TRUE(got.errors.empty()) << ::testing::PrintToString(got.errors);
      ASSERT_EQ(got.order, std::vector<std::string>{packer.prefix});
      EXPECT_TRUE(got.members.at(packer.prefix).bytes == text);
    }
  }
}

TEST(PlainInput, IsDeliveredOnceWholeWithoutAMemberName) {
  TempDir dir;
  std::string numbers;  // text that the mtree reader would take for a list of entries
  // The text runs from 1 to 20000, one number per line.
  for (int i = 1; i <= 20000; ++i) numbers += std::to_string(i) + "\n";
  // The inputs are random bytes, list-like text, an empty file, all zeros, and "PK", which is two
  // bytes that begin like a zip but are far too short to be one.
  const std::vector<std::pair<std::string, std::string>> inputs{
      {"random", random_bytes(200000, 4)},
      {"numbers", numbers},
      {"empty", ""},
      {"zeros", std::string(100000, '\0')},
      {"short", "PK"},
  };
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    write_file(dir.path() + "/" + name, bytes);
    const Recorder from_file = walk_file(dir.path() + "/" + name);
    EXPECT_TRUE(from_file.errors.empty()) << ::testing::PrintToString(from_file.errors);
    // A plain input is delivered once under the empty member path.
    ASSERT_EQ(from_file.order, std::vector<std::string>{""});
    EXPECT_TRUE(from_file.members.at("").bytes == bytes);
    // An empty file has no known size, so it is a stream.
    EXPECT_EQ(from_file.members.at("").file, !bytes.empty());
    const Recorder from_stream = walk_stream(dir.path() + "/" + name);
    ASSERT_EQ(from_stream.order, std::vector<std::string>{""});
    // From a stream the member never carries a file, whatever its size.
    EXPECT_TRUE(from_stream.members.at("").bytes == bytes);
    EXPECT_FALSE(from_stream.members.at("").file);
  }
}

// The zip is appended to /bin/true, and `zip -A` adjusts its offsets. The walker must still give
// the whole file as one unnamed member rather than open inside.txt.
TEST(PlainInput, AnExecutableCarryingAnArchiveIsScannedAsItIs) {
  if (!have("zip")) GTEST_SKIP() << "no zip";
  TempDir dir;
  write_file(dir.path() + "/inside.txt", "packed");
  ASSERT_TRUE(shell(dir.path(), "zip -q z.zip inside.txt && cat /bin/true z.zip > sfx && zip -qA sfx"));
  const std::string bytes = file_bytes(dir.path() + "/sfx");
  const Recorder got = walk_file(dir.path() + "/sfx");
  EXPECT_TRUE(got.errors.empty()) << ::testing::PrintToString(got.errors);
  ASSERT_EQ(got.order, std::vector<std::string>{""});
  EXPECT_TRUE(got.members.at("").bytes == bytes);
}

// outer.zip holds readme.txt and inner.tar.gz, which holds lib/x.so and a gzip file.
class Nested : public ::testing::Test {
 protected:
  // `gzip` replaces notes with notes.gz. The tar.gz is written one folder up, beside readme.txt,
  // and then both are zipped. A skip inside `SetUp` also skips the test body.
  void SetUp() override {
    if (!have("zip")) GTEST_SKIP() << "no zip";
    write_file(d() + "/in/lib/x.so", so_);
    write_file(d() + "/in/notes", notes_);
    write_file(d() + "/readme.txt", readme_);
    ASSERT_TRUE(shell(d() + "/in", "gzip notes && tar -czf ../inner.tar.gz lib notes.gz"));
    ASSERT_TRUE(shell(d(), "zip -q outer.zip readme.txt inner.tar.gz"));
  }
  std::string d() const { return dir_.path(); }

  TempDir dir_;
  // Member initializers run at construction, before `SetUp` writes these strings to disk.
  std::string so_ = random_bytes(100000, 5);
  std::string notes_ = "some notes\n";
  std::string readme_ = "read me\n";
};

TEST_F(Nested, MembersOfMembersAreNamedFromTheOutside) {
  // Names nest with '!', and the member of a bare gzip is named by stripping ".gz".
  for (const Recorder& got : {walk_file(d() + "/outer.zip"), walk_stream(d() + "/outer.zip")}) {
    EXPECT_TRUE(got.errors.empty()) << ::testing::PrintToString(got.errors);
    ASSERT_EQ(got.order,
              (std::vector<std::string>{"readme.txt", "inner.tar.gz!lib/x.so", "inner.tar.gz!notes.gz!notes"}));
    EXPECT_TRUE(got.members.at("inner.tar.gz!lib/x.so").bytes == so_);
    // The tar header gives the size up front, so it is reported before the bytes are read.
    EXPECT_EQ(got.members.at("inner.tar.gz!lib/x.so").size, so_.size());
    EXPECT_EQ(got.members.at("inner.tar.gz!notes.gz!notes").bytes, notes_);
    EXPECT_EQ(got.members.at("readme.txt").bytes, readme_);
  }
}

TEST_F(Nested, PastTheDepthLimitMembersArePlainBytes) {
  ArchiveLimits two_deep;
  two_deep.depth = 2;
  const Recorder two = walk_file(d() + "/outer.zip", two_deep);
  EXPECT_EQ(two.order, (std::vector<std::string>{"readme.txt", "inner.tar.gz!lib/x.so", "inner.tar.gz!notes.gz"}));
  EXPECT_TRUE(two.members.at("inner.tar.gz!notes.gz").bytes == file_bytes(d() + "/in/notes.gz"));

  ArchiveLimits one_deep;
  one_deep.depth = 1;
  const Recorder one = walk_file(d() + "/outer.zip", one_deep);
  EXPECT_EQ(one.order, (std::vector<std::string>{"readme.txt", "inner.tar.gz"}));
  EXPECT_TRUE(one.members.at("inner.tar.gz").bytes == file_bytes(d() + "/inner.tar.gz"));

  ArchiveLimits none;
  none.depth = 0;
  const Recorder zero = walk_file(d() + "/outer.zip", none);
  // With nothing opened, the single member has the empty path and holds the whole zip.
  EXPECT_EQ(zero.order, std::vector<std::string>{""});
  EXPECT_TRUE(zero.members.at("").bytes == file_bytes(d() + "/outer.zip"));
}

TEST_F(Nested, TheMemberCapStopsTheWholeInput) {
  // readme.txt, inner.tar.gz, lib/x.so: a container counts as a member too.
  ArchiveLimits three_members;
  three_members.members = 3;
  // The count runs readme.txt 1, inner.tar.gz 2, lib/x.so 3. notes.gz would be the fourth, so it
  // is named in the error and nothing after it is delivered.
  const Recorder got = walk_file(d() + "/outer.zip", three_members);
  EXPECT_EQ(got.order, (std::vector<std::string>{"readme.txt", "inner.tar.gz!lib/x.so"}));
  EXPECT_EQ(got.errors, std::vector<std::string>{d() + "/outer.zip!inner.tar.gz!notes.gz: stopped: more than 3 "
                                                       "members, the limit for one input; the rest of it is not read"});
}

// 32 MiB of zeros in about 150 KiB of gzip, and a zip holding it.
class Bomb : public ::testing::Test {
 protected:
  // The zip uses `-0`, so zeros.gz is stored inside it unchanged and the bomb sits one level down.
  void SetUp() override {
    if (!have("zip")) GTEST_SKIP() << "no zip";
    write_file(d() + "/small.txt", "small");
    ASSERT_TRUE(shell(d(), "head -c 32M /dev/zero | gzip -1 > zeros.gz && zip -q -0 bomb.zip zeros.gz small.txt"));
  }
  std::string d() const { return dir_.path(); }
  TempDir dir_;
};

TEST_F(Bomb, TheMemberSizeLimitStopsTheMemberAndNamesIt) {
  ArchiveLimits limits;
  // 1 << 20 bytes is 1 MiB.
  limits.member_size = 1 << 20;
  const Recorder got = walk_file(d() + "/zeros.gz", limits);
  ASSERT_EQ(got.order, std::vector<std::string>{"zeros"});
  const auto& zeros = got.members.at("zeros");
  EXPECT_TRUE(zeros.failed);
  // The reader may overrun the limit by up to one more MiB before it stops, but it may not stop
  // short of it.
  EXPECT_GE(zeros.bytes.size(), std::size_t{1} << 20);
  EXPECT_LE(zeros.bytes.size(), std::size_t{2} << 20);
  EXPECT_EQ(zeros.bytes.find_first_not_of('\0'), std::string::npos);
  EXPECT_EQ(got.errors, std::vector<std::string>{d() + "/zeros.gz!zeros: stopped: expanded past 1 MiB, the limit "
                                                       "for one member; the rest of its container is not read"});

  // Nested in a zip: the member inside is named, and the zip's other members are still read.
  const Recorder nested = walk_file(d() + "/bomb.zip", limits);
  EXPECT_EQ(nested.order, (std::vector<std::string>{"zeros.gz!zeros", "small.txt"}));
  EXPECT_EQ(nested.errors,
            std::vector<std::string>{d() + "/bomb.zip!zeros.gz!zeros: stopped: expanded past 1 MiB, the limit "
                                           "for one member; the rest of its container is not read"});
  EXPECT_EQ(nested.members.at("small.txt").bytes, "small");
}

// 32 MiB from about 150 KiB is over 200 times, far past a ratio of 20, so the ratio limit, not a
// size limit, must stop it. This is checked from the bare gzip file and from the zip as a
// non-seeking stream.
TEST_F(Bomb, TheRatioLimitStopsTheInput) {
  ArchiveLimits limits;
  limits.ratio = 20;
  limits.ratio_floor = 1 << 20;
  for (const Recorder& got : {walk_file(d() + "/zeros.gz", limits), walk_stream(d() + "/bomb.zip", limits)}) {
    ASSERT_EQ(got.errors.size(), 1U);
    EXPECT_NE(got.errors[0].find("zeros: stopped: "), std::string::npos) << got.errors[0];
    EXPECT_NE(got.errors[0].find("expanded more than 20 times"), std::string::npos) << got.errors[0];
    ASSERT_FALSE(got.order.empty());
    // Whatever member stopped first, it must have been cut off by 16 MiB, half of the 32 MiB it
    // would expand to.
    EXPECT_LE(got.members.at(got.order[0]).bytes.size(), std::size_t{16} << 20);
  }
}

// Compressed streams embedded at odd offsets of random bytes (tests/data/carve, made by its
// script): each decompresses to the same payload, which starts with the CRC-32 table.
class Carve : public ::testing::Test {
 protected:
  // The path is built from the test-data folder set at compile time.
  static std::string fixture() {
    std::string path = TABSCOUT_TEST_DATA;  // appended, not added: g++ 12 misjudges the bounds of the sum
    path.append("/carve/streams.bin");
    return path;
  }
  // Carving is off in default limits and must be turned on. The depth stays at the default unless
  // one is given.
  static ArchiveLimits carving(unsigned depth = ArchiveLimits{}.depth) {
    ArchiveLimits limits;
    limits.carve = true;
    limits.depth = depth;
    return limits;
  }
  // This is the expected delivery order. The whole input comes first under "", then each stream
  // named input@hex-offset.extension. The last entry is an xz stream found at offset 0x1f4 (500)
  // inside the decompressed bytes of the gzip at 0x426b.
  static const std::vector<std::string>& streams() {
    static const std::vector<std::string> names{
        "",
        "streams.bin@0x1003.gz",
        "streams.bin@0x184a.xz",
        "streams.bin@0x20a9.lzma",
        "streams.bin@0x28db.zst",
        "streams.bin@0x30ec.bz2",
        "streams.bin@0x3a43.lz4",
        "streams.bin@0x426b.gz",
        "streams.bin@0x426b.gz!streams.bin@0x426b.gz@0x1f4.xz",
    };
    return names;
  }
  // What each stream holds: the table, zeros, and some text, as the script writes them.
  static std::string payload() {
    // The table has 256 entries of 4 bytes, least significant byte first, 1024 bytes in all. With
    // 2048 zeros and 64 copies of a 16-character phrase (1024 bytes), the payload is 4096 bytes.
    std::string table;
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // One reflected CRC-32 step per bit, eight per entry, with the polynomial shown.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      for (int b = 0; b < 4; ++b) table += static_cast<char>((c >> (8 * b)) & 0xff);
    }
    std::string text;
    for (int i = 0; i < 64; ++i) text += "embedded stream ";
    return table + std::string(2048, '\0') + text;
  }
};

TEST_F(Carve, EachFormatOpensAtItsOffsetFromAFileAndFromAStream) {
  for (const Recorder& got : {walk_file(fixture(), carving()), walk_stream(fixture(), carving())}) {
    EXPECT_TRUE(got.errors.empty()) << ::testing::PrintToString(got.errors);
    ASSERT_EQ(got.order, streams());
    // With carving on, the input itself is still delivered whole, ahead of the carved streams.
    EXPECT_EQ(got.members.at("").bytes, file_bytes(fixture()));
    for (std::size_t i = 1; i < streams().size(); ++i) {
      const auto& member = got.members.at(streams()[i]);
      // The gzip at 0x426b holds random bytes, an xz stream and more random bytes, so only the xz
      // header at offset 500 is checked.
      if (streams()[i] == "streams.bin@0x426b.gz") {
        EXPECT_EQ(member.bytes.substr(500, 6), "\xfd" "7zXZ" + std::string(1, '\0'));  // random, xz, random
        continue;
      }
      EXPECT_TRUE(member.bytes == payload()) << streams()[i];
    }
  }
}

TEST_F(Carve, TheDepthLimitBoundsNestingAndWithoutCarvingNothingOpens) {
  // At depth 2 the xz nested inside the gzip would be a third level, so only that last name is
  // missing.
  const Recorder shallow = walk_file(fixture(), carving(2));
  EXPECT_EQ(shallow.order, std::vector<std::string>(streams().begin(), streams().end() - 1));
  // Default limits do not carve, so only the whole input is delivered.
  const Recorder plain = walk_file(fixture());
  EXPECT_EQ(plain.order, std::vector<std::string>{""});
}

TEST_F(Carve, RandomAndDamagedStreamsGiveNoMemberAndNoError) {
  const TempDir dir;
  // Random bytes; and the fixture with the body of each stream holding the table overwritten past
  // its header (the last gzip stream is left: its nested xz stream, stored, stays whole).
  std::string damaged = file_bytes(fixture());
  // For six of the streams, bytes from 40 to 399 past the start are overwritten with a fixed
  // pattern (i * 7), leaving headers that look valid over broken bodies.
  for (const std::size_t at : {0x1003UL, 0x184aUL, 0x20a9UL, 0x28dbUL, 0x30ecUL, 0x3a43UL})
    for (std::size_t i = at + 40; i < at + 400; ++i) damaged[i] = static_cast<char>(i * 7);
  write_file(dir.path() + "/random.bin", random_bytes(std::size_t{8} << 20, 11));
  write_file(dir.path() + "/damaged.bin", damaged);
  // 8 MiB of random bytes must give no carved member at all.
  const Recorder random = walk_file(dir.path() + "/random.bin", carving());
  EXPECT_EQ(random.order, std::vector<std::string>{""});
  EXPECT_TRUE(random.errors.empty());
  const Recorder broken = walk_file(dir.path() + "/damaged.bin", carving());
  EXPECT_TRUE(broken.errors.empty()) << ::testing::PrintToString(broken.errors);
  // A damaged stream may still yield a member, but never the full payload. Neither case may raise
  // an error.
  for (const std::string& name : broken.order)
    if (!name.empty() && !name.starts_with("damaged.bin@0x426b")) {
      EXPECT_FALSE(broken.members.at(name).bytes == payload()) << name;
    }
}

TEST_F(Carve, ACarvedBombStopsAtTheMemberLimitAndIsNamed) {
  const TempDir dir;
  if (!have("gzip")) GTEST_SKIP() << "no gzip";
  // 777 random bytes is 0x309, so the gzip stream begins at offset 0x309. The same bytes follow
  // it.
  write_file(dir.path() + "/head", random_bytes(777, 3));
  ASSERT_TRUE(shell(dir.path(), "{ cat head; head -c 16M /dev/zero | gzip -1; cat head; } > fw.bin"));
  ArchiveLimits limits = carving();
  limits.member_size = 1 << 20;
  const Recorder got = walk_file(dir.path() + "/fw.bin", limits);
  // The whole input comes first, then the carved gzip cut at 1 MiB and named by its offset.
  ASSERT_EQ(got.order, (std::vector<std::string>{"", "fw.bin@0x309.gz"}));
  EXPECT_LE(got.members.at("fw.bin@0x309.gz").bytes.size(), std::size_t{2} << 20);
  EXPECT_EQ(got.errors, std::vector<std::string>{dir.path() + "/fw.bin!fw.bin@0x309.gz: stopped: expanded past "
                                                              "1 MiB, the limit for one member; the rest of its "
                                                              "container is not read"});
}

TEST(Damaged, ErrorsNameTheMemberAndTheWalkGoesOn) {
  if (!have("zip")) GTEST_SKIP() << "no zip";
  TempDir dir;
  const std::string d = dir.path();
  const std::string first = random_bytes(40000, 6);
  const std::string second = std::string(200000, 'q') + random_bytes(1000, 7);
  write_file(d + "/first.bin", first);
  write_file(d + "/second.bin", second);
  write_file(d + "/third.txt", "third");

  // Deflated data with bytes changed in the middle of the second member.
  ASSERT_TRUE(shell(d, "zip -q good.zip first.bin second.bin third.txt"));
  std::string zip = file_bytes(d + "/good.zip");
  // The first "second.bin" in the zip is the name in that member's local header, so 200 bytes on
  // lands in its deflated data.
  const std::size_t second_at = zip.find("second.bin");
  ASSERT_NE(second_at, std::string::npos);
  // 40 bytes are XORed with 0x5a in place, leaving the zip's layout intact.
  for (std::size_t i = 0; i < 40; ++i) zip[second_at + 200 + i] = static_cast<char>(zip[second_at + 200 + i] ^ 0x5a);
  write_file(d + "/bad.zip", zip);
  const Recorder got = walk_file(d + "/bad.zip");
  EXPECT_TRUE(got.members.at("first.bin").bytes == first);
  EXPECT_TRUE(got.members.at("second.bin").failed);
  EXPECT_EQ(got.members.at("third.txt").bytes, "third");
  ASSERT_EQ(got.errors.size(), 1U);
  // `rfind` at position 0 returns 0 only when the error starts with that prefix.
  EXPECT_EQ(got.errors[0].rfind(d + "/bad.zip!second.bin: ", 0), 0U) << got.errors[0];

  // A tar.gz cut short in its second member: the first member whole, an error for the second.
  write_file(d + "/big.bin", random_bytes(100000, 9));
  // first.bin's 40000 random bytes and headers take about 41 KB of gzip, so cutting at 70000 bytes
  // lands inside big.bin's data.
  ASSERT_TRUE(shell(d, "tar -czf cut.tgz first.bin big.bin && head -c 70000 cut.tgz > cut2.tgz"));
  for (const Recorder& cut : {walk_file(d + "/cut2.tgz"), walk_stream(d + "/cut2.tgz")}) {
    EXPECT_TRUE(cut.members.at("first.bin").bytes == first);
    EXPECT_TRUE(cut.members.at("big.bin").failed);
    ASSERT_EQ(cut.errors.size(), 1U) << ::testing::PrintToString(cut.errors);
    EXPECT_EQ(cut.errors[0].rfind(d + "/cut2.tgz!big.bin: ", 0), 0U) << cut.errors[0];
  }

  // A zip header and then nothing sensible: an error, and the bytes are scanned as they are.
  const std::string fake = std::string("PK\x03\x04", 4) + random_bytes(3000, 8);
  write_file(d + "/fake.zip", fake);
  for (const Recorder& not_zip : {walk_file(d + "/fake.zip"), walk_stream(d + "/fake.zip")}) {
    ASSERT_EQ(not_zip.errors.size(), 1U);
    // A failed open is named against the input itself, not a member, and the same bytes are then
    // delivered as the unnamed member.
    EXPECT_EQ(not_zip.errors[0].rfind(d + "/fake.zip: not readable as ", 0), 0U) << not_zip.errors[0];
    EXPECT_NE(not_zip.errors[0].find("; scanned as plain bytes"), std::string::npos);
    ASSERT_EQ(not_zip.order, std::vector<std::string>{""});
    EXPECT_TRUE(not_zip.members.at("").bytes == fake);
  }
}

// Tar archives damaged or cut where the headers are: every byte before the damage is given,
// the members after a damaged header are still found, and a cut is always an error, whether
// inside a member's data, inside a header, or at a member's end.
TEST(Damaged, TarHeadersDamagedOrCutLoseNothingBeforeTheDamage) {
  // Tar works in 512-byte blocks, with a header block before each member's data.
  if (!have("tar") || !have("gzip")) GTEST_SKIP() << "no tar or gzip";
  TempDir dir;
  const std::string d = dir.path();
  const std::vector<std::pair<std::string, std::string>> files{
      {"f1.bin", random_bytes(300, 11)}, {"f2.bin", random_bytes(5000, 12)},
      {"f3.bin", random_bytes(700, 13)}, {"f4.bin", random_bytes(10, 14)}};
  for (const auto& [name, bytes] : files) write_file(d + "/" + name, bytes);
  ASSERT_TRUE(shell(d, "tar --format=ustar -cf four.tar f1.bin f2.bin f3.bin f4.bin"));
  const std::string tar = file_bytes(d + "/four.tar");
  // f1's 300 bytes fit in one data block, so f2's header starts at 1024.
  constexpr std::size_t second = 1024;  // f1's header and its one block of data
  std::string badsum = tar;
  // Offset 148 is inside the header's checksum field. Changing one digit breaks the checksum.
  badsum[second + 148] = static_cast<char>(badsum[second + 148] == '7' ? '1' : '7');  // the checksum field
  write_file(d + "/badsum.tar", badsum);
  // Keeps f2's header and 3000 of its 5000 data bytes.
  write_file(d + "/cut-data.tar", tar.substr(0, second + 512 + 3000));
  // Cuts 300 bytes into f2's 512-byte header.
  write_file(d + "/cut-header.tar", tar.substr(0, second + 300));
  // Cuts exactly where f1's data ends, before any end-of-archive blocks.
  write_file(d + "/cut-between.tar", tar.substr(0, second));
  ASSERT_TRUE(shell(d, "gzip -c cut-header.tar > cut-header.tgz"));

  const std::string truncated = ": Truncated tar archive: it ends without its end-of-archive blocks";
  struct Case {
    std::string file;
    std::vector<std::string> members;  // whole, in this order
    std::vector<std::string> errors;   // after the container's path
    std::size_t cut_f2 = 0;            // f2 given up to here, then failing
  };
  const std::vector<Case> cases{
      {"badsum.tar", {"f1.bin", "f3.bin", "f4.bin"},
       {": damaged member header (Damaged tar archive): 5632 bytes passed over up to the next readable member"}},
      {"cut-data.tar", {"f1.bin", "f2.bin"}, {"!f2.bin: Truncated tar archive"}, 3000},
      {"cut-header.tar", {"f1.bin"}, {truncated}},
      {"cut-between.tar", {"f1.bin"}, {truncated}},
      {"cut-header.tgz", {"f1.bin"}, {truncated}},
  };
  for (const Case& c : cases) {
    const std::string path = d + "/" + c.file;
    for (const Recorder& got : {walk_file(path), walk_stream(path)}) {
      EXPECT_EQ(got.order, c.members) << c.file;
      for (const auto& [name, bytes] : files) {
        if (!got.members.contains(name)) continue;
        const Recorder::Got& member = got.members.at(name);
        // Only f2 in cut-data.tar is partial, and it must fail after exactly 3000 bytes. Every
        // other delivered member must be whole and not failed.
        const std::size_t expected = name == "f2.bin" && c.cut_f2 != 0 ? c.cut_f2 : bytes.size();
        EXPECT_TRUE(member.bytes == bytes.substr(0, expected)) << c.file << " " << name << " " << member.bytes.size();
        EXPECT_EQ(member.failed, expected != bytes.size()) << c.file << " " << name;
      }
      std::vector<std::string> errors;
      // The expected errors are stored without the input path, which is prefixed here.
      for (const std::string& e : c.errors) errors.push_back(path + e);
      EXPECT_EQ(got.errors, errors) << c.file;
    }
  }
}

TEST(Damaged, EncryptedMembersAreNamedAndSkipped) {
  if (!have("zip")) GTEST_SKIP() << "no zip";
  TempDir dir;
  write_file(dir.path() + "/secret.txt", "secret");
  write_file(dir.path() + "/open.txt", "open");
  // `-P` encrypts secret.txt. open.txt is then added to the same zip without a password.
  ASSERT_TRUE(shell(dir.path(), "zip -q -P pass m.zip secret.txt && zip -q m.zip open.txt"));
  const Recorder got = walk_file(dir.path() + "/m.zip");
  EXPECT_EQ(got.order, std::vector<std::string>{"open.txt"});
  EXPECT_EQ(got.members.at("open.txt").bytes, "open");
  EXPECT_EQ(got.errors, std::vector<std::string>{dir.path() + "/m.zip!secret.txt: encrypted; not scanned"});
}

// Joining and then splitting must return the names, with '!' in a name escaped by a backslash. A
// single empty name joins to "", and that splits back to no names. `display_name` puts the input
// path and member path together with '!', or gives the input path alone for "".
TEST(MemberPaths, JoinSplitAndDecompressedNames) {
  const std::vector<std::vector<std::string>> cases{
      {},
      {"a/b.txt"},
      {"inner.tar.gz", "lib/x.so"},
      {"odd!name", "back\\slash", "!", ""},
  };
  for (const auto& names : cases) {
    const std::string path = front::join_member_path(names);
    EXPECT_EQ(front::split_member_path(path), names.size() == 1 && names[0].empty() ? std::vector<std::string>{}
                                                                                    : names)
        << path;
  }
  EXPECT_EQ(front::join_member_path(std::vector<std::string>{"odd!name", "x"}), "odd\\!name!x");
  EXPECT_EQ(front::display_name("outer.zip", "inner.tar.gz!lib/x.so"), "outer.zip!inner.tar.gz!lib/x.so");
  EXPECT_EQ(front::display_name("plain.bin", ""), "plain.bin");

  // The number is how many compression suffixes to strip. .tgz becomes .tar, and a name with
  // nothing left after stripping becomes "data".
  const std::vector<std::tuple<std::string, unsigned, std::string>> names{
      {"dir/file.gz", 1, "file"},  {"a.tgz", 1, "a.tar"},  {"x.tar.xz", 1, "x.tar"}, {"y.gz.xz", 2, "y"},
      {"y.gz.xz", 1, "y.gz"},      {"noext", 1, "data"},  {".gz", 1, "data"},      {"f.Z", 1, "f"},
  };
  for (const auto& [compressed, filters, plain] : names) {
    EXPECT_EQ(front::decompressed_name(compressed, filters), plain) << compressed;
  }
}

}  // namespace
}  // namespace tabscout::testing
