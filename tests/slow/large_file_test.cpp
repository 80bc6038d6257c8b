// Offsets beyond 4 GiB: a sparse file with tables planted past the 4 GiB mark.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

TEST(Offsets, TablesBeyondFourGibibytes) {
  TempDir dir;
  const std::string path = dir.path() + "/sparse";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  const std::uint64_t size = (std::uint64_t{4} << 30) + 4096;
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  const Bytes lut = bit_reversal();
  for (std::uint64_t at : {std::uint64_t{0x1000}, (std::uint64_t{4} << 30) + 0x10, size - 256})
    ASSERT_EQ(pwrite(fd, lut.data(), lut.size(), static_cast<off_t>(at)), 256);
  close(fd);
  const std::string lines =
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00001000\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x100000010\n"
      "LUT: byte revers. (0x008040c0)  256 bytes found at 0x100000f00\n";
  EXPECT_EQ(run(serial_bin, {path}).out, lines);
  EXPECT_EQ(run(quiet_bin, {path}, {{"OMP_NUM_THREADS", "2"}}).out,
            "File size : 4294971392 bytes\n\n" + lines);
  const auto trace = run(trace_bin, {path}, {{"OMP_NUM_THREADS", "3"}}).out;
  EXPECT_NE(trace.find("File size : 4294971392 bytes\n\n"), std::string::npos);
  EXPECT_EQ(trace.substr(trace.size() - lines.size()), lines);
}

}  // namespace
}  // namespace tabscout::testing
