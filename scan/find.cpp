// The find record and the one report-line frame every scanner build prints.
#include <algorithm>
#include <cstdio>

#include "tabscout/engine.h"

namespace tabscout {
namespace {

// Copies the first min(text.size(), N) characters and returns that count. A 30-character text into
// 16 bytes keeps 16; bytes past the count keep what they held.
template <std::size_t N>
std::uint8_t copy_cut(std::array<char, N>& to, std::string_view text) noexcept {
  const std::size_t n = std::min(text.size(), N);
  std::copy_n(text.begin(), n, to.begin());
  return static_cast<std::uint8_t>(n);
}

}  // namespace

void Find::set_label(std::string_view text) noexcept { label_size_ = copy_cut(label_, text); }

void Find::set_digits(std::string_view text) noexcept { digits_size_ = copy_cut(digits_, text); }

std::size_t format_report_line(const Find& find, std::span<char> out) noexcept {
  // An empty buffer returns 0 here, before out.size() - 1 is computed in advance.
  if (out.empty()) return 0;
  std::size_t length = 0;
  // What snprintf wrote at `length`, cut where the buffer ends: the terminator always fits.
  const auto advance = [&](int n) {
    // With a 256-byte buffer, a snprintf result of 300 raises length to 255, so later calls get
    // size 1 and write only the terminator. A negative result adds nothing.
    length += n < 0 ? 0 : std::min(static_cast<std::size_t>(n), out.size() - length - 1);
  };
  const auto label = find.label();
  const auto offset = static_cast<unsigned long>(find.offset);
  // Curve finds print their digits in parentheses; other finds pad the label to 18 columns and
  // print the value in hex.
  if (find.curve)
    advance(std::snprintf(out.data(), out.size(), "%.*s ( %.*s ) %4i bytes found at 0x%08lx",
                          static_cast<int>(label.size()), label.data(), static_cast<int>(find.digits().size()),
                          find.digits().data(), find.size, offset));
  else
    advance(std::snprintf(out.data(), out.size(), "%-18.*s(0x%08x) %4i bytes found at 0x%08lx",
                          static_cast<int>(label.size()), label.data(), find.value, find.size, offset));
  // A zero total adds nothing.
  if (find.total != 0)
    advance(std::snprintf(out.data() + length, out.size() - length, ", total bytes present: %i%.*s",
                          find.total, static_cast<int>(find.remark().size()), find.remark().data()));
  // The newline comes last, so a cut line loses it first.
  advance(std::snprintf(out.data() + length, out.size() - length, "\n"));
  return length;
}

std::string report_line(const Find& find) {
  std::array<char, 256> text{};
  // The returned length excludes the terminator, so the string holds at most 255 characters.
  return {text.data(), format_report_line(find, text)};
}

std::string value_text(const Find& find) {
  // Curve values are given as digits; others as hex of at least eight digits, e.g. 0x0000beef.
  if (find.curve) return std::string(find.digits());
  std::array<char, 16> text{};
  const int n = std::snprintf(text.data(), text.size(), "0x%08x", find.value);
  return {text.data(), static_cast<std::size_t>(n)};
}

}  // namespace tabscout
