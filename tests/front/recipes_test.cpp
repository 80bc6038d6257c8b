// The README's recipes for a corpus spread over many machines, run here as printed: GNU
// parallel with this machine (':') as the only host, and the Slurm job array's script run
// once per array index. Every find of the corpus must be in the shards' JSON Lines files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/support.h"

namespace tabscout::testing {
namespace recipes_test {

const std::string front_bin = TABSCOUT_FRONT_BIN;

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(TABSCOUT_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The ```sh blocks under a README heading, in order.
std::vector<std::string> shell_blocks(const std::string& heading) {
  const std::string readme = source_file("README.md");
  const auto begin = readme.find("\n" + heading + "\n");
  if (begin == std::string::npos) return {};
  const auto end = readme.find("\n#", begin + heading.size() + 2);
  std::vector<std::string> blocks;
  for (auto at = readme.find("```sh\n", begin); at < end; at = readme.find("```sh\n", at)) {
    at += 6;
    const auto close = readme.find("```", at);
    blocks.push_back(readme.substr(at, close - at));
    at = close + 3;
  }
  return blocks;
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << "'" << from << "' not in the recipe:\n" << text;
  text.replace(at, from.size(), to);
}

// Prints "PATH OFFSET" for each find of the shards' files, sorted, then the number of
// summaries and the errors they count.
const char* const COLLECT = R"(
import glob, json
finds, summaries, errors = [], 0, 0
for name in sorted(glob.glob("shard.*.jsonl")):
    for line in open(name, encoding="utf-8"):
        o = json.loads(line)
        if o["type"] == "find":
            finds.append("%s %d" % (o["path"]["text"].replace("\n", "\\n"), o["offset"]))
        elif o["type"] == "summary":
            summaries += 1
            errors += o["errors"]
for find in sorted(finds):
    print(find)
print("summaries", summaries, "errors", errors)
)";

class BeyondOneMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("python3")) GTEST_SKIP() << "no python3";
    std::filesystem::create_directories(dir_.path() + "/corpus/sub dir/deeper");
    std::filesystem::create_directories(dir_.path() + "/shared");
    std::filesystem::create_directories(dir_.path() + "/bin");
    std::filesystem::create_symlink(front_bin, dir_.path() + "/bin/tabscout");
    // Files with the table at their own offset, files without, a name with a blank and one
    // with a line break (the list is NUL-separated).
    const std::vector<std::string> names{"a.bin", "b c.bin", "new\nline.bin", "sub dir/d.bin",
                                         "sub dir/deeper/e.bin", "sub dir/deeper/f.bin"};
    for (std::size_t k = 0; k < names.size(); ++k) {
      dir_.write("corpus/" + names[k], Fixture(10 + k).at(10 + k, bit_reversal()).bytes());
      expected_.push_back(corpus() + "/" + names[k] + " " + std::to_string(10 + k));
    }
    for (int k = 0; k < 5; ++k) dir_.write("corpus/sub dir/plain" + std::to_string(k), text("no tables"));
    std::sort(expected_.begin(), expected_.end());
    for (auto& line : expected_) {
      for (auto at = line.find('\n'); at != std::string::npos; at = line.find('\n', at)) line.replace(at, 1, "\\n");
    }
  }

  std::string corpus() const { return dir_.path() + "/corpus"; }
  std::string shared() const { return dir_.path() + "/shared"; }

  RunResult in_shared(const std::string& script, const std::map<std::string, std::string>& env = {}) const {
    auto all = env;
    all["PATH"] = dir_.path() + "/bin:" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    return run("/bin/sh", {"-c", "cd '" + shared() + "' && { " + script + "\n} </dev/null 2>&1"}, all);
  }

  std::string collected() const {
    const auto r = run("/bin/sh", {"-c", "cd \"$1\" && exec python3 -c \"$0\" 2>&1", COLLECT, shared()});
    return r.out;
  }

  std::string expected(int shards) const {
    std::string out;
    for (const auto& line : expected_) out += line + "\n";
    return out + "summaries " + std::to_string(shards) + " errors 0\n";
  }

  TempDir dir_;
  std::vector<std::string> expected_;
};

