// The scan of one input and the in-order writing of many, in process: a failing input is
// scanned up to its failure, and the lines held for later inputs stay within their bound.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "front/front.h"
#include "records/records.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace runner_test {

using namespace front;

struct CollectedLines final : InputLines {
  void out(std::string_view text) override {
    if (on_first_out) std::exchange(on_first_out, {})();
    stdout_text += text;
  }
  void err(std::string_view text) override { stderr_text += text; }
  bool closed() const override { return false; }
  std::string stdout_text;
  std::string stderr_text;
  std::function<void()> on_first_out;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file that shrinks after it was opened fails where it ends: the bytes before that are
// still scanned (the engine reads a 4 MiB window, which the failure used to throw away), and
// the bytes counted are the bytes scanned. The same with -z, where the file is no archive and
// is scanned as plain bytes, whether it shrinks before the archive reader looks at it or
// after (at the first find). A large file is mapped: one that loses less than a page raises
// no fault (the rest of its last page reads as zeros), and its length after the scan tells.
TEST(ScanInput, AFileThatFailsIsScannedUpToTheFailure) {
  struct Case {
    std::size_t size;
    std::size_t shrunk;
    bool decompress;
    bool during_scan;
  };
  constexpr std::size_t mapped = (std::size_t{16} << 20) + 100;
  const Case cases[] = {
      {6 << 20, 4 << 20, false, false}, {6 << 20, 4 << 20, false, true}, {6 << 20, 4 << 20, true, false},
      {6 << 20, 4 << 20, true, true},   {mapped, mapped - 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.decompress ? " -z" : "") + (c.during_scan ? ", during the scan" : ""));
    const TempDir dir;
    const std::string path = dir.write("shrinks.bin", Fixture(c.size).at(1 << 20, bit_reversal()).bytes());
    ScanTarget target{path, FileSource::open(path).source, {}};
    ASSERT_TRUE(target.source);
    CollectedLines lines;
    const auto shrink = [&] { std::filesystem::resize_file(path, c.shrunk); };
    if (c.during_scan) lines.on_first_out = shrink;
    else shrink();

    Options options;
    options.json = true;
    options.decompress = c.decompress;
    const RunSettings settings{options, false, {}};
    Progress progress({.enabled = false});
    const InputCounts counts = scan_input(target, settings, progress, lines);
    EXPECT_EQ(counts.finds, 1U);
    EXPECT_EQ(counts.errors, 1U);
    EXPECT_EQ(counts.bytes, c.shrunk);
    EXPECT_NE(lines.stdout_text.find("\"offset\":1048576,"), std::string::npos) << lines.stdout_text;
    EXPECT_EQ(lines.stderr_text, "tabscout: " + path + ": the file shrank while being read: it ended at byte " +
                                     std::to_string(c.shrunk) + " of the " + std::to_string(c.size) +
                                     " it had when opened\n");
  }
}

// The progress line's totals: known for regular files, named or listed (a list that is a
// file); not for directories, streams or lists that are streams; their bytes not under -z.
TEST(KnownTotal, RegularFilesNamedOrListed) {
  const TempDir dir;
  const std::string a = dir.write("a.bin", Bytes(1000, 1));
  const std::string b = dir.write("b.bin", Bytes(234, 2));
  const std::string list = dir.write("list", text(a + "\n\n" + b + "\n"));
  const std::string nul_list = dir.write("list0", concat({text(b), Bytes(1, 0)}));
  struct Case {
    std::vector<std::string> paths;
    std::optional<std::string> files_from;
    bool null = false;
    bool decompress = false;
    std::optional<KnownTotal> expected;
  };
  const std::vector<Case> cases{
      {{a, b}, std::nullopt, false, false, KnownTotal{1234, 2}},
      {{a}, list, false, false, KnownTotal{2234, 3}},
      {{}, nul_list, true, false, KnownTotal{234, 1}},
      {{a, b}, std::nullopt, false, true, KnownTotal{std::nullopt, 2}},
      {{a, dir.path()}, std::nullopt, false, false, std::nullopt},
      {{a, "-"}, std::nullopt, false, false, std::nullopt},
      {{a}, "-", false, false, std::nullopt},
      {{a, dir.path() + "/missing"}, std::nullopt, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Options options;
    options.paths = c.paths;
    options.files_from = c.files_from;
    options.null_separated = c.null;
    options.decompress = c.decompress;
    const auto total = known_total(options);
    ASSERT_EQ(total.has_value(), c.expected.has_value()) << ::testing::PrintToString(c.paths);
    if (!total) continue;
    EXPECT_EQ(total->bytes, c.expected->bytes);
    EXPECT_EQ(total->files, c.expected->files);
  }
}

// An input behind a slow one holds its lines up to the limit and then waits for its turn; the
// output is in input order all the same.
TEST(InOrderOutput, HeldLinesStayWithinTheLimit) {
  const TempDir dir;
  const std::string path = dir.path() + "/out";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string expected = "first\n";
  {
    Output out(fd, Output::Flushing::when_full);
    Progress progress({.enabled = false});
    constexpr std::size_t limit = 4096;
    InOrderWriter writer(out, progress, limit);
    auto& head = writer.begin(0);

    const std::string line(99, 'x');
    std::atomic<bool> later_done{false};
    std::jthread later([&] {
      auto& lines = writer.begin(1);
      for (int i = 0; i < 1000; ++i) lines.out(line + "\n");
      writer.complete(lines, {});
      later_done = true;
    });
    for (int i = 0; i < 1000; ++i) expected += line + "\n";
    // Until the later input waits at the limit (or, unbounded, has finished).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!later_done && writer.held_bytes() + line.size() + 1 <= limit &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(later_done);
    EXPECT_LE(writer.held_bytes(), limit);

    head.out("first\n");
    writer.complete(head, {});
    later.join();
    EXPECT_EQ(writer.held_bytes(), 0U);
    ASSERT_TRUE(out.flush());
  }
  ::close(fd);
  EXPECT_EQ(read_text(path), expected);
}

}  // namespace
}  // namespace tabscout::testing
