// The command line of `tabscout`:
//
//   tabscout [OPTIONS] [PATH...]
//
// Rules beyond the usage text:
// - Without PATH or --files-from, standard input is read when it is not a terminal (as
//   `cat f | tabscout` expects); on a terminal the command line is refused (status 2), since
//   a binary scanner left waiting there would only look hung.
// - --only and --skip (the old spelling --exclude still works) may be combined and repeated:
//   --only names the families to scan (all when absent), and --skip then removes families
//   from that set, whatever the order on the command line. Leaving no family is an error. A
//   name may also be an algorithm's name, which stands for the families holding its tables
//   (`sha-512`, `sha2`, `ecc`; see family_names_for).
// - The option table (option_table()) is the one source of the options: the parser, --help
//   and the shell completions are made from it, and a test checks the man page against it.
// - Refused: standard input used twice (`-` twice, or `-` with --files-from -), -0 without
//   --files-from, --list with inputs, --files-from twice.
// - --help and --version win over everything else that parsed.
// Options may follow paths (GNU order); `--` ends the options.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/records.h"
#include "tabscout/engine.h"

namespace tabscout::front {

enum class ByteOrders : std::uint8_t { both, little, big };

// What is written per input: every find, or (grep's -l, -c, -q) a digest of them.
enum class Listing : std::uint8_t {
  finds,
  files_with_matches,  // -l: the input's name, once
  count,               // -c: the input's number of finds, when it has any
  quiet,               // -q: nothing; the run stops at the first find
};

// What the parser keeps while it reads the command line (private to the parser).
struct OptionState;
// What an option does to the options: an error message for a value it refuses, else empty.
using OptionHandler = std::string (*)(OptionState& state, std::string_view value);

// One option of the command line, as the parser, --help and the completions know it.
struct OptionSpec {
  std::string_view name;      // the long name without "--"
  char short_name = 0;        // 0: none
  std::string_view argument;  // the argument's name in --help ("FILE"); empty for a flag
  // What a completion offers for the argument: "file", "family", or the words it may be.
  std::string_view complete;
  std::string_view group;     // the heading of --help it stands under
  std::string_view help;      // lines of --help, '\n'-separated
  OptionHandler handle = nullptr;
  bool hidden = false;        // kept working (an old spelling) but not shown
  int code = 0;               // getopt's value: the short name, or past every character
};
std::span<const OptionSpec> option_table() noexcept;

inline constexpr unsigned MAX_JOBS = 1024;

struct Options {
  enum class Action : std::uint8_t { scan, list, help, version, generate, files, type_list };
  Action action = Action::scan;
  std::vector<std::string> paths;         // in command-line order; "-" is standard input
  std::optional<std::string> files_from;  // --files-from FILE; "-" is standard input
  // -0: the --files-from list is NUL-separated, and the names -l, -c and --files print end
  // with NUL rather than a newline (-c: "NAME\0COUNT\n").
  bool null_separated = false;
  bool follow = false;                    // -L: follow symbolic links
  bool decompress = false;                // -z: scan compressed files decompressed
  bool carve = false;                     // --carve: also open streams embedded at any offset
  bool json = false;                      // JSON Lines output (--json, --format json)
  bool cbom = false;                      // one CycloneDX document for the run (--format cbom)
  bool summary = false;                   // -S: a line per input with the algorithms found
  bool addresses = false;                 // add virtual addresses and sections to text lines
  // --catalogue FILE...: definition files loaded besides the built-in ones.
  std::vector<std::string> catalogue_files;
  // The catalogue scanned with: with those files (loaded by the parser); the built-in one
  // when null.
  std::shared_ptr<const Catalogue> catalogue;
  std::optional<FamilySelection> families;  // by index in the catalogue; all when absent
  Confidence min_confidence = Confidence::medium;
  ByteOrders byte_order = ByteOrders::both;
  // --arch: constants in code looked for unless `none`, decoded as this set when given.
  bool code = true;
  Architecture architecture = Architecture::none;
  unsigned jobs = 1;                      // 1 to MAX_JOBS; default: the usable cores
  bool progress = true;                   // false with --no-progress
  Listing listing = Listing::finds;       // -l, -c, -q
  bool no_messages = false;               // -s: no message about inputs that cannot be read
  std::optional<bool> with_filename;      // -H / -I: name the input on each line, or never
  bool stats = false;                     // --stats: the totals on standard output at the end
  ColourChoice colour = ColourChoice::automatic;
  // -g/--glob, --iglob: path globs for walked files, in command-line order (see PathGlobs).
  std::vector<std::pair<std::string, bool>> globs;  // (glob, ignore case)
  std::optional<std::uint64_t> max_filesize;  // --max-filesize: larger files are skipped
  std::string generate;                   // --generate KIND: the completion script to print
  bool line_buffered = false;             // --line-buffered: each line written at once
  std::optional<std::uint64_t> max_count;  // -m: finds per input (or member), the rest unscanned
  // -t/-T: the kinds of files (by their first bytes, see input_kinds()) that walked folders
  // give, and those they leave out.
  std::vector<std::string> types;
  std::vector<std::string> types_not;
  std::optional<double> timeout;          // --timeout SECONDS: per input
  bool hex = false;                       // --hex: each find's first bytes (HEX_EXCERPT at most)
  std::optional<int> pid;                 // --pid: the process whose memory is scanned, alone
};
inline constexpr std::size_t HEX_EXCERPT = 32;
// Whether a file's first bytes (see kind_of) make it one that -t and -T let walked folders give.
bool kind_taken(const Options& options, std::span<const std::uint8_t> head);

inline const Catalogue& catalogue_of(const Options& options) {
  return options.catalogue ? *options.catalogue : Catalogue::instance();
}

struct ParsedOptions {
  Options options;
  std::string error;  // not empty: a usage error; print usage_error_text(error), exit with 2
  // A definition file that cannot be used: the error is the file's own message, not a usage
  // error (print "tabscout: ERROR", exit with 2).
  bool catalogue_error = false;
  bool ok() const noexcept { return error.empty(); }
};

// Parses argv[1..argc-1] with getopt_long. Not thread-safe (getopt keeps global state); call
// it once at start-up. Like every GNU program, it may reorder argv's pointers.
// `stdin_is_terminal`: whether a command line without inputs is refused (see above).
ParsedOptions parse_options(int argc, char* argv[], bool stdin_is_terminal = true);
// The same for a list of arguments without the program name (tests, callers).
ParsedOptions parse_options(const std::vector<std::string>& args, bool stdin_is_terminal = true);

// "1k" -> 1024 ...: a size with an optional K, M or G suffix (powers of 1024).
std::optional<std::uint64_t> parse_size(std::string_view text);

// --generate complete-bash|complete-zsh|complete-fish: the completion script; empty for an
// unknown kind.
std::string completion_script(std::string_view kind, const Catalogue& catalogue = Catalogue::instance());

// The cores this process may run on (its CPU affinity), at least 1, at most MAX_JOBS.
unsigned default_jobs() noexcept;

// --help: to standard output, status 0.
std::string usage_text();
// --version.
std::string version_text();
// What a usage error prints on standard error: the message and where to find help.
std::string usage_error_text(const std::string& error);
// --list: each family's name, title, algorithm and kind, then its labels; only the families
// selected (--only, --skip) where a selection is given.
std::string family_list_text(const Catalogue& catalogue = Catalogue::instance(),
                             const std::optional<FamilySelection>& families = std::nullopt);
// --list --json: one JSON object per family.
std::string family_list_json(const Catalogue& catalogue = Catalogue::instance(),
                             const std::optional<FamilySelection>& families = std::nullopt);
// --type-list: each kind -t takes and what it covers.
std::string kind_list_text();

}  // namespace tabscout::front
