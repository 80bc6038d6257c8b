// Report lines of the scanner builds: each find as the one frame prints it, written to
// standard output at once or held until earlier stretches are printed.
#pragma once

#include <cstdio>
#include <string>

#include "tabscout/engine.h"

namespace tabscout::scanner {

// Prints "out of memory!" and ends the process at once with status 255 (from any thread).
[[noreturn]] void fail_out_of_memory() noexcept;

// Writes each line as it is found.
class PrintedLines final : public FindSink {
 public:
  explicit PrintedLines(std::FILE* out) noexcept : out_(out) {}
  void on_find(const Find& find) override;

 private:
  std::FILE* out_;
};

// Holds the lines of one stretch, back to back, until they can be printed in order.
class HeldLines final : public FindSink {
 public:
  void on_find(const Find& find) override;
  void print(std::FILE* out) const;

 private:
  std::string text_;
};

}  // namespace tabscout::scanner
