#include "front/options.h"

#include "front/output.h"

#include <getopt.h>
#include <sched.h>

#include <algorithm>
#include <array>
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
  OPTION_EXCLUDE,
  OPTION_LIST,
  OPTION_BYTE_ORDER,
  OPTION_NO_PROGRESS,
  OPTION_VERSION,
  OPTION_CATALOGUE,
  OPTION_MIN_CONFIDENCE,
  OPTION_FORMAT,
};

constexpr std::array<option, 19> LONG_OPTIONS{{
    {"files-from", required_argument, nullptr, OPTION_FILES_FROM},
    {"null", no_argument, nullptr, '0'},
    {"follow", no_argument, nullptr, 'L'},
    {"decompress", no_argument, nullptr, 'z'},
    {"json", no_argument, nullptr, OPTION_JSON},
    {"addresses", no_argument, nullptr, OPTION_ADDRESSES},
    {"only", required_argument, nullptr, OPTION_ONLY},
    {"exclude", required_argument, nullptr, OPTION_EXCLUDE},
    {"list", no_argument, nullptr, OPTION_LIST},
    {"jobs", required_argument, nullptr, 'j'},
    {"byte-order", required_argument, nullptr, OPTION_BYTE_ORDER},
    {"no-progress", no_argument, nullptr, OPTION_NO_PROGRESS},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {"catalogue", required_argument, nullptr, OPTION_CATALOGUE},
    {"min-confidence", required_argument, nullptr, OPTION_MIN_CONFIDENCE},
    {"format", required_argument, nullptr, OPTION_FORMAT},
    {"summary", no_argument, nullptr, 'S'},
    {nullptr, 0, nullptr, 0},
}};

// ':' first: a missing argument comes back as ':' rather than '?'.
constexpr const char* SHORT_OPTIONS = ":0Lzj:hS";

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
    std::string name(item);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto index = catalogue.family_index(name);
    if (!index)
      return "unknown family " + quoted(item) + " in " + std::string(option) +
             "; 'tabscout --list' shows the family names";
    selection.add(*index);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return std::nullopt;
}

// The option as the user wrote it, for messages: "--only" or "-j".
std::string option_name(int code, int argc, char* const argv[]) {
  if (optind >= 1 && optind <= argc && argv[optind - 1] != nullptr) {
    std::string_view written = argv[optind - 1];
    if (written.starts_with("--")) return std::string(written.substr(0, written.find('=')));
  }
  if (code > 0 && code < 256) return std::string("-") + static_cast<char>(code);
  for (const option& o : LONG_OPTIONS)
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  return "?";
}

}  // namespace

unsigned default_jobs() noexcept {
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1U, MAX_JOBS);
}