TEST_F(BeyondOneMachine, GnuParallelAcrossHostsFindsEverything) {
  if (!have("parallel")) GTEST_SKIP() << "no GNU parallel";
  const auto blocks = shell_blocks("### Beyond one machine");
  ASSERT_EQ(blocks.size(), 2U);
  std::string recipe = blocks[0];
  replace_once(recipe, "/shared/scan", shared());
  replace_once(recipe, "/corpus", corpus());
  replace_once(recipe, "l/64", "l/4");  // four shards of a small corpus
  std::ofstream(shared() + "/hosts") << ":\n";
  const auto r = in_shared(recipe);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(collected(), expected(4));
}

TEST_F(BeyondOneMachine, SlurmArrayScriptFindsEverything) {
  const auto blocks = shell_blocks("### Beyond one machine");
  ASSERT_EQ(blocks.size(), 2U);
  // The list and the shards as the first recipe makes them, then the job script once per index.
  const std::string first = blocks[0];
  std::string prepare = first.substr(0, first.find("printf"));
  replace_once(prepare, "/shared/scan", shared());
  replace_once(prepare, "/corpus", corpus());
  replace_once(prepare, "l/64", "l/3");
  ASSERT_EQ(in_shared(prepare).status, 0);
  std::string job = blocks[1];
  replace_once(job, "--array=0-63", "--array=0-2");
  std::ofstream(shared() + "/shards.sh") << job;
  for (int task = 0; task < 3; ++task) {
    const auto r = in_shared("sh shards.sh", {{"SLURM_ARRAY_TASK_ID", std::to_string(task)}, {"SLURM_CPUS_PER_TASK", "2"}});
    EXPECT_EQ(r.out, "") << task;
    EXPECT_EQ(r.status, 0) << task;
  }
  EXPECT_EQ(collected(), expected(3));
}

// Every option of the usage text is described in the README and the man page.
TEST(BuildLayout, EveryOptionIsDocumented) {
  const auto help = run(front_bin, {"--help"});
  ASSERT_EQ(help.status, 0);
  std::vector<std::string> options;
  for (auto at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
    const auto end = help.out.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    options.push_back(help.out.substr(at, end - at));
  }
  ASSERT_GE(options.size(), 13U);
  const std::string readme = source_file("README.md");
  const std::string man = source_file("doc/tabscout.1");
  const auto options_begin = man.find("\n.SH OPTIONS\n");
  ASSERT_NE(options_begin, std::string::npos);
  const std::string man_options = man.substr(options_begin, man.find("\n.SH ", options_begin + 1) - options_begin);
  for (const auto& option : options) {
    EXPECT_NE(readme.find("`" + option), std::string::npos) << option;
    std::string roff;
    for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man_options.find(" " + roff), std::string::npos) << option;
  }
}

// `cmake --install` right after scripts/scan.sh (which builds tabscout alone) builds what it
// installs first: every file it copies from the build tree is a target of that build, but the
// completions, which it makes itself from the installed program.
TEST(BuildLayout, TheInstallBuildsEveryProgramItInstalls) {
  const std::string build = front_bin.substr(0, front_bin.size() - std::string("/front/tabscout").size());
  std::string scripts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(build))
    if (entry.path().filename() == "cmake_install.cmake") {
      std::ifstream in(entry.path());
      std::ostringstream text;
      text << in.rdbuf();
      scripts += text.str();
    }
  const auto targets_at = scripts.find("--target ");
  ASSERT_NE(targets_at, std::string::npos);
  std::istringstream line(scripts.substr(targets_at + 9, scripts.find(" RESULT_VARIABLE", targets_at) - targets_at - 9));
  std::vector<std::string> targets;
  for (std::string target; line >> target;) targets.push_back(target);
  std::size_t copied = 0;
  for (auto at = scripts.find("FILES \"" + build + "/"); at != std::string::npos;
       at = scripts.find("FILES \"" + build + "/", at + 1)) {
    const auto start = at + 8 + build.size();
    const std::string file = scripts.substr(start, scripts.find('"', start) - start);
    if (file.starts_with("completions/")) continue;
    const std::string name = std::filesystem::path(file).filename().string();
    ++copied;
    EXPECT_NE(std::find(targets.begin(), targets.end(), name.substr(0, name.find('.'))), targets.end())
        << file << " is installed but not built first: " << ::testing::PrintToString(targets);
  }
  EXPECT_GE(copied, 5U);
}

// scripts/scan.sh runs the program from where the front end's build puts it.
TEST(BuildLayout, TabscoutIsBuiltInTheFrontFolder) {
  EXPECT_TRUE(front_bin.ends_with("/front/tabscout")) << front_bin;
}

}  // namespace
}  // namespace tabscout::testing
