// The scan step of a scanner build: the sequential scan (tabscout-serial) or the parallel
// scan (tabscout-quiet, tabscout-trace). Each build links exactly one definition.
#pragma once

#include <memory>
#include <vector>

#include "scan/linkedlist.h"
#include "scan/scan_loop.h"

namespace tabscout {

// Scans the whole file; returns the report lists in output order (one per scanning thread).
std::vector<std::unique_ptr<ReportNode>> scan_step(const ScanInput& in);

}  // namespace tabscout
