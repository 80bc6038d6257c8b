// Inputs, outputs and environments that go wrong: unwritable output, a reader that quits, too
// little memory, no thread team, files whose reported size is not their content.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace hostile_test {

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

TEST(Output, AReaderThatQuitsEndsTheScanBySigpipeWithoutAMessage) {
  // As `tabscout-serial FILE | head -1` does once head has gone: the default SIGPIPE kills
  // the scanner at its first write, like any filter.
  TempDir dir;
  const auto path = dir.write("t", Fixture(100).at(10, bit_reversal()).bytes());
  const auto errors = dir.path() + "/stderr";
  for (const auto& bin : {serial_bin, quiet_bin, trace_bin}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &pipe_signal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    std::string arg0 = bin, arg1 = path;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, &attr, argv, environ), 0);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(err);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << bin << " status " << status;
    EXPECT_EQ(std::filesystem::file_size(errors), 0U) << bin;
  }
}

// A scanner writing into a pipe nobody reads yet: it blocks once the pipe is full, which
// holds it at a known early point of its scan.
struct PipedScan {
  pid_t pid = 0;
  int out = -1;  // the pipe's reading end

  PipedScan(const std::string& bin, const std::string& path) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    std::string arg0 = bin, arg1 = path;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    char* env[] = {const_cast<char*>("OMP_NUM_THREADS=2"), nullptr};
    EXPECT_EQ(posix_spawn(&pid, bin.c_str(), &actions, &attr, argv, env), 0);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fds[0];
  }
  ~PipedScan() {
    if (out >= 0) close(out);
  }
  // Waits until the pipe holds `bytes` (the scanner has been writing for a while).
  bool wait_for(int bytes) const {
    for (int i = 0; i < 20000; ++i) {
      int held = 0;
      if (ioctl(out, FIONREAD, &held) == 0 && held >= bytes) return true;
      usleep(1000);
    }
    return false;
  }
  // Everything written, and how the scanner ended.
  std::pair<std::string, int> finish() {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    return {text, status};
  }
};

// 64 Ki CRC-32 polynomials back to back: one report line each, megabytes of output. `extra`
// bytes of filler follow.
Bytes polynomials(std::size_t extra = 0) {
  Bytes bytes;
  for (int i = 0; i < 65536; ++i) bytes.insert(bytes.end(), {0x20, 0x83, 0xb8, 0xed});
  bytes.resize(bytes.size() + extra, 0x11);
  return bytes;
}

// A file that loses less than a page while scanned reads as zeros there without a fault: the
// file's length after the scan tells.
TEST(Input, AFileThatShrinksByLessThanAPageIsAReadError) {
  TempDir dir;
  for (const auto& bin : {serial_bin, quiet_bin, trace_bin}) {
    const auto path = dir.write("shrinks", polynomials(100));
    PipedScan scan(bin, path);
    ASSERT_TRUE(scan.wait_for(32768)) << bin;
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
    const auto [text, status] = scan.finish();
    EXPECT_TRUE(text.ends_with("found at 0x0003fffc\nCould not read file '" + path + "'!\n")) << bin;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << bin << " status " << status;
  }
}

// Interrupted, as by Ctrl-C, with its output in a pipe or a file: what it wrote ends with a
// whole line (the buffer is flushed between lines only).
TEST(Output, AnInterruptedScanLeavesWholeLines) {
  TempDir dir;
  const auto path = dir.write("polynomials", polynomials());
  for (const auto& bin : {serial_bin, quiet_bin}) {
    PipedScan scan(bin, path);
    ASSERT_TRUE(scan.wait_for(32768)) << bin;
    kill(scan.pid, SIGINT);
    const auto [text, status] = scan.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << bin << " status " << status;
    ASSERT_GE(text.size(), 32768U) << bin;
    EXPECT_EQ(text.back(), '\n') << bin;
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_TRUE(last.starts_with("CRC-32 (reversed) (0xedb88320)    4 bytes found at 0x")) << bin << ": " << last;
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Memory, AFileBeyondTheAddressSpaceLimitIsScannedWhole) {
  // A sparse 4 GiB file under a 1 GB address-space limit: the input streams through a window
  // of a few MiB, so the limit is never approached.
  TempDir dir;
  const auto small = dir.write("small", Fixture(100).at(10, bit_reversal()).bytes());
  const auto big = dir.write("big", {});
  const std::uint64_t size = std::uint64_t{4} << 30;
  std::filesystem::resize_file(big, size);
  {
    std::fstream out(big, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(size - 300));
    const Bytes lut = bit_reversal();
    out.write(reinterpret_cast<const char*>(lut.data()), static_cast<std::streamsize>(lut.size()));
  }
  const std::map<std::string, std::string> two_threads{{"OMP_NUM_THREADS", "2"}};
  const auto limited = [&](const std::string& bin, const std::string& path) {
    return run("/bin/sh", {"-c", "ulimit -v 1000000 && exec \"$0\" \"$1\"", bin, path}, two_threads);
  };
  const std::string line = "LUT: byte revers. (0x008040c0)  256 bytes found at 0xfffffed4\n";
  for (const auto& bin : {serial_bin, quiet_bin}) {
    // Sanitizer builds reserve far more address space than the limit allows.
    if (limited(bin, small).status != 0) GTEST_SKIP() << bin << " does not run under a 1 GB limit";
    const auto r = limited(bin, big);
    EXPECT_EQ(r.out, (bin == serial_bin ? "" : "File size : 4294967296 bytes\n\n") + line) << bin;
    EXPECT_EQ(r.status, 0) << bin;
  }
}

TEST(ThreadTeam, ARuntimeThatCannotStartThreadsGivesStatus1AndItsOwnMessage) {
  // Thread stacks larger than any address space: the OpenMP runtime cannot create the team,
  // says so on standard error and exits with 1.
  TempDir dir;
  const auto path = dir.write("t", Fixture(100).at(10, bit_reversal()).bytes());
  const auto errors = dir.path() + "/stderr";
  for (const auto& bin : {quiet_bin, trace_bin}) {
    const auto r = run("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", bin, path, errors},
                       {{"OMP_NUM_THREADS", "2"}, {"OMP_STACKSIZE", "100000000G"}});
    EXPECT_EQ(r.out, "File size : 266 bytes\n\n") << bin;
    EXPECT_EQ(r.status, 1) << bin;
    EXPECT_NE(read_file(errors), "") << bin;
  }
}

TEST(Input, ProcFilesAreScannedForTheSizeTheyReport) {
  // /proc/self/environ reports 0 bytes whatever it holds; /proc/self/maps cannot be sized.
  if (!std::filesystem::exists("/proc/self/environ") || std::filesystem::file_size("/proc/self/environ") != 0)
    GTEST_SKIP() << "no procfs";
  for (const auto& bin : {serial_bin, quiet_bin}) {
    const auto environ_scan = run(bin, {"/proc/self/environ"});
    EXPECT_EQ(environ_scan.out, bin == serial_bin ? "" : "File size : 0 bytes\n\n");
    EXPECT_EQ(environ_scan.status, 0);
    const auto maps = run(bin, {"/proc/self/maps"});
    EXPECT_EQ(maps.out.substr(0, maps.out.find('\n') + 1), "Could not open file '/proc/self/maps'!\n");
    EXPECT_EQ(maps.status, 1);
  }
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
