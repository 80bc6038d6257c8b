// Inputs: directory walks (order, links, loops, special files, unreadable entries), lists of
// paths, standard input, FIFOs; and the file sources they open.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <array>
#include <vector>

#include "inputs/inputs.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace inputs_test {

using front::FileKind;
using front::FileSource;
using front::InputOptions;
using front::InputWalker;

// Everything a source gives, read in odd-sized chunks; nothing on a read error.
std::optional<std::string> read_all(ByteSource& source) {
  std::string bytes;
  std::vector<std::uint8_t> chunk(4093);
  for (;;) {
    const auto got = source.read(chunk);
    if (!got) return std::nullopt;
    if (*got == 0) return bytes;
    bytes.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

// A walk as lines: "path = content" for targets, "error: message" for errors.
std::vector<std::string> walk(std::vector<std::string> paths, InputOptions options = {}) {
  std::vector<std::string> lines;
  InputWalker walker(std::move(paths), std::move(options));
  while (auto target = walker.next()) {
    if (!target->source) {
      EXPECT_FALSE(target->error.empty());
      lines.push_back("error: " + target->error);
      continue;
    }
    const auto content = read_all(*target->source);
    lines.push_back(target->path + " = " + content.value_or("(read error)"));
  }
  return lines;
}

void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Puts a pipe on standard input for the life of the object; a thread writes `text` into it.
class StdinPipe {
 public:
  explicit StdinPipe(std::string text) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    writer_ = std::thread([fd = fds[1], text = std::move(text)] {
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  ~StdinPipe() {
    writer_.join();
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_ = -1;
  std::thread writer_;
};

TEST(InputWalk, DirectoriesDepthFirstInByteOrderSkippingSpecialFiles) {
  TempDir dir;
  const std::string root = dir.path() + "/root";
  write_text(root + "/b", "b");
  write_text(root + "/B.txt", "upper");
  write_text(root + "/a/2", "two");
  write_text(root + "/a/10", "ten");
  write_text(root + "/a/sub/x", "x");
  write_text(root + "/\xc3\xa9", "e-acute");  // sorts after every ASCII name
  write_text(root + "/Z", "");
  std::filesystem::create_directories(root + "/empty");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = root + "/sock";
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const std::vector<std::string> expected{
      root + "/B.txt = upper", root + "/Z = ",    root + "/a/10 = ten",       root + "/a/2 = two",
      root + "/a/sub/x = x",   root + "/b = b",   root + "/\xc3\xa9 = e-acute",
  };
  EXPECT_EQ(walk({root}), expected);
  // A trailing slash gives no doubled one.
  EXPECT_EQ(walk({root + "/"}), expected);
  close(sock);
}

TEST(InputWalk, LinksAreSkippedUnlessFollowedAndLoopsEnd) {
  TempDir dir;
  const std::string root = dir.path() + "/root";
  write_text(root + "/real/file", "data");
  std::filesystem::create_directory_symlink("real", root + "/link_dir");
  std::filesystem::create_symlink("real/file", root + "/link_file");
  std::filesystem::create_directory_symlink("..", root + "/real/up");  // a loop through the root
  std::filesystem::create_symlink("nowhere", root + "/dangling");
  std::filesystem::create_symlink("self", root + "/self");

  EXPECT_EQ(walk({root}), std::vector<std::string>{root + "/real/file = data"});

  InputOptions follow;
  follow.follow_links = true;
  EXPECT_EQ(walk({root}, follow), (std::vector<std::string>{
                                      "error: " + root + "/dangling: No such file or directory",
                                      root + "/link_dir/file = data",
                                      root + "/link_file = data",
                                      root + "/real/file = data",
                                      "error: " + root + "/self: Too many levels of symbolic links",
                                  }));
  // A link named as an input is followed either way.
  EXPECT_EQ(walk({root + "/link_dir"}), std::vector<std::string>{root + "/link_dir/file = data"});
}

TEST(InputWalk, UnopenablePathsGiveErrorsAndTheWalkGoesOn) {
  TempDir dir;
  write_text(dir.path() + "/ok", "fine");
  EXPECT_EQ(walk({dir.path() + "/missing", dir.path() + "/ok"}),
            (std::vector<std::string>{"error: " + dir.path() + "/missing: No such file or directory",
                                      dir.path() + "/ok = fine"}));

  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  const std::string root = dir.path() + "/tree";
  write_text(root + "/a", "a");
  write_text(root + "/b_locked", "secret");
  write_text(root + "/c_locked_dir/inside", "hidden");
  write_text(root + "/d", "d");
  chmod((root + "/b_locked").c_str(), 0);
  chmod((root + "/c_locked_dir").c_str(), 0);
  EXPECT_EQ(walk({root}), (std::vector<std::string>{
                              root + "/a = a",
                              "error: " + root + "/b_locked: Permission denied",
                              "error: " + root + "/c_locked_dir: Permission denied",
                              root + "/d = d",
                          }));
  chmod((root + "/c_locked_dir").c_str(), 0700);
}

TEST(InputWalk, ListsOfPathsByLineAndByNul) {
  TempDir dir;
  write_text(dir.path() + "/one", "1");
  write_text(dir.path() + "/with space", "2");
  write_text(dir.path() + "/new\nline", "3");
  write_text(dir.path() + "/d/inner", "4");
  const std::string d = dir.path();

  // Positional paths first, then the list; empty lines skipped; a last line without newline.
  write_text(d + "/list.txt", "\n" + d + "/with space\n\n" + d + "/d\n" + d + "/missing\n" + d + "/one");
  InputOptions by_line;
  by_line.files_from = d + "/list.txt";
  EXPECT_EQ(walk({d + "/one"}, by_line), (std::vector<std::string>{
                                             d + "/one = 1",
                                             d + "/with space = 2",
                                             d + "/d/inner = 4",
                                             "error: " + d + "/missing: No such file or directory",
                                             d + "/one = 1",
                                         }));

  write_text(d + "/list0", d + "/new\nline" + std::string(1, '\0') + std::string(1, '\0') + d + "/one" +
                               std::string(1, '\0'));
  InputOptions by_nul;
  by_nul.files_from = d + "/list0";
  by_nul.list_nul_separated = true;
  EXPECT_EQ(walk({}, by_nul), (std::vector<std::string>{d + "/new\nline = 3", d + "/one = 1"}));

  // A line holding a NUL names no file (the system would read the path up to the NUL); in a
  // NUL-separated list the same bytes are two paths.
  const std::string cut = d + "/one" + std::string(1, '\0') + ".txt";
  write_text(d + "/list-nul", cut + "\n" + d + "/one\n");
  InputOptions nul_in_line;
  nul_in_line.files_from = d + "/list-nul";
  EXPECT_EQ(walk({}, nul_in_line),
            (std::vector<std::string>{"error: " + cut + ": a path cannot hold a NUL byte (-0 reads a NUL-separated list)",
                                      d + "/one = 1"}));

  InputOptions no_list;
  no_list.files_from = d + "/no-such-list";
  EXPECT_EQ(walk({d + "/one"}, no_list), (std::vector<std::string>{
                                             d + "/one = 1",
                                             "error: " + d + "/no-such-list: No such file or directory",
                                         }));
}

TEST(InputWalk, StandardInputAsInputOrAsTheList) {
  // More than a pipe holds, so the reader and the writer take turns.
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  {
    StdinPipe in(big);
    InputWalker walker({"-"});
    auto target = walker.next();
    ASSERT_TRUE(target && target->source);
    EXPECT_EQ(target->path, "-");
    EXPECT_EQ(target->source->kind(), FileKind::stream);
    EXPECT_FALSE(target->source->size());
    EXPECT_EQ(read_all(*target->source), big);
    EXPECT_FALSE(walker.next());
  }

  TempDir dir;
  write_text(dir.path() + "/listed", "from the list");
  InputOptions list_on_stdin;
  list_on_stdin.files_from = "-";
  {
    StdinPipe in(dir.path() + "/listed\n");
    EXPECT_EQ(walk({}, list_on_stdin), std::vector<std::string>{dir.path() + "/listed = from the list"});
  }
  // Standard input cannot be both: a usage error the caller checks first; the walker refuses too.
  const std::vector<std::string> both{"-"};
  EXPECT_TRUE(front::input_usage_error(both, list_on_stdin));
  EXPECT_FALSE(front::input_usage_error(both, InputOptions{}));
  EXPECT_FALSE(front::input_usage_error(std::vector<std::string>{"x"}, list_on_stdin));
  {
    StdinPipe in("");
    EXPECT_EQ(walk(both, list_on_stdin),
              std::vector<std::string>{"error: -: standard input is already the list of paths"});
  }
}

TEST(InputWalk, NamedFifosAndCharacterDevicesAreStreams) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening does not wait for a writer; reading does, and then reads to the writer's end,
  // also when the writer comes well after the first read.
  for (const std::string late : {"a late writer", ""}) {
    std::jthread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      EXPECT_EQ(write(fd, late.data(), late.size()), static_cast<ssize_t>(late.size()));
      close(fd);
    });
    EXPECT_EQ(walk({fifo}), std::vector<std::string>{fifo + " = " + late});
    // A writer still waiting for a reader (the walk gone too early) gets one, and ends.
    const int release = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    writer.join();
    if (release >= 0) close(release);
  }

  // Bytes a writer left in the FIFO are read to its end. A reader opened first keeps the
  // pipe, so the writer's open does not wait.
  const int keeper = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string text = "through the fifo";
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(writer);
  EXPECT_EQ(walk({fifo}), std::vector<std::string>{fifo + " = through the fifo"});
  close(keeper);

  EXPECT_EQ(walk({"/dev/null"}), std::vector<std::string>{"/dev/null = "});
}

TEST(FileSourceTest, SizeIsTakenAtOpen) {
  TempDir dir;
  const std::string path = dir.path() + "/growing";
  write_text(path, "0123456789");
  auto opened = FileSource::open(path);
  ASSERT_TRUE(opened.source);
  FileSource& file = *opened.source;
  EXPECT_EQ(file.kind(), FileKind::regular);
  EXPECT_EQ(file.size(), 10U);
  std::ofstream(path, std::ios::app) << "appended later";
  EXPECT_EQ(read_all(file), "0123456789");

  // Positional reads leave the sequential position alone and stop at the size.
  std::array<std::uint8_t, 8> buffer{};
  ASSERT_TRUE(file.seek(2));
  EXPECT_EQ(file.read_at(7, buffer), 3U);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "789");
  EXPECT_EQ(file.read_at(10, buffer), 0U);
  std::array<std::uint8_t, 3> three{};
  EXPECT_EQ(file.read(three), 3U);
  EXPECT_EQ(std::string(three.begin(), three.end()), "234");

  // A file that shrinks under the reader is a read error, not an early end.
  auto again = FileSource::open(path);
  ASSERT_TRUE(again.source);
  ASSERT_EQ(truncate(path.c_str(), 5), 0);
  EXPECT_FALSE(read_all(*again.source));
  EXPECT_NE(again.source->error_text().find("shrank"), std::string::npos);

  EXPECT_EQ(FileSource::open(dir.path()).error, EISDIR);
  EXPECT_EQ(FileSource::open(dir.path() + "/none").error, ENOENT);
}

TEST(FileSourceTest, KernelFilesOfUnknownSizeAreReadToTheirEnd) {
  auto opened = FileSource::open("/proc/self/status");
  ASSERT_TRUE(opened.source);
  EXPECT_EQ(opened.source->kind(), FileKind::stream);
  EXPECT_FALSE(opened.source->size());
  const auto text = read_all(*opened.source);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace tabscout::testing
