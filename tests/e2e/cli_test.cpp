// The scanners as users run them: command line, loading, statuses and whole outputs.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace cli_test {

std::string usage(const std::string& program) {
  return "Tool for identification of cryptographic algorithm implementations\n"
         "in binary images and compiled executables\n\n"
         "tabscout version 1.1.1, the tabscout developers\n"
         "Usage: " + program + " file\n";
}

const std::uint8_t MASKS[6] = {0xaa, 0x55, 0xcc, 0x33, 0xf0, 0x0f};

const std::string LUT = "LUT: byte revers. (0x008040c0)  256 bytes found at 0x";

std::string size_line(std::size_t n) { return "File size : " + std::to_string(n) + " bytes\n\n"; }

TEST(CommandLine, WrongArgumentCountPrintsUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a", "b"}, {"a", "b", "c"}})
    for (const auto& bin : {serial_bin, quiet_bin, trace_bin}) {
      const auto r = run(bin, args);
      EXPECT_EQ(r.out, usage(bin));
      EXPECT_EQ(r.status, 1);
    }
}

TEST(CommandLine, UnopenableInputsAreRefused) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sock = dir.path() + "/sock";
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  sock.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A missing file, a directory, a FIFO with no writer (must not hang), a socket, a
  // character device: none can be scanned.
  for (const auto& path : {dir.path() + "/missing", dir.path(), fifo, sock, std::string("/dev/zero")})
    for (const auto& bin : {serial_bin, quiet_bin}) {
      const auto r = run(bin, {path});
      EXPECT_EQ(r.out, "Could not open file '" + path + "'!\n" + usage(bin)) << path;
      EXPECT_EQ(r.status, 1) << path;
    }
  close(s);
}

TEST(CommandLine, AMissingProgramNameDoesNotCrash) {
  // An empty argument vector (argc == 0; newer kernels pass an empty name instead).
  char* no_args[] = {nullptr};
  char* no_env[] = {nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, serial_bin.c_str(), nullptr, nullptr, no_args, no_env), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(Scan, EmptyFileAndFileWithoutTables) {
  TempDir dir;
  const auto empty = dir.write("empty", {});
  EXPECT_EQ(run(serial_bin, {empty}).out, "");
  EXPECT_EQ(run(serial_bin, {empty}).status, 0);
  EXPECT_EQ(run(quiet_bin, {empty}).out, size_line(0));
  const auto plain = dir.write("plain", text("nothing to see here, just text\n"));
  EXPECT_EQ(run(serial_bin, {plain}).out, "");
  EXPECT_EQ(run(quiet_bin, {plain}, {{"OMP_NUM_THREADS", "2"}}).out, size_line(31));
}

TEST(Scan, TablesAtTheEdgesBackToBackAndNested) {
  TempDir dir;
  const Bytes lut = bit_reversal();
  // Back to back, then one whose last byte is the file's last byte.
  const Bytes edges = Fixture(5).append(lut).append(lut).append({1, 2}).append(lut).bytes();
  const auto r = run(serial_bin, {dir.write("edges", edges)});
  EXPECT_EQ(r.out, LUT + "00000005\n" + LUT + "00000105\n" + LUT + "00000207\n");
  EXPECT_EQ(r.status, 0);

  // The 32-bit mask set completed by the file's last four bytes.
  Fixture masks;
  for (std::uint8_t m : MASKS) masks.append(Bytes(4, m)).append({1});
  Bytes last = masks.bytes();
  last.pop_back();
  EXPECT_EQ(run(serial_bin, {dir.write("masks", last)}).out,
            "32bit reverse[5]  (0x0f0f0f0f)    4 bytes found at 0x00000019, total bytes present: "
            "24, e.g. used in 3way and IDEA\n");
}

TEST(Scan, FoundSetMembersAreSkippedWithoutALine) {
  TempDir dir;
  // Five of six 64-bit masks, then the bit-reversal table: no set line, only the table.
  Fixture f;
  for (std::uint8_t m : std::span(MASKS).first(5)) f.append(Bytes(8, m)).append({7});
  f.append(bit_reversal());
  EXPECT_EQ(run(serial_bin, {dir.write("five", f.bytes())}).out, LUT + "0000002d\n");
}

TEST(Probe, PrintsItsFourLinesWhateverTheArguments) {
  const std::string expected =
      "result 1 exists.\nresult 2 exists now.\n*result 2 exists now.\nresult 3 exists now.\n";
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"x", "y"}}) {
    const auto r = run(probe_bin, args);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
}  // namespace tabscout::testing
