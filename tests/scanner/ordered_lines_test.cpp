// The parallel builds' lines in stretch order: written while the threads scan, what later
// stretches hold bounded, nothing written before every scan has begun, and the lines after a
// failed stretch dropped.
#include "scanner/report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace tabscout::scanner {
namespace ordered_lines_test {

// What was written to a temporary stream.
std::string written(std::FILE* out) {
  std::fflush(out);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(OrderedLines, ALaterStretchHoldsLinesUpToTheLimitThenWaitsForItsTurn) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  constexpr std::size_t limit = 4096;
  OrderedLines lines(out, limit);
  lines.join(2);
  std::string line(100, 'x');
  line.back() = '\n';
  std::atomic<bool> later_done{false};
  std::jthread later([&] {
    lines.begin(1);
    for (int i = 0; i < 1000; ++i) lines.put(1, line);
    lines.finish(1, ScanStatus::complete);
    later_done = true;
  });
  // Until the later stretch waits at the limit (or, unbounded, has finished).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!later_done && lines.held_bytes() + line.size() <= limit && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(later_done);
  EXPECT_LE(lines.held_bytes(), limit);
  // The first stretch has not begun: nothing is written yet.
  EXPECT_EQ(written(out), "");

  lines.put(0, "first\n");
  lines.begin(0);
  lines.put(0, "second\n");
  lines.finish(0, ScanStatus::complete);
  later.join();
  std::string expected = "first\nsecond\n";
  for (int i = 0; i < 1000; ++i) expected += line;
  EXPECT_EQ(written(out), expected);
  EXPECT_EQ(lines.held_bytes(), 0U);
  std::fclose(out);
}

TEST(OrderedLines, AFailedStretchDropsTheLinesAfterIt) {
  struct Case {
    ScanStatus middle;
    std::string expected;
  };
  const Case cases[] = {
      {ScanStatus::complete, "a\nb\nc\n"},
      {ScanStatus::read_error, "a\nb\n"},   // its own lines, not those after it
      {ScanStatus::out_of_memory, ""},      // no line at all
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    OrderedLines lines(out);
    lines.join(3);
    // The last stretch runs ahead; the middle one ends before the first.
    lines.begin(2);
    lines.put(2, "c\n");
    lines.finish(2, ScanStatus::complete);
    lines.begin(1);
    lines.put(1, "b\n");
    lines.finish(1, c.middle);
    EXPECT_EQ(lines.dropped(2), c.middle != ScanStatus::complete);
    lines.begin(0);
    lines.put(0, "a\n");
    lines.finish(0, ScanStatus::complete);
    EXPECT_EQ(written(out), c.expected) << static_cast<int>(c.middle);
    EXPECT_EQ(lines.held_bytes(), 0U);
    std::fclose(out);
  }
}

}  // namespace ordered_lines_test
}  // namespace tabscout::scanner
