// The sequential scanner on a file holding a selection of elliptic-curve parameter strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace ec_test {

// The parameter strings of the reference copy, by curve and parameter ("ANSIP256R1", "p").
std::map<std::pair<std::string, std::string>, std::string> curve_strings() {
  // Pairs from the reference file are read in order: a "curve" key switches the current curve, and
  // every other key is stored under that curve and key. Keys met before any "curve" line get an
  // empty curve name, and a repeated curve and key keeps the later value.
  std::map<std::pair<std::string, std::string>, std::string> out;
  std::string curve;
  for (const auto& [key, value] : reference_named("ec_curves.txt")) {
    if (key == "curve") curve = value;
    else out[{curve, key}] = value;
  }
  return out;
}

// Shifts ASCII A to Z down to lowercase and leaves every other byte as it is, so "5AC635D8"
// becomes "5ac635d8". The string is taken by value, so the caller's copy is untouched.
std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The three ANSIP256R1 members at 100, 400 and 700 give a single line. It is reported at the last
// one, 700 = 0x2bc, with index [3] and a total of 3 × 64 = 192 bytes. Lowercased strings come back
// with a lowercase curve name and head, as in brainp512t1 and 640ece5c. The strings at 0x600
// through 0x800 give no line of their own.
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

// Members in four threads' stretches: the set is still reported once, by whichever thread
// counts its last member, so that line's index and offset may vary from run to run.
TEST(EcE2e, ParallelScanReportsTheSetOnce) {
  // The n parameter is placed away from p, a and b. It is expected as a line of its own, and the
  // set line counts only p, a and b.
  auto ec = curve_strings();
  const Bytes file = Fixture(0x10000, 0x2e)
                         .at(0x10, text(ec[{"ANSIP256R1", "p"}], true))
                         .at(0x7000, text(ec[{"ANSIP256R1", "n"}], true))
                         .at(0x9000, text(ec[{"ANSIP256R1", "a"}], true))
                         .at(0xf000, text(ec[{"ANSIP256R1", "b"}], true))
                         .bytes();
  TempDir dir;
  const auto result = run(quiet_bin, {dir.write("curves.bin", file)}, {{"OMP_NUM_THREADS", "4"}});
  EXPECT_EQ(result.status, 0);
  // The quiet scanner writes this size header before any findings, and 0x10000 is 65536. The
  // header is checked and stripped before the rest is split.
  const std::string head = "File size : 65536 bytes\n\n";
  ASSERT_EQ(result.out.substr(0, head.size()), head);
  std::vector<std::string> lines;
  // Splits the remaining output at each newline, keeping each line without its newline.
  for (std::size_t at = head.size(), end; at < result.out.size(); at = end + 1) {
    end = result.out.find('\n', at);
    lines.push_back(result.out.substr(at, end - at));
  }
  // Exactly one n line and one set line are expected. The ASSERT also makes reading lines[1] below
  // valid.
  ASSERT_EQ(lines.size(), 2U) << result.out;
  const std::string n_line = "EC ANSIP256R1 [4] ( FFFFFFFF )   64 bytes found at 0x00007000";
  // The order of the two lines is not fixed, so the set line is whichever of the two is not the n
  // line.
  const std::string& set_line = lines[0] == n_line ? lines[1] : lines[0];
  EXPECT_TRUE(lines[0] == n_line || lines[1] == n_line) << result.out;
  // One entry exists for each member that can be counted last. Each has that member's index,
  // offset and head: FFFFFFFF for p and a, 5AC635D8 for b.
  const std::string possible[3] = {
      "EC ANSIP256R1 [1] ( FFFFFFFF )   64 bytes found at 0x00000010, total bytes present: 192",
      "EC ANSIP256R1 [2] ( FFFFFFFF )   64 bytes found at 0x00009000, total bytes present: 192",
      "EC ANSIP256R1 [3] ( 5AC635D8 )   64 bytes found at 0x0000f000, total bytes present: 192"};
  EXPECT_NE(std::find(possible, possible + 3, set_line), possible + 3) << result.out;
}

}  // namespace
}  // namespace tabscout::testing
