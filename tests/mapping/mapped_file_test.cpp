// Files mapped for a scan in place: the bytes are the file's, pages dropped behind the scan
// read back the same, and a file that shrinks under its mapping reads as zeros past its new
// end, noted, instead of killing the process; any other SIGBUS still does.
#include "mapping/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tabscout::mapping {
namespace {

// A temporary file of `size` bytes of a pattern, open for reading and writing.
class TempFile {
 public:
  explicit TempFile(std::size_t size) {
    char name[] = "/tmp/tabscout-mapped-XXXXXX";
    fd_ = mkstemp(name);
    path_ = name;
    for (std::size_t i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    EXPECT_EQ(write(fd_, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
  }
  ~TempFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  int fd_;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
};

TEST(MappedFile, HoldsTheFilesBytesAndReadsThemBackAfterARelease) {
  const TempFile file(100'000);
  const auto mapped = MappedFile::map(file.fd(), file.bytes().size());
  ASSERT_TRUE(mapped.has_value());
  const auto bytes = mapped->bytes();
  ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes().begin(), file.bytes().end()));
  mapped->release(0, 50'000);
  mapped->release(50'000, 100'000);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes().begin(), file.bytes().end()));
  EXPECT_FALSE(mapped->shrank());
  EXPECT_FALSE(MappedFile::map(file.fd(), 0).has_value());
}

TEST(MappedFile, AFileThatShrinksReadsAsZerosPastItsEndAndIsNoted) {
  const TempFile file(64 * 1024);
  const TempFile other(8192);
  const auto mapped = MappedFile::map(file.fd(), file.bytes().size());
  const auto untouched = MappedFile::map(other.fd(), other.bytes().size());
  ASSERT_TRUE(mapped.has_value() && untouched.has_value());
  ASSERT_EQ(ftruncate(file.fd(), 4096), 0);
  const auto bytes = mapped->bytes();
  EXPECT_EQ(bytes[100], file.bytes()[100]);
  EXPECT_FALSE(mapped->lost_rest());
  // The first lost page gives zeros to every page after it at once: the file ends before it.
  EXPECT_EQ(bytes[8192], 0);
  EXPECT_TRUE(mapped->lost_rest());
  unsigned sum = 0;
  for (std::size_t i = 8192; i < bytes.size(); ++i) sum += bytes[i];
  EXPECT_EQ(sum, 0U);
  EXPECT_TRUE(mapped->shrank());
  EXPECT_FALSE(untouched->shrank());
  EXPECT_FALSE(untouched->lost_rest());
}

// Less than a page lost raises no signal: the rest of the last page reads as zeros, and only
// the file's length tells.
TEST(MappedFile, AFileThatShrinksWithinItsLastPageIsNoted) {
  const TempFile file(3 * 4096 + 100);
  const auto mapped = MappedFile::map(file.fd(), file.bytes().size());
  ASSERT_TRUE(mapped.has_value());
  EXPECT_FALSE(mapped->shrank());
  ASSERT_EQ(ftruncate(file.fd(), static_cast<off_t>(file.bytes().size() - 1)), 0);
  const auto bytes = mapped->bytes();
  EXPECT_EQ(bytes[bytes.size() - 1], 0);
  EXPECT_EQ(bytes[bytes.size() - 2], file.bytes()[bytes.size() - 2]);
  EXPECT_TRUE(mapped->shrank());
  EXPECT_FALSE(mapped->lost_rest());
}

// Ended as it would be without the guard: by the signal, or by the handler there was before
// it (a sanitizer's reports the fault and exits with a status of its own).
bool ended_by_the_bus_error(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
         (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3);
}

TEST(MappedFileDeathTest, ABusErrorOutsideTheMappingsStillEndsTheProcess) {
  const TempFile file(8192);
  EXPECT_EXIT(
      {
        const auto mapped = MappedFile::map(file.fd(), file.bytes().size());
        if (!mapped) std::_Exit(3);
        raise(SIGBUS);
        std::_Exit(0);
      },
      ended_by_the_bus_error, "");
}

}  // namespace
}  // namespace tabscout::mapping
