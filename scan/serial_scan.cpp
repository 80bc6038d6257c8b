#include <array>

#include "scan/scan_step.h"

namespace tabscout {

std::vector<std::unique_ptr<ReportNode>> scan_step(const ScanInput& in) {
  std::array<char, MESSAGE_SIZE> message{};
  auto head = init();
  scan_stretch(in, 0, in.file_size, message, head.get());
  std::vector<std::unique_ptr<ReportNode>> lists;
  lists.push_back(std::move(head));
  return lists;
}

}  // namespace tabscout
