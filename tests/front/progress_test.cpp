// The progress line: its text, when it is drawn and erased (with a clock the test moves), and
// counters updated from several threads.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "records/records.h"
#include "tests/support/support.h"

namespace tabscout::front {
namespace progress_test {

// Tests the progress line that Progress draws: the text that render builds from totals, counts
// done and elapsed time, when tick draws and when clear and finish erase, and counters fed from
// several threads. Rig gives Progress a clock, a width and a writer, so each test sets the time
// and keeps every byte drawn. One test instead drives a real pseudo-terminal through the default
// width and writer. The size, duration and final-summary formatters are checked at the end.
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
const std::string ERASE = "\r\x1b[K";

// A Progress on a pretend terminal, drawing into a string, with a clock the test sets.
struct Rig {
  // The clock reads 100 when Progress is built, so the rates below count elapsed time from 100.
  double now = 100.0;
  std::string drawn;
  // At 200 columns no line in these tests is cut.
  int columns = 200;
  Progress progress;

  explicit Rig(bool terminal = true, bool enabled = true)
      : progress(ProgressSettings{.enabled = enabled,
                                  .terminal = terminal,
                                  .clock = [this] { return now; },
                                  .columns = [this] { return columns; },
                                  .draw = [this](std::string_view bytes) { drawn.append(bytes); }}) {}
};

TEST(Progress, LineShowsBytesFilesRateAndTimeLeft) {
  Rig rig;
  rig.progress.set_total(4 * GiB, 40);
  rig.progress.add_bytes(GiB + GiB / 2);
  for (int i = 0; i < 12; ++i) rig.progress.add_file();
  // Six seconds after 100, 1.5 GiB / 6 s = 256 MiB/s, and the 2.5 GiB left at that rate is 10 s.
  // The 37.5% shows as 37.
  EXPECT_EQ(rig.progress.render(106.0), "1.5 GiB / 4.0 GiB (37%), 12/40 files, 256.0 MiB/s, 0:10 left");
  rig.progress.set_total(std::nullopt, std::nullopt);
  // With no totals the line loses the percentage, the file total and the time left.
  EXPECT_EQ(rig.progress.render(106.0), "1.5 GiB, 12 files, 256.0 MiB/s");
  // Nothing done yet: no rate to estimate from.
  Rig fresh;
  fresh.progress.set_total(GiB, 1);
  // One second has passed with nothing counted, so the rate is 0 B/s and no time left is shown.
  EXPECT_EQ(fresh.progress.render(101.0), "0 B / 1.0 GiB (0%), 0/1 files, 0 B/s");
  // More done than announced (the total grew late): no percentage or time left.
  fresh.progress.add_bytes(2 * GiB);
  fresh.progress.add_file();
  fresh.progress.add_file();
  // 2 GiB over the 2 s since 100 gives 1.0 GiB/s.
  EXPECT_EQ(fresh.progress.render(102.0), "2.0 GiB, 2 files, 1.0 GiB/s");
}

TEST(Progress, LineIsCutToOneColumnLessThanTheTerminal) {
  Rig rig;
  rig.progress.set_total(4 * GiB, 40);
  rig.columns = 20;
  // Twenty columns allow 19 characters, which is exactly "0 B / 4.0 GiB (0%),".
  EXPECT_EQ(rig.progress.render(106.0), "0 B / 4.0 GiB (0%),");
  rig.columns = 0;
  // Zero columns leave no room, so the line is empty.
  EXPECT_EQ(rig.progress.render(106.0), "");
}

TEST(Progress, DrawsAfterASecondAtMostTenTimesASecondAndErasesAtTheEnd) {
  Rig rig;
  rig.progress.add_bytes(1024);
  rig.now = 100.9;
  rig.progress.tick();
  EXPECT_EQ(rig.drawn, "");  // too early
  rig.now = 101.0;
  rig.progress.tick();
  // Each drawing starts with ERASE, which returns to column 0 and clears the line. 1024 B over 1 s
  // is 1.0 KiB/s.
  EXPECT_EQ(rig.drawn, ERASE + "1.0 KiB, 0 files, 1.0 KiB/s");
  rig.drawn.clear();
  rig.now = 101.0625;  // times a double holds exactly
  rig.progress.tick();
  // 62.5 ms after the last drawing is under the 100 ms minimum gap.
  EXPECT_EQ(rig.drawn, "");  // too soon after the last drawing
  rig.now = 101.125;
  rig.progress.tick();
  // 1024 B / 1.125 s is about 910.2, shown as 910 B/s.
  EXPECT_EQ(rig.drawn, ERASE + "1.0 KiB, 0 files, 910 B/s");
  rig.drawn.clear();
  rig.progress.clear();
  rig.progress.clear();  // already erased
  // Only the first clear writes ERASE; the second finds the line already erased.
  EXPECT_EQ(rig.drawn, ERASE);
  rig.drawn.clear();
  rig.now = 101.1875;
  rig.progress.tick();  // erased, but the last drawing is still recent
  EXPECT_EQ(rig.drawn, "");
  rig.now = 102.0;
  rig.progress.tick();
  rig.drawn.clear();
  rig.progress.finish();
  EXPECT_EQ(rig.drawn, ERASE);
  rig.now = 110.0;
  rig.progress.tick();
  // After finish, tick draws nothing more.
  EXPECT_EQ(rig.drawn, ERASE);  // nothing after the end
}

TEST(Progress, SilentWhenNotATerminalOrTurnedOff) {
  // One pass is not a terminal; the other is a terminal with progress turned off.
  for (const auto& [terminal, enabled] : {std::pair{false, true}, std::pair{true, false}}) {
    Rig rig(terminal, enabled);
    EXPECT_FALSE(rig.progress.active());
    rig.progress.add_bytes(GiB);
    rig.progress.start();
    rig.now = 200.0;
    rig.progress.tick();
    rig.progress.clear();
    rig.progress.finish();
    EXPECT_EQ(rig.drawn, "");
  }
}

TEST(Progress, CountsFromManyThreadsWhileItsThreadDraws) {
  std::mutex mutex;
  std::string drawn;
  std::atomic<int> drawings{0};
  // With no delay and a 1 ms interval, the thread started by start() draws almost at once. The
  // clock is left at its default.
  Progress progress(ProgressSettings{.enabled = true,
                                     .terminal = true,
                                     .delay_s = 0,
                                     .interval_s = 0.001,
                                     .columns = [] { return 200; },
                                     .draw = [&](std::string_view bytes) {
                                       const std::lock_guard lock(mutex);
                                       drawn.assign(bytes);
                                       ++drawings;
                                     }});
  progress.set_total(4 * 1000 * 4096, 4);
  progress.start();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        progress.add_bytes(4096);
        // A clear from a counting thread can race with a drawing; the final checks still expect an
        // erased line and full counts.
        if (i % 100 == 0) progress.clear();  // as the output does before each line
      }
      progress.add_file();
    });
  for (auto& thread : threads) thread.join();
  while (drawings.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  progress.finish();
  EXPECT_EQ(drawn, ERASE);  // the last thing drawn erased the line
  // 4 × 1000 × 4096 = 16,384,000 bytes, which is 15.625 MiB, shown as 15.6.
  EXPECT_TRUE(progress.render(monotonic_seconds()).starts_with("15.6 MiB / 15.6 MiB (100%), 4/4 files, "));
}

