// The command line of `tabscout`:
//
//   tabscout [OPTIONS] [PATH...]
//
// Rules beyond the usage text:
// - Some input is required: PATH (`-` is standard input) or --files-from. With neither, the
//   command line is refused (status 2) rather than reading standard input, since a binary
//   scanner left waiting on a terminal would only look hung.
// - --only and --exclude may be combined and repeated: --only names the families to scan
//   (all when absent), and --exclude then removes families from that set, whatever the
//   order on the command line. Leaving no family at all is an error.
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
#include <vector>

#include "tabscout/engine.h"

namespace tabscout::front {

enum class ByteOrders : std::uint8_t { both, little, big };

inline constexpr unsigned MAX_JOBS = 1024;

struct Options {
  enum class Action : std::uint8_t { scan, list, help, version };
  Action action = Action::scan;
  std::vector<std::string> paths;         // in command-line order; "-" is standard input
  std::optional<std::string> files_from;  // --files-from FILE; "-" is standard input
  bool null_separated = false;            // -0: the --files-from list is NUL-separated
  bool follow = false;                    // -L: follow symbolic links
  bool decompress = false;                // -z: scan compressed files decompressed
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
  unsigned jobs = 1;                      // 1 to MAX_JOBS; default: the usable cores
  bool progress = true;                   // false with --no-progress
};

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
ParsedOptions parse_options(int argc, char* argv[]);
// The same for a list of arguments without the program name (tests, callers).
ParsedOptions parse_options(const std::vector<std::string>& args);

// The cores this process may run on (its CPU affinity), at least 1, at most MAX_JOBS.
unsigned default_jobs() noexcept;

// --help: to standard output, status 0.
std::string usage_text();
// --version.
std::string version_text();
// What a usage error prints on standard error: the message and where to find help.
std::string usage_error_text(const std::string& error);
// --list: each family's name, title, algorithm and kind, then its labels.
std::string family_list_text(const Catalogue& catalogue = Catalogue::instance());
// --list --json: one JSON object per family.
std::string family_list_json(const Catalogue& catalogue = Catalogue::instance());

}  // namespace tabscout::front
