// The command line of `tabscout`: a table of accepted command lines and what they set, and of
// refused ones with their messages.
#include <gtest/gtest.h>

#include <functional>

#include "front/options.h"

namespace tabscout::front {
namespace {

FamilySelection bits(std::initializer_list<const char*> names) {
  FamilySelection selection;
  for (const char* name : names) selection.add(*Catalogue::instance().family_index(name));
  return selection;
}

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

TEST(Options, DefaultsForOnePath) {
  const auto parsed = parse_options({"a.bin"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const Options& o = parsed.options;
  EXPECT_EQ(o.action, Options::Action::scan);
  EXPECT_EQ(o.paths, std::vector<std::string>{"a.bin"});
  EXPECT_FALSE(o.files_from);
  EXPECT_FALSE(o.null_separated || o.follow || o.decompress || o.json || o.addresses);
  EXPECT_FALSE(o.families);  // every family
  EXPECT_EQ(o.byte_order, ByteOrders::both);
  EXPECT_EQ(o.jobs, default_jobs());
  EXPECT_GE(o.jobs, 1U);
  EXPECT_TRUE(o.progress);
}

TEST(Options, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
  };
  const std::vector<Case> cases{
      {{"-"}, [](const Options& o) { EXPECT_EQ(o.paths, std::vector<std::string>{"-"}); }},
      {{"a", "b", "-"}, [](const Options& o) { EXPECT_EQ(o.paths, (std::vector<std::string>{"a", "b", "-"})); }},
      {{"--json", "--addresses", "-L", "-z", "--no-progress", "x"},
       [](const Options& o) {
         EXPECT_TRUE(o.json && o.addresses && o.follow && o.decompress);
         EXPECT_FALSE(o.progress);
       }},
      {{"--follow", "--decompress", "x"}, [](const Options& o) { EXPECT_TRUE(o.follow && o.decompress); }},
      {{"x", "--json", "y"},  // options after paths
       [](const Options& o) {
         EXPECT_TRUE(o.json);
         EXPECT_EQ(o.paths, (std::vector<std::string>{"x", "y"}));
       }},
      {{"--", "--json", "-z"},
       [](const Options& o) {
         EXPECT_FALSE(o.json);
         EXPECT_EQ(o.paths, (std::vector<std::string>{"--json", "-z"}));
       }},
      {{"--files-from", "list.txt", "-0"},
       [](const Options& o) {
         EXPECT_EQ(o.files_from, "list.txt");
         EXPECT_TRUE(o.null_separated);
         EXPECT_TRUE(o.paths.empty());
       }},
      {{"--files-from=-", "--null", "a"},
       [](const Options& o) {
         EXPECT_EQ(o.files_from, "-");
         EXPECT_TRUE(o.null_separated);
         EXPECT_EQ(o.paths, std::vector<std::string>{"a"});
       }},
      {{"-j", "3", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 3U); }},
      {{"-j7", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 7U); }},
      {{"--jobs=1024", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 1024U); }},
      {{"--jobs", "001", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 1U); }},
      {{"-j", "2", "-j", "5", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 5U); }},
      {{"--only", "aes,des", "--only", "crc32", "x"},
       [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes", "des", "crc32"})); }},
      {{"--only", "AES, Des", "x"}, [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes", "des"})); }},
      {{"--exclude", "aes", "x"}, [](const Options& o) { EXPECT_TRUE(o.families->contains(0) && !o.families->contains(*Catalogue::instance().family_index("aes")));  }},
      {{"--only", "aes,des", "--exclude", "des", "x"}, [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes"})); }},
      {{"--exclude", "des", "--only", "aes,des", "x"}, [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes"})); }},
      {{"--only=eccgfp", "x"}, [](const Options& o) { EXPECT_EQ(*o.families, bits({"eccgfp"})); }},
      {{"--byte-order", "le", "x"}, [](const Options& o) { EXPECT_EQ(o.byte_order, ByteOrders::little); }},
      {{"--byte-order=be", "x"}, [](const Options& o) { EXPECT_EQ(o.byte_order, ByteOrders::big); }},
      {{"--byte-order", "both", "x"}, [](const Options& o) { EXPECT_EQ(o.byte_order, ByteOrders::both); }},
      {{"--add", "x"}, [](const Options& o) { EXPECT_TRUE(o.addresses); }},  // unique abbreviation
      {{"--list"}, [](const Options& o) { EXPECT_EQ(o.action, Options::Action::list); }},
      {{"-h"}, [](const Options& o) { EXPECT_EQ(o.action, Options::Action::help); }},
      {{"--help", "--list", "-", "-"}, [](const Options& o) { EXPECT_EQ(o.action, Options::Action::help); }},
      {{"--version"}, [](const Options& o) { EXPECT_EQ(o.action, Options::Action::version); }},
      {{"--version", "--help"}, [](const Options& o) { EXPECT_EQ(o.action, Options::Action::help); }},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_options(c.args);
    SCOPED_TRACE(joined(c.args));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    c.check(parsed.options);
  }
}

TEST(Options, RefusedCommandLines) {
  const std::string list_hint = "; 'tabscout --list' shows the family names";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases{
      {{}, "no input; name files, '-' for standard input, or --files-from FILE"},
      {{"--json", "-z"}, "no input; name files, '-' for standard input, or --files-from FILE"},
      {{"--bogus", "x"}, "unknown or ambiguous option '--bogus'"},
      {{"--n", "x"}, "unknown or ambiguous option '--n'"},  // --null or --no-progress
      {{"-q", "x"}, "unknown option '-q'"},
      {{"-zq", "x"}, "unknown option '-q'"},
      {{"--json=yes", "x"}, "option '--json' takes no argument"},
      {{"-j"}, "option '-j' needs an argument"},
      {{"x", "--only"}, "option '--only' needs an argument"},
      {{"x", "--files-from"}, "option '--files-from' needs an argument"},
      {{"-j", "0", "x"}, "invalid number of jobs '0' (a whole number from 1 to 1024)"},
      {{"-j", "-1", "x"}, "invalid number of jobs '-1' (a whole number from 1 to 1024)"},
      {{"-j", "+2", "x"}, "invalid number of jobs '+2' (a whole number from 1 to 1024)"},
      {{"-j", " 2", "x"}, "invalid number of jobs ' 2' (a whole number from 1 to 1024)"},
      {{"-j", "2x", "x"}, "invalid number of jobs '2x' (a whole number from 1 to 1024)"},
      {{"-j", "0x10", "x"}, "invalid number of jobs '0x10' (a whole number from 1 to 1024)"},
      {{"-j", "", "x"}, "invalid number of jobs '' (a whole number from 1 to 1024)"},
      {{"--jobs=1025", "x"}, "invalid number of jobs '1025' (a whole number from 1 to 1024)"},
      {{"-j", "4294967297", "x"}, "invalid number of jobs '4294967297' (a whole number from 1 to 1024)"},
      {{"-j", "99999999999999999999999", "x"},
       "invalid number of jobs '99999999999999999999999' (a whole number from 1 to 1024)"},
      {{"--only", "aes,nosuch", "x"}, "unknown family 'nosuch' in --only" + list_hint},
      {{"--exclude", "sha-1", "x"}, "unknown family 'sha-1' in --exclude" + list_hint},
      {{"--only", "aes,,des", "x"}, "empty family name in --only 'aes,,des'"},
      {{"--only", "", "x"}, "empty family name in --only ''"},
      {{"--exclude", "aes,", "x"}, "empty family name in --exclude 'aes,'"},
      {{"--only", "aes", "--exclude", "aes,des", "x"}, "--exclude leaves no family to scan"},
      {{"--byte-order", "little", "x"}, "invalid byte order 'little' (le, be or both)"},
      {{"--byte-order", "", "x"}, "invalid byte order '' (le, be or both)"},
      {{"-", "-"}, "standard input ('-') is given more than once"},
      {{"--files-from", "-", "-"}, "'--files-from -' and the input '-' would both read standard input"},
      {{"--files-from", "a", "--files-from", "b"}, "--files-from is given more than once"},
      {{"-0", "x"}, "-0/--null applies to the --files-from list; --files-from is missing"},
      {{"--list", "x"}, "--list takes no inputs"},
      {{"--list", "--files-from", "f"}, "--list takes no inputs"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_options(c.args);
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(Options, UsageErrorPointsToHelp) {
  EXPECT_EQ(usage_error_text("no input"), "tabscout: no input\nTry 'tabscout --help' for more information.\n");
}

TEST(Options, HelpNamesEveryOption) {
  const std::string help = usage_text();
  EXPECT_TRUE(help.starts_with("Usage: tabscout [OPTIONS] [PATH...]\n"));
  for (const char* name : {"--files-from", "-0, --null", "-L, --follow", "-z, --decompress", "--json",
                           "--addresses", "--only", "--exclude", "--list", "-j, --jobs", "--byte-order",
                           "--no-progress", "-h, --help", "--version", "--min-confidence", "--catalogue"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  EXPECT_TRUE(version_text().starts_with("tabscout "));
}

TEST(Options, ListShowsEachFamilyWithItsLabels) {
  const std::string list = family_list_text();
  EXPECT_TRUE(list.starts_with("generics     bit manipulation [bit reversal, encoding]\n"
                               "             LUT: byte revers.; 64bit reverse[i]; 32bit reverse[i]\n"
                               "lzma         LZMA [LZMA, compression]\n"));
  EXPECT_NE(list.find("\naes          AES [AES, block-cipher]\n             AES S-box; AES inverse S-box\n"),
            std::string::npos);
  EXPECT_NE(list.find("\ncryptomeria  Cryptomeria (C2) [Cryptomeria, block-cipher]\n"), std::string::npos);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'),
            static_cast<long>(2 * Catalogue::instance().families().size()));
}

}  // namespace
}  // namespace tabscout::front
