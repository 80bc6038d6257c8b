/*
 * Turns the command line into Options. A single table of OptionSpec entries drives getopt_long's
 * long and short tables, the --help text and the bash, zsh and fish completion scripts. Each
 * entry's handler writes into Options or into the OptionState gathered during the pass.
 * parse_options reads every option first and only then settles the action in a fixed order: help,
 * version, type list, generate, catalogue loading, family selection, list, pid, then the input
 * checks. So the outcome does not hang on where options appear, and family names are resolved only
 * once every --catalogue file has loaded.
 */
#include "front/options.h"

#include "front/kinds.h"
#include "records/records.h"

#include <getopt.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <string_view>
#include <thread>
#include <tuple>

#ifndef TABSCOUT_VERSION
// A build that does not define TABSCOUT_VERSION still compiles; version_text and the completion
// headers then carry this word.
#define TABSCOUT_VERSION "unknown"
#endif

namespace tabscout::front {

// What the parser keeps while it reads the command line, besides the options themselves.
struct OptionState {
  // Refers to the Options being filled, so every handler reaches both the options and the parse
  // state through its single OptionState argument.
  Options& options;
  std::string written;  // the option as the user wrote it, for messages ("--exclude", "-g")
  // One raw --only list per use, kept unparsed until the catalogue is known, because a later
  // --catalogue may add the families it names.
  std::vector<std::string> only_lists;
  std::vector<std::pair<std::string, std::string>> skip_lists;  // (option as written, list)
  // Requests for actions are only recorded here; parse_options settles them after all options are
  // read, in its own order of precedence and not in the order given.
  bool help = false;
  bool version = false;
  bool list = false;
  // Set by --json or --format json and never cleared. options.json, by contrast, is cleared by a
  // later --format text, so -l and -c still refuse a --json given earlier.
  bool json_given = false;
  bool type_list = false;
  bool files = false;
};

namespace {

// An instruction set by its name as finds show it; none for "none".
std::optional<Architecture> architecture_named(std::string_view name) {
  // none is matched by name first; the loop then walks every enumerator from x86 through s390x as
  // numbers and compares each one's display name.
  if (name == "none") return Architecture::none;
  for (unsigned k = static_cast<unsigned>(Architecture::x86); k <= static_cast<unsigned>(Architecture::s390x); ++k) {
    if (architecture_name(static_cast<Architecture>(k)) == name) return static_cast<Architecture>(k);
  }
  return std::nullopt;
}

// Help-section titles. usage_text prints a heading when the group changes between entries, and
// OTHER's empty title gives a blank line with no heading.
constexpr std::string_view INPUTS = "Inputs";
constexpr std::string_view FIND = "What to find";
constexpr std::string_view OUTPUT = "Output";
constexpr std::string_view OTHER = "";

// Declared ahead because the handlers in the table below call them before their definitions.
std::string quoted(std::string_view text);
std::optional<unsigned> parse_jobs(std::string_view text);

// Sets `target` to the value named by `value` among `choices`; an error naming `what` and the
// choices otherwise.
template <typename T, std::size_t N>
std::string choose(std::string_view value, const std::pair<std::string_view, T> (&choices)[N], T& target,
                   std::string_view what) {
  // The list of choices is built during the search, so it is only complete when nothing matched,
  // which is the only case that uses it.
  std::string names;
  for (std::size_t i = 0; i < N; ++i) {
    if (choices[i].first == value) {
      target = choices[i].second;
      return {};
    }
    // For three choices this reads "le, be or both": nothing before the first, " or " before the
    // last, and ", " between the others.
    names += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(choices[i].first);
  }
  return "invalid " + std::string(what) + " " + quoted(value) + " (" + names + ")";
}

// A flag's handler: sets one member of Options.
template <auto Member, auto Value = true>
std::string set_flag(OptionState& state, std::string_view) {
  // Member is a pointer to an Options member and Value a compile-time constant. So
  // set_flag<&Options::listing, Listing::count> sets an enum, and set_flag<&Options::progress,
  // false> clears a flag.
  state.options.*Member = Value;
  return {};
}

// The handler of options that change nothing, such as -r, which is accepted only so that grep
// habits do not fail.
std::string accept(OptionState&, std::string_view) { return {}; }

bool all_digits(std::string_view text);

// Compares the value with every known kind name. On a miss the loop has run to the end, so the
// error lists all the kinds. Repeated kinds are kept as given.
std::string add_kind(OptionState& state, std::string_view value, std::vector<std::string>& kinds) {
  std::string names;
  for (const InputKind& kind : input_kinds()) {
    if (kind.name == value) {
      kinds.emplace_back(value);
      return {};
    }
    names += (names.empty() ? "" : ", ") + std::string(kind.name);
  }
  return "unknown kind " + quoted(value) + " in " + state.written + " (" + names + ")";
}

std::string add_glob(OptionState& state, std::string_view value, bool ignore_case) {
  // A bare "!" would be a negation with no pattern, so it is refused just like an empty glob.
  if (value.empty() || value == "!") return "empty glob in " + state.written;
  state.options.globs.emplace_back(std::string(value), ignore_case);
  return {};
}

// The options in the order --help shows them, each with what it does to the options: to add
// one, add its line here (its handler returns an error message, or nothing).
constexpr auto OPTION_TABLE = [] {
  // Each entry gives the long name, the letter or 0, the argument name (empty for a flag), a
  // completion hint ("file", "family" or a word list), the help group, help lines split at '\n',
  // and the handler. A trailing true marks the second spellings --exclude and --colour, which
  // --help hides.
  std::array table{
    OptionSpec{"files-from", 0, "FILE", "file", INPUTS,
               "also scan the paths listed in FILE, one a line ('-': standard input)",
               [](OptionState& s, std::string_view value) -> std::string {
                 // A second --files-from fails at once rather than replacing the first list.
                 if (s.options.files_from) return "--files-from is given more than once";
                 s.options.files_from = std::string(value);
                 return {};
               }},
    OptionSpec{"null", '0', "", "", INPUTS,
               "the --files-from list is separated by NUL bytes, and the names\n"
               "-l, -c and --files print end with one (for xargs -0)",
               set_flag<&Options::null_separated>},
    OptionSpec{"follow", 'L', "", "", INPUTS, "follow symbolic links met in folders", set_flag<&Options::follow>},
    OptionSpec{"decompress", 'z', "", "", INPUTS,
               "scan the members of archives (zip, tar, deb, 7z, ...) and the contents\n"
               "of compressed files (gz, bz2, xz, zst, ...)",
               set_flag<&Options::decompress>},
    OptionSpec{"carve", 0, "", "", INPUTS,
               "as -z, and also open the compressed streams (gzip, xz, lzma, zstd,\n"
               "bzip2, lz4) found at any offset of other files, such as firmware",
               [](OptionState& state, std::string_view) {
                 // --carve turns on -z as well, so the archive and decompression handling is on
                 // whenever carving is.
                 state.options.decompress = state.options.carve = true;
                 return std::string();
               }},
    OptionSpec{"glob", 'g', "GLOB", "", INPUTS,
               "in folders, scan only files whose path matches GLOB; '!GLOB' leaves\n"
               "them out (repeatable; the last glob that matches decides)",
               [](OptionState& s, std::string_view value) { return add_glob(s, value, false); }},
    OptionSpec{"iglob", 0, "GLOB", "", INPUTS, "as --glob, ignoring case",
               [](OptionState& s, std::string_view value) { return add_glob(s, value, true); }},
    OptionSpec{"max-filesize", 0, "SIZE", "", INPUTS, "skip files larger than SIZE bytes (suffixes K, M, G)",
               [](OptionState& s, std::string_view value) -> std::string {
                 // parse_size also takes K, M and G suffixes, so "--max-filesize 10M" means
                 // 10485760 bytes.
                 const auto size = parse_size(value);
                 if (!size) return "invalid size " + quoted(value) + " (bytes, or a number with K, M or G)";
                 s.options.max_filesize = *size;
                 return {};
               }},
    OptionSpec{"recursive", 'r', "", "", INPUTS, "accepted for grep's sake: folders are always walked", accept},
    OptionSpec{"type", 't', "KIND", "elf pe macho java wasm archive compressed firmware other", INPUTS,
               "in folders, scan only files of this kind, told by their first bytes\n"
               "(repeatable; --type-list shows the kinds)",
               [](OptionState& s, std::string_view value) { return add_kind(s, value, s.options.types); }},
    OptionSpec{"type-not", 'T', "KIND", "elf pe macho java wasm archive compressed firmware other", INPUTS,
               "in folders, leave out files of this kind (repeatable)",
               [](OptionState& s, std::string_view value) { return add_kind(s, value, s.options.types_not); }},
    OptionSpec{"type-list", 0, "", "", INPUTS, "show the kinds -t and -T take, and exit",
               [](OptionState& s, std::string_view) -> std::string {
                 s.type_list = true;
                 return {};
               }},
    OptionSpec{"files", 0, "", "", INPUTS, "print the files that would be scanned, and exit",
               [](OptionState& s, std::string_view) -> std::string {
                 s.files = true;
                 return {};
               }},
    OptionSpec{"pid", 0, "PID", "", INPUTS,
               "scan the readable memory of the running process PID instead of\n"
               "files; each find with its virtual address and mapping",
               [](OptionState& s, std::string_view value) -> std::string {
                 int pid = 0;
                 // from_chars for int would accept a leading '-'. all_digits refuses any sign, pid
                 // <= 0 refuses zero, and values beyond int come back as an error.
                 const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
                 if (!all_digits(value) || error != std::errc{} || end != value.data() + value.size() || pid <= 0)
                   return "invalid process id " + quoted(value);
                 s.options.pid = pid;
                 return {};
               }},
    OptionSpec{"timeout", 0, "SECONDS", "", INPUTS,
               "stop scanning an input after SECONDS (an error for that input;\n"
               "the run goes on)",
               [](OptionState& s, std::string_view value) -> std::string {
                 double seconds = 0;
                 // chars_format::fixed refuses exponent forms such as "1e3".
                 const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds,
                                                           std::chars_format::fixed);
                 // The test is written as !(seconds > 0) so that a NaN fails as well, and the
                 // upper bound also refuses infinity.
                 if (error != std::errc{} || end != value.data() + value.size() || !(seconds > 0) || seconds > 1e9)
                   return "invalid time " + quoted(value) + " (seconds, a number above 0)";
                 s.options.timeout = seconds;
                 return {};
               }},
    OptionSpec{"only", 0, "FAMILIES", "family", FIND,
               "scan these families only (comma-separated, repeatable); algorithm\n"
               "names stand for their families (sha2, sha-512, ecc)",
               [](OptionState& s, std::string_view value) -> std::string {
                 // Kept as written. One list may name several families, and add_families resolves
                 // them after parsing.
                 s.only_lists.emplace_back(value);
                 return {};
               }},
    OptionSpec{"skip", 0, "FAMILIES", "family", FIND, "leave these families out (applied after --only)",
               [](OptionState& s, std::string_view value) -> std::string {
                 // Named after the catalogue is loaded: --catalogue may come later and add families.
                 s.skip_lists.emplace_back(s.written, value);
                 return {};
               }},
    OptionSpec{"exclude", 0, "FAMILIES", "family", FIND, "the old spelling of --skip",
               [](OptionState& s, std::string_view value) -> std::string {
                 // Same handling as --skip. state.written keeps "--exclude", so an error names the
                 // spelling the user typed.
                 s.skip_lists.emplace_back(s.written, value);
                 return {};
               },
               true},
    OptionSpec{"byte-order", 0, "ORDER", "le be both", FIND, "le, be or both (default both)",
               [](OptionState& s, std::string_view value) {
                 static constexpr std::pair<std::string_view, ByteOrders> orders[]{
                     {"le", ByteOrders::little}, {"be", ByteOrders::big}, {"both", ByteOrders::both}};
                 // The first pair whose name matches wins, and a later --byte-order replaces an
                 // earlier one.
                 return choose(value, orders, s.options.byte_order, "byte order");
               }},
    OptionSpec{"arch", 0, "SET", "x86 aarch64 arm32 thumb2 riscv mips mipsel ppc ppc64le s390x none", FIND,
               "decode code as this instruction set, whatever a header says; none\n"
               "looks for no constants in code (default: the header's set, or\n"
               "for bytes without one, the sets they plausibly hold)",
               [](OptionState& s, std::string_view value) -> std::string {
                 const auto named = architecture_named(value);
                 if (!named)
                   return "invalid instruction set " + quoted(value) +
                          " (x86, aarch64, arm32, thumb2, riscv, mips, mipsel, ppc, ppc64le, s390x or none)";
                 // none also turns off looking for constants in code, while any named set turns it
                 // on, so the last --arch given decides both fields.
                 s.options.code = *named != Architecture::none;
                 s.options.architecture = *named;
                 return {};
               }},
    OptionSpec{"min-confidence", 0, "LEVEL", "low medium high", FIND,
               "report finds of at least this confidence: low, medium (default)\n"
               "or high",
               [](OptionState& s, std::string_view value) -> std::string {
                 const auto level = parse_confidence(value);
                 if (!level) return "invalid confidence " + quoted(value) + " (low, medium or high)";
                 s.options.min_confidence = *level;
                 return {};
               }},
    OptionSpec{"catalogue", 0, "FILE", "file", FIND, "also look for the families defined in FILE (repeatable)",
               [](OptionState& s, std::string_view value) -> std::string {
                 // Files are only collected here. parse_options loads them all together once
                 // getopt_long is done, so the order among other options does not matter.
                 s.options.catalogue_files.emplace_back(value);
                 return {};
               }},
    OptionSpec{"list", 0, "", "", FIND, "show the families (with --json: as JSON Lines), and exit",
               [](OptionState& s, std::string_view) -> std::string {
                 s.list = true;
                 return {};
               }},
    OptionSpec{"json", 0, "", "", OUTPUT, "one JSON object per line: finds, errors, then a summary",
               [](OptionState& s, std::string_view) -> std::string {
                 s.options.json = true;
                 s.json_given = true;
                 return {};
               }},
    OptionSpec{"format", 0, "FORMAT", "text json cbom", OUTPUT,
               "text (the default), json (as --json) or cbom: one CycloneDX 1.6\n"
               "cryptography bill of materials for the whole run",
               [](OptionState& s, std::string_view value) -> std::string {
                 if (value != "text" && value != "json" && value != "cbom")
                   return "invalid format " + quoted(value) + " (text, json or cbom)";
                 // Every --format sets both json and cbom, so --format text after --json undoes
                 // it, while json_given still remembers the earlier request.
                 s.options.json = value == "json";
                 s.options.cbom = value == "cbom";
                 s.json_given = s.json_given || s.options.json;
                 return {};
               }},
    OptionSpec{"summary", 'S', "", "", OUTPUT,
               "one line per input (or member) with finds: the algorithms found,\n"
               "each once, and its quantum-vulnerable and weak ones",
               set_flag<&Options::summary>},
    OptionSpec{"hex", 0, "", "", OUTPUT, "add each find's first bytes (32 at most) in hex", set_flag<&Options::hex>},
    OptionSpec{"addresses", 0, "", "", OUTPUT, "add the virtual address and section to text lines",
               set_flag<&Options::addresses>},
    OptionSpec{"files-with-matches", 'l', "", "", OUTPUT, "print only the names of the inputs with finds",
               set_flag<&Options::listing, Listing::files_with_matches>},
    OptionSpec{"count", 'c', "", "", OUTPUT, "print only the number of finds of each input with finds",
               set_flag<&Options::listing, Listing::count>},
    OptionSpec{"max-count", 'm', "NUM", "", OUTPUT, "stop an input (or member) after NUM finds",
               [](OptionState& s, std::string_view value) -> std::string {
                 const auto count = parse_size(value);
                 // parse_size would accept a suffix, and all_digits then rejects it: -m 2K fails
                 // while -m 2048 passes. Zero is refused too.
                 if (!count || *count == 0 || !all_digits(value))
                   return "invalid count " + quoted(value) + " (a whole number from 1)";
                 s.options.max_count = *count;
                 return {};
               }},
    OptionSpec{"quiet", 'q', "", "", OUTPUT, "print nothing; stop with status 0 at the first find",
               set_flag<&Options::listing, Listing::quiet>},
    OptionSpec{"with-filename", 'H', "", "", OUTPUT, "name the input on every line, even when there is one",
               [](OptionState& s, std::string_view) -> std::string {
                 // -H and -I set the same optional, so the last one given wins. Left unset, main
                 // decides from whether the inputs need naming.
                 s.options.with_filename = true;
                 return {};
               }},
    OptionSpec{"no-filename", 'I', "", "", OUTPUT, "never name the input (archive members keep their names)",
               [](OptionState& s, std::string_view) -> std::string {
                 s.options.with_filename = false;
                 return {};
               }},
    OptionSpec{"color", 0, "WHEN", "auto always never", OUTPUT,
               "colour labels, offsets and names: auto (on a terminal, unless\n"
               "NO_COLOR is set; the default), always or never",
               [](OptionState& s, std::string_view value) {
                 static constexpr std::pair<std::string_view, ColourChoice> choices[]{
                     {"auto", ColourChoice::automatic}, {"always", ColourChoice::always}, {"never", ColourChoice::never}};
                 return choose(value, choices, s.options.colour, "colour choice");
               }},
    OptionSpec{"colour", 0, "WHEN", "auto always never", OUTPUT, "as --color",
               [](OptionState& s, std::string_view value) {
                 // The hidden second spelling, with the same choices and target as --color.
                 static constexpr std::pair<std::string_view, ColourChoice> choices[]{
                     {"auto", ColourChoice::automatic}, {"always", ColourChoice::always}, {"never", ColourChoice::never}};
                 return choose(value, choices, s.options.colour, "colour choice");
               },
               true},
    OptionSpec{"stats", 0, "", "", OUTPUT, "print the totals (files, bytes, finds, errors, time) at the end",
               set_flag<&Options::stats>},
    OptionSpec{"no-messages", 's', "", "", OUTPUT, "no message about inputs that cannot be read, and no hint",
               set_flag<&Options::no_messages>},
    OptionSpec{"no-progress", 0, "", "", OUTPUT, "no progress line on a terminal", set_flag<&Options::progress, false>},
    OptionSpec{"line-buffered", 0, "", "", OUTPUT, "write each line at once, also into a pipe",
               set_flag<&Options::line_buffered>},
    OptionSpec{"jobs", 'j', "N", "", OTHER, "scan with N threads (default: the number of cores)",
               [](OptionState& s, std::string_view value) -> std::string {
                 // The default set before parsing comes from default_jobs, and a -j replaces it.
                 const auto jobs = parse_jobs(value);
                 if (!jobs)
                   return "invalid number of jobs " + quoted(value) + " (a whole number from 1 to " +
                          std::to_string(MAX_JOBS) + ")";
                 s.options.jobs = *jobs;
                 return {};
               }},
    OptionSpec{"generate", 0, "KIND", "complete-bash complete-zsh complete-fish", OTHER,
               "print a shell completion script: complete-bash, complete-zsh or\n"
               "complete-fish, and exit",
               [](OptionState& s, std::string_view value) -> std::string {
                 // Only stored here; parse_options checks the kind after parsing by asking
                 // completion_script for a script.
                 s.options.generate = std::string(value);
                 return {};
               }},
    OptionSpec{"help", 'h', "", "", OTHER, "show this text and exit",
               [](OptionState& s, std::string_view) -> std::string {
                 s.help = true;
                 return {};
               }},
    OptionSpec{"version", 'V', "", "", OTHER, "show the version and exit",
               [](OptionState& s, std::string_view) -> std::string {
                 s.version = true;
                 return {};
               }},
  };
  // getopt's value: the letter, or past every character for the options without one.
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i].code = table[i].short_name != 0 ? table[i].short_name : 256 + static_cast<int>(i);
  // Codes above 255 cannot clash with a letter, so parse_options can find an entry by code alone.
  // For example, --files-from is entry 0 and has no letter, so it gets 256.
  return table;
}();

