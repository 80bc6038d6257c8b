// The README's opening commands are the ones CI and the quick start really run, the man page
// renders cleanly, both catalogues are the registry's, and the recipes they show work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "tabscout/engine.h"
#include "tests/support/support.h"

namespace tabscout::testing {
namespace docs_test {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(TABSCOUT_SOURCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text from the line `from` on up to (not including) the next line starting with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  const auto begin = text.find("\n" + from + "\n");
  if (begin == std::string::npos) return {};
  const auto end = text.find("\n" + to, begin + 1);
  return text.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// roff writes a literal minus sign as \-.
std::string unescape_roff(std::string s) {
  for (auto at = s.find("\\-"); at != std::string::npos; at = s.find("\\-", at)) s.erase(at, 1);
  return s;
}

struct FamilyRow {
  std::string number, name, title;
  std::vector<std::string> labels;
  bool operator==(const FamilyRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FamilyRow& row) {
  out << row.number << " " << row.name << ": " << row.title << " [";
  for (const auto& label : row.labels) out << "'" << label << "' ";
  return out << "]";
}

std::vector<FamilyRow> registry_rows(bool with_names) {
  std::vector<FamilyRow> rows;
  for (const auto& family : Catalogue::instance().families()) {
    FamilyRow row{std::to_string(rows.size()), with_names ? std::string(family.name) : "",
                  std::string(family.title), {}};
    for (const auto& table : family.tables) row.labels.emplace_back(table.label);
    rows.push_back(row);
  }
  return rows;
}

// The text between `prefix` and `suffix` when `line` is exactly prefix + text + suffix.
std::optional<std::string> between(const std::string& line, const std::string& prefix,
                                   const std::string& suffix) {
  if (line.size() < prefix.size() + suffix.size() || !line.starts_with(prefix) || !line.ends_with(suffix))
    return std::nullopt;
  return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

// A man page catalogue entry's tag, `.BR "N name" ": title"`.
std::optional<FamilyRow> catalogue_tag(const std::string& line) {
  const auto inner = between(line, ".BR \"", "\"");
  if (!inner) return std::nullopt;
  const auto space = inner->find(' ');
  const auto title = inner->find("\" \": ");
  if (space == std::string::npos || title == std::string::npos || space > title) return std::nullopt;
  const std::string number = inner->substr(0, space);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return FamilyRow{number, unescape_roff(inner->substr(space + 1, title - space - 1)),
                   unescape_roff(inner->substr(title + 5)), {}};
}

// Row by row, so that a failure names the family that differs.
void expect_registry_rows(const std::vector<FamilyRow>& rows, bool with_names) {
  const auto expected = registry_rows(with_names);
  // The defined families' rows are written by scripts/catalogue_docs.py.
  EXPECT_EQ(rows.size(), expected.size()) << "run scripts/catalogue_docs.py";
  for (std::size_t j = 0; j < std::min(rows.size(), expected.size()); ++j)
    EXPECT_EQ(rows[j], expected[j]) << "run scripts/catalogue_docs.py";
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
  // The scan script runs the program the README names on the file it is given.
  const std::string script = source_file("scripts/scan.sh");
  const auto assignment = script.find("\nprogram=");
  ASSERT_NE(assignment, std::string::npos);
  const auto name = assignment + 9;
  const std::string program = script.substr(name, script.find('\n', name) - name);
  EXPECT_TRUE(scan.ends_with(" with " + program)) << scan;
  // The front end's build puts tabscout in front/ of the build tree.
  EXPECT_NE(script.find("\nbinary=\"$build/front/$program\"\n"), std::string::npos);
  EXPECT_NE(script.find("exec \"$binary\" \"$@\""), std::string::npos);
}

// scripts/scan.sh in a copy of the tree whose cmake is a stub: says when it builds for the
// first time, shows the build's progress and a failed configuration's log, configures once,
// and runs neither CMake nor the build when the program is newer than its sources.
TEST(Docs, ScanScriptAnnouncesTheFirstBuildAndShowsAFailedOne) {
  TempDir dir;
  const std::string root = dir.path() + "/tree";
  std::filesystem::create_directories(root + "/scripts");
  std::filesystem::create_directories(dir.path() + "/stubs");
  std::filesystem::copy_file(std::string(TABSCOUT_SOURCE_DIR) + "/scripts/scan.sh", root + "/scripts/scan.sh");
  dir.write("tree/scripts/deps.sh", text("#!/bin/sh\nexit 0\n"));
  // The stub configures with a line of log, then builds the first --target, where the real
  // build puts it, as a script that echoes its arguments, or fails when asked to.
  dir.write("stubs/cmake", text(R"(#!/bin/sh
if [ "$1" = --preset ]; then
  echo "configure log"
  [ -n "$BREAK_CONFIGURE" ] && exit 1
  mkdir -p "$4/build/release" && touch "$4/build/release/CMakeCache.txt"
  exit 0
fi
if [ -n "$BREAK_BUILD" ]; then echo "error: the build broke" >&2; exit 2; fi
build=$2
echo "[100%] Built target $5"
[ -n "$UP_TO_DATE" ] && exit 0
while [ "$1" != --target ]; do shift; done
case $2 in tabscout) out=$build/front ;; *) out=$build ;; esac
mkdir -p "$out"
printf '#!/bin/sh\necho "scanned $*"\nexit 7\n' > "$out/$2"
chmod +x "$out/$2"
)"));
  for (const char* script : {"tree/scripts/deps.sh", "stubs/cmake"})
    std::filesystem::permissions(dir.path() + "/" + script, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  const std::string command =
      "PATH='" + dir.path() + "/stubs':\"$PATH\" bash '" + root + "/scripts/scan.sh' a.bin 'b c' 2>&1";

  const std::string announce = "scan.sh: building tabscout in " + root + "/build/release (first run only)...\n";
  const auto unconfigured = run("/bin/sh", {"-c", command}, {{"BREAK_CONFIGURE", "1"}});
  EXPECT_EQ(unconfigured.out, announce + "configure log\nscan.sh: the build failed; the log is above\n");
  EXPECT_EQ(unconfigured.status, 2);
  const auto broken = run("/bin/sh", {"-c", command}, {{"BREAK_BUILD", "1"}});
  EXPECT_EQ(broken.out, announce + "error: the build broke\nscan.sh: the build failed; the log is above\n");
  EXPECT_EQ(broken.status, 2);

  const auto first = run("/bin/sh", {"-c", command});
  EXPECT_EQ(first.out, announce + "[100%] Built target tabscout\nscanned a.bin b c\n");
  EXPECT_EQ(first.status, 7);
  // Up to date: no CMake at all (a stub that fails shows it is not called).
  const auto again = run("/bin/sh", {"-c", command}, {{"BREAK_CONFIGURE", "1"}, {"BREAK_BUILD", "1"}});
  EXPECT_EQ(again.out, "scanned a.bin b c\n");
  EXPECT_EQ(again.status, 7);
  // A source newer than the program, in any folder: built again, without configuring again.
  const std::string program = root + "/build/release/front/tabscout";
  // The file 5 s newer than the program, everything else in the tree (folders included, whose
  // times change as files are added) older; all in the past.
  auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto make_newer = [&](const std::string& file) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + file).parent_path());
    dir.write("tree/" + file, text("// newer\n"));
    stamp += std::chrono::seconds(10);
    std::filesystem::last_write_time(root, stamp - std::chrono::hours(1));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      std::filesystem::last_write_time(entry.path(), stamp - std::chrono::hours(1));
    std::filesystem::last_write_time(program, stamp);
    std::filesystem::last_write_time(root + "/" + file, stamp + std::chrono::seconds(5));
  };
  for (const char* file : {"front/new.cpp", "code/x86/decode.h", "mapping/mapped.cpp", "CMakeLists.txt"}) {
    make_newer(file);
    const auto rebuilt = run("/bin/sh", {"-c", command}, {{"BREAK_CONFIGURE", "1"}});
    EXPECT_EQ(rebuilt.out, "[100%] Built target tabscout\nscanned a.bin b c\n") << file;
  }
  // A build that finds the program up to date marks it so: the next run builds nothing. The
  // build folder's own files are no sources.
  make_newer("doc/notes.md");
  EXPECT_EQ(run("/bin/sh", {"-c", command}, {{"UP_TO_DATE", "1"}}).out, "[100%] Built target tabscout\nscanned a.bin b c\n");
  EXPECT_EQ(run("/bin/sh", {"-c", command}, {{"BREAK_BUILD", "1"}}).out, "scanned a.bin b c\n");
  make_newer("build/release/CMakeFiles/state");
  EXPECT_EQ(run("/bin/sh", {"-c", command}, {{"BREAK_BUILD", "1"}}).out, "scanned a.bin b c\n");
}

TEST(Docs, ManPageCatalogueIsTheRegistry) {
  const auto catalogue = section(source_file("doc/tabscout.1"), ".SH CATALOGUE", ".SH ");
  ASSERT_FALSE(catalogue.empty());
  std::vector<FamilyRow> rows;
  bool ended = true;  // the previous family's labels ended with its last one
  const auto lines = lines_of(catalogue);
  auto line = std::find(lines.begin(), lines.end(), ".TP");
  for (; line != lines.end(); ++line) {
    std::optional<FamilyRow> tag;
    std::optional<std::string> label;
    if (*line == ".TP" && ended && std::next(line) != lines.end() && (tag = catalogue_tag(*std::next(line)))) {
      rows.push_back(*tag);
      ended = false;
      ++line;
    } else if (!ended && (label = between(*line, ".BR \"", "\" ,"))) {
      rows.back().labels.push_back(unescape_roff(*label));
    } else if (!ended && (label = between(*line, ".B \"", "\""))) {
      rows.back().labels.push_back(unescape_roff(*label));
      ended = true;
    } else {
      ADD_FAILURE() << "unexpected line in the catalogue: " << *line;
    }
  }
  EXPECT_TRUE(ended);
  expect_registry_rows(rows, true);
}

TEST(Docs, ReadmeCatalogueIsTheRegistry) {
  const auto catalogue = section(source_file("README.md"), "## What it finds", "## ");
  std::vector<FamilyRow> rows;
  for (const auto& line : lines_of(catalogue)) {
    // | number | title | labels in backquotes, with remarks |
    const auto inner = between(line, "| ", " |");
    if (!inner || !std::isdigit(static_cast<unsigned char>(inner->front()))) continue;
    const auto first = inner->find(" | ");
    const auto second = inner->find(" | ", first + 3);
    ASSERT_NE(second, std::string::npos) << line;
    FamilyRow row{inner->substr(0, first), "", inner->substr(first + 3, second - first - 3), {}};
    const std::string cell = inner->substr(second + 3);
    for (auto open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
      const auto close = cell.find('`', open + 1);
      ASSERT_NE(close, std::string::npos) << line;
      row.labels.push_back(cell.substr(open + 1, close - open - 1));
      open = close;
    }
    rows.push_back(row);
  }
  expect_registry_rows(rows, false);
}

// The batch recipe, as the README and the man page print it, on a folder with a table, an
// empty file and a name with a blank, run twice, then on a file that is missing.
TEST(Docs, BatchRecipeKeepsFailuresOutOfTheReports) {
  const std::string readme = source_file("README.md");
  const auto heading = readme.find("## Scanning many files");
  ASSERT_NE(heading, std::string::npos);
  const auto block = readme.find("```sh\n", heading) + 6;
  const std::string recipe = readme.substr(block, readme.find("```", block) - block);
  const std::string man = source_file("doc/tabscout.1");
  const auto man_begin = man.find("scan_one=");
  ASSERT_NE(man_begin, std::string::npos);
  EXPECT_EQ(unescape_roff(man.substr(man_begin, man.find(".ft\n.fi", man_begin) - man_begin)), recipe);

  TempDir dir;
  const std::string fw = dir.path() + "/fw";
  std::filesystem::create_directories(fw + "/sub");
  std::filesystem::create_directories(dir.path() + "/bin");
  std::filesystem::create_symlink(serial_bin, dir.path() + "/bin/tabscout-serial");
  dir.write("fw/table.bin", Fixture(100).at(10, bit_reversal()).bytes());
  dir.write("fw/sub/empty", {});
  dir.write("fw/sub/a b", text("no tables here"));
  std::string script = recipe;
  script.replace(script.find("/firmware"), 9, fw);
  const std::string path = "PATH='" + dir.path() + "/bin':\"$PATH\"\n";

  for (int round = 0; round < 2; ++round) {
    const auto r = run("/bin/sh", {"-c", path + script + " 2>&1"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
  }
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fw))
    if (entry.is_regular_file()) files.insert(entry.path().string().substr(fw.size() + 1));
  EXPECT_EQ(files, (std::set<std::string>{"table.bin", "table.bin.tabscout", "sub/empty", "sub/empty.tabscout",
                                          "sub/a b", "sub/a b.tabscout"}));
  std::ifstream report(fw + "/table.bin.tabscout");
  std::stringstream lines;
  lines << report.rdbuf();
  EXPECT_EQ(lines.str(), "LUT: byte revers. (0x008040c0)  256 bytes found at 0x0000000a\n");

  const auto missing = run("/bin/sh", {"-c", path + script + "sh -c \"$scan_one\" sh '" + fw + "/gone' 2>&1"});
  EXPECT_EQ(missing.out, fw + "/gone: not scanned, status 1\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(std::filesystem::exists(fw + "/gone.tabscout"));
  EXPECT_FALSE(std::filesystem::exists(fw + "/gone.tabscout.part"));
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