// The default width and writer on a pseudo-terminal: the line is cut to its width.
TEST(Progress, DrawsOnARealTerminalCutToItsWidth) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal";
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  winsize size{};
  size.ws_col = 30;
  size.ws_row = 10;
  ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
  {
    double now = 0;
    // No width or writer is given, so Progress takes the width from the descriptor and writes to
    // it.
    Progress progress(ProgressSettings{.terminal = isatty(terminal) == 1, .fd = terminal, .clock = [&] { return now; }});
    ASSERT_TRUE(progress.active());
    progress.set_total(10 * GiB, 3);
    progress.add_bytes(5 * GiB);
    // Two seconds after the clock's start at 0 is past the one-second delay, so tick draws.
    now = 2;
    progress.tick();
    progress.finish();
  }
  // Thirty columns cut the line to 29 characters, ending at "0/3".
  const std::string expected = ERASE + "5.0 GiB / 10.0 GiB (50%), 0/3" + ERASE;
  std::string seen;
  pollfd ready{master, POLLIN, 0};
  // Reading stops at the expected length, at end of input, or after a 2 s poll without data.
  while (seen.size() < expected.size() && poll(&ready, 1, 2000) == 1) {
    char chunk[256];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(seen, expected);
  close(terminal);
  close(master);
}

TEST(Progress, SizesAndDurations) {
  const std::vector<std::pair<std::uint64_t, std::string>> sizes{
      {0, "0 B"},           {1023, "1023 B"},        {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},    {1048575, "1.0 MiB"},    {1048576, "1.0 MiB"},
      {5 * GiB, "5.0 GiB"}, {~std::uint64_t{0}, "16.0 EiB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(byte_size_text(bytes), text) << bytes;
  const std::vector<std::pair<double, std::string>> durations{
      {0, "0:00"},       {59.4, "0:59"},    {59.6, "1:00"},          {3599, "59:59"},
      {3600, "1:00:00"}, {-5, "0:00"},      {1e300, "99:59:59"},
      {std::numeric_limits<double>::quiet_NaN(), "0:00"}};
  for (const auto& [seconds, text] : durations) EXPECT_EQ(duration_text(seconds), text) << seconds;
}

TEST(Progress, FinalSummaryOnlyOnATerminal) {
  // A count of one takes the singular word, and 2.44 s shows as 2.4 s.
  EXPECT_EQ(final_summary_line({1, 1536, 1, 0, 2.44}), "tabscout: 1 file, 1.5 KiB, 1 find, 0 errors, 2.4 s\n");
  EXPECT_EQ(final_summary_line({12, 5 * GiB, 3, 1, 61.0}), "tabscout: 12 files, 5.0 GiB, 3 finds, 1 error, 61.0 s\n");

  tabscout::testing::TempDir dir;
  const std::string file = dir.path() + "/stderr";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // With false, print_final_summary writes nothing, so the file holds only the second call's line.
  print_final_summary({2, 10, 0, 0, 0.5}, false, fd);
  print_final_summary({2, 10, 0, 0, 0.5}, true, fd);
  close(fd);
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "tabscout: 2 files, 10 B, 0 finds, 0 errors, 0.5 s\n");
}

}  // namespace
}  // namespace tabscout::front
