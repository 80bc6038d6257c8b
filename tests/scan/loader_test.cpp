// Loading: the scan buffer's contract and files that change under the loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include "scan/loader.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

// The buffer's bytes() spans the file's room and then SCAN_PADDING more, while file_bytes() is
// only the file's room. A 5000-byte file of 0xab therefore reads back as 5000 times 0xab, then
// SCAN_PADDING zeros.
TEST(Loader, BufferHoldsTheFileThenZeros) {
  TempDir dir;
  const auto path = dir.write("f", Bytes(5000, 0xab));
  auto file = InputFile::open(path.c_str());
  ASSERT_EQ(file.error(), InputFile::Error::none);
  ASSERT_EQ(file.size(), 5000);
  auto buffer = ScanBuffer::allocate(5000);
  ASSERT_TRUE(buffer);
  ASSERT_TRUE(file.read_at(0, buffer->file_bytes()));
  const auto bytes = buffer->bytes();
  ASSERT_EQ(bytes.size(), 5000 + SCAN_PADDING);
  EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 5000, 0xab), 5000);
  EXPECT_EQ(std::count(bytes.begin() + 5000, bytes.end(), 0), static_cast<long>(SCAN_PADDING));
}

// The buffer is sized from the 3 MiB measured at open, but the file is cut to 1000 bytes before
// the read. read_at still succeeds, and every byte past the surviving 1000, padding included, must
// read as zero.
TEST(Loader, AFileThatShrinksIsReadAsItsBytesFollowedByZeros) {
  TempDir dir;
  const auto path = dir.write("f", Bytes(3 << 20, 0xcd));  // large enough for huge pages
  auto file = InputFile::open(path.c_str());
  ASSERT_EQ(file.size(), 3 << 20);
  ASSERT_EQ(truncate(path.c_str(), 1000), 0);
  auto buffer = ScanBuffer::allocate(static_cast<std::uint64_t>(file.size()));
  ASSERT_TRUE(buffer);
  EXPECT_TRUE(file.read_at(0, buffer->file_bytes()));
  const auto bytes = buffer->bytes();
  EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 1000, 0xcd), 1000);
  EXPECT_EQ(std::count(bytes.begin() + 1000, bytes.end(), 0),
            static_cast<long>(bytes.size() - 1000));
}

// Each size is refused by returning an empty result. ~0 - SCAN_PADDING + 1 is the smallest size
// whose padded length wraps past 2^64 to 0.
TEST(Loader, SizesThatCannotBeAllocatedAreRefused) {
  EXPECT_FALSE(ScanBuffer::allocate(~std::uint64_t{0}));
  EXPECT_FALSE(ScanBuffer::allocate(~std::uint64_t{0} - SCAN_PADDING + 1));
  EXPECT_FALSE(ScanBuffer::allocate(std::uint64_t{1} << 62));
}

}  // namespace
}  // namespace tabscout::testing
