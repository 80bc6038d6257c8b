// The options grep's and ripgrep's users reach for, run on the built `tabscout` with exact
// output: -l and -c told at once, --line-buffered, -0, -m, -t/-T/--type-list, --files, brace
// globs, colours of the digests, --list with --only, and --timeout.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/front/cli_support.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace cli_habits_test {

// Formats a value as "0x" and at least eight lower-case hex digits, zero-padded: 0x100 gives
// "0x00000100", and a wider value simply grows. The 32-byte buffer holds "0x", sixteen digits and
// the terminator.
std::string hex8(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08" PRIx64, value);
  return text;
}

// The text line the scanner prints for one bit-reversal table at offset `at`, newline included.
// Callers that add fields after the offset cut that newline off first.
std::string lut_line(std::uint64_t at) { return "LUT: byte revers. (0x008040c0)  256 bytes found at " + hex8(at) + "\n"; }

// The bit-reversal table at each of `offsets`, preceded by `head`.
Bytes luts(std::initializer_list<std::size_t> offsets, const std::string& head = "") {
  // The head goes at offset 0, so every offset in `offsets` must lie past its end, or a table
  // would overwrite it.
  Fixture fixture(0x40);
  fixture.at(0, Bytes(head.begin(), head.end()));
  for (const std::size_t at : offsets) fixture.at(at, bit_reversal());
  return fixture.bytes();
}

// tree/a.bin and tree/c.bin hold tables, tree/b.bin none.
void write_tree(const TempDir& dir) {
  // The inputs live under tree/ so that the -l, -c and --files lines show the "tree/" prefix.
  std::filesystem::create_directories(dir.path() + "/tree");
  // a.bin holds one table and c.bin three; these are the counts 1 and 3 that the -c cases expect.
  dir.write("tree/a.bin", luts({0x100}));
  // 0x200 bytes with a single repeated value, so no table is found in it.
  dir.write("tree/b.bin", Bytes(0x200, 0x11));
  dir.write("tree/c.bin", luts({0x100, 0x300, 0x500}));
}

TEST(FrontHabits, DigestsNameEachInputAndEndWithNulOnRequest) {
  const TempDir dir;
  write_tree(dir);
  const std::string nul(1, '\0');
  // Each case pairs arguments with exact stdout. With --max-filesize 1K, c.bin is left out: its
  // last table ends at 0x500 + 256 = 0x600 bytes, over 1K. b.bin (512 bytes) is printed twice,
  // once from the walk and once as named. With -c, -0 replaces only the colon after the name; the
  // newline after the count stays.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"-l", "tree"}, "tree/a.bin\ntree/c.bin\n"},
      {{"-l", "-0", "tree"}, "tree/a.bin" + nul + "tree/c.bin" + nul},
      {{"-c", "tree"}, "tree/a.bin:1\ntree/c.bin:3\n"},
      {{"-c", "--null", "tree"}, "tree/a.bin" + nul + "1\ntree/c.bin" + nul + "3\n"},
      {{"-c", "tree/c.bin"}, "3\n"},
      {{"--files", "tree"}, "tree/a.bin\ntree/b.bin\ntree/c.bin\n"},
      {{"--files", "-0", "tree"}, "tree/a.bin" + nul + "tree/b.bin" + nul + "tree/c.bin" + nul},
      {{"--files", "-g", "!b*", "tree"}, "tree/a.bin\ntree/c.bin\n"},
      {{"--files", "--max-filesize", "1K", "tree", "tree/b.bin"}, "tree/a.bin\ntree/b.bin\ntree/b.bin\n"},
      // -m: the first finds of each input, the rest of it unscanned.
      {{"-m", "2", "tree/c.bin"}, lut_line(0x100) + lut_line(0x300)},
      {{"--max-count=1", "tree"}, "tree/a.bin:" + lut_line(0x100) + "tree/c.bin:" + lut_line(0x100)},
      {{"-c", "-m", "2", "tree"}, "tree/a.bin:1\ntree/c.bin:2\n"},
      // Colours: names magenta, as in the find lines.
      {{"-l", "--color=always", "tree"}, "\x1b[35mtree/a.bin\x1b[0m\n\x1b[35mtree/c.bin\x1b[0m\n"},
      {{"-c", "--color=always", "tree"}, "\x1b[35mtree/a.bin\x1b[0m:1\n\x1b[35mtree/c.bin\x1b[0m:3\n"},
      {{"-S", "--color=always", "tree/a.bin"}, "\x1b[35mtree/a.bin\x1b[0m: bit reversal\n"},
      {{"--files", "--color=always", "tree/a.bin"}, "\x1b[35mtree/a.bin\x1b[0m\n"},
  };
  for (const auto& [args, expected] : cases) {
    const auto r = tabscout(dir.path(), args);
    // args[0] and args[1] label a failing case; every case has at least two arguments.
    EXPECT_EQ(r.out, expected) << args[0] << " " << args[1];
    EXPECT_EQ(r.err, "") << args[0] << " " << args[1];
    EXPECT_EQ(r.status, 0) << args[0] << " " << args[1];
  }
  // A glob that leaves nothing to list is status 1, not an error.
  const auto none = tabscout(dir.path(), {"--files", "-g", "*.txt", "tree"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.status, 1);
  // A missing input is reported and gives status 2, but the input named before it is still listed.
  const auto missing = tabscout(dir.path(), {"--files", "tree/a.bin", "nothing"});
  EXPECT_EQ(missing.out, "tree/a.bin\n");
  EXPECT_EQ(missing.err, "tabscout: nothing: No such file or directory\n");
  EXPECT_EQ(missing.status, 2);
}

