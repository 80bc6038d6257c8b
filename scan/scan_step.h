// The scan step of a scanner build: the sequential scan (tabscout-serial) or the parallel
// scan (tabscout-quiet, tabscout-trace). Each build links exactly one definition.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "scan/linkedlist.h"
#include "scan/loader.h"
#include "scan/scan_loop.h"

namespace tabscout {

using ReportLists = std::vector<std::unique_ptr<ReportNode>>;

// Reads the file into the scan buffer and scans it; returns the report lists in output order
// (one per scanning thread), or nothing when the file could not be read.
std::optional<ReportLists> scan_step(const InputFile& file, ScanBuffer& buffer);

}  // namespace tabscout
