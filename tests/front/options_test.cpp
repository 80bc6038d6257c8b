// The command line of `tabscout`: a table of accepted command lines and what they set, and of
// refused ones with their messages.
#include <gtest/gtest.h>

#include <functional>

#include "front/front.h"
#include "inputs/inputs.h"

#include <tuple>

namespace tabscout::front {
namespace options_test {

// Builds the selection expected from a parse by adding the catalogue index of each given name. The
// index is dereferenced unchecked, so every name passed here must exist in the catalogue.
FamilySelection bits(std::initializer_list<const char*> names) {
  FamilySelection selection;
  for (const char* name : names) selection.add(*Catalogue::instance().family_index(name));
  return selection;
}

// Wraps each argument in brackets so a failure trace tells empty arguments and arguments with
// blanks apart. For example, {"-j", "", "x"} shows as "[-j][][x]".
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

// With one path and no options, every setting keeps its default. The only input is that path, and
// no list file is set.
TEST(Options, DefaultsForOnePath) {
  // With no second argument, an empty input list is refused, as the refused cases "{}" and "--json
  // -z" show. That matches the explicit `true` call in StandardInputWhenNoPathIsGiven.
  const auto parsed = parse_options({"a.bin"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const Options& o = parsed.options;
  EXPECT_EQ(o.action, Options::Action::scan);
  EXPECT_EQ(o.paths, std::vector<std::string>{"a.bin"});
  EXPECT_FALSE(o.files_from);
  EXPECT_FALSE(o.null_separated || o.follow || o.decompress || o.json || o.addresses);
  EXPECT_FALSE(o.families);  // every family
  EXPECT_EQ(o.byte_order, ByteOrders::both);
  // default_jobs() is computed elsewhere, so only its equality and a lower bound of 1 can be
  // checked.
  EXPECT_EQ(o.jobs, default_jobs());
  EXPECT_GE(o.jobs, 1U);
  EXPECT_TRUE(o.progress);
}

// Every command line here must parse without error. Each case then checks only the fields it is
// about.
TEST(Options, AcceptedCommandLines) {
  // The args hold the arguments without the program name. The check is a callable so that each
  // case can assert any mix of Options fields.
  struct Case {
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
  };
  // Besides the numbered cases, the table shows several rules. -j takes its number attached,
  // separate or after '='. Leading zeros are allowed, and the last -j wins. Repeated --only lists
  // are merged, and their names ignore case and blanks after commas. --exclude alone starts from
  // every family, and --only and --exclude combine in either order, with the exclusion winning. A
  // unique prefix such as --add is accepted. --help outranks --list and --version whatever their
  // order.
  const std::vector<Case> cases{
      {{"-"}, [](const Options& o) { EXPECT_EQ(o.paths, std::vector<std::string>{"-"}); }},
      {{"a", "b", "-"}, [](const Options& o) { EXPECT_EQ(o.paths, (std::vector<std::string>{"a", "b", "-"})); }},
      {{"--json", "--addresses", "-L", "-z", "--no-progress", "x"},
       [](const Options& o) {
         // -L and -z are the short forms of --follow and --decompress, as the next case with the
         // long names confirms.
         EXPECT_TRUE(o.json && o.addresses && o.follow && o.decompress);
         // --no-progress clears progress, which defaults to true.
         EXPECT_FALSE(o.progress);
       }},
      {{"--follow", "--decompress", "x"}, [](const Options& o) { EXPECT_TRUE(o.follow && o.decompress); }},
      {{"x", "--json", "y"},  // options after paths
       [](const Options& o) {
         // Options are still recognised after a path, and an option is never kept as a path.
         EXPECT_TRUE(o.json);
         EXPECT_EQ(o.paths, (std::vector<std::string>{"x", "y"}));
       }},
      {{"--", "--json", "-z"},
       [](const Options& o) {
         // After "--", every argument is a path, even one that looks like an option.
         EXPECT_FALSE(o.json);
         EXPECT_EQ(o.paths, (std::vector<std::string>{"--json", "-z"}));
       }},
      {{"--files-from", "list.txt", "-0"},
       [](const Options& o) {
         // Paths may be empty here because the list file supplies the inputs. -0 sets
         // null_separated.
         EXPECT_EQ(o.files_from, "list.txt");
         EXPECT_TRUE(o.null_separated);
         EXPECT_TRUE(o.paths.empty());
       }},
      {{"--files-from=-", "--null", "a"},
       [](const Options& o) {
         // The list file may be "-" (standard input) alongside a named path. Combined with the
         // path "-", it is refused further on.
         EXPECT_EQ(o.files_from, "-");
         EXPECT_TRUE(o.null_separated);
         EXPECT_EQ(o.paths, std::vector<std::string>{"a"});
       }},
      {{"-j", "3", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 3U); }},
      {{"-j7", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 7U); }},
      {{"--jobs=1024", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 1024U); }},
      {{"--jobs", "001", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 1U); }},
      {{"-j", "2", "-j", "5", "x"}, [](const Options& o) { EXPECT_EQ(o.jobs, 5U); }},
      {{"--only", "aes-tables,des-layouts", "--only", "crc32-tables", "x"},
       [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes-tables", "des-layouts", "crc32-tables"})); }},
      {{"--only", "AES-Tables, Des-Layouts", "x"},
       [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes-tables", "des-layouts"})); }},
      {{"--exclude", "aes", "x"}, [](const Options& o) { EXPECT_TRUE(o.families->contains(0) && !o.families->contains(*Catalogue::instance().family_index("aes")));  }},
      {{"--only", "aes-tables,des-layouts", "--exclude", "des-layouts", "x"},
       [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes-tables"})); }},
      {{"--exclude", "des-layouts", "--only", "aes-tables,des-layouts", "x"},
       [](const Options& o) { EXPECT_EQ(*o.families, bits({"aes-tables"})); }},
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
  // Each argument vector is parsed on its own, and the result is passed to that case's check.
  for (const Case& c : cases) {
    const auto parsed = parse_options(c.args);
    // The trace is set before the assertion, so a refused line is reported together with its
    // bracketed arguments.
    SCOPED_TRACE(joined(c.args));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    c.check(parsed.options);
  }
}

// Each refused command line must produce exactly this message. Text differences count as failures.
TEST(Options, RefusedCommandLines) {
  // This hint ends the message for an unknown family when no close name is suggested and the name
  // does not look like a path.
  const std::string list_hint = "; 'tabscout --list' shows the family names";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The cases show the refusal rules. Jobs must be 1 to 1024 in plain decimal, with no sign,
  // blank, hex or overflow. An unknown family gets up to two "did you mean" names. Under --exclude
  // or --skip, a name with '*' or '/' gets a --glob hint, but under --only it gets only the list
  // hint. An empty name inside a list is refused, as is a selection left empty. Standard input may
  // not be read twice.
  const std::vector<Case> cases{
      {{}, "no input; name files, '-' for standard input, or --files-from FILE"},
      {{"--json", "-z"}, "no input; name files, '-' for standard input, or --files-from FILE"},
      {{"--bogus", "x"}, "unknown or ambiguous option '--bogus'"},
      {{"--n", "x"}, "unknown or ambiguous option '--n'"},  // --null or --no-progress
      {{"-y", "x"}, "unknown option '-y'"},
      {{"-zy", "x"}, "unknown option '-y'"},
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
      {{"--exclude", "sha-0", "x"}, "unknown family 'sha-0' in --exclude" + list_hint},
      {{"--only", "sah1", "x"}, "unknown family 'sah1' in --only; did you mean 'sha1'? 'tabscout --list' shows the family names"},
      {{"--skip", "crc23", "x"},
       "unknown family 'crc23' in --skip; did you mean 'crc32'? 'tabscout --list' shows the family names"},
      {{"--only", "ec-p265", "x"},
       "unknown family 'ec-p265' in --only; did you mean 'ec-p256' or 'ec-p224'? 'tabscout --list' shows the family names"},
      {{"--exclude", "*.a", "x"}, "unknown family '*.a' in --exclude; to leave out paths, use --glob '!*.a'"},
      {{"--skip=build/", "x"}, "unknown family 'build/' in --skip; to leave out paths, use --glob '!build/'"},
      {{"--only", "*.so", "x"}, "unknown family '*.so' in --only" + list_hint},
      {{"--color", "yes", "x"}, "invalid colour choice 'yes' (auto, always or never)"},
      {{"--max-filesize", "1T", "x"}, "invalid size '1T' (bytes, or a number with K, M or G)"},
      {{"--max-filesize", "-1", "x"}, "invalid size '-1' (bytes, or a number with K, M or G)"},
      {{"-g", "!", "x"}, "empty glob in -g"},
      {{"-l", "--json", "x"}, "-l/--files-with-matches writes text; it takes no --json, --format or --summary"},
      {{"-c", "--format", "json", "x"}, "-c/--count writes text; it takes no --json, --format or --summary"},
      {{"--generate", "complete-tcsh"},
       "invalid kind 'complete-tcsh' for --generate (complete-bash, complete-zsh or complete-fish)"},
      {{"--only", "aes,,des", "x"}, "empty family name in --only 'aes,,des'"},
      {{"--only", "", "x"}, "empty family name in --only ''"},
      {{"--exclude", "aes,", "x"}, "empty family name in --exclude 'aes,'"},
      {{"--only", "aes", "--exclude", "aes,des", "x"}, "--exclude leaves no family to scan"},
      {{"--only", "aes", "--skip", "aes", "x"}, "--skip leaves no family to scan"},
      {{"--byte-order", "little", "x"}, "invalid byte order 'little' (le, be or both)"},
      {{"--byte-order", "", "x"}, "invalid byte order '' (le, be or both)"},
      {{"-", "-"}, "standard input ('-') is given more than once"},
      {{"--files-from", "-", "-"}, "'--files-from -' and the input '-' would both read standard input"},
      {{"--files-from", "a", "--files-from", "b"}, "--files-from is given more than once"},
      {{"-m", "0", "x"}, "invalid count '0' (a whole number from 1)"},
      {{"--max-count", "2k", "x"}, "invalid count '2k' (a whole number from 1)"},
      {{"-t", "ELF", "x"}, "unknown kind 'ELF' in -t (elf, pe, macho, java, wasm, archive, compressed, firmware, other)"},
      {{"--type-not", "exe", "x"},
       "unknown kind 'exe' in --type-not (elf, pe, macho, java, wasm, archive, compressed, firmware, other)"},
      {{"-0", "x"}, "-0/--null applies to the --files-from list and to the names -l, -c and --files print; none is given"},
      {{"--list", "x"}, "--list takes no inputs"},
      {{"--list", "--files-from", "f"}, "--list takes no inputs"},
  };
  // The error text is compared directly, so one loop covers both a missing refusal and a wrong
  // message.
  for (const Case& c : cases) {
    const auto parsed = parse_options(c.args);
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The message is prefixed with "tabscout: " and followed by a second line pointing to --help.
TEST(Options, UsageErrorPointsToHelp) {
  EXPECT_EQ(usage_error_text("no input"), "tabscout: no input\nTry 'tabscout --help' for more information.\n");
}

// --help is made from the option table: every option shown but the old spellings kept
// working, and the parser takes every name the table gives.
TEST(Options, HelpAndParserFollowTheOptionTable) {
  // usage_text() returns the --help text built from option_table().
  const std::string help = usage_text();
  EXPECT_TRUE(help.starts_with("Usage: tabscout [OPTIONS] [PATH...]\n"));
  for (const OptionSpec& entry : option_table()) {
    const std::string name = "--" + std::string(entry.name);
    // Builds the help line expected for an entry. An entry with a short name starts "  -c, ".
    // Otherwise it starts with six blanks, so the long names line up. For example, "  -j, --jobs"
    // sits above "      --json".
    const std::string shown = (entry.short_name != 0 ? std::string("  -") + entry.short_name + ", " : "      ") + name;
    // The line, with its argument placeholder after a blank, must be found exactly when the entry
    // is not hidden. This means hidden spellings never appear in --help.
    EXPECT_EQ(help.find("\n" + shown + (entry.argument.empty() ? "" : " " + std::string(entry.argument))) != std::string::npos,
              !entry.hidden)
        << name;
    // A short option's code equals its letter, so both spellings of the option reach the parser as
    // the same code.
    if (entry.short_name != 0) {
      EXPECT_EQ(entry.code, entry.short_name) << name;
    }
    // Builds a minimal command line for each entry. The long name is followed by an argument when
    // one is needed. That argument is the first word of `complete` when `complete` holds a blank.
    // Otherwise it is "1" for max-filesize, "2" for jobs, and "x" for anything else.
    std::vector<std::string> args{name};
    if (!entry.argument.empty()) args.push_back(entry.complete.empty() || entry.complete.find(' ') == std::string_view::npos
                                                   ? std::string(entry.name == "max-filesize" ? "1" : entry.name == "jobs" ? "2" : "x")
                                                   : std::string(entry.complete.substr(0, entry.complete.find(' '))));
    // The family options need a real family name, so "x" is replaced by "aes".
    if (entry.name == "only" || entry.name == "skip" || entry.name == "exclude") args.back() = "aes";
    if (entry.name == "catalogue") continue;  // reads the file
    // A path is added so that a missing input cannot hide the option check.
    args.push_back("input");
    const auto parsed = parse_options(args);
    // Only "unknown" errors fail here. Errors from value checks are tolerated, because the test
    // only proves the parser knows every name in the table.
    EXPECT_EQ(parsed.error.find("unknown"), std::string::npos) << name << ": " << parsed.error;
  }
  // The version line is the program name plus the TABSCOUT_TEST_VERSION macro and a newline.
  EXPECT_EQ(version_text(), "tabscout " + std::string(TABSCOUT_TEST_VERSION) + "\n");
}

// Without inputs, standard input is read unless it is a terminal.
TEST(Options, StandardInputWhenNoPathIsGiven) {
  // `false` says standard input is not a terminal, so with no paths the parser adds "-" itself.
  const auto piped = parse_options({"--json"}, false);
  ASSERT_TRUE(piped.ok()) << piped.error;
  EXPECT_EQ(piped.options.paths, std::vector<std::string>{"-"});
  // --files-from supplies inputs, so "-" is not added and the path list stays empty.
  EXPECT_EQ(parse_options({"--files-from", "list"}, false).options.paths, std::vector<std::string>{});
  // `true` says standard input is a terminal, so an empty input list is refused.
  EXPECT_EQ(parse_options({}, true).error, "no input; name files, '-' for standard input, or --files-from FILE");
}

// Algorithm names stand for the families that hold their tables, taken from the catalogue.
TEST(Options, AlgorithmNamesSelectTheirFamilies) {
  // Maps the indices returned by family_names_for to family names, in the order returned. The
  // expected lists are compared in that order.
  const auto names = [](std::string_view given) {
    std::vector<std::string> out;
    for (const std::size_t i : family_names_for(Catalogue::instance(), given))
      out.emplace_back(Catalogue::instance().families()[i].name);
    return out;
  };
  using Names = std::vector<std::string>;
  // A family's own name stands for the algorithm's other families too, spelt any way.
  EXPECT_EQ(names("AES"), (Names{"aes", "aes-tables"}));
  // Each pair differs only in case, hyphens or underscores, or a dropped hyphen. Both spellings
  // must select the same families.
  for (const auto& [plain, spelt] : std::vector<std::pair<std::string, std::string>>{
           {"des", "D-E-S"}, {"sha1", "sha-1"}, {"crc32", "CRC_32"}, {"crc32-tables", "crc32tables"}}) {
    EXPECT_EQ(names(plain), names(spelt)) << spelt;
    // This guards against a trivially equal pair of empty results.
    EXPECT_FALSE(names(plain).empty()) << plain;
  }
  EXPECT_EQ(names("des"), (Names{"des", "des-layouts"}));
  // In contrast to "aes" and "des", this name selects only its own family.
  EXPECT_EQ(names("crc32-tables"), Names{"crc32-tables"});
  // Tables and constants held in code alike: every family of the algorithm.
  EXPECT_EQ(names("sha-512"), (Names{"sha512-code", "sha512"}));
  // SHA-384 is covered by the sha512 family alone, not by sha512-code.
  EXPECT_EQ(names("SHA384"), Names{"sha512"});
  EXPECT_EQ(names("sha-256"), (Names{"sha256", "sha256-code", "sha256-layouts"}));
  // "sha2" selects the union of the SHA-224, SHA-256 and SHA-512 families.
  EXPECT_EQ(names("sha2"), (Names{"sha256", "sha256-code", "sha512-code", "sha224", "sha256-layouts", "sha512"}));
  EXPECT_EQ(names("sha3"), Names{"keccak"});
  EXPECT_EQ(names("crc-32"), (Names{"crc32", "crc32-tables", "crc32-code"}));
  // The curve's tables, and the detector of zero-terminated curve text, which knows P-256.
  EXPECT_EQ(names("P-256"), (Names{"eccgfp", "ec-p256"}));
  // hex-text is included because that detector knows curve25519, as it does P-256 above.
  EXPECT_EQ(names("curve25519"), (Names{"curve25519", "hex-text"}));
  EXPECT_EQ(names("ecc"), (Names{"eccgfp", "curve25519", "curve448", "ec-brainpoolp256r1", "ec-brainpoolp384r1",
                                 "ec-brainpoolp512r1", "ec-p192", "ec-p224", "ec-p256", "ec-p384", "ec-p521",
                                 "ec-secp256k1", "gost-cryptopro-a", "gost-cryptopro-b", "gost-cryptopro-c",
                                 "gost-tc26-256-a", "gost-tc26-512-a", "gost-tc26-512-b", "gost-tc26-512-c",
                                 "hex-text", "sm2-curve"}));
  // Names with no known algorithm give an empty list here rather than an error.
  EXPECT_EQ(names("sha0"), Names{});
  EXPECT_EQ(names("sha4"), Names{});
  // --only sha2 selects six families. --skip sha-512 then removes sha512-code and sha512, which
  // leaves the four below.
  const auto selected = parse_options({"--only", "sha2", "--skip", "sha-512", "x"});
  ASSERT_TRUE(selected.ok()) << selected.error;
  EXPECT_EQ(*selected.options.families, bits({"sha256", "sha256-code", "sha224", "sha256-layouts"}));
}

// parse_size multiplies by powers of 1024 and accepts a lowercase suffix. For example, "10k" gives
// 10 × 1024 = 10240, and "3M" gives 3 << 20 = 3145728.
TEST(Options, SizesAndGlobs) {
  EXPECT_EQ(parse_size("0"), 0U);
  EXPECT_EQ(parse_size("10k"), 10240U);
  EXPECT_EQ(parse_size("3M"), 3U << 20);
  EXPECT_EQ(parse_size("2G"), std::uint64_t{2} << 30);
  // A suffix without digits, or a value too large for 64 bits, yields an empty result.
  EXPECT_FALSE(parse_size("K"));
  EXPECT_FALSE(parse_size("99999999999999999999G"));
  // The cases show the glob rules. '*' and '?' never cross '/', and '**' spans zero or more
  // folders. "[!..]" negates a set, and a leading ']' is literal. A backslash escapes, and braces
  // give nested alternatives that may be empty. "{}" does not match itself, while an unpaired
  // brace is literal.
  const std::vector<std::tuple<std::string, std::string, bool>> globs{
      {"*.bin", "a.bin", true},       {"*.bin", "d/a.bin", false},  {"**/*.bin", "d/e/a.bin", true},
      {"a/**", "a/b/c", true},        {"a/**/c", "a/c", true},      {"a/**/c", "a/b/b/c", true},
      {"?.so", "x.so", true},         {"?.so", "/.so", false},      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},       {"\\*", "*", true},          {"\\*", "a", false},
      {"lib*.so.[0-9]", "libz.so.1", true}, {"[]]", "]", true},
      // Alternatives, nested, beside sets and escapes; a brace without its pair is itself.
      {"*.{so,dll}", "a.dll", true},  {"*.{so,dll}", "a.exe", false}, {"{a,b/**}/x", "b/c/x", true},
      {"{a,{b,c}}d", "cd", true},     {"{a,b}{1,2}", "b2", true},     {"{a,b}{1,2}", "ab", false},
      {"[{]x,y}", "{x,y}", true},     {"{a,b\\,c}", "b,c", true},   {"\\{a,b}", "{a,b}", true},
      {"{a,b", "{a,b", true},         {"{}", "{}", false},          {"x{,y}", "x", true},
  };
  // Each glob is checked against a whole path with the default third argument. The glob and the
  // path are reported on failure.
  for (const auto& [glob, path, expected] : globs) EXPECT_EQ(glob_matches(glob, path), expected) << glob << " " << path;
  // A third argument of true makes the match ignore case.
  EXPECT_TRUE(glob_matches("*.BIN", "a.bin", true));
  // Combines a glob to keep .bin files with "!skip/", which leaves out folders named skip.
  PathGlobs only_bin;
  only_bin.add("*.bin");
  only_bin.add("!skip/");
  EXPECT_TRUE(only_bin.accepts("d/a.bin", false));
  EXPECT_FALSE(only_bin.accepts("d/a.txt", false));
  // Folders pass even though they fail "*.bin", so the walk can reach the files below them.
  EXPECT_TRUE(only_bin.accepts("d", true));        // folders are entered
  // "skip/" has no inner '/', so it matches a folder of that name at any depth.
  EXPECT_FALSE(only_bin.accepts("d/skip", true));  // unless left out
  PathGlobs folders;
  folders.add("!skip/");
  EXPECT_TRUE(folders.accepts("skip", false));  // a trailing '/' is for folders only
  EXPECT_FALSE(folders.accepts("a/skip", true));
  // The later glob overrides the earlier one for the paths it matches.
  PathGlobs later_wins;
  later_wins.add("!*.bin");
  later_wins.add("keep.bin");
  EXPECT_TRUE(later_wins.accepts("keep.bin", false));
  EXPECT_FALSE(later_wins.accepts("other.bin", false));
  EXPECT_FALSE(later_wins.accepts("other.txt", false));  // a glob to keep leaves the rest out
}

// family_list_text gives each family two lines. The first has the name padded to a column and the
// description with [algorithm, kind]. The second is indented and holds the labels separated by ";
// ".
TEST(Options, ListShowsEachFamilyWithItsLabels) {
  const std::string list = family_list_text();
  EXPECT_TRUE(list.starts_with("generics     bit manipulation [bit reversal, encoding]\n"
                               "             LUT: byte revers.; 64bit reverse[i]; 32bit reverse[i]\n"
                               "lzma         LZMA [LZMA, compression]\n"));
  EXPECT_NE(list.find("\naes          AES [AES, block-cipher]\n             AES S-box; AES inverse S-box\n"),
            std::string::npos);
  EXPECT_NE(list.find("\ncryptomeria  Cryptomeria (C2) [Cryptomeria, block-cipher]\n"), std::string::npos);
  // The total newline count pins exactly two lines per catalogue family, so no family may wrap or
  // be skipped.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'),
            static_cast<long>(2 * Catalogue::instance().families().size()));
}

}  // namespace
}  // namespace tabscout::front
