// The output writers: text lines checked character for character, JSON Lines checked by
// python3's json module (an independent parser), and the output's handling of full disks and
// closed pipes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "records/records.h"
#include "tests/support/support.h"

namespace tabscout::front {
namespace output_test {

using tabscout::testing::run;
using tabscout::testing::TempDir;

// The JSON tests run this interpreter and skip themselves when it is not executable.
const std::string python = "/usr/bin/python3";

// A find with no total and no byte order set. In the expected output it prints as "total": null
// and "byte_order": "le".
Find aes_sbox() {
  Find f;
  f.offset = 0x1000;
  f.size = 256;
  f.value = 0x637c777b;
  f.family = static_cast<std::uint8_t>(*Catalogue::instance().family_index("aes"));
  f.set_label("AES S-box");
  return f;
}

// Has a total and a remark. The text line prints the remark right after ", total bytes present:
// 48".
Find reverse_set() {
  Find f;
  f.offset = 0x4400;
  f.size = 8;
  f.value = 0x0f0f0f0f;
  f.total = 48;
  f.family = static_cast<std::uint8_t>(*Catalogue::instance().family_index("generics"));
  f.set_label("64bit reverse[5]");
  f.set_remark(", e.g. used in IDEA");
  return f;
}

// With curve set, the digits replace the hex value. Text shows "( 5AC635D8 )" and JSON shows
// "value": "5AC635D8".
Find curve() {
  Find f;
  f.offset = 0x52bc;
  f.size = 64;
  f.total = 192;
  f.curve = true;
  f.family = static_cast<std::uint8_t>(*Catalogue::instance().family_index("eccgfp"));
  f.set_label("EC ANSIP256R1 [3]");
  f.set_digits("5AC635D8");
  return f;
}

// The big byte order adds " [be]" at the end of the text line and gives "byte_order": "be" in
// JSON.
Find big_endian_crc() {
  Find f;
  f.offset = 0x1c0;
  f.size = 4;
  f.value = 0x04c11db7;
  f.order = ByteOrder::big;
  f.family = static_cast<std::uint8_t>(*Catalogue::instance().family_index("crc32"));
  f.set_label("CRC-32Q   ");  // trailing blanks: the JSON label drops them
  return f;
}

// Reads the whole file in binary, so no byte is translated or lost.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Gives two lowercase digits per byte, high nibble first. For example, "\xff\x80" becomes "ff80",
// the same form as Python's bytes.hex().
std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xf];
  }
  return out;
}

// --- text ------------------------------------------------------------------------------

