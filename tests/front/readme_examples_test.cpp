// The README's examples of `tabscout` on files of the project's own (the code fixtures, built
// by scripts/code-fixtures.sh) print what the program prints: each fenced block whose command
// names such files is run from the source folder and its output compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/front/cli_support.h"

namespace tabscout::testing {
namespace readme_examples_test {

struct Example {
  std::string command;  // without "$ tabscout "
  std::string output;
};

std::vector<Example> examples_on_project_files(const std::string& readme) {
  std::vector<Example> out;
  std::size_t at = 0;
  while ((at = readme.find("\n```\n$ tabscout ", at)) != std::string::npos) {
    const std::size_t start = at + 5;
    const std::size_t end = readme.find("\n```", start);
    const std::string block = readme.substr(start, end - start + 1);
    at = end;
    const std::size_t newline = block.find('\n');
    const std::string command = block.substr(std::string("$ tabscout ").size(), newline - 11);
    bool project_files = false;
    std::istringstream words(command);
    for (std::string word; words >> word;)
      if (word.starts_with("tests/")) {
        project_files = std::filesystem::exists(std::string(TABSCOUT_SOURCE_DIR) + "/" + word);
        if (!project_files) break;
      }
    if (project_files) out.push_back({command, block.substr(newline + 1)});
  }
  return out;
}

TEST(Docs, ReadmeExamplesOnTheProjectsFilesAreWhatTheProgramPrints) {
  const std::string readme = read_text(std::string(TABSCOUT_SOURCE_DIR) + "/README.md");
  const auto examples = examples_on_project_files(readme);
  ASSERT_GE(examples.size(), 2U);
  for (const Example& example : examples) {
    const auto r = shell(TABSCOUT_SOURCE_DIR, "exec \"$T\" " + example.command);
    EXPECT_EQ(r.out, example.output) << example.command;
    EXPECT_EQ(r.err, "") << example.command;
  }
}

}  // namespace readme_examples_test
}  // namespace tabscout::testing
