// A running process's memory as byte sources (--pid): its readable mappings, as
// /proc/PID/maps lists them, each read through /proc/PID/mem. Reading another process's
// memory takes the right to trace it (the same user and, under Yama's ptrace_scope 1, an
// ancestor, or CAP_SYS_PTRACE).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inputs/sources.h"
#include "tabscout/engine.h"

namespace tabscout::front {

struct ProcessMapping {
  std::uint64_t start = 0;  // its first virtual address
  std::uint64_t end = 0;    // past its last
  std::string name;         // the file mapped, "[heap]", "[stack]", ...; "[anonymous]" when none
};

class ProcessMemory {
 public:
  // Opens the process's memory and reads its map; nothing, with `error` set, when either fails.
  static std::optional<ProcessMemory> open(int pid, std::string& error);

  // The readable mappings, in address order; the kernel's own pages ([vvar], [vsyscall]), which
  // cannot be read through /proc/PID/mem, are left out.
  const std::vector<ProcessMapping>& mappings() const noexcept { return mappings_; }

  // One mapping's bytes, front to back; a read that fails ends it with that error.
  class Reader final : public ByteSource {
   public:
    Reader(const ProcessMemory& memory, const ProcessMapping& mapping) noexcept
        : fd_(memory.fd_.get()), mapping_(mapping) {}
    std::optional<std::size_t> read(std::span<std::uint8_t> out) override;
    int error_number() const noexcept override { return error_; }
    std::string error_text() const override { return error_ == 0 ? std::string() : errno_text(error_); }
    std::uint64_t position() const noexcept { return position_; }

   private:
    int fd_;
    const ProcessMapping& mapping_;
    std::uint64_t position_ = 0;
    int error_ = 0;
  };

 private:
  ProcessMemory(FileDescriptor fd, std::vector<ProcessMapping> mappings)
      : fd_(std::move(fd)), mappings_(std::move(mappings)) {}
  FileDescriptor fd_;
  std::vector<ProcessMapping> mappings_;
};

// The readable mappings listed in the text of a /proc/PID/maps file.
std::vector<ProcessMapping> readable_mappings(std::string_view maps);

}  // namespace tabscout::front
