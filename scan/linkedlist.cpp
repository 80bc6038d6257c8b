#include "scan/linkedlist.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tabscout {

ReportNode::~ReportNode() {
  // Unlink the successors one by one so that no destructor call nests inside another.
  std::unique_ptr<ReportNode> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

void fail_out_of_memory() noexcept {
  std::fputs("out of memory!\n", stdout);
  std::fflush(stdout);
  // _Exit: other scanning threads may still run; no static destructor may race with them.
  std::_Exit(255);
}

std::unique_ptr<ReportNode> init() {
  try {
    return std::make_unique<ReportNode>();
  } catch (const std::bad_alloc&) {
    fail_out_of_memory();
  }
}

ReportNode* push(ReportNode* tail, std::string_view line) {
  auto node = init();
  std::copy_n(line.begin(), std::min(line.size(), node->text.size()), node->text.begin());
  tail->next = std::move(node);
  return tail->next.get();
}

void print_list(const ReportNode* node, std::FILE* out) {
  for (; node != nullptr; node = node->next.get()) {
    // A full line fills the buffer without a terminator; never read past it.
    const auto* end = std::find(node->text.begin(), node->text.end(), '\0');
    std::fwrite(node->text.data(), 1, static_cast<std::size_t>(end - node->text.begin()), out);
  }
}

void free_list(std::unique_ptr<ReportNode> node) noexcept { node.reset(); }

}  // namespace tabscout
