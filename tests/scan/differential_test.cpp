// The prefilter must change only the cost of a scan: on inputs full of tables (and their
// big-endian twins), near misses, found-set members and runs, the filtered scan prints
// exactly what the plain pass prints, for a whole file and for a file cut into stretches as
// the parallel builds cut it, in every selection of byte orders.
#include <gtest/gtest.h>

#include <array>

#include "scan/registry.h"
#include "tests/support/generated.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace differential_test {

constexpr std::array<OrderSelection, 3> ALL_SELECTIONS{OrderSelection::little, OrderSelection::both,
                                                      OrderSelection::big};

TEST(Differential, FilteredScanEqualsPlainPass) {
  for (const auto orders : ALL_SELECTIONS) {
    std::size_t lines = 0;
    std::size_t big = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
      const Bytes file = generated_input(seed, 20'000);
      const std::string plain = scan_text(file, ScanMode::plain, orders);
      for (ProbeKind probe : supported_probes())
        ASSERT_EQ(scan_text(file, ScanMode::filtered, orders, probe), plain)
            << "seed " << seed << ", orders " << static_cast<int>(orders) << ", probe " << probe_kind_name(probe);
      lines += static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n'));
      for (std::size_t at = plain.find("be "); at != std::string::npos; at = plain.find("\nbe ", at + 1)) ++big;
    }
    EXPECT_GT(lines, 100U);  // the inputs really are full of finds
    if (orders != OrderSelection::little) {
      EXPECT_GT(big, 50U);
    }
  }
}

TEST(Differential, StretchesAgreeToo) {
  for (const auto orders : ALL_SELECTIONS)
    for (std::uint64_t seed = 100; seed < 120; ++seed) {
      const Bytes file = generated_input(seed, 8'000);
      for (std::uint64_t threads : {2U, 3U, 16U}) {
        const std::string plain = stretches_text(file, threads, ScanMode::plain, orders);
        for (ProbeKind probe : supported_probes())
          ASSERT_EQ(stretches_text(file, threads, ScanMode::filtered, orders, probe), plain)
              << "seed " << seed << ", " << threads << " stretches, orders " << static_cast<int>(orders)
              << ", probe " << probe_kind_name(probe);
      }
    }
}

// The streaming scan reads through a window that slides over the input; whatever the window's
// size and however the source cuts its reads, it prints what the plain pass over the whole
// input in one buffer prints.
TEST(Differential, StreamingThroughAnyWindowEqualsThePlainPass) {
  for (std::uint64_t seed = 200; seed < 216; ++seed) {
    const Bytes file = generated_input(seed, 30'000);
    const std::string plain = scan_text(file, ScanMode::plain);
    for (std::size_t window : {std::size_t{1}, std::size_t{61}, std::size_t{4096}, std::size_t{1} << 20}) {
      ASSERT_EQ(stream_text(file, window, ScanMode::filtered, true, seed), plain)
          << "seed " << seed << ", window " << window;
      ASSERT_EQ(stream_text(file, window, ScanMode::filtered, false, seed), plain)
          << "seed " << seed << ", window " << window << ", size unknown";
    }
    ASSERT_EQ(stream_text(file, 997, ScanMode::plain, false, seed), plain) << "seed " << seed;
    for (const auto orders : {OrderSelection::both, OrderSelection::big}) {
      const std::string plain_in_orders = scan_text(file, ScanMode::plain, orders);
      for (std::size_t window : {std::size_t{1}, std::size_t{4096}})
        ASSERT_EQ(stream_text(file, window, ScanMode::filtered, seed % 2 == 0, seed, orders), plain_in_orders)
            << "seed " << seed << ", window " << window << ", orders " << static_cast<int>(orders);
    }
  }
}

TEST(Differential, EveryPatternAtTheVeryEndOfTheFile) {
  // Tables cut by the end of the file meet the zero bytes behind it.
  PatternList patterns;
  for (const auto& entry : code_detectors()) entry.patterns(patterns);
  for (const auto& p : patterns)
    for (std::size_t keep : {p.head.size(), p.head.size() - 1, std::size_t{1}}) {
      Bytes file(2 + keep, 0x11);
      std::copy_n(p.head.begin(), keep, file.begin() + 2);
      for (const auto orders : ALL_SELECTIONS) {
        const std::string plain = scan_text(file, ScanMode::plain, orders);
        for (ProbeKind probe : supported_probes()) ASSERT_EQ(scan_text(file, ScanMode::filtered, orders, probe), plain);
        ASSERT_EQ(stream_text(file, 1, ScanMode::filtered, false, 1, orders), plain);
      }
    }
}

}  // namespace
}  // namespace tabscout::testing
