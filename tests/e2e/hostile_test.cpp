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

}  // namespace
}  // namespace tabscout::testing