// getopt_long's view of the table.
std::vector<option> long_options() {
  std::vector<option> options;
  // has_arg follows from whether the entry names an argument. The flag pointer is null, so
  // getopt_long returns the entry's code.
  for (const OptionSpec& entry : OPTION_TABLE)
    options.push_back({entry.name.data(), entry.argument.empty() ? no_argument : required_argument, nullptr, entry.code});
  // The all-zero entry ends the array, which getopt_long needs in order to find the end.
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// ':' first: a missing argument comes back as ':' rather than '?'.
std::string short_options() {
  std::string letters = ":";
  for (const OptionSpec& entry : OPTION_TABLE) {
    if (entry.short_name == 0) continue;
    // A letter followed by ':' takes an argument. For this table the whole string is
    // ":0Lzg:rt:T:Slcm:qHIsj:hV".
    letters += entry.short_name;
    if (!entry.argument.empty()) letters += ':';
  }
  return letters;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out.append(text);
  out += '\'';
  return out;
}

// Decimal digits only: no sign, blanks, base prefix or trailing text.
std::optional<unsigned> parse_jobs(std::string_view text) {
  // Rejects empty text and anything that is not a plain digit before from_chars is asked.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // Overflow past unsigned already failed as an error above; this limits the value to 1..MAX_JOBS,
  // so "0" fails.
  if (value < 1 || value > MAX_JOBS) return std::nullopt;
  return value;
}

bool all_digits(std::string_view text) {
  // Empty text does not count as all digits, so an empty value fails in every caller that checks.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Looks like a path glob rather than a family: ripgrep's users reach for --exclude '*.a'.
bool looks_like_glob(std::string_view item) {
  // "*.a", "lib/x" and ".git" all count as globs; a plain word such as "sha2" does not.
  return item.find_first_of("*?[/") != std::string_view::npos || item.starts_with('.');
}

// Adds the families of a comma-separated list to `selection`; an error message on failure.
std::optional<std::string> add_families(const Catalogue& catalogue, std::string_view list, std::string_view option,
                                        FamilySelection& selection) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // The last item runs to the end of the list. Spaces around each item are trimmed, so "a, b"
    // gives the items "a" and "b".
    std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // An empty item, as in "a,,b" or with a trailing comma, is an error rather than being skipped.
    if (item.empty())
      return "empty family name in " + std::string(option) + " " + quoted(list);
    // One name may stand for several families, as an algorithm name does, and all of them are
    // added.
    const std::vector<std::size_t> families = family_names_for(catalogue, item);
    if (families.empty()) {
      std::string error = "unknown family " + quoted(item) + " in " + std::string(option);
      // The glob hint is given only for the leaving-out options; an --only item that looks like a
      // glob gets the name suggestions instead.
      if (option != "--only" && looks_like_glob(item))
        return error + "; to leave out paths, use --glob " + quoted("!" + std::string(item));
      const std::vector<std::string> near = family_suggestions(catalogue, item);
      for (std::size_t i = 0; i < near.size(); ++i)
        error += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + quoted(near[i]);
      return error + (near.empty() ? "; " : "? ") + "'tabscout --list' shows the family names";
    }
    for (const std::size_t index : families) selection.add(index);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return std::nullopt;
}

// The option as the user wrote it, for messages: "--only" or "-j".
std::string option_name(int code, int argc, char* const argv[]) {
  // Looks at the word getopt_long last consumed, argv[optind - 1]. For "--only=aes" the text after
  // '=' is cut, giving "--only".
  if (optind >= 1 && optind <= argc && argv[optind - 1] != nullptr) {
    std::string_view written = argv[optind - 1];
    // An argument given apart ("--exclude X") follows its option.
    if (!written.starts_with("--") && optarg != nullptr && optarg == argv[optind - 1] && optind >= 2)
      written = argv[optind - 2];
    // Short options fall through to the code below, so "-j4" and bundled letters give "-j" rather
    // than the word as typed.
    if (written.starts_with("--")) return std::string(written.substr(0, written.find('=')));
  }
  // Codes below 256 are letters. Higher codes map back to the table entry through the codes the
  // table loop assigned.
  if (code > 0 && code < 256) return std::string("-") + static_cast<char>(code);
  for (const OptionSpec& entry : OPTION_TABLE)
    if (entry.code == code) return "--" + std::string(entry.name);
  return "?";
}

}  // namespace

