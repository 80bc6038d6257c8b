// Inputs far larger than the memory a scan may use: a sparse file of 6 GiB, scanned by each
// build under an address-space limit of 512 MiB, with tables at its start, across the 4 GiB
// mark, across the streaming window's boundaries and cut by the end of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace large_file_test {

constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

TEST(LargeInput, SixGibibytesUnderAFiveHundredMebibyteLimit) {
  TempDir dir;
  const std::string path = dir.path() + "/sparse";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  const std::uint64_t size = 6 * GIB;
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  const Bytes lut = bit_reversal();
  auto plant = [&](std::uint64_t at, const Bytes& bytes) {
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
  };
  // The order of the P-256 group, as zero-terminated text; its terminator is the zero byte
  // behind the file's end.
  const Bytes p256_n = text("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
  plant(0, lut);                      // the very start
  plant(4 * MIB - 100, lut);          // across the first window boundary
  plant(12 * MIB - 1, lut);           // one byte before a later one
  plant(4 * GIB - 128, lut);          // across the 4 GiB mark
  plant(5 * GIB + 12345, lut);        // far beyond it
  plant(size - p256_n.size() - 100, Bytes(lut.begin(), lut.begin() + 100));  // a table cut short
  plant(size - p256_n.size(), p256_n);  // cut by the end: its terminator is the padding
  close(fd);
  const std::string lines =
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00000000\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x003fff9c\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00bfffff\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0xffffff80\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x140003039\n"
      "EC ANSIP256R1 [4] ( FFFFFFFF )   64 bytes found at 0x17fffffc0\n";
  const std::string limit = "--as=" + std::to_string(512 * MIB);
  EXPECT_EQ(run("/usr/bin/prlimit", {limit, serial_bin, path}).out, lines);
  EXPECT_EQ(run("/usr/bin/prlimit", {limit, quiet_bin, path}, {{"OMP_NUM_THREADS", "2"}}).out,
            "File size : 6442450944 bytes\n\n" + lines);
  const auto trace = run("/usr/bin/prlimit", {limit, trace_bin, path}, {{"OMP_NUM_THREADS", "2"}}).out;
  EXPECT_EQ(trace.substr(0, 30), "File size : 6442450944 bytes\n\n");
  EXPECT_EQ(trace.substr(trace.size() - lines.size()), lines);
}

}  // namespace
}  // namespace tabscout::testing
