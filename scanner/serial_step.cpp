#include "scanner/report.h"
#include "scanner/scan_step.h"

namespace tabscout::scanner {

StepOutcome scan_step(const InputFile& file) {
  ScanState state(Catalogue::detectors());
  FileStretchSource source(file, 0);
  PrintedLines lines(stdout);
  ScanOptions options;
  options.size = static_cast<std::uint64_t>(file.size());
  const ScanResult result = scan(state, source, lines, options);
  if (result.status == ScanStatus::out_of_memory) fail_out_of_memory();
  return result.status == ScanStatus::complete ? StepOutcome::complete : StepOutcome::read_error;
}

}  // namespace tabscout::scanner
