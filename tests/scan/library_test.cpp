// The engine as a library: every scan has a state of its own, so scans in one process, one
// after the other or at the same time, give what separate processes give; and the streaming
// scan's contract with its source (known sizes, early ends, errors, memory).
#include <gtest/gtest.h>

#include <algorithm>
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


// An input held in memory (a mapped file) cut into stretches as the parallel build cuts it:
// each stretch scanned in place finds what its stream finds, with the found-sets shared the
// same way, and the scan tells how far it has moved on, in order, up to the stretch's end.
TEST(Streaming, StretchesOfABufferInPlaceFindWhatTheirStreamsFind) {
  for (const std::size_t size : {5000UL, 20000UL, 70000UL}) {
    const Bytes file = Fixture(size)
                           .at(size / 4, qword_masks({0xaa, 0x55, 0xcc}))
                           .at(size / 2, qword_masks({0x33, 0xf0, 0x0f}))
                           .at(size - 300, bit_reversal())
                           .bytes();
    for (const std::uint64_t parts : {1UL, 2UL, 3UL, 7UL}) {
      for (const OrderSelection orders : {OrderSelection::little, OrderSelection::both}) {
        ScanOptions options;
        options.size = file.size();
        options.window = 4096;
        options.orders = orders;
        ScanState streamed_state;
        ScanState in_place_state;
        LineCollector streamed;
        LineCollector in_place;
        for (std::uint64_t t = 0; t < parts; ++t) {
          const Stretch s = stretch_of(file.size(), parts, t);
          MemorySource source(std::span<const std::uint8_t>(file).subspan(s.begin), t + 1);
          EXPECT_EQ(scan_stretch(streamed_state, source, s, streamed, options).status, ScanStatus::complete);
          std::vector<std::uint64_t> passed;
          const auto r = scan_stretch(in_place_state, file, s, in_place, options,
                                      [&](std::uint64_t offset) { passed.push_back(offset); });
          EXPECT_EQ(r.status, ScanStatus::complete);
          EXPECT_EQ(r.bytes, s.end - s.begin);
          EXPECT_TRUE(std::is_sorted(passed.begin(), passed.end()));
          if (s.end > s.begin) {
            ASSERT_FALSE(passed.empty());
            EXPECT_GE(passed.back(), s.end);
          }
        }
        EXPECT_EQ(in_place.text, streamed.text) << size << " bytes, " << parts << " stretches";
        EXPECT_NE(in_place.text.find("bit reverse"), std::string::npos) << size;
      }
    }
  }
}

// --- compiled selections and scanners -------------------------------------------------------

struct Collected final : FindSink {
  void on_find(const Find& find) override {
    text += order_line(find);
    ++count;
  }
  bool stop_requested() const noexcept override { return stop_after != 0 && count >= stop_after; }
  std::string text;
  std::size_t count = 0;
  std::size_t stop_after = 0;
};

// Tables at every distance from a buffer's end, where the scan in place hands over to the
// copied tail: a buffer scanned where it lies finds what its stream does, and one scanner kept
// between inputs finds what a fresh one does.
TEST(Scanner, ABufferInPlaceFindsWhatItsStreamFinds) {
  const CompiledSelection rules(Catalogue::builtin(), {});
  Scanner kept(rules);
  for (const std::size_t size : {0UL, 300UL, 9000UL, 9216UL, 9300UL, 20000UL, 70000UL}) {
    for (const std::size_t from_end : {256UL, 300UL, 9216UL, 9500UL, 15000UL}) {
      if (from_end > size) continue;
      const Bytes file = Fixture(size).at(size - from_end, bit_reversal()).at(size / 3, qword_masks({0xaa, 0x55, 0xcc, 0x33, 0xf0, 0x0f})).bytes();
      Collected in_place;
      const auto r = kept.scan(file, in_place);
      EXPECT_EQ(r.status, ScanStatus::complete);
      EXPECT_EQ(r.bytes, file.size());
      Scanner fresh(rules, 4096);
      MemorySource source(file, size);
      Collected streamed;
      EXPECT_EQ(fresh.scan(source, streamed).status, ScanStatus::complete);
      EXPECT_EQ(in_place.text, streamed.text) << size << " " << from_end;
      EXPECT_GE(in_place.count, 1U) << size << " " << from_end;
    }
  }
}

