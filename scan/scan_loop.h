// The scan loop: offers the positions of a stretch of the file to the detectors, collects
// their report lines and skips the bytes of each match.
#pragma once

#include <cstdint>
#include <span>

#include "scan/detector.h"
#include "scan/linkedlist.h"
#include "tabscout/engine.h"

namespace tabscout {

struct ScanInput {
  std::span<const std::uint8_t> buffer;  // the scan buffer: file_size + SCAN_PADDING bytes
  std::uint64_t file_size;
};

enum class ScanMode {
  filtered,  // only the detectors the prefilter names at a position are called
  plain,     // every detector at every position: the reference the fast path must equal
};

// Scans the positions [begin, end) and appends every report line after `tail`; returns the
// new tail. After a match of n bytes at i the scan goes on at i + n when the match ends
// inside the file, else at i + 1; a skip reaching `end` or beyond ends the stretch.
ReportNode* scan_stretch(const ScanInput& in, std::uint64_t begin, std::uint64_t end,
                         MessageBuffer msg, ReportNode* tail, ScanMode mode = ScanMode::filtered);


}  // namespace tabscout
