/*
 * Runs the single-threaded scan: one scan state over the whole file, lines printed as found, from
 * a mapping of a regular file or else by positional reads from offset 0. An out-of-memory ends the
 * process; any other incomplete status is a read error.
 */
#include "scanner/report.h"
#include "scanner/scan_step.h"

namespace tabscout::scanner {

StepOutcome scan_step(const InputFile& file) {
  ScanState state(Catalogue::detectors());
  PrintedLines lines(stdout);
  ScanOptions options;
  options.size = static_cast<std::uint64_t>(file.size());
  if (const auto mapped = file.map()) {
    // Scanned where it lies; the pages passed are dropped as the scan moves on.
    std::uint64_t passed = 0;
    // Lets stop_requested end the scan once the mapping has lost the rest of its pages.
    lines.watch(&*mapped);
    const ScanResult result = scan(state, mapped->bytes(), lines, options,
                                   [&](std::uint64_t offset) { mapped->passed(passed, offset); });
    if (result.status == ScanStatus::out_of_memory) fail_out_of_memory();
    // A file that shrank under the scan read as zeros past its end, so even a completed scan
    // reports a read error then.
    return result.status == ScanStatus::complete && !mapped->shrank() ? StepOutcome::complete
                                                                       : StepOutcome::read_error;
  }
  FileStretchSource source(file, 0);
  const ScanResult result = scan(state, source, lines, options);
  if (result.status == ScanStatus::out_of_memory) fail_out_of_memory();
  return result.status == ScanStatus::complete ? StepOutcome::complete : StepOutcome::read_error;
}

}  // namespace tabscout::scanner
