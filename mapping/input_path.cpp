#include "mapping/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tabscout::mapping {

namespace {

using Clock = std::chrono::steady_clock;

// Time of reading the sample through a window of 1 MiB, as the scan's window reads it.
std::optional<double> read_seconds(int fd) {
  constexpr std::size_t WINDOW = std::size_t{1} << 20;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(WINDOW);
  const auto start = Clock::now();
  for (std::uint64_t at = 0; at < SAMPLE_BYTES;) {
    const ssize_t got = ::pread(fd, buffer.get(), WINDOW, static_cast<off_t>(at));
    if (got <= 0) return std::nullopt;
    at += static_cast<std::uint64_t>(got);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Time of mapping the sample, touching each of its pages as a scan in place does, and
// dropping it again.
std::optional<double> map_seconds(int fd) {
  const auto start = Clock::now();
  void* base = ::mmap(nullptr, SAMPLE_BYTES, PROT_READ, MAP_PRIVATE, fd, 0);
  if (base == MAP_FAILED) return std::nullopt;
  ::madvise(base, SAMPLE_BYTES, MADV_SEQUENTIAL);
  const auto* bytes = static_cast<const volatile std::uint8_t*>(base);
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::uint8_t sum = 0;
  for (std::uint64_t at = 0; at < SAMPLE_BYTES; at += page) sum = static_cast<std::uint8_t>(sum + bytes[at]);
  ::munmap(base, SAMPLE_BYTES);
  [[maybe_unused]] volatile std::uint8_t kept = sum;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

InputPath measure(int fd) {
  // The first read brings the sample into the page cache, so that neither way pays the disk.
  if (!read_seconds(fd)) return InputPath::read;
  double read = 1e9;
  double map = 1e9;
  for (int round = 0; round < 2; ++round) {
    const auto r = read_seconds(fd);
    const auto m = map_seconds(fd);
    if (!r || !m) return InputPath::read;
    read = std::min(read, *r);
    map = std::min(map, *m);
  }
  return map < read ? InputPath::map : InputPath::read;
}

std::atomic<int> chosen{-1};
std::mutex measuring;

}  // namespace

std::string_view input_path_name(InputPath path) noexcept { return path == InputPath::map ? "map" : "read"; }

std::optional<InputPath> parse_input_path(std::string_view name) noexcept {
  if (name == "read") return InputPath::read;
  if (name == "map") return InputPath::map;
  return std::nullopt;
}

InputPath input_path_for(int fd, std::uint64_t size) noexcept {
  if (const int known = chosen.load(std::memory_order_acquire); known >= 0) return static_cast<InputPath>(known);
  std::lock_guard lock(measuring);
  if (const int known = chosen.load(std::memory_order_relaxed); known >= 0) return static_cast<InputPath>(known);
  InputPath path = InputPath::read;
  if (const auto named = forced_input_path()) {
    path = *named;
  } else if (size < SAMPLE_BYTES) {
    return InputPath::read;  // too short to tell: a later, longer file decides
  } else {
    try {
      path = measure(fd);
    } catch (...) {
      path = InputPath::read;
    }
  }
  chosen.store(static_cast<int>(path), std::memory_order_release);
  return path;
}

std::optional<InputPath> forced_input_path() noexcept {
  const char* forced = std::getenv("TABSCOUT_INPUT");
  return forced != nullptr ? parse_input_path(forced) : std::nullopt;
}

std::optional<InputPath> chosen_input_path() noexcept {
  const int known = chosen.load(std::memory_order_acquire);
  if (known < 0) return std::nullopt;
  return static_cast<InputPath>(known);
}

}  // namespace tabscout::mapping
