// The scan step of a scanner build: the sequential scan (tabscout-serial) or the parallel
// scan (tabscout-quiet, tabscout-trace). Each build links exactly one definition.
#pragma once

#include "scanner/input_file.h"

namespace tabscout::scanner {

enum class StepOutcome { complete, read_error };

// Scans the file and prints its report lines on standard output in file order. A read
// error ends the scan after the lines found before it.
StepOutcome scan_step(const InputFile& file);

}  // namespace tabscout::scanner
