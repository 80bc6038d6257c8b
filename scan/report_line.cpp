#include <cstdarg>
#include <algorithm>
#include <cstdio>

#include "scan/detector.h"

namespace tabscout {

void write_line(MessageBuffer msg, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  std::vsnprintf(msg.data(), msg.size(), format, args);
  va_end(args);
}

IndexedLabel::IndexedLabel(std::string_view prefix, std::size_t index,
                           std::string_view suffix) noexcept {
  const int n = std::snprintf(text_, sizeof text_, "%.*s%zu%.*s", static_cast<int>(prefix.size()),
                              prefix.data(), index, static_cast<int>(suffix.size()), suffix.data());
  size_ = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof text_ - 1);
}

void write_report(MessageBuffer msg, std::string_view label, std::uint32_t value, std::int32_t count,
                  std::uint64_t offset) noexcept {
  write_line(msg, "%-18.*s(0x%08x) %4i bytes found at 0x%08lx\n", static_cast<int>(label.size()),
             label.data(), value, count, static_cast<unsigned long>(offset));
}

void write_completion(MessageBuffer msg, std::string_view label, std::uint32_t value,
                      std::int32_t count, std::uint64_t offset, std::int32_t total,
                      std::string_view remark) noexcept {
  write_line(msg, "%-18.*s(0x%08x) %4i bytes found at 0x%08lx, total bytes present: %i%.*s\n",
             static_cast<int>(label.size()), label.data(), value, count,
             static_cast<unsigned long>(offset), total, static_cast<int>(remark.size()),
             remark.data());
}

}  // namespace tabscout
