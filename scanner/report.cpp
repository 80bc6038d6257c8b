#include "scanner/report.h"

#include <array>
#include <cstdlib>
#include <new>

namespace tabscout::scanner {

void fail_out_of_memory() noexcept {
  std::fputs("out of memory!\n", stdout);
  std::fflush(stdout);
  // _Exit: other scanning threads may still run; no static destructor may race with them.
  std::_Exit(255);
}

void PrintedLines::on_find(const Find& find) {
  std::array<char, 256> line{};
  std::fwrite(line.data(), 1, format_report_line(find, line), out_);
}

void HeldLines::on_find(const Find& find) {
  std::array<char, 256> line{};
  const std::size_t length = format_report_line(find, line);
  try {
    text_.append(line.data(), length);
  } catch (const std::bad_alloc&) {
    fail_out_of_memory();
  }
}

void HeldLines::print(std::FILE* out) const { std::fwrite(text_.data(), 1, text_.size(), out); }

}  // namespace tabscout::scanner