TEST(TextWriter, LinesAreTheReportLinesWithPathAddressAndByteOrderAdded) {
  // The context fields are the path, an optional member, an optional address and a section name.
  // An empty section prints nothing.
  const FindContext plain{"fw.bin", std::nullopt, std::nullopt, ""};
  const FindContext located{"fw.bin", std::nullopt, 0x401000, ".rodata"};
  const FindContext no_section{"fw.bin", std::nullopt, 0x401000, ""};
  const FindContext member{"a.zip", "lib/x.so", 0x7f00001000, ".rodata"};
  // As the cases show, the first flag prefixes the path and the second adds the address.
  const TextOptions one{false, false};
  const TextOptions many{true, false};
  const TextOptions addresses{false, true};
  const TextOptions both{true, true};

  struct Case {
    FindContext context;
    Find find;
    TextOptions options;
    std::string line;
  };
  // The label is padded to 18 columns and the size right-aligned in 4. A member always gets the
  // path prefix. " va" appears only with the address flag and an address. " [be]" comes last,
  // after the address and section.
  const std::vector<Case> cases{
      {plain, aes_sbox(), one, "AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"},
      {located, aes_sbox(), one, "AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"},
      {plain, aes_sbox(), many, "fw.bin:AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"},
      {member, aes_sbox(), many, "a.zip:lib/x.so:AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"},
      {member, aes_sbox(), one, "a.zip:lib/x.so:AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"},
      {plain, aes_sbox(), addresses, "AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"},
      {located, aes_sbox(), addresses,
       "AES S-box         (0x637c777b)  256 bytes found at 0x00001000 va 0x00401000 .rodata\n"},
      {no_section, aes_sbox(), addresses,
       "AES S-box         (0x637c777b)  256 bytes found at 0x00001000 va 0x00401000\n"},
      {member, aes_sbox(), both,
       "a.zip:lib/x.so:AES S-box         (0x637c777b)  256 bytes found at 0x00001000 va 0x7f00001000 .rodata\n"},
      {plain, reverse_set(), one,
       "64bit reverse[5]  (0x0f0f0f0f)    8 bytes found at 0x00004400, total bytes present: 48, e.g. used in IDEA\n"},
      {located, reverse_set(), addresses,
       "64bit reverse[5]  (0x0f0f0f0f)    8 bytes found at 0x00004400, total bytes present: 48, e.g. used in IDEA"
       " va 0x00401000 .rodata\n"},
      {plain, curve(), one, "EC ANSIP256R1 [3] ( 5AC635D8 )   64 bytes found at 0x000052bc, total bytes present: 192\n"},
      {plain, big_endian_crc(), one, "CRC-32Q           (0x04c11db7)    4 bytes found at 0x000001c0 [be]\n"},
      {located, big_endian_crc(), both,
       "fw.bin:CRC-32Q           (0x04c11db7)    4 bytes found at 0x000001c0 va 0x00401000 .rodata [be]\n"},
  };
  // Each case pins one whole line, including its newline.
  for (const Case& c : cases) EXPECT_EQ(text_line(c.context, c.find, c.options), c.line);
}

// The text writer sends only find lines to the Output. Errors and the summary leave no bytes in
// the file.
TEST(TextWriter, WritesFindsOnlyErrorsAndSummaryGoElsewhere) {
  TempDir dir;
  const std::string file = dir.path() + "/out.txt";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  {
    Output out(fd);
    // The {true, false} options prefix each line with its path, which is why the lines read "a:"
    // and "c:".
    auto writer = make_writer(Format::text, out, {true, false});
    writer->find({"a", std::nullopt, std::nullopt, ""}, aes_sbox());
    writer->error("b", std::nullopt, "cannot open");
    writer->find({"c", std::nullopt, std::nullopt, ""}, big_endian_crc());
    // The summary fields are files, bytes, finds, errors and elapsed seconds, in the order the
    // JSON summary prints them.
    writer->summary({2, 100, 2, 1, 0.5});
    EXPECT_TRUE(out.flush());
  }
  // The descriptor is closed only after the Output has gone out of scope.
  close(fd);
  EXPECT_EQ(read_file(file),
            "a:AES S-box         (0x637c777b)  256 bytes found at 0x00001000\n"
            "c:CRC-32Q           (0x04c11db7)    4 bytes found at 0x000001c0 [be]\n");
  // error_line formats errors as "tabscout: path[:member]: message".
  EXPECT_EQ(error_line("b", std::nullopt, "cannot open"), "tabscout: b: cannot open\n");
  EXPECT_EQ(error_line("a.zip", "x/y", "damaged member"), "tabscout: a.zip:x/y: damaged member\n");
}

// --- JSON, read back by python3 --------------------------------------------------------

// Parses each line strictly (invalid UTF-8 and raw control characters are errors), decodes
// {"bytes": ...} names to hex, and prints the objects again in ASCII with their key order.
const char* const JSON_READER = R"(
import base64, json, sys
with open(sys.argv[1], 'rb') as f:
    data = f.read()
assert data.endswith(b'\n'), 'last line unterminated'
for line in data.split(b'\n')[:-1]:
    obj = json.loads(line)
    for key in ('path', 'member'):
        if key in obj and 'bytes' in obj[key]:
            obj[key] = {'hex': base64.b64decode(obj[key]['bytes'], validate=True).hex()}
    print(json.dumps(obj))
)";

// A non-zero status means Python failed. That happens on a JSON syntax error, bad base64 or a
// missing final newline.
std::string python_read(const std::string& file) {
  auto result = run(python, {"-c", JSON_READER, file});
  EXPECT_EQ(result.status, 0) << "python3 rejected the JSON";
  return result.out;
}