std::span<const OptionSpec> option_table() noexcept { return OPTION_TABLE; }

std::optional<std::uint64_t> parse_size(std::string_view text) {
  std::uint64_t scale = 1;
  if (!text.empty()) {
    switch (text.back()) {
      // K, M and G in either case scale by 1024, 1048576 and 1073741824, so "4k" gives 4096.
      case 'k': case 'K': scale = std::uint64_t{1} << 10; break;
      case 'm': case 'M': scale = std::uint64_t{1} << 20; break;
      case 'g': case 'G': scale = std::uint64_t{1} << 30; break;
      default: break;
    }
    if (scale != 1) text.remove_suffix(1);
  }
  // Empty text, a bare suffix such as "K", a sign or a blank all fail here.
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Dividing instead of multiplying catches overflow: "17179869184G" is 2^34 times 2^30 and fails
  // instead of wrapping.
  if (error != std::errc{} || end != text.data() + text.size() || value > UINT64_MAX / scale) return std::nullopt;
  return value * scale;
}

unsigned default_jobs() noexcept {
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  // Prefers the count of CPUs this process may run on, from its affinity mask, so a process
  // limited to fewer CPUs uses that many.
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0 as well, and the clamp then still yields 1, never more than
  // MAX_JOBS.
  return std::clamp(cores, 1U, MAX_JOBS);
}

