// Which instruction sets bytes without a header hold: the code of the compiled fixtures, with
// their ELF headers stripped, names its own set; random bytes, text and compressed data none.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "code/code.h"
#include "tests/code/definitions.h"
#include "tests/code/raw_image.h"

namespace tabscout::code {
namespace {

using testing::raw_image;
using testing::read_file;

struct RawTarget {
  const char* prefix;
  IsaMask sets;
};
void PrintTo(const RawTarget& t, std::ostream* os) { *os << t.prefix; }

class RawCode : public ::testing::TestWithParam<RawTarget> {};

TEST_P(RawCode, NamesItsOwnInstructionSetAlone) {
  const auto image = raw_image(TABSCOUT_CODE_FIXTURES, GetParam().prefix);
  ASSERT_GT(image.size(), 64U << 10);
  EXPECT_EQ(plausible_isas(image), GetParam().sets);
  // A few functions are enough: the first 4 KiB (x86's markers are too weak for so few; it is
  // kept on where nothing else is plausible).
  const auto x86 = isa_bit(Isa::x86);
  EXPECT_EQ(plausible_isas(std::span(image).first(4096)) & ~x86, GetParam().sets & ~x86);
}

const IsaMask arm = isa_bit(Isa::arm32) | isa_bit(Isa::thumb2);
INSTANTIATE_TEST_SUITE_P(
    Targets, RawCode,
    ::testing::Values(RawTarget{"aarch64", isa_bit(Isa::aarch64)}, RawTarget{"arm", arm}, RawTarget{"thumb", arm},
                      RawTarget{"riscv64", isa_bit(Isa::riscv)}, RawTarget{"mips", isa_bit(Isa::mips_be)},
                      RawTarget{"mipsel", isa_bit(Isa::mips_le)}, RawTarget{"ppc", isa_bit(Isa::ppc_be)},
                      RawTarget{"ppc64le", isa_bit(Isa::ppc_le)}, RawTarget{"s390x", isa_bit(Isa::s390x)},
                      RawTarget{"x86_64", isa_bit(Isa::x86)}, RawTarget{"i686", isa_bit(Isa::x86)}),
    [](const ::testing::TestParamInfo<RawTarget>& target) { return std::string(target.param.prefix); });

TEST(RawCode, RandomTextAndCompressedBytesNameNoSet) {
  std::mt19937_64 rng(2024);
  std::vector<std::uint8_t> random(32U << 20);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  EXPECT_EQ(plausible_isas(random), 0);
  EXPECT_EQ(plausible_isas(std::vector<std::uint8_t>(1U << 20, 0)), 0);
  EXPECT_EQ(plausible_isas(std::vector<std::uint8_t>(1U << 20, 0xFF)), 0);
  for (const char* path : {TABSCOUT_SOURCE "/README.md", TABSCOUT_SOURCE "/code/decoders.h",
                           TABSCOUT_SOURCE "/tests/data/cyclonedx/bom-1.6.SNAPSHOT.schema.json.gz",
                           TABSCOUT_SOURCE "/tests/data/cyclonedx/spdx.SNAPSHOT.schema.json.gz"}) {
    EXPECT_EQ(plausible_isas(read_file(path)), 0) << path;
  }
}

}  // namespace
}  // namespace tabscout::code
