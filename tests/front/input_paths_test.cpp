// The ways an input reaches the scan (read through a window, or mapped) and the probe paths
// are chosen by measuring the machine; each can be forced from the environment. Whatever is
// chosen, the output is the same byte for byte: each forced way is compared with the others
// on one file whose finds sit at window edges, in both byte orders, and at the file's end.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "tests/front/cli_support.h"

namespace tabscout::testing {
namespace {

Bytes fixture() {
  constexpr std::array<std::uint64_t, 5> sha1_start{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  std::mt19937_64 random(33);
  Bytes bytes(std::size_t{3} << 20);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const auto put = [&](std::size_t at, const Bytes& what) { std::copy(what.begin(), what.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)); };
  const Bytes le = le_words(sha1_start, 4);
  const Bytes be = be_words(sha1_start, 4);
  const Bytes reversal = bit_reversal();
  // Across the 1 MiB window's edge, just before and after it, dense runs, and at the very end.
  for (const std::size_t edge : {std::size_t{1} << 20, std::size_t{2} << 20}) {
    put(edge - 10, le);
    put(edge + 100, be);
    put(edge - reversal.size() - 300, reversal);
  }
  for (std::size_t k = 0; k < 200; ++k) put((std::size_t{5} << 18) + k * le.size(), k % 2 == 0 ? le : be);
  std::fill_n(bytes.begin() + (std::size_t{3} << 18), 70000, std::uint8_t{0});
  put(bytes.size() - le.size(), le);
  return bytes;
}

Outcome with_env(const std::string& cwd, const std::string& env, const std::vector<std::string>& args) {
  return shell(cwd, env + " exec \"$TABSCOUT\" \"$@\"", args);
}

// The output without the JSON summary, whose elapsed time differs from run to run.
std::string finds_of(std::string out) {
  if (const auto summary = out.find("{\"type\":\"summary\""); summary != std::string::npos) out.erase(summary);
  return out;
}

TEST(InputPaths, EveryForcedInputAndProbePathGivesTheSameOutput) {
  const TempDir dir;
  dir.write("input.bin", fixture());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"input.bin"}, {"--byte-order", "both", "--json", "input.bin"}}) {
    const Outcome reference = with_env(dir.path(), "TABSCOUT_INPUT=read TABSCOUT_PROBE=scalar", args);
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_GT(std::count(reference.out.begin(), reference.out.end(), '\n'), 200);
    for (const std::string_view input : {"read", "map"})
      for (const ProbeKind probe : supported_probes()) {
        const std::string env =
            "TABSCOUT_INPUT=" + std::string(input) + " TABSCOUT_PROBE=" + std::string(probe_kind_name(probe));
        const Outcome r = with_env(dir.path(), env, args);
        EXPECT_EQ(r.status, 0) << env;
        EXPECT_TRUE(finds_of(r.out) == finds_of(reference.out)) << env;
      }
  }
}

TEST(InputPaths, StatsNameThePathsTaken) {
  const TempDir dir;
  dir.write("input.bin", fixture());
  for (const std::string_view input : {"read", "map"}) {
    const Outcome r = with_env(dir.path(), "TABSCOUT_INPUT=" + std::string(input) + " TABSCOUT_PROBE=scalar", {"--stats", "input.bin"});
    EXPECT_NE(r.err.find("tabscout: input " + std::string(input) + ", probe scalar\n"), std::string::npos) << r.err;
  }
  // Left to itself it names what it measured.
  const Outcome r = tabscout(dir.path(), {"--stats", "input.bin"});
  EXPECT_TRUE(r.err.find("tabscout: input read, probe ") != std::string::npos ||
              r.err.find("tabscout: input map, probe ") != std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace tabscout::testing