ParsedOptions parse_options(int argc, char* argv[]) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  o.jobs = default_jobs();
  std::vector<std::string> only_lists;
  std::vector<std::string> exclude_lists;
  bool help = false;
  bool version = false;
  bool list = false;

  optind = 0;  // glibc: 0 starts a fresh scan, so the function may be called again
  opterr = 0;  // the messages are ours
  int code = 0;
  while ((code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS.data(), nullptr)) != -1) {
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
      case OPTION_JSON: o.json = true; break;
      case OPTION_FORMAT:
        if (value == "text" || value == "json" || value == "cbom") {
          o.json = value == "json";
          o.cbom = value == "cbom";
        } else {
          parsed.error = "invalid format " + quoted(value) + " (text, json or cbom)";
          return parsed;
        }
        break;
      case 'S': o.summary = true; break;
      case OPTION_ADDRESSES: o.addresses = true; break;
      case OPTION_ONLY:
      case OPTION_EXCLUDE:
        // Named after the catalogue is loaded: --catalogue may come later and add families.
        (code == OPTION_ONLY ? only_lists : exclude_lists).emplace_back(value);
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
      case OPTION_NO_PROGRESS: o.progress = false; break;
      case 'h': help = true; break;
      case OPTION_VERSION: version = true; break;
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
  FamilySelection excluded;
  for (const auto& [lists, selection, name] : {std::tuple{&only_lists, &only, "--only"}, std::tuple{&exclude_lists, &excluded, "--exclude"}})
    for (const auto& names : *lists)
      if (auto error = add_families(catalogue_of(o), names, name, *selection)) {
        parsed.error = std::move(*error);
        return parsed;
      }

  if (list) {
    if (!o.paths.empty() || o.files_from)
      parsed.error = "--list takes no inputs";
    o.action = Options::Action::list;
    return parsed;
  }

  const auto stdin_paths = std::count(o.paths.begin(), o.paths.end(), "-");
  if (o.cbom && (o.summary || o.json)) {
    parsed.error = "--format cbom writes one document; it takes no --summary or --json";
  } else if (stdin_paths > 1) {
    parsed.error = "standard input ('-') is given more than once";
  } else if (stdin_paths == 1 && o.files_from == "-") {
    parsed.error = "'--files-from -' and the input '-' would both read standard input";
  } else if (o.null_separated && !o.files_from) {
    parsed.error = "-0/--null applies to the --files-from list; --files-from is missing";
  } else if (o.paths.empty() && !o.files_from) {
    parsed.error = "no input; name files, '-' for standard input, or --files-from FILE";
  } else {
    if (!only_lists.empty() || !exclude_lists.empty()) {
      const std::size_t count = catalogue_of(o).families().size();
      o.families = only_lists.empty() ? FamilySelection::all(count) : only;
      for (std::size_t j = 0; j < count; ++j)
        if (excluded.contains(j)) o.families->remove(j);
      if (o.families->empty()) parsed.error = "--exclude leaves no family to scan";
    }
  }
  return parsed;
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  std::vector<std::string> owned{"tabscout"};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(owned.size()), argv.data());
}

std::string usage_text() {
  return "Usage: tabscout [OPTIONS] [PATH...]\n"
         "Find the constant tables of cryptographic algorithms (S-boxes, hash constants, CRC\n"
         "polynomials, ...) in files, archive members and standard input ('-').\n"
         "\n"
         "Inputs:\n"
         "      --files-from FILE  also scan the paths listed in FILE, one a line ('-': standard input)\n"
         "  -0, --null             the --files-from list is separated by NUL bytes\n"
         "  -L, --follow           follow symbolic links\n"
         "  -z, --decompress       scan compressed files decompressed\n"
         "\n"
         "What to find:\n"
         "      --only FAMILIES    scan these families only (comma-separated, repeatable)\n"
         "      --exclude FAMILIES leave these families out (applied after --only)\n"
         "      --byte-order ORDER le, be or both (default both)\n"
         "      --min-confidence LEVEL\n"
         "                         report finds of at least this confidence: low, medium (default)\n"
         "                         or high; low shows every find tabscout-serial shows\n"
         "      --catalogue FILE   also look for the families defined in FILE (repeatable)\n"
         "      --list             show the families (with --json: as JSON Lines), and exit\n"
         "\n"
         "Output:\n"
         "      --json             one JSON object per line: finds, errors, then a summary\n"
         "      --format FORMAT    text (the default), json (as --json) or cbom: one CycloneDX 1.6\n"
         "                         cryptography bill of materials for the whole run\n"
         "  -S, --summary          one line per input (or member) with finds: the algorithms found,\n"
         "                         each once, and its quantum-vulnerable and weak ones\n"
         "      --addresses        add the virtual address and section to text lines\n"
         "      --no-progress      no progress line on a terminal\n"
         "\n"
         "  -j, --jobs N           scan with N threads (default: the number of cores)\n"
         "  -h, --help             show this text and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Text lines are the report lines of tabscout-serial, prefixed with 'PATH:' when\n"
         "more than one input is scanned and with 'PATH:MEMBER:' for an archive member;\n"
         "big-endian finds end with ' [be]'.\n";
}

std::string version_text() { return "tabscout " TABSCOUT_VERSION "\n"; }

std::string usage_error_text(const std::string& error) {
  return "tabscout: " + error + "\nTry 'tabscout --help' for more information.\n";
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
