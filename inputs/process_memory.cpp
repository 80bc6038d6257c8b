/*
 * Finds a process's readable mappings by parsing the text of /proc/PID/maps, and reads each
 * mapping with pread on /proc/PID/mem. ProcessMemory::open keeps the mem descriptor and the parsed
 * list; a Reader holds that descriptor's number and a reference to one mapping, so the
 * ProcessMemory must outlive its Readers.
 */
#include "inputs/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace tabscout::front {
namespace {

std::optional<std::uint64_t> hex_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Empty text, a non-hex byte or a value beyond 64 bits gives nothing, and the caller skips the
  // line.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<ProcessMapping> readable_mappings(std::string_view maps) {
  // Each line: START-END PERMS OFFSET DEV INODE [NAME], the name after blanks and kept whole
  // (it may hold blanks).
  std::vector<ProcessMapping> mappings;
  while (!maps.empty()) {
    const std::size_t newline = maps.find('\n');
    std::string_view line = maps.substr(0, newline);
    maps.remove_prefix(newline == std::string_view::npos ? maps.size() : newline + 1);
    std::string_view fields[5];
    for (std::string_view& field : fields) {
      while (line.starts_with(' ')) line.remove_prefix(1);
      const std::size_t blank = line.find(' ');
      field = line.substr(0, blank);
      line.remove_prefix(blank == std::string_view::npos ? line.size() : blank);
    }
    while (line.starts_with(' ')) line.remove_prefix(1);
    const std::size_t dash = fields[0].find('-');
    // "7f00-7f10 r--p 00000000 08:01 1234 /lib/x.so" gives start 0x7f00, end 0x7f10 and name
    // "/lib/x.so"; a permission field not starting with "r" drops the line.
    if (dash == std::string_view::npos || !fields[1].starts_with('r')) continue;
    const auto start = hex_number(fields[0].substr(0, dash));
    const auto end = hex_number(fields[0].substr(dash + 1));
    if (!start || !end || *end <= *start) continue;
    if (line == "[vvar]" || line == "[vvar_vclock]" || line == "[vsyscall]") continue;
    mappings.push_back({*start, *end, line.empty() ? "[anonymous]" : std::string(line)});
  }
  return mappings;
}

std::optional<ProcessMemory> ProcessMemory::open(int pid, std::string& error) {
  const std::string folder = "/proc/" + std::to_string(pid);
  FileDescriptor fd(::open((folder + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    // errno is saved before the message strings are built, since their allocation may change it.
    const int reason = errno;
    error = "process " + std::to_string(pid) + ": " +
            (reason == ENOENT ? std::string("no such process")
             : reason == EACCES || reason == EPERM
                 ? errno_text(reason) + " (reading another process's memory takes the right to trace it)"
                 : errno_text(reason));
    return std::nullopt;
  }
  std::ifstream maps(folder + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  // The stream fails when the maps file could not be opened; the list would otherwise come out
  // empty.
  if (!maps) {
    error = "process " + std::to_string(pid) + ": its map cannot be read";
    return std::nullopt;
  }
  return ProcessMemory(std::move(fd), readable_mappings(text.str()));
}

std::optional<std::size_t> ProcessMemory::Reader::read(std::span<std::uint8_t> out) {
  // position_ advances by at most `want`, so it never passes the mapping's length and `left`
  // cannot wrap.
  const std::uint64_t left = mapping_.end - mapping_.start - position_;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left));
  if (want == 0) return 0;
  for (;;) {
    // Offsets in /proc/PID/mem are virtual addresses, so start plus position is the mapping's next
    // unread byte.
    const ssize_t got = pread(fd_, out.data(), want, static_cast<off_t>(mapping_.start + position_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return std::nullopt;
    }
    position_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
}

}  // namespace tabscout::front