TEST(JsonWriter, LinesParseWithTheirKeysInOrder) {
  if (access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "no python3";
  TempDir dir;
  const std::string file = dir.path() + "/out.jsonl";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Not valid UTF-8, so the path must be written in the bytes form, which the reader turns into
  // hex.
  const std::string bad_path = "dir/\xff\xfe name";
  {
    Output out(fd);
    auto writer = make_writer(Format::json, out);
    writer->find({"fw.bin", std::nullopt, std::nullopt, ""}, aes_sbox());
    writer->find({"a.zip", "lib/x.so", 0x401000, ".rodata"}, reverse_set());
    // The largest 64-bit address must come out as an exact integer.
    writer->find({"fw.bin", std::nullopt, 0xffffffffffffffffULL, ""}, curve());
    writer->find({"\xc3\xbc/\xe6\x97\xa5.bin\n\t\x1b\x1f\"\\\x7f", std::nullopt, std::nullopt, "\xff.text"},
                 big_endian_crc());
    writer->find({bad_path, "\x80", std::nullopt, ""}, aes_sbox());
    writer->error("gone.bin", std::nullopt, "No such file or directory");
    writer->error("a.zip", "\x01member", "damaged: \"x\"");
    writer->summary({3, 123456789012ULL, 5, 2, 1.25});
    EXPECT_TRUE(out.flush());
  }
  close(fd);

  // The expectations show that an unset member and an unset address are left out, and an unset
  // total is null. Trailing blanks in a label are dropped. An invalid byte in a section becomes
  // U+FFFD, while paths and members switch to the bytes form.
  const std::string expected =
      R"({"type": "find", "path": {"text": "fw.bin"}, "offset": 4096, "family": "aes", "label": "AES S-box", )"
      R"("value": "0x637c777b", "size": 256, "total": null, "byte_order": "le", )"
      R"("algorithm": "AES", "shared_with": [], "kind": "block-cipher", "confidence": "low", "form": "table", "distinctive_bytes": 0, "evidence_bits": 0})" "\n"
      R"({"type": "find", "path": {"text": "a.zip"}, "member": {"text": "lib/x.so"}, "offset": 17408, )"
      R"("family": "generics", "label": "64bit reverse[5]", "value": "0x0f0f0f0f", "size": 8, "total": 48, )"
      R"("byte_order": "le", "algorithm": "bit reversal", "shared_with": [], "kind": "encoding", "confidence": "low", "form": "table", "distinctive_bytes": 0, "evidence_bits": 0, "address": 4198400, "section": ".rodata"})" "\n"
      R"({"type": "find", "path": {"text": "fw.bin"}, "offset": 21180, "family": "eccgfp", )"
      R"("label": "EC ANSIP256R1 [3]", "value": "5AC635D8", "size": 64, "total": 192, "byte_order": "le", )"
      R"("algorithm": "P-256", "shared_with": [], "kind": "public-key", "confidence": "low", "form": "table", "distinctive_bytes": 0, "evidence_bits": 0, "address": 18446744073709551615})" "\n"
      R"({"type": "find", "path": {"text": "\u00fc/\u65e5.bin\n\t\u001b\u001f\"\\\u007f"}, "offset": 448, )"
      R"("family": "crc32", "label": "CRC-32Q", "value": "0x04c11db7", "size": 4, "total": null, )"
      R"("byte_order": "be", "algorithm": "CRC-32Q", "shared_with": [], "kind": "checksum", "confidence": "low", "form": "table", "distinctive_bytes": 0, "evidence_bits": 0, "section": "\ufffd.text"})" "\n"
      R"({"type": "find", "path": {"hex": ")" + hex(bad_path) + R"("}, "member": {"hex": "80"}, )"
      R"("offset": 4096, "family": "aes", "label": "AES S-box", "value": "0x637c777b", "size": 256, )"
      R"("total": null, "byte_order": "le", "algorithm": "AES", "shared_with": [], "kind": "block-cipher", "confidence": "low", "form": "table", "distinctive_bytes": 0, "evidence_bits": 0})" "\n"
      R"({"type": "error", "path": {"text": "gone.bin"}, "message": "No such file or directory"})" "\n"
      R"({"type": "error", "path": {"text": "a.zip"}, "member": {"text": "\u0001member"}, )"
      R"("message": "damaged: \"x\""})" "\n"
      R"({"type": "summary", "files": 3, "bytes": 123456789012, "finds": 5, "errors": 2, "elapsed_s": 1.25})" "\n";
  EXPECT_EQ(python_read(file), expected);
}