ParsedOptions parse_options(int argc, char* argv[], bool stdin_is_terminal) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // Set before parsing, so a -j on the command line replaces it.
  o.jobs = default_jobs();
  OptionState state{o, {}, {}, {}};
  const std::vector<option> long_table = long_options();
  const std::string short_table = short_options();

  optind = 0;  // glibc: 0 starts a fresh scan, so the function may be called again
  opterr = 0;  // the messages are ours
  int code = 0;
  while ((code = getopt_long(argc, argv, short_table.c_str(), long_table.data(), nullptr)) != -1) {
    // Finds the entry by getopt_long's return value. The ':' and '?' it returns for errors match
    // no entry, because codes are either letters or 256 and up.
    const auto entry = std::find_if(OPTION_TABLE.begin(), OPTION_TABLE.end(),
                                    [&](const OptionSpec& candidate) { return candidate.code == code; });
    if (entry != OPTION_TABLE.end()) {
      state.written = option_name(code, argc, argv);
      // Flags get an empty value. The first error from a handler stops parsing, and later options
      // are never read.
      std::string error = entry->handle(state, optarg != nullptr ? optarg : "");
      if (!error.empty()) {
        parsed.error = std::move(error);
        return parsed;
      }
      continue;
    }
    // Returned instead of '?' because short_options begins with ':'. For a long option optopt
    // holds its table code, so option_name finds its name either way.
    if (code == ':') {
      parsed.error = "option " + quoted(option_name(optopt, argc, argv)) + " needs an argument";
      return parsed;
    }
    // '?': an unknown option, an ambiguous abbreviation, or an argument to a flag.
    const std::string name = option_name(optopt, argc, argv);
    const std::string_view written = optind >= 1 && optind <= argc && argv[optind - 1] != nullptr
                                         ? std::string_view(argv[optind - 1])
                                         : std::string_view();
    // A flag given a value, as in "--json=yes", leaves optopt at the flag's code with '=' in the
    // word. optopt 0 means the long name was unknown or ambiguous.
    if (optopt != 0 && written.starts_with("--") && written.find('=') != std::string_view::npos)
      parsed.error = "option " + quoted(name) + " takes no argument";
    else if (optopt != 0)
      parsed.error = "unknown option " + quoted(std::string("-") + static_cast<char>(optopt));
    else
      parsed.error = "unknown or ambiguous option " + quoted(written);
    return parsed;
  }
  // Words left over after getopt_long are inputs; by default it moves them behind the options, so
  // options written after paths still count.
  for (int i = optind; i < argc; ++i) o.paths.emplace_back(argv[i]);

  // These actions return before the catalogue is loaded or the inputs are checked, so --help works
  // even alongside a broken --catalogue file.
  if (state.help) {
    o.action = Options::Action::help;
    return parsed;
  }
  if (state.version) {
    o.action = Options::Action::version;
    return parsed;
  }
  if (state.type_list) {
    o.action = Options::Action::type_list;
    return parsed;
  }
  if (!o.generate.empty()) {
    // An unknown kind still sets the action, but the error is what stops the run.
    if (completion_script(o.generate).empty())
      parsed.error = "invalid kind " + quoted(o.generate) + " for --generate (complete-bash, complete-zsh or complete-fish)";
    o.action = Options::Action::generate;
    return parsed;
  }
  // Before anything is scanned: a definition file that cannot be used stops the run.
  if (!o.catalogue_files.empty()) {
    try {
      o.catalogue = Catalogue::with_files(o.catalogue_files);
    } catch (const CatalogueError& e) {
      // catalogue_error lets main print the loader's message without the usage hint.
      parsed.error = e.what();
      parsed.catalogue_error = true;
      return parsed;
    }
  }
  FamilySelection only;
  FamilySelection skipped;
  for (const auto& names : state.only_lists)
    if (auto error = add_families(catalogue_of(o), names, "--only", only)) {
      parsed.error = std::move(*error);
      return parsed;
    }
  for (const auto& [option, names] : state.skip_lists)
    if (auto error = add_families(catalogue_of(o), names, option, skipped)) {
      parsed.error = std::move(*error);
      return parsed;
    }

  if (!state.only_lists.empty() || !state.skip_lists.empty()) {
    const std::size_t count = catalogue_of(o).families().size();
    // With only --skip, the selection starts from every family. When neither option is used,
    // o.families stays unset, which stands for all families.
    o.families = state.only_lists.empty() ? FamilySelection::all(count) : only;
    for (std::size_t j = 0; j < count; ++j)
      if (skipped.contains(j)) o.families->remove(j);
    // Reachable only when a skip list removed everything, because every --only item adds at least
    // one family; so skip_lists.back() exists here.
    if (o.families->empty()) {
      parsed.error = state.skip_lists.back().first + " leaves no family to scan";
      return parsed;
    }
  }

  // Runs after selection, so --list shows only the families that --only and --skip keep.
  if (state.list) {
    if (!o.paths.empty() || o.files_from)
      parsed.error = "--list takes no inputs";
    o.action = Options::Action::list;
    return parsed;
  }

  // With --pid the input checks below are skipped and addresses are turned on, because each find
  // carries a virtual address.
  if (o.pid) {
    if (!o.paths.empty() || o.files_from) parsed.error = "--pid scans a process's memory; it takes no other inputs";
    else if (state.files || o.decompress) parsed.error = "--pid takes no --files or -z";
    o.addresses = true;
    return parsed;
  }
  // With no named input and no --files-from, a piped standard input becomes the input "-". On a
  // terminal the run instead fails below with "no input".
  if (o.paths.empty() && !o.files_from && !stdin_is_terminal) o.paths.emplace_back("-");
  const auto stdin_paths = std::count(o.paths.begin(), o.paths.end(), "-");
  const bool digest = o.listing == Listing::files_with_matches || o.listing == Listing::count;
  // The checks form an else-if chain, so only the first problem found is reported.
  if (o.cbom && (o.summary || o.json)) {
    parsed.error = "--format cbom writes one document; it takes no --summary or --json";
  } else if (digest && (state.json_given || o.cbom || o.summary)) {
    parsed.error = std::string(o.listing == Listing::count ? "-c/--count" : "-l/--files-with-matches") +
                   " writes text; it takes no --json, --format or --summary";
  } else if (stdin_paths > 1) {
    parsed.error = "standard input ('-') is given more than once";
  } else if (stdin_paths == 1 && o.files_from == "-") {
    parsed.error = "'--files-from -' and the input '-' would both read standard input";
  } else if (o.null_separated && !o.files_from && !digest && !state.files) {
    parsed.error = "-0/--null applies to the --files-from list and to the names -l, -c and --files print; none is given";
  } else if (o.paths.empty() && !o.files_from) {
    parsed.error = "no input; name files, '-' for standard input, or --files-from FILE";
  } else if (state.files) {
    o.action = Options::Action::files;
  }
  return parsed;
}

