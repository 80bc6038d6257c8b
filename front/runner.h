// The work of `tabscout`: the inputs walked in order, each scanned front to back with a scan
// state of its own (by up to `jobs` threads at once), and its finds and errors written in the
// order of the inputs, whatever the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "front/options.h"
#include "inputs/inputs.h"
#include "records/records.h"

namespace tabscout::front {

class Inventory;

struct RunSettings {
  Options options;
  bool show_path = false;  // more than one input: each line names its input
  ArchiveLimits limits;
  Inventory* inventory = nullptr;  // --format cbom: what every file holds, for one document
  // JSON Lines: after each file or member scanned, a record of it, {"type":"file","path":P,
  // "member":M,"bytes":N,"sha256":"HEX"} (sha256 null when it was not read whole), so that
  // JSON Lines shards hold what the inventory needs: every file, with or without finds.
  bool file_records = false;
  bool file_hashes = true;  // the file records' SHA-256 (false: null, and no hashing)
  // The catalogue compiled for the options' selection, shared by the run's threads; made from
  // the options where absent.
  std::shared_ptr<const CompiledSelection> compiled = nullptr;
  bool colour = false;     // colour the text lines (see colour.h)
  // What the scanning threads share: -q's stop at the first find, and the inputs that are
  // archives or compressed while -z is not given (for the hint at the end).
  struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> archives{0};
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

// The catalogue compiled for what the options select (families, byte orders, confidence).
std::shared_ptr<const CompiledSelection> compile_selection(const Options& options);

// Scans one input: a file or stream, or with decompression each member of an archive.
InputCounts scan_input(ScanTarget& target, const RunSettings& settings, Progress& progress, InputLines& lines);

struct RunTotals {
  Summary summary;
  bool output_closed = false;  // the reader of standard output went away
};

// Walks and scans every input, writing each input's lines to `out` (and its messages to
// standard error) in input order.
RunTotals run_inputs(const RunSettings& settings, Output& out, Progress& progress);

// The walk's settings for the options: -L, --files-from, -0, the globs and -t/-T.
InputOptions input_options_of(const Options& options);

// --files: the name of every file the run would scan, on `out`; what cannot be opened on
// standard error. The files counted in the summary, the errors too.
RunTotals list_files(const RunSettings& settings, Output& out);

// --pid: the readable mappings of a running process, each scanned as an input of its own
// whose finds carry their virtual address and the mapping's name; its lines name the input
// /proc/PID/mem.
RunTotals scan_process(const RunSettings& settings, Output& out, Progress& progress);

// The totals the progress line shows, where they are known before the walk: every input a
// regular file, named on the command line or in a list that is a regular file itself. Their
// bytes are not known under -z (the line counts decompressed bytes then), their count is.
struct KnownTotal {
  std::optional<std::uint64_t> bytes;
  std::uint64_t files = 0;
};
std::optional<KnownTotal> known_total(const Options& options);

// Whether the lines should name their input, as grep does: more than one input, a directory,
// or a list of inputs.
bool names_inputs(const Options& options);

}  // namespace tabscout::front
