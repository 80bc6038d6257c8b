#include "front/options.h"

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
#define TABSCOUT_VERSION "unknown"
#endif

namespace tabscout::front {

namespace {

// Values of the long options without a short form, beyond every character.
enum LongOnly : int {
  OPTION_FILES_FROM = 256,
  OPTION_JSON,
  OPTION_ADDRESSES,
  OPTION_ONLY,
  OPTION_SKIP,
  OPTION_LIST,
  OPTION_BYTE_ORDER,
  OPTION_NO_PROGRESS,
  OPTION_CATALOGUE,
  OPTION_MIN_CONFIDENCE,
  OPTION_FORMAT,
  OPTION_IGLOB,
  OPTION_MAX_FILESIZE,
  OPTION_STATS,
  OPTION_COLOUR,
  OPTION_GENERATE,
  OPTION_ARCH,
};

constexpr std::string_view INPUTS = "Inputs";
constexpr std::string_view FIND = "What to find";
constexpr std::string_view OUTPUT = "Output";
constexpr std::string_view OTHER = "";

// The options in the order --help shows them.
constexpr std::array OPTION_TABLE{
    OptionSpec{"files-from", 0, "FILE", "file", INPUTS,
               "also scan the paths listed in FILE, one a line ('-': standard input)", false, OPTION_FILES_FROM},
    OptionSpec{"null", '0', "", "", INPUTS, "the --files-from list is separated by NUL bytes", false, '0'},
    OptionSpec{"follow", 'L', "", "", INPUTS, "follow symbolic links met in folders", false, 'L'},
    OptionSpec{"decompress", 'z', "", "", INPUTS,
               "scan the members of archives (zip, tar, deb, 7z, ...) and the contents\n"
               "of compressed files (gz, bz2, xz, zst, ...)",
               false, 'z'},
    OptionSpec{"glob", 'g', "GLOB", "", INPUTS,
               "in folders, scan only files whose path matches GLOB; '!GLOB' leaves\n"
               "them out (repeatable; the last glob that matches decides)",
               false, 'g'},
    OptionSpec{"iglob", 0, "GLOB", "", INPUTS, "as --glob, ignoring case", false, OPTION_IGLOB},
    OptionSpec{"max-filesize", 0, "SIZE", "", INPUTS, "skip files larger than SIZE bytes (suffixes K, M, G)", false,
               OPTION_MAX_FILESIZE},
    OptionSpec{"recursive", 'r', "", "", INPUTS, "accepted for grep's sake: folders are always walked", false, 'r'},
    OptionSpec{"only", 0, "FAMILIES", "family", FIND,
               "scan these families only (comma-separated, repeatable); algorithm\n"
               "names stand for their families (sha2, sha-512, ecc)",
               false, OPTION_ONLY},
    OptionSpec{"skip", 0, "FAMILIES", "family", FIND, "leave these families out (applied after --only)", false,
               OPTION_SKIP},
    OptionSpec{"exclude", 0, "FAMILIES", "family", FIND, "the old spelling of --skip", true, OPTION_SKIP},
    OptionSpec{"byte-order", 0, "ORDER", "le be both", FIND, "le, be or both (default both)", false,
               OPTION_BYTE_ORDER},
    OptionSpec{"arch", 0, "SET", "x86 aarch64 arm32 thumb2 riscv mips mipsel ppc ppc64le s390x none", FIND,
               "decode code as this instruction set, whatever a header says; none\n"
               "looks for no constants in code (default: the header's set, or\n"
               "for bytes without one, the sets they plausibly hold)",
               false, OPTION_ARCH},
    OptionSpec{"min-confidence", 0, "LEVEL", "low medium high", FIND,
               "report finds of at least this confidence: low, medium (default)\n"
               "or high; low shows every find tabscout-serial shows",
               false, OPTION_MIN_CONFIDENCE},
    OptionSpec{"catalogue", 0, "FILE", "file", FIND, "also look for the families defined in FILE (repeatable)", false,
               OPTION_CATALOGUE},
    OptionSpec{"list", 0, "", "", FIND, "show the families (with --json: as JSON Lines), and exit", false,
               OPTION_LIST},
    OptionSpec{"json", 0, "", "", OUTPUT, "one JSON object per line: finds, errors, then a summary", false,
               OPTION_JSON},
    OptionSpec{"format", 0, "FORMAT", "text json cbom", OUTPUT,
               "text (the default), json (as --json) or cbom: one CycloneDX 1.6\n"
               "cryptography bill of materials for the whole run",
               false, OPTION_FORMAT},
    OptionSpec{"summary", 'S', "", "", OUTPUT,
               "one line per input (or member) with finds: the algorithms found,\n"
               "each once, and its quantum-vulnerable and weak ones",
               false, 'S'},
    OptionSpec{"addresses", 0, "", "", OUTPUT, "add the virtual address and section to text lines", false,
               OPTION_ADDRESSES},
    OptionSpec{"files-with-matches", 'l', "", "", OUTPUT, "print only the names of the inputs with finds", false, 'l'},
    OptionSpec{"count", 'c', "", "", OUTPUT, "print only the number of finds of each input with finds", false, 'c'},
    OptionSpec{"quiet", 'q', "", "", OUTPUT, "print nothing; stop with status 0 at the first find", false, 'q'},
    OptionSpec{"with-filename", 'H', "", "", OUTPUT, "name the input on every line, even when there is one", false,
               'H'},
    OptionSpec{"no-filename", 'I', "", "", OUTPUT, "never name the input (archive members keep their names)", false,
               'I'},
    OptionSpec{"color", 0, "WHEN", "auto always never", OUTPUT,
               "colour labels, offsets and names: auto (on a terminal, unless\n"
               "NO_COLOR is set; the default), always or never",
               false, OPTION_COLOUR},
    OptionSpec{"colour", 0, "WHEN", "auto always never", OUTPUT, "as --color", true, OPTION_COLOUR},
    OptionSpec{"stats", 0, "", "", OUTPUT, "print the totals (files, bytes, finds, errors, time) at the end", false,
               OPTION_STATS},
    OptionSpec{"no-messages", 's', "", "", OUTPUT, "no message about inputs that cannot be read, and no hint", false,
               's'},
    OptionSpec{"no-progress", 0, "", "", OUTPUT, "no progress line on a terminal", false, OPTION_NO_PROGRESS},
    OptionSpec{"jobs", 'j', "N", "", OTHER, "scan with N threads (default: the number of cores)", false, 'j'},
    OptionSpec{"generate", 0, "KIND", "complete-bash complete-zsh complete-fish", OTHER,
               "print a shell completion script: complete-bash, complete-zsh or\n"
               "complete-fish, and exit",
               false, OPTION_GENERATE},
    OptionSpec{"help", 'h', "", "", OTHER, "show this text and exit", false, 'h'},
    OptionSpec{"version", 'V', "", "", OTHER, "show the version and exit", false, 'V'},
};

// An instruction set by its name as finds show it; none for "none".
std::optional<Architecture> architecture_named(std::string_view name) {
  if (name == "none") return Architecture::none;
  for (unsigned k = static_cast<unsigned>(Architecture::x86); k <= static_cast<unsigned>(Architecture::s390x); ++k) {
    if (architecture_name(static_cast<Architecture>(k)) == name) return static_cast<Architecture>(k);
  }
  return std::nullopt;
}

// getopt_long's view of the table.
std::vector<option> long_options() {
  std::vector<option> options;
  for (const OptionSpec& entry : OPTION_TABLE)
    options.push_back({entry.name.data(), entry.argument.empty() ? no_argument : required_argument, nullptr, entry.code});
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// ':' first: a missing argument comes back as ':' rather than '?'.
std::string short_options() {
  std::string letters = ":";
  for (const OptionSpec& entry : OPTION_TABLE) {
    if (entry.short_name == 0) continue;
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
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > MAX_JOBS) return std::nullopt;
  return value;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Looks like a path glob rather than a family: ripgrep's users reach for --exclude '*.a'.
bool looks_like_glob(std::string_view item) {
  return item.find_first_of("*?[/") != std::string_view::npos || item.starts_with('.');
}

// Adds the families of a comma-separated list to `selection`; an error message on failure.
std::optional<std::string> add_families(const Catalogue& catalogue, std::string_view list, std::string_view option,
                                        FamilySelection& selection) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.empty())
      return "empty family name in " + std::string(option) + " " + quoted(list);
    const std::vector<std::size_t> families = family_names_for(catalogue, item);
    if (families.empty()) {
      std::string error = "unknown family " + quoted(item) + " in " + std::string(option);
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
  if (optind >= 1 && optind <= argc && argv[optind - 1] != nullptr) {
    std::string_view written = argv[optind - 1];
    // An argument given apart ("--exclude X") follows its option.
    if (!written.starts_with("--") && optarg != nullptr && optarg == argv[optind - 1] && optind >= 2)
      written = argv[optind - 2];
    if (written.starts_with("--")) return std::string(written.substr(0, written.find('=')));
  }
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
      case 'k': case 'K': scale = std::uint64_t{1} << 10; break;
      case 'm': case 'M': scale = std::uint64_t{1} << 20; break;
      case 'g': case 'G': scale = std::uint64_t{1} << 30; break;
      default: break;
    }
    if (scale != 1) text.remove_suffix(1);
  }
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > UINT64_MAX / scale) return std::nullopt;
  return value * scale;
}

