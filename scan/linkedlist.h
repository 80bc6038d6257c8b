// The report list: the lines a scan found, in the order found, behind an empty head node.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

#include "scan/detector.h"

namespace tabscout {

struct ReportNode {
  std::array<char, MESSAGE_SIZE> text{};  // a zero-terminated report line
  std::unique_ptr<ReportNode> next;

  ReportNode() = default;
  ReportNode(const ReportNode&) = delete;
  ReportNode& operator=(const ReportNode&) = delete;
  // Releases the rest of the list iteratively: a list may hold millions of nodes.
  ~ReportNode();
};

// A new empty node, the head of a new list. Ends the process with "out of memory!" and
// status 255 when the node cannot be allocated.
std::unique_ptr<ReportNode> init();

// Appends a copy of the line (at most MESSAGE_SIZE characters) after the tail and returns the
// new tail. Ends the process like `init` when the node cannot be allocated.
ReportNode* push(ReportNode* tail, std::string_view line);

// Writes the text of the node and of every node after it; a null node writes nothing.
void print_list(const ReportNode* node, std::FILE* out);

// Releases the node and every node after it.
void free_list(std::unique_ptr<ReportNode> node) noexcept;

// Prints "out of memory!" and ends the process at once with status 255 (from any thread).
[[noreturn]] void fail_out_of_memory() noexcept;

}  // namespace tabscout