// -l and -c write each name when its input is done, and --line-buffered each line, though
// the output is no terminal: the run is held up here by a FIFO with no writer yet, after a
// file with finds.
TEST(FrontHabits, DigestsAndLineBufferedOutputAreWrittenAtOnce) {
  const TempDir dir;
  dir.write("a.bin", luts({0x100}));
  // The program gets a.bin, then a FIFO whose open blocks until a writer appears. The loop waits
  // up to 200 × 0.05 s = 10 s for `out` to become non-empty. It prints what is already there and
  // "--", then opens and closes the FIFO for writing so the blocked read sees end of file. Finally
  // it waits and prints `out` again. Text before "--" proves the line was flushed while the
  // program was still blocked.
  const std::string wait_then_end =
      "rm -f fifo out; mkfifo fifo; \"$T\" \"$@\" a.bin fifo > out & "
      "i=0; while [ ! -s out ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done; "
      "cat out; echo --; exec 3>fifo; exec 3>&-; wait; cat out";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"-l"}, "a.bin\n--\na.bin\n"},
      {{"-c"}, "a.bin:1\n--\na.bin:1\n"},
      {{"--line-buffered"}, "a.bin:" + lut_line(0x100) + "--\na.bin:" + lut_line(0x100)},
  };
  // The cases go to the script as "$@"; after "--" the same line appears again, since the empty
  // FIFO adds nothing.
  for (const auto& [args, expected] : cases) EXPECT_EQ(shell(dir.path(), wait_then_end, args).out, expected) << args[0];
}

