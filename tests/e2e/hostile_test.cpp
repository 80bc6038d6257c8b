// Inputs and outputs that go wrong: unwritable output, files beyond 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

// Runs the program with standard output on the given descriptor; returns the exit status.
int status_with_stdout(const std::string& program, const std::string& path, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  std::string arg0 = program, arg1 = path;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Output, UnwritableStandardOutputIsAFailure) {
  TempDir dir;
  const auto path = dir.write("t", Fixture(100).at(10, bit_reversal()).bytes());
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // A pipe whose reader is gone, with SIGPIPE ignored (inherited across exec): EPIPE.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const auto previous = signal(SIGPIPE, SIG_IGN);
  for (const auto& bin : {serial_bin, quiet_bin, trace_bin}) {
    EXPECT_EQ(status_with_stdout(bin, path, full), 1) << bin;
    EXPECT_EQ(status_with_stdout(bin, path, fds[1]), 1) << bin;
  }
  signal(SIGPIPE, previous);
  close(fds[1]);
  close(full);
}

TEST(Input, ABlockDeviceIsScannedLikeAFile) {
  // A raw disk image attached as a loop device; needs root and losetup, else skipped.
  TempDir dir;
  const auto image = dir.write("disk.img", Fixture(1 << 20, 0).at(0x1234, bit_reversal()).bytes());
  const auto attach = run("/bin/sh", {"-c", "losetup -f --show '" + image + "' 2>/dev/null"});
  if (attach.status != 0 || attach.out.empty()) GTEST_SKIP() << "no loop device available";
  const std::string device = attach.out.substr(0, attach.out.find('\n'));
  const auto serial = run(serial_bin, {device});
  const auto quiet = run(quiet_bin, {device}, {{"OMP_NUM_THREADS", "2"}});
  run("/bin/sh", {"-c", "losetup -d '" + device + "'"});
  const std::string line = "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00001234\n";
  EXPECT_EQ(serial.out, line);
  EXPECT_EQ(serial.status, 0);
  EXPECT_EQ(quiet.out, "File size : 1048576 bytes\n\n" + line);
}

}  // namespace
}  // namespace tabscout::testing