ParsedOptions parse_options(const std::vector<std::string>& args, bool stdin_is_terminal) {
  // Prepends a program name because argument scanning starts at argv[1]. owned keeps the strings
  // alive until parse_options returns, and argv ends with a null pointer like main's.
  std::vector<std::string> owned{"tabscout"};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(owned.size()), argv.data(), stdin_is_terminal);
}

std::string usage_text() {
  std::string text =
      "Usage: tabscout [OPTIONS] [PATH...]\n"
      "Find the constant tables of cryptographic algorithms (S-boxes, hash constants, CRC\n"
      "polynomials, ...) in files, folders, archive members and standard input ('-', or\n"
      "when no PATH is given and standard input is no terminal).\n";
  // Starts from a value that no group has, so the first entry always prints its heading.
  std::string_view group = "?";
  for (const OptionSpec& entry : OPTION_TABLE) {
    if (entry.hidden) continue;
    if (entry.group != group) {
      group = entry.group;
      text += group.empty() ? "\n" : "\n" + std::string(group) + ":\n";
    }
    // A letter gives "  -j, " and a long-only option six spaces, so all long names start in the
    // same column.
    std::string names = entry.short_name != 0 ? std::string("  -") + entry.short_name + ", " : std::string(6, ' ');
    names += "--" + std::string(entry.name);
    if (!entry.argument.empty()) names += " " + std::string(entry.argument);
    constexpr std::size_t column = 25;
    std::string_view help = entry.help;
    // "      --files-from FILE" is 23 characters and fits before column 25. "      --max-filesize
    // SIZE" is 25 characters, so it gets its own line and its help starts below it.
    if (names.size() + 1 > column) {
      text += names + "\n";
      names.clear();
    }
    while (true) {
      const std::size_t newline = help.find('\n');
      // After the first help line, names is empty, so later lines are padded with spaces only.
      names.resize(column, ' ');
      text += names;
      text.append(help.substr(0, newline));
      text += '\n';
      names.clear();
      if (newline == std::string_view::npos) break;
      help.remove_prefix(newline + 1);
    }
  }
  text +=
      "\n"
      "Text lines are the report lines of tabscout-serial, prefixed with 'PATH:' when\n"
      "more than one input is scanned and with 'PATH:MEMBER:' for an archive member;\n"
      "big-endian finds end with ' [be]'. Status: 0 something was found, 1 nothing was,\n"
      "2 an input could not be scanned or the command line is wrong.\n";
  return text;
}

