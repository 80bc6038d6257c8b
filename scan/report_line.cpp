// The report frame detectors fill in: the find record of a match.
#include <algorithm>
#include <cstdio>

#include "scan/detector.h"

namespace tabscout {

IndexedLabel::IndexedLabel(std::string_view prefix, std::size_t index,
                           std::string_view suffix) noexcept {
  const int n = std::snprintf(text_, sizeof text_, "%.*s%zu%.*s", static_cast<int>(prefix.size()),
                              prefix.data(), index, static_cast<int>(suffix.size()), suffix.data());
  // snprintf returns the length the full text would need, so a too-long label is clamped to what
  // was kept: a 20-character text in a 16-byte buffer gives size_ 15. A negative return, an
  // encoding error, gives 0.
  size_ = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof text_ - 1);
}

void write_report(Report& out, std::string_view label, std::uint32_t value, std::int32_t count,
                  std::uint64_t offset) noexcept {
  out.find.set_label(label);
  out.find.value = value;
  out.find.size = count;
  out.find.offset = offset;
  // Copies the report's byte order into the find, so each find records which order was tried.
  out.find.order = out.order;
  // Setting made is what makes the caller deliver the find.
  out.made = true;
}

void write_completion(Report& out, std::string_view label, std::uint32_t value, std::int32_t count,
                      std::uint64_t offset, std::int32_t total, std::string_view remark) noexcept {
  // Fills the same fields as write_report, then adds the total and the remark on top.
  write_report(out, label, value, count, offset);
  out.find.total = total;
  out.find.set_remark(remark);
}

}  // namespace tabscout
