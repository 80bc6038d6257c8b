// The prefilter must change only the cost of a scan: on inputs full of tables, near misses,
// found-set members and runs, the filtered scan prints exactly what the plain pass prints,
// for a whole file and for a file cut into stretches as the parallel builds cut it.
#include <gtest/gtest.h>

#include <array>

#include "scan/registry.h"
#include "tests/support/generated.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

std::string stretches_text(const Bytes& file, std::uint64_t threads, ScanMode mode) {
  reset_found_sets();
  std::vector<std::uint8_t> buffer(file.size() + SCAN_PADDING, 0);
  std::copy(file.begin(), file.end(), buffer.begin());
  std::string out;
  for (std::uint64_t t = 0; t < threads; ++t) {
    std::array<char, MESSAGE_SIZE> msg{};
    auto head = init();
    const auto s = stretch_of(file.size(), threads, t);
    scan_stretch({buffer, file.size()}, s.begin, s.end, msg, head.get(), mode);
    for (const ReportNode* n = head->next.get(); n != nullptr; n = n->next.get())
      out += n->text.data();
  }
  reset_found_sets();
  return out;
}

TEST(Differential, FilteredScanEqualsPlainPass) {
  std::size_t lines = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const Bytes file = generated_input(seed, 20'000);
    const std::string plain = scan_text(file, ScanMode::plain);
    ASSERT_EQ(scan_text(file, ScanMode::filtered), plain) << "seed " << seed;
    lines += static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n'));
  }
  EXPECT_GT(lines, 100U);  // the inputs really are full of finds
}

TEST(Differential, StretchesAgreeToo) {
  for (std::uint64_t seed = 100; seed < 120; ++seed) {
    const Bytes file = generated_input(seed, 8'000);
    for (std::uint64_t threads : {2U, 3U, 16U})
      ASSERT_EQ(stretches_text(file, threads, ScanMode::filtered),
                stretches_text(file, threads, ScanMode::plain))
          << "seed " << seed << ", " << threads << " stretches";
  }
}

TEST(Differential, EveryPatternAtTheVeryEndOfTheFile) {
  // Tables cut by the end of the file meet the zero bytes behind it.
  PatternList patterns;
  for (const auto& entry : detector_table) entry.patterns(patterns);
  for (const auto& p : patterns)
    for (std::size_t keep : {p.head.size(), p.head.size() - 1, std::size_t{1}}) {
      Bytes file(2 + keep, 0x11);
      std::copy_n(p.head.begin(), keep, file.begin() + 2);
      ASSERT_EQ(scan_text(file, ScanMode::filtered), scan_text(file, ScanMode::plain));
    }
}

}  // namespace
}  // namespace tabscout::testing
