// The README's opening commands are the ones CI and the quick start really run, and the man
// page renders cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(TABSCOUT_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Docs, ReadmeOpensWithTheCommandsCiRuns) {
  const std::string readme = source_file("README.md");
  const auto block = readme.find("```sh\n");
  ASSERT_NE(block, std::string::npos);
  std::istringstream lines(readme.substr(block + 6, readme.find("```", block + 6) - block - 6));
  std::string scan, test;
  std::getline(lines, scan);
  std::getline(lines, test);
  EXPECT_EQ(scan.substr(0, scan.find(' ')), "scripts/scan.sh");
  EXPECT_EQ(test.substr(0, test.find(' ')), "scripts/test.sh");
  EXPECT_NE(source_file(".ci/run").find("\nscripts/test.sh\n"), std::string::npos);
  for (const char* script : {"scripts/scan.sh", "scripts/test.sh", ".ci/run"}) {
    struct stat info {};
    ASSERT_EQ(stat((std::string(TABSCOUT_SOURCE_DIR) + "/" + script).c_str(), &info), 0) << script;
    EXPECT_TRUE(info.st_mode & S_IXUSR) << script;
  }
  // The scan script runs the serial scanner on the file it is given.
  EXPECT_NE(source_file("scripts/scan.sh").find("tabscout-serial\" \"$@\""), std::string::npos);
}

TEST(Docs, ManPageRendersWithoutWarnings) {
  const auto r = run("/bin/sh", {"-c", "command -v man >/dev/null || exit 0; "
                                       "man --warnings -l '" + std::string(TABSCOUT_SOURCE_DIR) +
                                       "/doc/tabscout.1' 2>&1 >/dev/null"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace tabscout::testing
