// The base64 alphabet: found only as a zero-terminated text.
#include <gtest/gtest.h>

#include "detectors/catalogue.h"
#include "tests/detectors/hash_tables.h"

namespace tabscout::testing {
namespace base64_test {

using namespace hash;

// text(a, true) adds the terminating zero, so the match covers the 64 letters plus the zero: 65
// bytes.
TEST(Base64, AlphabetWithItsZero) {
  const std::string a = base64_alphabet();
  ASSERT_EQ(a.size(), 64u);
  const auto r = detect(find_base64, concat({text(a, true), text("xyz")}));
  EXPECT_EQ(r.line, "base64_charset    (0x41424344)   65 bytes found at 0x00000000\n");
  EXPECT_EQ(r.count, 65);
}

TEST(Base64, NoZeroOrOtherAlphabetGivesNothing) {
  std::string url = base64_alphabet();
  url[62] = '-';
  url[63] = '_';
  // Cases with no match: padding '=' where the zero should be; an extra 'A' before the zero; the
  // URL alphabet with '-' and '_' at 62 and 63; and the alphabet missing its first letter.
  for (const auto& file : {text(base64_alphabet() + "="), text(base64_alphabet() + "A", true),
                           text(url, true), text(base64_alphabet().substr(1), true)})
    EXPECT_EQ(detect(find_base64, file).count, 0);
}

// The alphabet starts at offset 4 and ends the file without its zero, yet both direct detect and
// both scan modes find it.
TEST(Base64, AlphabetEndingTheFileTakesTheZeroBehindIt) {
  const Bytes file = concat({text("...."), text(base64_alphabet())});
  EXPECT_EQ(detect(find_base64, file, 4).line,
            "base64_charset    (0x41424344)   65 bytes found at 0x00000004\n");
  EXPECT_EQ(scan_text(file, ScanMode::filtered), scan_text(file, ScanMode::plain));
  EXPECT_EQ(scan_text(file), "base64_charset    (0x41424344)   65 bytes found at 0x00000004\n");
}

// Three copies inside the 0x7f80 bytes. The one at 0x100 is followed by '=', not a zero, so only
// the copies at 0x200 and 0x7f00 are reported; the last ends at 0x7f41, within the file.
TEST(Base64, WholeScan) {
  Fixture f(0x7f80);
  f.at(0x100, text(base64_alphabet() + "="))
      .at(0x200, text(base64_alphabet(), true))
      .at(0x7f00, text(base64_alphabet(), true));
  const std::string expected =
      "base64_charset    (0x41424344)   65 bytes found at 0x00000200\n"
      "base64_charset    (0x41424344)   65 bytes found at 0x00007f00\n";
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::plain), expected);
  EXPECT_EQ(scan_text(f.bytes(), ScanMode::filtered), expected);
}

}  // namespace
}  // namespace tabscout::testing
