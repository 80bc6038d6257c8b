// The parallel builds: thread team, stretches, output order and found-sets across threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace parallel_test {

std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::map<std::string, std::string> threads(int n) { return {{"OMP_NUM_THREADS", std::to_string(n)}}; }

// Splits a trace build's output into its thread lines and the rest, checking their order.
struct Trace {
  int announced = -1;
  std::vector<int> started;
  std::string rest;
};
Trace parse_trace(const std::string& out) {
  Trace t;
  bool zero_started = false;
  for (const auto& line : lines_of(out)) {
    int n = 0;
    if (std::sscanf(line.c_str(), "Number of threads = %d", &n) == 1) {
      EXPECT_FALSE(zero_started) << "thread 0 announces the count before its own line";
      t.announced = n;
    } else if (std::sscanf(line.c_str(), "Thread %d starting...", &n) == 1) {
      zero_started = zero_started || n == 0;
      t.started.push_back(n);
    } else {
      t.rest += line + "\n";
    }
  }
  std::sort(t.started.begin(), t.started.end());
  return t;
}

// Bit-reversal tables spread so that several cross stretch boundaries for some team sizes.
Bytes spread_tables() {
  Fixture f(10'000);
  for (std::size_t at : {0U, 700U, 2400U, 4900U, 5000U, 7411U}) f.at(at, bit_reversal());
  f.at(9'744, bit_reversal());  // the last byte of the table is the file's last byte
  return f.bytes();
}

TEST(Parallel, SameLinesAsSerialForEveryTeamSize) {
  TempDir dir;
  const auto path = dir.write("tables", spread_tables());
  const auto serial = run(serial_bin, {path});
  ASSERT_EQ(serial.status, 0);
  for (int n : {1, 2, 3, 4, 16}) {
    const auto quiet = run(quiet_bin, {path}, threads(n));
    EXPECT_EQ(quiet.out, "File size : 10000 bytes\n\n" + serial.out) << n << " threads";
    EXPECT_EQ(quiet.status, 0);
    const auto trace = parse_trace(run(trace_bin, {path}, threads(n)).out);
    EXPECT_EQ(trace.rest, "File size : 10000 bytes\n\n" + serial.out) << n << " threads";
  }
}

TEST(Parallel, TeamIsHeldToSixteenThreads) {
  TempDir dir;
  const auto path = dir.write("tables", spread_tables());
  for (int requested : {1, 3, 16, 64}) {
    const auto r = run(trace_bin, {path}, threads(requested));
    const auto trace = parse_trace(r.out);
    const int expected = std::min(requested, 16);
    EXPECT_EQ(trace.announced, expected);
    std::vector<int> all(static_cast<std::size_t>(expected));
    for (int k = 0; k < expected; ++k) all[static_cast<std::size_t>(k)] = k;
    EXPECT_EQ(trace.started, all);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Parallel, EmptyAndTinyFiles) {
  TempDir dir;
  const auto empty = dir.write("empty", {});
  EXPECT_EQ(run(quiet_bin, {empty}, threads(4)).out, "File size : 0 bytes\n\n");
  const auto trace = parse_trace(run(trace_bin, {empty}, threads(4)).out);
  EXPECT_EQ(trace.announced, 4);
  EXPECT_EQ(trace.started, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(trace.rest, "File size : 0 bytes\n\n");
  // Three bytes for four threads; thread 2's four bytes 33 33 33 33 reach into the padding
  // and are not a member.
  const auto tiny = dir.write("tiny", {0x33, 0x33, 0x33});
  EXPECT_EQ(run(quiet_bin, {tiny}, threads(4)).out, "File size : 3 bytes\n\n");
}

TEST(Parallel, TableCrossingAStretchBoundaryIsReportedOnceWhereItStarts) {
  TempDir dir;
  // 1000 bytes, two threads: stretches 0-499 and 500-999; the table covers 400-655.
  const auto path = dir.write("cross", Fixture(1000).at(400, bit_reversal()).bytes());
  EXPECT_EQ(run(quiet_bin, {path}, threads(2)).out,
            "File size : 1000 bytes\n\n"
            "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00000190\n");
}

TEST(Parallel, FoundSetsAcrossThreadsCompleteExactlyOnce) {
  TempDir dir;
  // Both mask sets, each member at several places spread over the whole file.
  Fixture f(64 * 1024);
  const std::uint8_t masks[6] = {0xaa, 0x55, 0xcc, 0x33, 0xf0, 0x0f};
  for (std::size_t copy = 0; copy < 5; ++copy)
    for (std::size_t k = 0; k < 6; ++k) {
      f.at(copy * 13'000 + k * 2'000 + 17, Bytes(8, masks[k]));
      f.at(copy * 13'000 + k * 2'000 + 1'017, Bytes(4, masks[k]));
    }
  const auto path = dir.write("sets", f.bytes());
  for (int round = 0; round < 8; ++round)
    for (int n : {2, 3, 4, 7, 16}) {
      const auto out = run(quiet_bin, {path}, threads(n)).out;
      const auto lines = lines_of(out);
      const auto count = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
      };
      ASSERT_EQ(count("64bit reverse["), 1) << out;
      ASSERT_EQ(count("32bit reverse["), 1) << out;
    }
}

}  // namespace
}  // namespace tabscout::testing