// Lengths 1 to 12 cover every remainder of length modulo 3, so every base64 padding case is
// checked.
TEST(JsonWriter, NamesOfEveryLengthRoundTripThroughBase64) {
  if (access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "no python3";
  TempDir dir;
  const std::string file = dir.path() + "/names.jsonl";
  // The fixed seed makes the names the same on every run.
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (std::size_t length = 1; length <= 12; ++length) {
    std::string name(length, '\0');
    for (char& c : name) c = static_cast<char>(random() & 0xff);
    name[0] = '\xff';  // never valid UTF-8: always the bytes form
    names.push_back(name);
  }
  std::string lines;
  // json_error produces one complete line, so the results can be joined and read back line by
  // line.
  for (const auto& name : names) lines += json_error(name, std::nullopt, "m");
  std::ofstream(file, std::ios::binary) << lines;

  std::string expected;
  for (const auto& name : names)
    expected += R"({"type": "error", "path": {"hex": ")" + hex(name) + R"("}, "message": "m"})" "\n";
  EXPECT_EQ(python_read(file), expected);
}

// Whether a byte string is UTF-8: python3's strict decoder is the truth.
TEST(JsonWriter, Utf8CheckAgreesWithPython) {
  if (access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "no python3";
  std::vector<std::string> samples{
      "", "plain", "\xc3\xbc", "\xe6\x97\xa5", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
      "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\x9f\xbf",
      "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\x80", "\xe2\x82",
      "a\xe2\x82\xac", "\xe2\x82\xac\xe2", std::string("nul\0inside", 10)};
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    // Mostly bytes from the ranges that make up sequences, to meet edge cases often.
    static constexpr unsigned char pool[] = {0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2,
                                             0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
    // Each random sample is 1 to 5 bytes long.
    std::string s(random() % 5 + 1, '\0');
    for (char& c : s) c = static_cast<char>(pool[random() % sizeof pool]);
    samples.push_back(s);
  }
  TempDir dir;
  const std::string file = dir.path() + "/samples.txt";
  std::string hex_lines;
  std::string expected;
  for (const auto& s : samples) {
    hex_lines += hex(s) + "\n";
    expected += is_valid_utf8(s) ? "1\n" : "0\n";
  }
  // Each sample is written as hex on its own line, so Python reads back the exact bytes, including
  // the empty sample.
  std::ofstream(file) << hex_lines;
  const char* const check = R"(
import sys
for line in open(sys.argv[1]):
    try:
        bytes.fromhex(line.strip()).decode('utf-8')
        print(1)
    except UnicodeDecodeError:
        print(0)
)";
  const auto result = run(python, {"-c", check, file});
  ASSERT_EQ(result.status, 0);
  // Python prints one digit per sample, in the same order as `expected`.
  EXPECT_EQ(result.out, expected);
}

// json_summary prints NaN and negative times as 0.000. Its output is compact and uses three
// decimals.
TEST(JsonWriter, SummaryElapsedIsAlwaysANumber) {
  EXPECT_EQ(json_summary({0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN()}),
            R"({"type":"summary","files":0,"bytes":0,"finds":0,"errors":0,"elapsed_s":0.000})" "\n");
  EXPECT_EQ(json_summary({1, 2, 3, 4, -1.0}),
            R"({"type":"summary","files":1,"bytes":2,"finds":3,"errors":4,"elapsed_s":0.000})" "\n");
}

// --- the output ------------------------------------------------------------------------

TEST(Output, HoldsBytesUntilFullOrFlushed) {
  TempDir dir;
  const std::string file = dir.path() + "/buffered";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  {
    Output out(fd, Output::Flushing::when_full, 16);
    out.write("0123456789");
    EXPECT_EQ(std::filesystem::file_size(file), 0U);
    out.write("abcdef");  // 16 bytes: full
    EXPECT_EQ(std::filesystem::file_size(file), 16U);
    out.write("xyz");
    EXPECT_EQ(std::filesystem::file_size(file), 16U);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(read_file(file), "0123456789abcdefxyz");
  }
  close(fd);
}

// every_write sends each write on at once, and the hook runs just before each write reaches the
// descriptor.
TEST(Output, RunsTheHookBeforeEachWrite) {
  TempDir dir;
  const std::string file = dir.path() + "/hooked";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  {
    Output out(fd, Output::Flushing::every_write);
    // The hook writes straight to the descriptor, so its bytes land before each line.
    out.set_before_write([fd] { ASSERT_EQ(::write(fd, "<erase>", 7), 7); });
    out.write("line 1\n");
    out.write("line 2\n");
    EXPECT_TRUE(out.flush());  // nothing left: no hook call
  }
  close(fd);
  EXPECT_EQ(read_file(file), "<erase>line 1\n<erase>line 2\n");
}

// Writing to /dev/full fails with ENOSPC.
TEST(Output, FullDiskIsReportedWithItsErrno) {
  const int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  // The 10 bytes exceed the 8-byte buffer, so the write is attempted at once.
  Output out(fd, Output::Flushing::when_full, 8);
  out.write("some bytes");
  EXPECT_EQ(out.state(), OutputState::failed);
  EXPECT_EQ(out.error_number(), ENOSPC);
  // Once the Output has failed, it stays failed, and flush() reports false.
  out.write("more");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.state(), OutputState::failed);
  close(fd);
}