// Constants held in code across many windows: a buffer scanned in place reports the code
// finds its stream does, at the same offsets.
TEST(Scanner, CodeFindsOfABufferAreThoseOfItsStream) {
  const CompiledSelection rules(Catalogue::builtin(), {});
  std::vector<std::uint8_t> file(3 << 20, 0x90);
  const std::vector<std::uint32_t> sha1{0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6, 0x67452301};
  std::uint32_t x = 7;
  for (std::size_t at = 1000; at + 4096 < file.size(); at += 40000 + (x = x * 1103515245 + 12345) % 30000) {
    // mov r32, imm32 a few bytes apart: one set's constants within its span
    for (std::size_t k = 0; k < sha1.size(); ++k) {
      file[at + 16 * k] = 0xb8;
      for (std::size_t b = 0; b < 4; ++b) file[at + 16 * k + 1 + b] = static_cast<std::uint8_t>(sha1[k] >> (8 * b));
    }
  }
  Collected in_place;
  Scanner small_windows(rules, 64 << 10);
  small_windows.scan(file, in_place);
  Collected streamed;
  MemorySource source(file, 3);
  Scanner(rules, 64 << 10).scan(source, streamed);
  EXPECT_EQ(in_place.count, 1U);  // a code family is reported once an input
  EXPECT_EQ(in_place.text, streamed.text);
}

TEST(Scanner, ASinkStopsTheScan) {
  const CompiledSelection rules(Catalogue::builtin(), {});
  Fixture f(16);
  for (int k = 0; k < 8; ++k) f.append(bit_reversal()).append(Bytes(64, 0x11));
  Scanner scanner(rules, 1024);
  Collected one;
  one.stop_after = 1;
  EXPECT_EQ(scanner.scan(f.bytes(), one).status, ScanStatus::stopped);
  EXPECT_EQ(one.count, 1U);
  MemorySource source(f.bytes());
  Collected two;
  two.stop_after = 2;
  EXPECT_EQ(scanner.scan(source, two).status, ScanStatus::stopped);
  EXPECT_EQ(two.count, 2U);
}

// A read error ends the input where it happened: the finds before it are delivered, the
// result says why, and a file that cannot be opened says so with its errno.
TEST(Scanner, AReadErrorCarriesItsCause) {
  class Failing final : public ByteSource {
   public:
    explicit Failing(const Bytes& bytes) : bytes_(bytes) {}
    std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
      if (next_ >= bytes_.size()) return std::nullopt;
      const std::size_t n = std::min(out.size(), bytes_.size() - next_);
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
      next_ += n;
      return n;
    }
    int error_number() const noexcept override { return EIO; }
    std::string error_text() const override { return "Input/output error"; }

   private:
    const Bytes& bytes_;
    std::size_t next_ = 0;
  };
  const CompiledSelection rules(Catalogue::builtin(), {});
  Scanner scanner(rules);
  const Bytes file = Fixture(5000).at(1000, bit_reversal()).bytes();
  Failing source(file);
  Collected finds;
  const auto r = scanner.scan(source, finds);
  EXPECT_EQ(r.status, ScanStatus::read_error);
  EXPECT_EQ(r.error_number, EIO);
  EXPECT_EQ(r.error_text, "Input/output error");
  EXPECT_EQ(finds.count, 1U);
  EXPECT_EQ(r.bytes, file.size());
  const auto missing = scanner.scan_file("/nonexistent/file", finds);
  EXPECT_EQ(missing.status, ScanStatus::read_error);
  EXPECT_EQ(missing.error_number, ENOENT);
  EXPECT_EQ(missing.error_text, "/nonexistent/file: No such file or directory");
}

TEST(Scanner, TheSelectionChoosesFamiliesOrdersAndConfidence) {
  const Bytes file = concat({Bytes(8, 0x11), bit_reversal(), from_hex("2083B8ED"), Bytes(8, 0x11),
                             from_hex("EDB88320"), Bytes(8, 0x11)});
  const auto lines_of = [&](Selection selection) {
    const CompiledSelection rules(Catalogue::builtin(), std::move(selection));
    Scanner scanner(rules);
    Collected c;
    scanner.scan(file, c);
    return c.count;
  };
  EXPECT_EQ(lines_of({}), 3U);
  EXPECT_EQ(lines_of({std::nullopt, OrderSelection::little, Confidence::low}), 2U);
  EXPECT_EQ(lines_of({std::nullopt, OrderSelection::both, Confidence::medium}), 1U);
  FamilySelection crc;
  crc.add(*Catalogue::instance().family_index("crc32"));
  EXPECT_EQ(lines_of({crc, OrderSelection::both, Confidence::low}), 2U);
}

}  // namespace
}  // namespace tabscout::testing