std::string version_text() { return "tabscout " TABSCOUT_VERSION "\n"; }

std::string usage_error_text(const std::string& error) {
  return "tabscout: " + error + "\nTry 'tabscout --help' for more information.\n";
}

namespace {

// Text between single quotes in a shell script.
std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // Each quote becomes '\'' (close, escaped quote, reopen), so it's is written as 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// An option's help on one line, with what _arguments reads specially (`escape`) taken
// literally, and for a single-quoted shell word, each quote closed, escaped and reopened.
std::string summary_of(const OptionSpec& entry, std::string_view escape, bool in_quotes = false) {
  std::string out;
  for (char c : entry.help) {
    // Newlines become spaces, so help that spans several lines fits into one completion
    // description.
    if (c == '\n') c = ' ';
    if (in_quotes && c == '\'') {
      out += "'\\''";
      continue;
    }
    // With the escape set "[]:\\", a ':' in the help becomes "\:" for zsh's _arguments.
    if (escape.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string family_words(const Catalogue& catalogue) {
  // Space-separated names in catalogue order: the word list that compgen -W, _sequence compadd and
  // fish's -a all take.
  std::string words;
  for (const FamilyInfo& family : catalogue.families()) {
    if (!words.empty()) words += ' ';
    words.append(family.name);
  }
  return words;
}

std::string bash_completion(const Catalogue& catalogue) {
  std::string all;
  std::string cases;
  for (const OptionSpec& entry : OPTION_TABLE) {
    std::string names = "--" + std::string(entry.name);
    if (entry.short_name != 0) names = std::string("-") + entry.short_name + "|" + names;
    // Hidden spellings are left out of the option words but still get a case below, so a value
    // after --exclude or --colour is still completed.
    if (!entry.hidden) all += (all.empty() ? "" : " ") + names.substr(0, names.find('|')) +
                             (entry.short_name != 0 ? " --" + std::string(entry.name) : "");
    if (entry.argument.empty()) continue;
    std::string reply;
    // family completion matches only the text after the last comma and puts back what came before
    // through $head: with cur "a,b" only "b" is matched, and "a," prefixes each reply.
    if (entry.complete == "file") reply = "COMPREPLY=($(compgen -f -- \"$cur\"))";
    else if (entry.complete == "family")
      reply = "COMPREPLY=($(compgen -P \"$head\" -W \"$families\" -- \"${cur##*,}\"))";
    else if (!entry.complete.empty()) reply = "COMPREPLY=($(compgen -W " + shell_quoted(entry.complete) + " -- \"$cur\"))";
    else reply = "COMPREPLY=()";
    // The case pattern, such as "-j|--jobs)", is matched against the previous word, so an option's
    // value is completed by that option's hint.
    cases += "    " + names + ") " + reply + "; return ;;\n";
  }
  return "# bash completion for tabscout (made by tabscout --generate complete-bash)\n"
         "_tabscout() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local families=" + shell_quoted(family_words(catalogue)) + "\n"
         "  local head=\"\"\n"
         "  [[ $cur == *,* ]] && head=\"${cur%,*},\"\n"
         "  case $prev in\n" + cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W " + shell_quoted(all) + " -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -o filenames -o bashdefault -F _tabscout tabscout\n";
}

std::string zsh_completion(const Catalogue& catalogue) {
  std::string entries;
  for (const OptionSpec& entry : OPTION_TABLE) {
    std::string action;
    if (!entry.argument.empty()) {
      // An _arguments spec adds ":ARG:action" after the bracketed help. An empty action after a
      // plain argument name still tells zsh that a value is needed.
      if (entry.complete == "file") action = ":" + std::string(entry.argument) + ":_files";
      else if (entry.complete == "family")
        action = ":" + std::string(entry.argument) + ":_sequence compadd - " + family_words(catalogue);
      else if (!entry.complete.empty()) action = ":" + std::string(entry.argument) + ":(" + std::string(entry.complete) + ")";
      else action = ":" + std::string(entry.argument) + ": ";
    }
    const std::string help = "[" + summary_of(entry, "[]:\\", true) + "]";
    // A trailing '=' lets zsh take the value either as --name=value or as the next word.
    const std::string long_name = "--" + std::string(entry.name) + (entry.argument.empty() ? "" : "=");
    // Paired forms get the exclusion list "(-j --jobs)", so once one of them is used zsh offers
    // neither again.
    if (entry.short_name != 0) {
      entries += "    '(-" + std::string(1, entry.short_name) + " --" + std::string(entry.name) + ")'{-" +
               std::string(1, entry.short_name) + ",'" + long_name + "'}'" + help + action + "'\n";
    } else {
      entries += "    '" + long_name + help + action + "'\n";
    }
  }
  return "#compdef tabscout\n"
         "# zsh completion for tabscout (made by tabscout --generate complete-zsh)\n"
         "_arguments -s -S \\\n" + [&] {
           std::string lines;
           std::string_view rest = entries;
           // Every entry line gets " \" appended, so the _arguments call goes on to the final
           // '*:input:_files' spec, which completes inputs as files.
           while (!rest.empty()) {
             const std::size_t end = rest.find('\n');
             lines.append(rest.substr(0, end));
             lines += " \\\n";
             rest.remove_prefix(end + 1);
           }
           return lines;
         }() + "    '*:input:_files'\n";
}

std::string fish_completion(const Catalogue& catalogue) {
  std::string out = "# fish completion for tabscout (made by tabscout --generate complete-fish)\n";
  for (const OptionSpec& entry : OPTION_TABLE) {
    out += "complete -c tabscout";
    if (entry.short_name != 0) out += std::string(" -s ") + entry.short_name;
    out += " -l " + std::string(entry.name);
    // -r -F marks a required argument completed with files. -x marks a required argument without
    // file completion, drawn from the given words when there are any.
    if (entry.complete == "file") out += " -r -F";
    else if (entry.complete == "family") out += " -x -a " + shell_quoted(family_words(catalogue));
    else if (!entry.complete.empty()) out += " -x -a " + shell_quoted(entry.complete);
    else if (!entry.argument.empty()) out += " -x";
    // The description is single-quoted after summary_of has flattened the help to one line.
    out += " -d " + shell_quoted(summary_of(entry, "")) + "\n";
  }
  return out;
}

}  // namespace

std::string completion_script(std::string_view kind, const Catalogue& catalogue) {
  if (kind == "complete-bash") return bash_completion(catalogue);
  if (kind == "complete-zsh") return zsh_completion(catalogue);
  if (kind == "complete-fish") return fish_completion(catalogue);
  // An unknown kind gives an empty string, which parse_options takes as invalid.
  return {};
}

std::string family_list_text(const Catalogue& catalogue, const std::optional<FamilySelection>& families) {
  std::string out;
  for (std::size_t index = 0; index < catalogue.families().size(); ++index) {
    // An unset selection lists every family; a set one keeps only its members, still in catalogue
    // order.
    if (families && !families->contains(index)) continue;
    const FamilyInfo& family = catalogue.families()[index];
    std::string name(family.name);
    // Pads to 13 columns with at least one space: "aes" is followed by ten spaces, a 15-letter
    // name by one. The table labels go on a second line, indented 13.
    name.resize(std::max<std::size_t>(name.size() + 1, 13), ' ');
    out += name;
    out.append(family.title);
    out.append(" [");
    out.append(family.algorithm);
    out.append(", ");
    out.append(kind_name(family.kind));
    out.append("]\n");
    out.append(13, ' ');
    for (std::size_t i = 0; i < family.tables.size(); ++i) {
      if (i != 0) out.append("; ");
      out.append(family.tables[i].label);
    }
    out += '\n';
  }
  return out;
}

std::string family_list_json(const Catalogue& catalogue, const std::optional<FamilySelection>& families) {
  std::string out;
  for (std::size_t index = 0; index < catalogue.families().size(); ++index) {
    // One JSON object per line, in catalogue order, filtered the same way as the text list.
    if (families && !families->contains(index)) continue;
    const FamilyInfo& family = catalogue.families()[index];
    out.append("{\"name\":");
    out.append(json_string(family.name));
    out.append(",\"title\":");
    out.append(json_string(family.title));
    out.append(",\"algorithm\":");
    out.append(json_string(family.algorithm));
    out.append(",\"kind\":");
    out.append(json_string(kind_name(family.kind)));
    out.append(",\"standard\":");
    // An empty standard is written as JSON null rather than as an empty string.
    out.append(family.standard.empty() ? "null" : json_string(family.standard));
    out.append(",\"detector\":");
    out.append(family.detector ? "true" : "false");
    out.append(",\"origin\":");
    out.append(json_string(family.origin));
    out.append(",\"tables\":[");
    for (std::size_t i = 0; i < family.tables.size(); ++i) {
      const TableInfo& table = family.tables[i];
      if (i != 0) out += ',';
      out.append("{\"label\":");
      out.append(json_string(table.label));
      out.append(",\"algorithm\":");
      out.append(json_string(table.algorithm));
      out.append(",\"shared_with\":");
      out.append(json_string_list(table.shared_with));
      out.append(",\"facts\":");
      out.append(json_facts(table.facts));
      out += '}';
    }
    out.append("]}\n");
  }
  return out;
}

}  // namespace tabscout::front

namespace tabscout::front {

std::string kind_list_text() {
  std::string out;
  for (const InputKind& kind : input_kinds()) {
    std::string name(kind.name);
    name += ':';
    // The name with its ':' is padded to 13 columns. Further lines of a description start with 13
    // spaces, as with the firmware kind's two lines.
    name.resize(13, ' ');
    std::string_view rest = kind.description;
    while (true) {
      const std::size_t newline = rest.find('\n');
      out += name;
      out.append(rest.substr(0, newline));
      out += '\n';
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
      name.assign(13, ' ');
    }
  }
  return out;
}

bool kind_taken(const Options& options, std::span<const std::uint8_t> head) {
  // With neither -t nor -T every file is taken, and kind_of never looks at the head.
  if (options.types.empty() && options.types_not.empty()) return true;
  const std::string_view kind = kind_of(head);
  const auto named = [&](const std::vector<std::string>& kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  // -T wins over -t: a kind named in both is left out, so -t elf -T elf takes nothing.
  return (options.types.empty() || named(options.types)) && !named(options.types_not);
}

}  // namespace tabscout::front
