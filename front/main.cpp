// tabscout: finds implementations of cryptographic algorithms in files, directories, archives
// and streams by their constant tables. Prints one line (or JSON object) per find.
//
// Exit status: 0 something was found, 1 nothing was found, 2 an input could not be scanned
// or the command line was wrong. A reader of standard output that goes away ends the run
// quietly with the status of the finds so far, as ripgrep does (`tabscout DIR | head -1`);
// -q gives 0 at its first find whatever failed before, as grep does.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "front/hints.h"
#include "front/options.h"
#include "front/runner.h"
#include "mapping/mapped_file.h"
#include "records/records.h"

namespace {

using namespace tabscout::front;

// Writes a message to standard error; a failure there has nowhere to be told.
int print_error(const std::string& text, int status) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return status;
}

// Writes what an action prints (--help, --list, ...) to standard output. A write that fails is
// told with its reason, status 2; a reader that went away ends the run quietly, as a scan
// does.
int print(const std::string& text, int status) {
  Output out(STDOUT_FILENO, Output::Flushing::when_full);
  out.write(text);
  out.flush();
  if (out.state() != OutputState::failed) return status;
  const std::string reason = std::strerror(out.error_number());
  return print_error("tabscout: error writing standard output: " + reason + "\n", 2);
}

// Set when main returns: an exit before that comes from a library.
std::atomic<bool> main_returned{false};

int run(int argc, char** argv) try {
  // A reader that goes away shows as a write error we can stop on, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  const double started = monotonic_seconds();
  const ParsedOptions parsed = parse_options(argc, argv, isatty(STDIN_FILENO) == 1);
  if (!parsed.ok())
    return print_error(parsed.catalogue_error ? "tabscout: " + parsed.error + "\n" : usage_error_text(parsed.error), 2);
  const Options& options = parsed.options;
  switch (options.action) {
    case Options::Action::help: return print(usage_text(), 0);
    case Options::Action::version: return print(version_text(), 0);
    case Options::Action::generate: return print(completion_script(options.generate), 0);
    case Options::Action::list:
      return print(options.json ? family_list_json(catalogue_of(options), options.families)
                                : family_list_text(catalogue_of(options), options.families),
                   0);
    case Options::Action::type_list: return print(kind_list_text(), 0);
    case Options::Action::files:
    case Options::Action::scan: break;
  }
  if (const auto problem = input_usage_error(options.paths, {options.follow, options.files_from,
                                                             options.null_separated, {}, {}}))
    return print_error(usage_error_text(*problem), 2);

  // A reproducible document's moment is checked before anything is scanned.
  std::string epoch_error;
  const auto epoch = options.cbom ? source_date_epoch(std::getenv("SOURCE_DATE_EPOCH"), epoch_error) : std::nullopt;
  if (!epoch_error.empty()) return print_error("tabscout: " + epoch_error + "\n", 2);
  if (options.cbom && !Sha256::prepare()) return print_error("tabscout: out of memory\n", 2);

  if (options.action == Options::Action::files) {
    RunSettings settings{options, false, {}};
    settings.colour = use_colour(options.colour, isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"));
    Output out(STDOUT_FILENO, options.line_buffered ? Output::Flushing::every_write : Output::Flushing::automatic);
    const RunTotals totals = list_files(settings, out);
    out.flush();
    if (out.state() == OutputState::failed) {
      std::fprintf(stderr, "tabscout: error writing standard output: %s\n", std::strerror(out.error_number()));
      return 2;
    }
    return totals.summary.errors != 0 ? 2 : totals.summary.files != 0 ? 0 : 1;
  }

  Inventory inventory;
  RunSettings settings{options, options.with_filename.value_or(!options.pid && names_inputs(options)), {}};
  settings.inventory = options.cbom ? &inventory : nullptr;
  settings.compiled = compile_selection(options);
  settings.colour = !options.json && use_colour(options.colour, isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"));
  // -l and -c tell each input as soon as it is done, also into a pipe (`tabscout -l DIR | head -1`).
  const bool each_line = options.line_buffered || options.listing == Listing::files_with_matches ||
                         options.listing == Listing::count;
  Output out(STDOUT_FILENO, each_line ? Output::Flushing::every_write : Output::Flushing::automatic);
  Progress progress({.enabled = options.progress});
  if (isatty(STDOUT_FILENO)) out.set_before_write([&] { progress.clear(); });
  if (progress.active() && !options.pid)
    if (const auto total = known_total(options)) progress.set_total(total->bytes, total->files);
  progress.start();
  RunTotals totals = options.pid ? scan_process(settings, out, progress) : run_inputs(settings, out, progress);
  progress.finish();
  totals.summary.elapsed_s = monotonic_seconds() - started;
  const Summary& summary = totals.summary;
  const bool quiet = options.listing == Listing::quiet;
  if (options.json && !quiet) make_writer(Format::json, out)->summary(summary);
  if (options.cbom && !quiet)
    out.write(inventory.document(catalogue_of(options), epoch.value_or(moment_now()), TABSCOUT_VERSION));
  if (options.stats && !options.json && !quiet) out.write(final_summary_line(summary).substr(std::strlen("tabscout: ")));
  // The ways this machine was found fastest, for comparing runs across machines.
  if (options.stats && settings.compiled) {
    const auto input = tabscout::mapping::chosen_input_path();
    const std::string paths = "tabscout: input " +
                              std::string(input ? tabscout::mapping::input_path_name(*input) : "read") +
                              ", probe " + std::string(settings.compiled->probe_path()) + "\n";
    std::fputs(paths.c_str(), stderr);
  }
  out.flush();
  if (out.state() == OutputState::failed) {
    std::fprintf(stderr, "tabscout: error writing standard output: %s\n", std::strerror(out.error_number()));
    return 2;
  }
  const int found = summary.finds != 0 ? 0 : 1;
  if (quiet && summary.finds != 0) return 0;
  if (out.state() == OutputState::closed || totals.output_closed) return summary.errors != 0 ? 2 : found;
  const std::uint64_t archives = settings.shared->archives.load();
  if (archives != 0 && !options.no_messages && !quiet) std::fputs(archive_hint(archives).c_str(), stderr);
  if (!options.stats) print_final_summary(summary);
  return summary.errors != 0 ? 2 : found;
} catch (const std::bad_alloc&) {
  // Memory ran short outside any one input's scan (which ends that input alone).
  std::fputs("tabscout: out of memory\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // libarchive ends the process with exit(1) when memory runs short inside it, after its own
  // message: status 1 would tell that nothing was found.
  std::atexit([] {
    if (!main_returned.load()) std::_Exit(2);
  });
  const int status = run(argc, argv);
  main_returned = true;
  return status;
}
