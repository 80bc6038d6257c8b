// The built `tabscout` with the options grep and ripgrep users reach for: digests of the finds
// (-l, -c, -q), names (-H, -I), messages (-s) and the archive hint, path globs, size limits,
// standard input without a path, statuses when the reader goes away, colours, --stats, and
// the shell completions made from the option table (run by bash, zsh and fish where present).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "front/front.h"
#include "tests/front/cli_support.h"
#include "tests/support/support.h"

namespace tabscout::testing::conventions {
namespace {

std::string lut_line(const std::string& at) { return "LUT: byte revers. (0x008040c0)  256 bytes found at " + at + "\n"; }

// table.bin holds the bit-reversal table twice, plain.bin nothing; big.bin is 4 KiB with one table.
void plant(const TempDir& dir) {
  dir.write("table.bin", Fixture(0x40).at(0x40, bit_reversal()).at(0x200, bit_reversal()).bytes());
  dir.write("plain.bin", text("plain"));
  dir.write("big.bin", Fixture(4096).at(0, bit_reversal()).bytes());
}

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

void check(const std::string& cwd, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto r = tabscout(cwd, c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(FrontConventions, DigestsNamesAndMessages) {
  const TempDir dir;
  plant(dir);
  const std::string missing = "tabscout: missing: No such file or directory\n";
  check(dir.path(), {
      {{"-l", "plain.bin", "table.bin", "big.bin"}, "table.bin\nbig.bin\n", "", 0},
      {{"-l", "plain.bin"}, "", "", 1},
      {{"-c", "plain.bin", "table.bin", "big.bin"}, "table.bin:2\nbig.bin:1\n", "", 0},
      {{"-c", "table.bin"}, "2\n", "", 0},
      {{"-c", "-H", "table.bin"}, "table.bin:2\n", "", 0},
      {{"-q", "plain.bin", "table.bin"}, "", "", 0},
      {{"-q", "plain.bin"}, "", "", 1},
      {{"-q", "missing", "table.bin"}, "", missing, 0},  // a find wins, as with grep -q
      {{"-q", "missing", "plain.bin"}, "", missing, 2},
      {{"-H", "big.bin"}, "big.bin:" + lut_line("0x00000000"), "", 0},
      {{"-I", "plain.bin", "big.bin"}, lut_line("0x00000000"), "", 0},
      {{"--no-filename", "-H", "big.bin"}, "big.bin:" + lut_line("0x00000000"), "", 0},  // the last one wins
      {{"big.bin", "missing"}, "big.bin:" + lut_line("0x00000000"), missing, 2},
      {{"-s", "big.bin", "missing"}, "big.bin:" + lut_line("0x00000000"), "", 2},
      {{"-r", "-l", "."}, "./big.bin\n./table.bin\n", "", 0},
      {{"--max-filesize", "1K", "."}, "./table.bin:" + lut_line("0x00000040") + "./table.bin:" + lut_line("0x00000200"), "", 0},
      {{"--max-filesize", "4K", "-l", "."}, "./big.bin\n./table.bin\n", "", 0},
      {{"--max-filesize", "100", "big.bin", "table.bin"}, "", "", 1},
      {{"-V"}, "tabscout " TABSCOUT_TEST_VERSION "\n", "", 0},
      {{"--version"}, "tabscout " TABSCOUT_TEST_VERSION "\n", "", 0},
      {{"--only", "sah1", "big.bin"}, "",
       "tabscout: unknown family 'sah1' in --only; did you mean 'sha1'? 'tabscout --list' shows the family names\n"
       "Try 'tabscout --help' for more information.\n", 2},
      {{"--exclude", "*.a", "big.bin"}, "",
       "tabscout: unknown family '*.a' in --exclude; to leave out paths, use --glob '!*.a'\n"
       "Try 'tabscout --help' for more information.\n", 2},
      {{"--only", "sha2", "big.bin"}, "", "", 1},
      {{"--skip", "generics", "big.bin"}, "", "", 1},
      {{"--exclude", "generics", "big.bin"}, "", "", 1},
  });
}

// Archives and compressed files named without -z get one line at the end saying -z opens them.
TEST(FrontConventions, ArchivesWithoutDecompressionGetAHint) {
  if (!have("gzip") || !have("tar")) GTEST_SKIP() << "no gzip or tar";
  const TempDir dir;
  plant(dir);
  const auto made = shell(dir.path(), "gzip -k big.bin && tar cf both.tar big.bin table.bin");
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string two = "tabscout: 2 inputs are archives or compressed; -z scans their members\n";
  check(dir.path(), {
      {{"big.bin.gz", "both.tar"},
       "both.tar:" + lut_line("0x00000200") + "both.tar:" + lut_line("0x00001440") + "both.tar:" + lut_line("0x00001600"),
       two, 0},
      {{"-l", "big.bin.gz", "both.tar", "plain.bin"}, "both.tar\n", two, 0},
      {{"big.bin.gz"}, "", "tabscout: 1 input is an archive or compressed; -z scans its members\n", 1},
      {{"-s", "big.bin.gz"}, "", "", 1},
      {{"-z", "-l", "big.bin.gz", "both.tar"}, "big.bin.gz\nboth.tar\n", "", 0},
  });
  // Archives met in a walk count too.
  const auto walked = tabscout(dir.path(), {"-c", "."});
  EXPECT_EQ(walked.err, "tabscout: 2 inputs are archives or compressed; -z scans their members\n");
}

// Without a path, standard input is read when it is a pipe or a file, as `cat f | tabscout` expects.
TEST(FrontConventions, StandardInputIsReadWhenNoPathIsGiven) {
  const TempDir dir;
  plant(dir);
  const auto piped = shell(dir.path(), "cat big.bin | \"$T\"");
  EXPECT_EQ(piped.out, lut_line("0x00000000"));
  EXPECT_EQ(piped.status, 0);
  const auto redirected = shell(dir.path(), "\"$T\" -c < table.bin");
  EXPECT_EQ(redirected.out, "2\n");
  const auto empty = shell(dir.path(), "\"$T\" --json < /dev/null");
  EXPECT_EQ(empty.out.substr(0, empty.out.find(",\"elapsed_s\"")),
            "{\"type\":\"summary\",\"files\":1,\"bytes\":0,\"finds\":0,\"errors\":0");
  EXPECT_EQ(empty.status, 1);
}

// A reader that goes away ends the run quietly with the status of the finds (0 here), as
// ripgrep does, so `set -o pipefail` scripts keep working; an unreadable input still gives 2.
TEST(FrontConventions, AClosedOutputEndsWithTheFindsStatus) {
  const TempDir dir;
  Fixture many(0);
  for (std::size_t i = 0; i < 3000; ++i) many.at(i * 512, bit_reversal());
  dir.write("many.bin", many.bytes());
  for (const std::string jobs : {"1", "3"}) {
    const auto closed = shell(dir.path(), "{ \"$T\" -j " + jobs + " many.bin many.bin; echo $? > status; } | head -n 1; cat status");
    EXPECT_EQ(closed.out, "many.bin:" + lut_line("0x00000000") + "0\n") << jobs;
    EXPECT_EQ(closed.err, "");
    const auto failed =
        shell(dir.path(), "{ \"$T\" -j " + jobs + " missing many.bin; echo $? > status; } | head -n 1 >/dev/null; cat status");
    EXPECT_EQ(failed.out, "2\n");
    EXPECT_EQ(failed.err, "tabscout: missing: No such file or directory\n");
  }
}

// -g and --iglob choose the files of walked folders by ripgrep's rules; named files are scanned
// whatever they say.
TEST(FrontConventions, GlobsChooseTheFilesOfWalkedFolders) {
  const TempDir dir;
  const Bytes table = Fixture(0).at(0, bit_reversal()).bytes();
  for (const char* name : {"tree/a/x.bin", "tree/a/y.dat", "tree/b/x.BIN", "tree/b/deep/z.bin", "tree/top.bin"}) {
    std::filesystem::create_directories(std::filesystem::path(dir.path() + "/" + name).parent_path());
    dir.write(name, table);
  }
  check(dir.path(), {
      {{"-l", "-g", "*.bin", "tree"}, "tree/a/x.bin\ntree/b/deep/z.bin\ntree/top.bin\n", "", 0},
      {{"-l", "--iglob", "*.bin", "tree"}, "tree/a/x.bin\ntree/b/deep/z.bin\ntree/b/x.BIN\ntree/top.bin\n", "", 0},
      {{"-l", "-g", "!b/", "tree"}, "tree/a/x.bin\ntree/a/y.dat\ntree/top.bin\n", "", 0},
      {{"-l", "-g", "!*.bin", "-g", "z.bin", "tree"}, "tree/b/deep/z.bin\n", "", 0},
      {{"-l", "-g", "b/**", "tree"}, "tree/b/deep/z.bin\ntree/b/x.BIN\n", "", 0},
      {{"-l", "-g", "/*.bin", "tree/"}, "tree/top.bin\n", "", 0},
      {{"-l", "-g", "*.txt", "tree/a/y.dat"}, "tree/a/y.dat\n", "", 0},
      {{"-l", "-g", "*.txt", "tree"}, "", "", 1},
  });
}

// A member whose compressed data is cut short is named, with the reason in plain words before
// libarchive's own.
TEST(FrontConventions, ACutZipMemberIsNamedInPlainWords) {
  if (!have("python3")) GTEST_SKIP() << "no python3";
  const TempDir dir;
  const auto made = shell(dir.path(), "python3 -c \"$1\"", {R"(
import zipfile, random
random.seed(3)
data = bytes(random.getrandbits(4) for _ in range(200000))
with zipfile.ZipFile('t.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('lib/a.bin', data)
    z.writestr('b.bin', data)
whole = open('t.zip', 'rb').read()
open('cut.zip', 'wb').write(whole[:len(whole) // 3])
)"});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const std::string input : {"cut.zip", "-"}) {
    const auto r = shell(dir.path(), "\"$T\" -z " + input + " < cut.zip");
    EXPECT_TRUE(r.err.starts_with("tabscout: " + input + ":lib/a.bin: its compressed data is damaged or cut short [ZIP "))
        << r.err;
    EXPECT_EQ(r.status, 2);
  }
}

TEST(FrontConventions, ColoursOnlyWhenAskedOrOnATerminal) {
  const TempDir dir;
  plant(dir);
  const std::string coloured = "\x1b[35mbig.bin\x1b[0m:\x1b[1;31mLUT: byte revers.\x1b[0m (0x008040c0)  256 bytes found at "
                               "\x1b[32m0x00000000\x1b[0m\n";
  check(dir.path(), {
      {{"--color", "always", "-H", "big.bin"}, coloured, "", 0},
      {{"--colour=always", "-H", "big.bin"}, coloured, "", 0},
      {{"--color", "auto", "-H", "big.bin"}, "big.bin:" + lut_line("0x00000000"), "", 0},  // a pipe
      {{"--color", "never", "-H", "big.bin"}, "big.bin:" + lut_line("0x00000000"), "", 0},
  });
  const auto no_colour = shell(dir.path(), "NO_COLOR=1 exec \"$T\" --color always big.bin");
  EXPECT_NE(no_colour.out.find("\x1b[32m0x00000000"), std::string::npos);  // --color always wins
  if (have("script")) {
    // A terminal: coloured unless NO_COLOR is set and not empty.
    const auto terminal = [&](const std::string& env) {
      return shell(dir.path(), env + " script -qec '\"$T\" --no-progress big.bin' /dev/null").out;
    };
    EXPECT_NE(terminal("").find("\x1b[1;31mLUT"), std::string::npos);
    EXPECT_NE(terminal("NO_COLOR=").find("\x1b[1;31mLUT"), std::string::npos);
    EXPECT_EQ(terminal("NO_COLOR=1").find("\x1b["), std::string::npos);
  }
}

TEST(FrontConventions, StatsFollowTheFinds) {
  const TempDir dir;
  plant(dir);
  const auto r = tabscout(dir.path(), {"--stats", "big.bin", "plain.bin", "missing"});
  const std::string finds = "big.bin:" + lut_line("0x00000000");
  ASSERT_TRUE(r.out.starts_with(finds)) << r.out;
  const std::string stats = r.out.substr(finds.size());
  EXPECT_TRUE(stats.starts_with("2 files, 4.0 KiB, 1 find, 1 error, ") && stats.ends_with(" s\n") &&
              stats.find('\n') == stats.size() - 1)
      << stats;
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tabscout(dir.path(), {"--stats", "--json", "plain.bin"}).out.find("files, "), std::string::npos);
}

// The completions are made from the option table: each shell is offered every option shown in
// --help, and bash's completes option names, their fixed values and family lists.
TEST(FrontConventions, CompletionsOfferTheOptionTable) {
  const TempDir dir;
  for (const std::string kind : {"bash", "zsh", "fish"}) {
    const auto r = tabscout(dir.path(), {"--generate", "complete-" + kind});
    ASSERT_EQ(r.status, 0) << kind;
    dir.write("tabscout." + kind, text(r.out));
    for (const front::OptionSpec& entry : front::option_table()) {
      const std::string name = kind == "fish" ? "-l " + std::string(entry.name) + " " : "--" + std::string(entry.name);
      EXPECT_NE(r.out.find(name), std::string::npos) << kind << " " << entry.name;
    }
    if (have(kind)) {
      const auto syntax = shell(dir.path(), kind == "fish" ? "fish --no-execute tabscout.fish" : kind + " -n tabscout." + kind);
      EXPECT_EQ(syntax.status, 0) << kind << ": " << syntax.err;
    }
  }
  if (!have("bash")) GTEST_SKIP() << "no bash";
  const auto complete = [&](const std::string& words) {
    return shell(dir.path(), "exec bash -c '. ./tabscout.bash; COMP_WORDS=(tabscout " + words +
                                 "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tabscout; printf \"%s\\n\" \"${COMPREPLY[@]}\"'")
        .out;
  };
  EXPECT_EQ(complete("--byte-o"), "--byte-order\n");
  EXPECT_EQ(complete("--byte-order b"), "be\nboth\n");
  EXPECT_EQ(complete("--only aes,sha5"), "aes,sha512-code\naes,sha512\n");
  EXPECT_EQ(complete("--skip ec-p3"), "ec-p384\n");
  EXPECT_EQ(complete("-q"), "-q\n");
}

// The man page describes every option of the table (the old spellings too), and the README's
// option table names each one.
TEST(FrontConventions, ManPageAndReadmeNameEveryOption) {
  const std::string man = read_text(std::string(TABSCOUT_SOURCE_DIR) + "/doc/tabscout.1");
  const std::string readme = read_text(std::string(TABSCOUT_SOURCE_DIR) + "/README.md");
  for (const front::OptionSpec& entry : front::option_table()) {
    std::string roff = "\\-\\-";
    for (const char c : entry.name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    bool described = false;
    for (std::size_t at = man.find(roff); at != std::string::npos && !described; at = man.find(roff, at + 1))
      described = at + roff.size() < man.size() && std::string_view(" \n\",").find(man[at + roff.size()]) != std::string_view::npos;
    EXPECT_TRUE(described) << entry.name;
    EXPECT_NE(readme.find("`--" + std::string(entry.name)), std::string::npos) << entry.name;
  }
  for (const char* section : {".SH ENVIRONMENT", ".SH SEE ALSO"}) EXPECT_NE(man.find(section), std::string::npos);
}

}  // namespace
}  // namespace tabscout::testing::conventions