// The read end is closed, so every write hits a pipe with no reader.
TEST(Output, ClosedPipeEndsQuietly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  // SIGPIPE is ignored so that the write fails with EPIPE instead of ending the test process. The
  // old handler is saved for later.
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &saved), 0);
  {
    Output out(fds[1]);
    out.write("a line\n");
    EXPECT_FALSE(out.flush());
    // A closed reader is reported as `closed`, which is separate from `failed`, with errno EPIPE.
    EXPECT_EQ(out.state(), OutputState::closed);
    EXPECT_EQ(out.error_number(), EPIPE);
    out.write("dropped\n");
    EXPECT_FALSE(out.flush());
  }
  // The saved SIGPIPE handler is restored for later tests.
  sigaction(SIGPIPE, &saved, nullptr);
  close(fds[1]);
}

// Four threads each write 500 lines through one shared writer and Output.
TEST(Output, LinesFromManyThreadsStayWhole) {
  TempDir dir;
  const std::string file = dir.path() + "/threads";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  constexpr int THREADS = 4;
  constexpr int LINES = 500;
  {
    // Each line is about 70 bytes, so the 100-byte buffer drains at nearly every write while other
    // threads are writing.
    Output out(fd, Output::Flushing::when_full, 100);  // small: many drains between writes
    auto writer = make_writer(Format::text, out, {true, false});
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
      threads.emplace_back([&, t] {
        const std::string path = "thread" + std::to_string(t);
        for (int i = 0; i < LINES; ++i) writer->find({path, std::nullopt, std::nullopt, ""}, aes_sbox());
      });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(out.flush());
  }
  close(fd);
  std::istringstream lines(read_file(file));
  std::map<std::string, int> counts;
  // Counts each distinct line. A torn or interleaved line would show up as an extra key or a short
  // count.
  for (std::string line; std::getline(lines, line);) ++counts[line];
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(THREADS));
  for (int t = 0; t < THREADS; ++t)
    EXPECT_EQ((counts["thread" + std::to_string(t) +
                      ":AES S-box         (0x637c777b)  256 bytes found at 0x00001000"]),
              LINES);
}

}  // namespace
}  // namespace tabscout::front
