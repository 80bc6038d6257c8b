/*
 * Reads the whole file into the scan buffer from offset 0, scans it as one stretch on this thread,
 * and returns exactly one report list.
 */
#include <array>

#include "scan/scan_step.h"

namespace tabscout {

std::optional<ReportLists> scan_step(const InputFile& file, ScanBuffer& buffer) {
  if (!file.read_at(0, buffer.file_bytes())) return std::nullopt;
  std::array<char, MESSAGE_SIZE> message{};
  auto head = init();
  scan_stretch({buffer.bytes(), buffer.file_size()}, 0, buffer.file_size(), message, head.get());
  ReportLists lists;
  // Output order is trivial here: the single list holds every report.
  lists.push_back(std::move(head));
  return lists;
}

}  // namespace tabscout