unsigned default_jobs() noexcept {
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1U, MAX_JOBS);
}

ParsedOptions parse_options(int argc, char* argv[], bool stdin_is_terminal) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  o.jobs = default_jobs();
  std::vector<std::string> only_lists;
  std::vector<std::pair<std::string, std::string>> skip_lists;  // (option as written, list)
  bool help = false;
  bool version = false;
  bool list = false;
  bool json_given = false;
  const std::vector<option> long_table = long_options();
  const std::string short_table = short_options();

  optind = 0;  // glibc: 0 starts a fresh scan, so the function may be called again
  opterr = 0;  // the messages are ours
  int code = 0;
  while ((code = getopt_long(argc, argv, short_table.c_str(), long_table.data(), nullptr)) != -1) {
    const std::string_view value = optarg != nullptr ? optarg : "";
    switch (code) {
      case OPTION_FILES_FROM:
        if (o.files_from) {
          parsed.error = "--files-from is given more than once";
          return parsed;
        }
        o.files_from = std::string(value);
        break;
      case '0': o.null_separated = true; break;
      case 'L': o.follow = true; break;
      case 'z': o.decompress = true; break;
      case 'r': break;
      case 'g':
      case OPTION_IGLOB:
        if (value.empty() || value == "!") {
          parsed.error = "empty glob in " + option_name(code, argc, argv);
          return parsed;
        }
        o.globs.emplace_back(std::string(value), code == OPTION_IGLOB);
        break;
      case OPTION_MAX_FILESIZE:
        if (const auto size = parse_size(value)) {
          o.max_filesize = *size;
        } else {
          parsed.error = "invalid size " + quoted(value) + " (bytes, or a number with K, M or G)";
          return parsed;
        }
        break;
      case OPTION_JSON:
        o.json = true;
        json_given = true;
        break;
      case OPTION_FORMAT:
        if (value == "text" || value == "json" || value == "cbom") {
          o.json = value == "json";
          o.cbom = value == "cbom";
          json_given = json_given || o.json;
        } else {
          parsed.error = "invalid format " + quoted(value) + " (text, json or cbom)";
          return parsed;
        }
        break;
      case 'S': o.summary = true; break;
      case OPTION_ADDRESSES: o.addresses = true; break;
      case 'l': o.listing = Listing::files_with_matches; break;
      case 'c': o.listing = Listing::count; break;
      case 'q': o.listing = Listing::quiet; break;
      case 's': o.no_messages = true; break;
      case 'H': o.with_filename = true; break;
      case 'I': o.with_filename = false; break;
      case OPTION_STATS: o.stats = true; break;
      case OPTION_COLOUR:
        if (value == "auto") {
          o.colour = ColourChoice::automatic;
        } else if (value == "always") {
          o.colour = ColourChoice::always;
        } else if (value == "never") {
          o.colour = ColourChoice::never;
        } else {
          parsed.error = "invalid colour choice " + quoted(value) + " (auto, always or never)";
          return parsed;
        }
        break;
      case OPTION_GENERATE: o.generate = std::string(value); break;
      case OPTION_ONLY: only_lists.emplace_back(value); break;
      case OPTION_SKIP:
        // Named after the catalogue is loaded: --catalogue may come later and add families.
        skip_lists.emplace_back(option_name(code, argc, argv), value);
        break;
      case OPTION_CATALOGUE: o.catalogue_files.emplace_back(value); break;
      case OPTION_MIN_CONFIDENCE:
        if (const auto level = parse_confidence(value)) {
          o.min_confidence = *level;
        } else {
          parsed.error = "invalid confidence " + quoted(value) + " (low, medium or high)";
          return parsed;
        }
        break;
      case OPTION_LIST: list = true; break;
      case 'j':
        if (const auto jobs = parse_jobs(value)) {
          o.jobs = *jobs;
        } else {
          parsed.error = "invalid number of jobs " + quoted(value) + " (a whole number from 1 to " +
                         std::to_string(MAX_JOBS) + ")";
          return parsed;
        }
        break;
      case OPTION_BYTE_ORDER:
        if (value == "le") {
          o.byte_order = ByteOrders::little;
        } else if (value == "be") {
          o.byte_order = ByteOrders::big;
        } else if (value == "both") {
          o.byte_order = ByteOrders::both;
        } else {
          parsed.error = "invalid byte order " + quoted(value) + " (le, be or both)";
          return parsed;
        }
        break;
      case OPTION_ARCH: {
        const auto named = architecture_named(value);
        if (!named) {
          parsed.error = "invalid instruction set " + quoted(value) +
                         " (x86, aarch64, arm32, thumb2, riscv, mips, mipsel, ppc, ppc64le, s390x or none)";
          return parsed;
        }
        o.code = *named != Architecture::none;
        o.architecture = *named;
        break;
      }
      case OPTION_NO_PROGRESS: o.progress = false; break;
      case 'h': help = true; break;
      case 'V': version = true; break;
      case ':':
        parsed.error = "option " + quoted(option_name(optopt, argc, argv)) + " needs an argument";
        return parsed;
      default: {
        // '?': an unknown option, an ambiguous abbreviation, or an argument to a flag.
        const std::string name = option_name(optopt, argc, argv);
        const std::string_view written = optind >= 1 && optind <= argc && argv[optind - 1] != nullptr
                                             ? std::string_view(argv[optind - 1])
                                             : std::string_view();
        if (optopt != 0 && written.starts_with("--") && written.find('=') != std::string_view::npos)
          parsed.error = "option " + quoted(name) + " takes no argument";
        else if (optopt != 0)
          parsed.error = "unknown option " + quoted(std::string("-") + static_cast<char>(optopt));
        else
          parsed.error = "unknown or ambiguous option " + quoted(written);
        return parsed;
      }
    }
  }
  for (int i = optind; i < argc; ++i) o.paths.emplace_back(argv[i]);

  if (help) {
    o.action = Options::Action::help;
    return parsed;
  }
  if (version) {
    o.action = Options::Action::version;
    return parsed;
  }
  if (!o.generate.empty()) {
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
      parsed.error = e.what();
      parsed.catalogue_error = true;
      return parsed;
    }
  }
  FamilySelection only;
  FamilySelection skipped;
  for (const auto& names : only_lists)
    if (auto error = add_families(catalogue_of(o), names, "--only", only)) {
      parsed.error = std::move(*error);
      return parsed;
    }
  for (const auto& [option, names] : skip_lists)
    if (auto error = add_families(catalogue_of(o), names, option, skipped)) {
      parsed.error = std::move(*error);
      return parsed;
    }

  if (list) {
    if (!o.paths.empty() || o.files_from)
      parsed.error = "--list takes no inputs";
    o.action = Options::Action::list;
    return parsed;
  }

  if (o.paths.empty() && !o.files_from && !stdin_is_terminal) o.paths.emplace_back("-");
  const auto stdin_paths = std::count(o.paths.begin(), o.paths.end(), "-");
  const bool digest = o.listing == Listing::files_with_matches || o.listing == Listing::count;
  if (o.cbom && (o.summary || o.json)) {
    parsed.error = "--format cbom writes one document; it takes no --summary or --json";
  } else if (digest && (json_given || o.cbom || o.summary)) {
    parsed.error = std::string(o.listing == Listing::count ? "-c/--count" : "-l/--files-with-matches") +
                   " writes text; it takes no --json, --format or --summary";
  } else if (stdin_paths > 1) {
    parsed.error = "standard input ('-') is given more than once";
  } else if (stdin_paths == 1 && o.files_from == "-") {
    parsed.error = "'--files-from -' and the input '-' would both read standard input";
  } else if (o.null_separated && !o.files_from) {
    parsed.error = "-0/--null applies to the --files-from list; --files-from is missing";
  } else if (o.paths.empty() && !o.files_from) {
    parsed.error = "no input; name files, '-' for standard input, or --files-from FILE";
  } else {
    if (!only_lists.empty() || !skip_lists.empty()) {
      const std::size_t count = catalogue_of(o).families().size();
      o.families = only_lists.empty() ? FamilySelection::all(count) : only;
      for (std::size_t j = 0; j < count; ++j)
        if (skipped.contains(j)) o.families->remove(j);
      if (o.families->empty()) parsed.error = skip_lists.back().first + " leaves no family to scan";
    }
  }
  return parsed;
}