TEST(FrontHabits, KindsOfInputAreToldByTheirFirstBytes) {
  const TempDir dir;
  std::filesystem::create_directories(dir.path() + "/tree");
  // Each file gets a different head at offset 0 and the same table at 0x100, so only the head can
  // tell the kinds apart.
  dir.write("tree/1.so", luts({0x100}, "\x7f" "ELF\x02\x01\x01"));
  dir.write("tree/2.exe", luts({0x100}, "MZ"));
  dir.write("tree/3.zip", luts({0x100}, "PK\x03\x04"));
  dir.write("tree/4.img", luts({0x100}, std::string("\x27\x05\x19\x56", 4)));
  dir.write("tree/5.dylib", luts({0x100}, "\xcf\xfa\xed\xfe"));
  // This and 7.fat share their first four bytes and differ only in the last; the cases expect the
  // first under java and the second under macho.
  dir.write("tree/6.class", luts({0x100}, std::string("\xca\xfe\xba\xbe\x00\x00\x00\x34", 8)));
  dir.write("tree/7.fat", luts({0x100}, std::string("\xca\xfe\xba\xbe\x00\x00\x00\x02", 8)));
  dir.write("tree/8.bin", luts({0x100}));
  dir.write("tree/9.gz", luts({0x100}, "\x1f\x8b"));
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"-t", "elf"}, "tree/1.so\n"},
      {{"-t", "pe", "--type=firmware"}, "tree/2.exe\ntree/4.img\n"},
      {{"-t", "macho"}, "tree/5.dylib\ntree/7.fat\n"},
      {{"-t", "java"}, "tree/6.class\n"},
      {{"-t", "archive", "-t", "compressed"}, "tree/3.zip\ntree/9.gz\n"},
      {{"-t", "other"}, "tree/8.bin\n"},
      {{"-T", "elf", "-T", "pe", "--type-not", "macho", "-T", "java"}, "tree/3.zip\ntree/4.img\ntree/8.bin\ntree/9.gz\n"},
      {{"-t", "elf", "-T", "elf"}, ""},
  };
  for (const auto& [args, expected] : cases) {
    // Every case runs as `-l <options> tree`, so the output is the names of the files the kind
    // filter keeps.
    std::vector<std::string> command{"-l"};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back("tree");
    EXPECT_EQ(tabscout(dir.path(), command).out, expected) << args[1];
  }
  // Files named on the command line are scanned whatever their kind, as with the globs.
  EXPECT_EQ(tabscout(dir.path(), {"-l", "-t", "elf", "tree/8.bin", "tree"}).out, "tree/8.bin\ntree/1.so\n");
  // An unknown kind is a usage error: status 2, the list of accepted kinds, and the --help hint.
  const auto unknown = tabscout(dir.path(), {"-t", "exe", "tree"});
  EXPECT_EQ(unknown.err, "tabscout: unknown kind 'exe' in -t (elf, pe, macho, java, wasm, archive, compressed, "
                         "firmware, other)\nTry 'tabscout --help' for more information.\n");
  EXPECT_EQ(unknown.status, 2);
  const auto list = tabscout(dir.path(), {"--type-list"});
  EXPECT_EQ(list.out,
            "elf:         ELF executables, shared libraries, objects and core files\n"
            "pe:          PE and MS-DOS executables (exe, dll, sys, efi)\n"
            "macho:       Mach-O executables and libraries, thin or universal\n"
            "java:        Java class files\n"
            "wasm:        WebAssembly modules\n"
            "archive:     zip (jar, apk), ar (deb, static libraries), tar, 7z, rar, cab, xar, cpio, ISO 9660\n"
            "compressed:  gzip, bzip2, xz, lzip, zstd, lz4, compress\n"
            "firmware:    U-Boot images, flattened device trees (FIT), Android boot images, SquashFS,\n"
            "             CramFS, UBI, TRX and UEFI firmware volumes\n"
            "other:       anything else\n");
  EXPECT_EQ(list.status, 0);
}

