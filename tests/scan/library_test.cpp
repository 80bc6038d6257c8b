// The engine as a library: every scan has a state of its own, so scans in one process, one
// after the other or at the same time, give what separate processes give; and the streaming
// scan's contract with its source (known sizes, early ends, errors, memory).
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace library_test {

// The six 64-bit bit-reversal masks: a found-set reported once, at the member met last.
Bytes qword_masks(std::initializer_list<std::uint8_t> order) {
  Bytes out;
  for (std::uint8_t b : order) {
    const Bytes member(8, b);
    out.insert(out.end(), member.begin(), member.end());
    out.push_back(0x11);
  }
  return out;
}

// Two inputs whose found-sets would complete differently if their states were shared: the
// first holds five of the six masks, the second the sixth and then all six again.
const Bytes first_input = Fixture(40).append(qword_masks({0xaa, 0x55, 0xcc, 0x33, 0xf0})).bytes();
const Bytes second_input =
    Fixture(24).append(qword_masks({0x0f})).append(qword_masks({0xaa, 0x55, 0xcc, 0x33, 0xf0, 0x0f})).bytes();

std::string own_scan(const Bytes& input, ScanState& state) {
  MemorySource source(input);
  LineCollector lines;
  EXPECT_EQ(scan(state, source, lines).status, ScanStatus::complete);
  return lines.text;
}

TEST(Library, ScansInSequenceKeepTheirOwnSets) {
  const std::string first_alone = scan_text(first_input);
  const std::string second_alone = scan_text(second_input);
  EXPECT_EQ(first_alone, "");
  EXPECT_EQ(second_alone,
            "64bit reverse[4]  (0xf0f0f0f0)    8 bytes found at 0x00000045, total bytes present: 48, "
            "e.g. used in IDEA\n");
  ScanState a, b;
  EXPECT_EQ(own_scan(first_input, a), first_alone);
  EXPECT_EQ(own_scan(second_input, b), second_alone);
  // One state reused for a second input after a reset.
  ScanState reused;
  EXPECT_EQ(own_scan(first_input, reused), first_alone);
  reused.reset();
  EXPECT_EQ(own_scan(second_input, reused), second_alone);
}

TEST(Library, ConcurrentScansKeepTheirOwnSets) {
  const std::string first_alone = scan_text(first_input);
  const std::string second_alone = scan_text(second_input);
  for (int round = 0; round < 20; ++round) {
    std::string first, second;
    std::thread t1([&] {
      ScanState state;
      first = own_scan(first_input, state);
    });
    std::thread t2([&] {
      ScanState state;
      second = own_scan(second_input, state);
    });
    t1.join();
    t2.join();
    ASSERT_EQ(first, first_alone);
    ASSERT_EQ(second, second_alone);
  }
}

// A source that runs dry before the size it announced reads as zeros up to that size: a table
// whose last bytes are zero then matches where the bytes ended.
TEST(Streaming, ASourceEndingEarlyReadsAsZerosUpToItsSize) {
  const Bytes lut = bit_reversal();
  Bytes file = Fixture(100).append(lut).bytes();
  ScanState state;
  MemorySource source(file);
  LineCollector lines;
  ScanOptions options;
  options.size = file.size() + 5000;  // the file shrank after it was sized
  options.window = 1000;
  const auto result = scan(state, source, lines, options);
  EXPECT_EQ(result.status, ScanStatus::complete);
  EXPECT_EQ(result.bytes, file.size() + 5000);
  file.resize(file.size() + 5000, 0);
  EXPECT_EQ(lines.text, scan_text(file));
}

// A source with more bytes than the size measured at the start (a growing file) is read only
// to that size.
TEST(Streaming, ReadingStopsAtTheKnownSize) {
  const Bytes lut = bit_reversal();
  const Bytes file = Fixture(300).append(lut).append(Bytes(10, 1)).append(lut).bytes();
  ScanState state;
  MemorySource source(file);
  LineCollector lines;
  ScanOptions options;
  options.size = 300 + 256 + 10 + 100;  // the second table is cut by the measured end
  const auto result = scan(state, source, lines, options);
  EXPECT_EQ(result.status, ScanStatus::complete);
  EXPECT_EQ(result.bytes, *options.size);
  EXPECT_EQ(lines.text, "LUT: byte revers. (0x008040c0)  256 bytes found at 0x0000012c\n");
}

TEST(Streaming, AReadErrorEndsTheScanAfterTheFindsBeforeIt) {
  const Bytes lut = bit_reversal();
  const Bytes file = Fixture(100).append(lut).append(Bytes(100'000, 0x11)).append(lut).bytes();
  ScanState state;
  MemorySource source(file, 3, 50'000);
  LineCollector lines;
  ScanOptions options;
  options.window = 4096;
  const auto result = scan(state, source, lines, options);
  EXPECT_EQ(result.status, ScanStatus::read_error);
  EXPECT_EQ(lines.text, "LUT: byte revers. (0x008040c0)  256 bytes found at 0x00000064\n");
}

TEST(Streaming, AWindowThatCannotBeHadIsOutOfMemory) {
  ScanState state;
  const Bytes file(10, 0);
  MemorySource source(file);
  LineCollector lines;
  ScanOptions options;
  options.window = std::size_t{1} << 62;
  EXPECT_EQ(scan(state, source, lines, options).status, ScanStatus::out_of_memory);
  EXPECT_EQ(lines.text, "");
}

TEST(Streaming, EmptyInputs) {
  for (bool size_known : {true, false}) EXPECT_EQ(stream_text({}, 1000, ScanMode::filtered, size_known), "");
}

TEST(Streaming, FamiliesLeftOutAreNotReported) {
  const Bytes lut = bit_reversal();
  const Bytes file = Fixture(16).append(lut).bytes();
  ScanState state;
  MemorySource source(file);
  LineCollector lines;
  ScanOptions options;
  options.families = FamilySelection::all(Catalogue::instance().families().size());
  options.families->remove(*Catalogue::instance().family_index("generics"));
  EXPECT_EQ(scan(state, source, lines, options).status, ScanStatus::complete);
  EXPECT_EQ(lines.text, "");
}

}  // namespace
}  // namespace tabscout::testing
