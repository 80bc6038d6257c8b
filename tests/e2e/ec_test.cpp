// The sequential scanner on a file holding a selection of elliptic-curve parameter strings.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

// The parameter strings of the reference copy, by curve and parameter ("ANSIP256R1", "p").
std::map<std::pair<std::string, std::string>, std::string> curve_strings() {
  std::map<std::pair<std::string, std::string>, std::string> out;
  std::string curve;
  for (const auto& [key, value] : reference_named("ec_curves.txt")) {
    if (key == "curve") curve = value;
    else out[{curve, key}] = value;
  }
  return out;
}

std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

TEST(EcE2e, SerialScanOfCurveStrings) {
  auto ec = curve_strings();
  const Bytes file = Fixture(0x900, 0x2e)
                         .at(100, text(ec[{"ANSIP256R1", "p"}], true))
                         .at(400, text(ec[{"ANSIP256R1", "a"}], true))
                         .at(700, text(ec[{"ANSIP256R1", "b"}], true))
                         .at(0x300, text(ec[{"SECP224K1", "n"}], true))
                         .at(0x400, text(lower(ec[{"BRAINP512T1", "gx"}]), true))
                         .at(0x500, text(ec[{"BRAINP384T1", "n"}], true))  // shared with r1
                         .at(0x600, text(ec[{"ANSIP256R1", "p"}] + "\n"))  // not terminated
                         .at(0x680, text(ec[{"ANSIP256R1", "p"}], true))   // met before
                         .at(0x700, text(ec[{"BRAINP160T1", "p"}], true))  // counted for r1
                         .at(0x780, text(ec[{"BRAINP160T1", "a"}], true))
                         .at(0x800, text(ec[{"BRAINP160T1", "b"}], true))
                         .at(0x880, text(lower(ec[{"SECP256K1", "gy"}]), true))
                         .bytes();
  TempDir dir;
  const auto result = run(serial_bin, {dir.write("curves.bin", file)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "EC ANSIP256R1 [3] ( 5AC635D8 )   64 bytes found at 0x000002bc, total bytes present: 192\n"
            "EC SECP224K1  [4] ( 01000000 )   58 bytes found at 0x00000300\n"
            "EC brainp512t1[5] ( 640ece5c )  128 bytes found at 0x00000400\n"
            "EC BRAINP384R1[4] ( 8CB91E82 )   96 bytes found at 0x00000500\n"
            "EC secp256k1  [6] ( 483ada77 )   64 bytes found at 0x00000880\n");
}

}  // namespace
}  // namespace tabscout::testing