TEST(FrontHabits, BraceGlobsTakeEitherAlternative) {
  const TempDir dir;
  std::filesystem::create_directories(dir.path() + "/tree/lib");
  for (const char* name : {"tree/a.so", "tree/b.dll", "tree/c.txt", "tree/lib/d.so", "tree/lib/e.a"})
    dir.write(name, luts({0x100}));
  // The brace glob matches at any depth, so lib/d.so is kept along with the top-level files.
  EXPECT_EQ(tabscout(dir.path(), {"--files", "-g", "*.{so,dll}", "tree"}).out, "tree/a.so\ntree/b.dll\ntree/lib/d.so\n");
  // The negated brace drops both the lib directory and c.txt.
  EXPECT_EQ(tabscout(dir.path(), {"--files", "-g", "!{lib,*.txt}", "tree"}).out, "tree/a.so\ntree/b.dll\n");
  // An alternative with a slash matches a path below tree; output stays in walk order, so c.txt
  // comes before lib/e.a.
  EXPECT_EQ(tabscout(dir.path(), {"--files", "-g", "{lib/*.a,c.*}", "tree"}).out, "tree/c.txt\ntree/lib/e.a\n");
}

TEST(FrontHabits, ListShowsTheSelectedFamiliesOnly) {
  const TempDir dir;
  const auto r = tabscout(dir.path(), {"--list", "--only", "aes,lzma", "--skip", "aes-tables"});
  // lzma is printed before aes although --only names aes first, so --only does not set the listing
  // order. --skip aes-tables leaves aes with only the two S-box tables shown.
  EXPECT_EQ(r.out,
            "lzma         LZMA [LZMA, compression]\n"
            "             LZMA compression; LZMA uncompress; LZMA uncompressBE; LZMA uncompressLE; LZMA decoder strm\n"
            "aes          AES [AES, block-cipher]\n"
            "             AES S-box; AES inverse S-box\n");
  EXPECT_EQ(r.status, 0);
  const auto json = tabscout(dir.path(), {"--list", "--json", "--only", "aes", "--skip", "aes-tables"});
  EXPECT_TRUE(json.out.starts_with("{\"name\":\"aes\",")) << json.out;
  // In JSON, each selected family is one line, and only aes was selected here.
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
}

// An input whose time runs out is an error of its own; the run goes on to the next.
TEST(FrontHabits, AnInputPastItsTimeIsToldAndTheRunGoesOn) {
  const TempDir dir;
  dir.write("a.bin", luts({0x100}));
  // Sparse: 64 GiB of zeros take a scan far longer than the limit, and no disk.
  const auto r = shell(dir.path(), "truncate -s 64G big.bin && exec \"$T\" --timeout 0.2 big.bin a.bin");
  // The timed-out input produces no find lines, while a.bin after it is still reported.
  EXPECT_EQ(r.out, "a.bin:" + lut_line(0x100));
  EXPECT_EQ(r.err, "tabscout: big.bin: timed out after 0.2 s; the rest was not scanned\n");
  EXPECT_EQ(r.status, 2);
  // Rejected values: zero, a negative number, a non-number, and exponent notation.
  for (const char* bad : {"0", "-1", "x", "1e3"}) {
    const auto refused = tabscout(dir.path(), {"--timeout", bad, "a.bin"});
    EXPECT_EQ(refused.err, "tabscout: invalid time '" + std::string(bad) +
                               "' (seconds, a number above 0)\nTry 'tabscout --help' for more information.\n");
  }
}

}  // namespace cli_habits_test
}  // namespace tabscout::testing