ParsedOptions parse_options(const std::vector<std::string>& args, bool stdin_is_terminal) {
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
  std::string_view group = "?";
  for (const OptionSpec& entry : OPTION_TABLE) {
    if (entry.hidden) continue;
    if (entry.group != group) {
      group = entry.group;
      text += group.empty() ? "\n" : "\n" + std::string(group) + ":\n";
    }
    std::string names = entry.short_name != 0 ? std::string("  -") + entry.short_name + ", " : std::string(6, ' ');
    names += "--" + std::string(entry.name);
    if (!entry.argument.empty()) names += " " + std::string(entry.argument);
    constexpr std::size_t column = 25;
    std::string_view help = entry.help;
    if (names.size() + 1 > column) {
      text += names + "\n";
      names.clear();
    }
    while (true) {
      const std::size_t newline = help.find('\n');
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
    if (c == '\n') c = ' ';
    if (in_quotes && c == '\'') {
      out += "'\\''";
      continue;
    }
    if (escape.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string family_words(const Catalogue& catalogue) {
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
    if (!entry.hidden) all += (all.empty() ? "" : " ") + names.substr(0, names.find('|')) +
                             (entry.short_name != 0 ? " --" + std::string(entry.name) : "");
    if (entry.argument.empty()) continue;
    std::string reply;
    if (entry.complete == "file") reply = "COMPREPLY=($(compgen -f -- \"$cur\"))";
    else if (entry.complete == "family")
      reply = "COMPREPLY=($(compgen -P \"$head\" -W \"$families\" -- \"${cur##*,}\"))";
    else if (!entry.complete.empty()) reply = "COMPREPLY=($(compgen -W " + shell_quoted(entry.complete) + " -- \"$cur\"))";
    else reply = "COMPREPLY=()";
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
      if (entry.complete == "file") action = ":" + std::string(entry.argument) + ":_files";
      else if (entry.complete == "family")
        action = ":" + std::string(entry.argument) + ":_sequence compadd - " + family_words(catalogue);
      else if (!entry.complete.empty()) action = ":" + std::string(entry.argument) + ":(" + std::string(entry.complete) + ")";
      else action = ":" + std::string(entry.argument) + ": ";
    }
    const std::string help = "[" + summary_of(entry, "[]:\\", true) + "]";
    const std::string long_name = "--" + std::string(entry.name) + (entry.argument.empty() ? "" : "=");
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
    if (entry.complete == "file") out += " -r -F";
    else if (entry.complete == "family") out += " -x -a " + shell_quoted(family_words(catalogue));
    else if (!entry.complete.empty()) out += " -x -a " + shell_quoted(entry.complete);
    else if (!entry.argument.empty()) out += " -x";
    out += " -d " + shell_quoted(summary_of(entry, "")) + "\n";
  }
  return out;
}

}  // namespace

std::string completion_script(std::string_view kind, const Catalogue& catalogue) {
  if (kind == "complete-bash") return bash_completion(catalogue);
  if (kind == "complete-zsh") return zsh_completion(catalogue);
  if (kind == "complete-fish") return fish_completion(catalogue);
  return {};
}

std::string family_list_text(const Catalogue& catalogue) {
  std::string out;
  for (const FamilyInfo& family : catalogue.families()) {
    std::string name(family.name);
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

std::string family_list_json(const Catalogue& catalogue) {
  std::string out;
  for (const FamilyInfo& family : catalogue.families()) {
    out.append("{\"name\":");
    out.append(json_string(family.name));
    out.append(",\"title\":");
    out.append(json_string(family.title));
    out.append(",\"algorithm\":");
    out.append(json_string(family.algorithm));
    out.append(",\"kind\":");
    out.append(json_string(kind_name(family.kind)));
    out.append(",\"standard\":");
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