namespace tabscout::testing {
namespace cli_habits_test {

// --hex: the find's first 32 bytes, from a file, a stream and an archive member alike.
TEST(FrontHabits, HexShowsTheFirstBytesOfEachFind) {
  const TempDir dir;
  dir.write("a.bin", luts({0x100}));
  // The expected --hex field: 64 hex digits, one pair for each of the find's first 32 bytes.
  const std::string hex = "008040c020a060e0109050d030b070f0088848c828a868e8189858d838b878f8";
  // The report line with its newline cut off, then the hex field and a new newline.
  const std::string line = lut_line(0x100).substr(0, lut_line(0x100).size() - 1) + " hex " + hex + "\n";
  EXPECT_EQ(tabscout(dir.path(), {"--hex", "a.bin"}).out, line);
  // The same line is expected when the input is a redirected file and when it is a pipe.
  EXPECT_EQ(shell(dir.path(), "exec \"$T\" --hex < a.bin").out, line);
  EXPECT_EQ(shell(dir.path(), "cat a.bin | \"$T\" --hex").out, line);
  if (have("tar")) {
    // Inside a tar opened with -z, the line names the container, then the member.
    EXPECT_EQ(shell(dir.path(), "tar cf a.tar a.bin && exec \"$T\" -z --hex a.tar").out, "a.tar:a.bin:" + line);
  }
  const auto json = tabscout(dir.path(), {"--hex", "--json", "a.bin"});
  EXPECT_NE(json.out.find(",\"hex\":\"" + hex + "\"}\n"), std::string::npos) << json.out;
  // Without --hex, the JSON find has no "hex" key at all.
  EXPECT_EQ(tabscout(dir.path(), {"--json", "a.bin"}).out.find("\"hex\""), std::string::npos);
}

}  // namespace cli_habits_test
}  // namespace tabscout::testing

namespace tabscout::testing {
namespace cli_habits_test {

// --pid: a process started here builds the bit-reversal table on its heap and tells where.
TEST(FrontHabits, ARunningProcessIsScannedAtItsAddresses) {
  const TempDir dir;
  // $1 is the table-holding program; it writes its table's address to `address`. After the same
  // 10-second wait, the process is scanned twice, once as text and once as JSON with --hex. The
  // heap line of its memory map is saved, the process is killed, and the four results are printed
  // in the order the getline calls below read them. The script exits with the text scan's status.
  const auto r = shell(dir.path(),
                       "\"$1\" > address & holder=$!; "
                       "i=0; while [ ! -s address ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done; "
                       "\"$T\" --pid $holder --only generics > finds; status=$?; "
                       "\"$T\" --pid $holder --only generics --json --hex > json; "
                       "grep ' \\[heap\\]$' /proc/$holder/maps > heap; "
                       "kill $holder; wait $holder 2>/dev/null; cat address heap finds json; exit $status",
                       {TABLE_HOLDER});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string address, heap, finds, json;
  std::getline(lines, address);
  std::getline(lines, heap);
  std::getline(lines, finds);
  std::getline(lines, json);
  // Base 16 accepts the address with or without a "0x" prefix.
  const std::uint64_t at = std::stoull(address, nullptr, 16);
  // A memory-map line starts "start-end", so the heap's start is the text before the first '-'.
  const std::uint64_t heap_start = std::stoull(heap.substr(0, heap.find('-')), nullptr, 16);
  // The table's offset in its mapping, then its virtual address and the mapping's name.
  EXPECT_EQ(finds + "\n", lut_line(at - heap_start).substr(0, lut_line(0).size() - 1) + " va " + hex8(at) + " [heap]\n")
      << r.out;
  EXPECT_TRUE(json.starts_with("{\"type\":\"find\",\"path\":{\"text\":\"/proc/")) << json;
  EXPECT_TRUE(json.ends_with(",\"address\":" + std::to_string(at) +
                             ",\"section\":\"[heap]\",\"hex\":\"008040c020a060e0109050d030b070f0088848c828a868e8189858d838b878f8\"}"))
      << json;

  // A process id that does not exist is an error with status 2.
  const auto gone = tabscout(dir.path(), {"--pid", "999999999"});
  EXPECT_EQ(gone.err, "tabscout: process 999999999: no such process\n");
  EXPECT_EQ(gone.status, 2);
  // --pid together with a path is a usage error, so "a.bin" need not exist.
  const auto both = tabscout(dir.path(), {"--pid", "1", "a.bin"});
  EXPECT_EQ(both.err, "tabscout: --pid scans a process's memory; it takes no other inputs\n"
                      "Try 'tabscout --help' for more information.\n");
  EXPECT_EQ(both.status, 2);
}

}  // namespace cli_habits_test
}  // namespace tabscout::testing
