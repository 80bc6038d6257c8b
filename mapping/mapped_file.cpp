#include "mapping/mapped_file.h"

#include <linux/magic.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <mutex>

namespace tabscout::mapping {
namespace {

// The mappings the guard covers. The handler reads them without a lock: each slot is claimed
// with a compare-and-swap on `end` before its `begin` is set, and cleared before its memory
// is unmapped.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // 0: free
  std::atomic<int> fd{-1};             // the mapped file, whose length tells a shrink
  std::atomic<bool> shrank{false};
  std::atomic<bool> lost_rest{false};
  std::atomic<bool> writable{false};  // a range mapped by someone else, who may write to it
};
constexpr std::size_t SLOTS = 256;  // one per scanning thread's open file is plenty
std::array<Slot, SLOTS> slots;

struct sigaction previous {};
std::uintptr_t page_size = 4096;  // set before the guard is installed

void on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (end == 0 || address < slot.begin.load(std::memory_order_acquire) || address >= end) continue;
    const std::uintptr_t page = address & ~(page_size - 1);
    // Zeros over the missing page; the faulting read then runs again and reads them. A file
    // that now ends before this page has lost every page after it too: zeros over all of
    // them at once (fstat is safe in a signal handler).
    std::uintptr_t length = page_size;
    struct stat file {};
    const bool past_end = fstat(slot.fd.load(std::memory_order_relaxed), &file) == 0 && file.st_size >= 0 &&
                          static_cast<std::uintptr_t>(file.st_size) <= page - slot.begin.load(std::memory_order_relaxed);
    if (past_end) length = ((end + page_size - 1) & ~(page_size - 1)) - page;
    // A range mapped by someone else, who may write to it, gets writable zeros.
    const int access = slot.writable.load(std::memory_order_relaxed) ? PROT_READ | PROT_WRITE : PROT_READ;
    if (mmap(reinterpret_cast<void*>(page), length, access, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      slot.shrank.store(true, std::memory_order_relaxed);
      if (past_end) slot.lost_rest.store(true, std::memory_order_relaxed);
      return;
    }
    break;
  }
  // Not ours, or no page to be had: what would have happened without the guard.
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  ::signal(SIGBUS, SIG_DFL);
  raise(SIGBUS);
}

bool install_guard() noexcept {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, &previous) == 0;
  });
  return installed;
}

int claim_slot(std::uintptr_t begin, std::uintptr_t end, int fd, bool writable) noexcept {
  for (std::size_t i = 0; i < SLOTS; ++i) {
    std::uintptr_t free = 0;
    // A placeholder end that covers nothing until begin is set.
    if (slots[i].end.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) {
      slots[i].fd.store(fd, std::memory_order_relaxed);
      slots[i].shrank.store(false, std::memory_order_relaxed);
      slots[i].lost_rest.store(false, std::memory_order_relaxed);
      slots[i].writable.store(writable, std::memory_order_relaxed);
      slots[i].begin.store(begin, std::memory_order_release);
      slots[i].end.store(end, std::memory_order_release);
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

bool on_kernel_file_system(int fd) noexcept {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

std::optional<MappedFile> MappedFile::map(int fd, std::uint64_t size) noexcept {
  if (size == 0 || size > SIZE_MAX || on_kernel_file_system(fd) || !install_guard()) return std::nullopt;
  const auto length = static_cast<std::size_t>(size);
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (base == MAP_FAILED) return std::nullopt;
  madvise(base, length, MADV_SEQUENTIAL);
  const auto begin = reinterpret_cast<std::uintptr_t>(base);
  const int slot = claim_slot(begin, begin + length, fd, false);
  if (slot < 0) {
    munmap(base, length);
    return std::nullopt;
  }
  return MappedFile(static_cast<const std::uint8_t*>(base), length, fd, slot);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : base_(other.base_), size_(other.size_), fd_(other.fd_), slot_(other.slot_) {
  other.slot_ = -1;
}

MappedFile::~MappedFile() {
  if (slot_ < 0) return;
  Slot& slot = slots[static_cast<std::size_t>(slot_)];
  // Covering nothing before the memory goes, free after.
  slot.begin.store(UINTPTR_MAX, std::memory_order_release);
  munmap(const_cast<std::uint8_t*>(base_), size_);
  slot.end.store(0, std::memory_order_release);
}

GuardedRange::GuardedRange(std::span<const std::uint8_t> bytes) noexcept : slot_(-1) {
  if (bytes.empty() || !install_guard()) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  slot_ = claim_slot(begin, begin + bytes.size(), -1, true);
}

GuardedRange::~GuardedRange() {
  if (slot_ < 0) return;
  Slot& slot = slots[static_cast<std::size_t>(slot_)];
  slot.begin.store(UINTPTR_MAX, std::memory_order_release);
  slot.end.store(0, std::memory_order_release);
}

bool GuardedRange::lost() const noexcept {
  return slot_ >= 0 && slots[static_cast<std::size_t>(slot_)].shrank.load(std::memory_order_relaxed);
}

void MappedFile::release(std::uint64_t from, std::uint64_t to) const noexcept {
  const std::uint64_t page = page_size;
  const std::uint64_t first = from / page * page;
  const std::uint64_t last = std::min<std::uint64_t>(to, size_) / page * page;
  if (slot_ < 0 || last <= first) return;
  madvise(const_cast<std::uint8_t*>(base_) + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}

bool MappedFile::shrank() const noexcept {
  if (slot_ < 0) return false;
  if (slots[static_cast<std::size_t>(slot_)].shrank.load(std::memory_order_relaxed)) return true;
  struct stat info {};
  return fstat(fd_, &info) == 0 && info.st_size >= 0 && static_cast<std::uint64_t>(info.st_size) < size_;
}

bool MappedFile::lost_rest() const noexcept {
  return slot_ >= 0 && slots[static_cast<std::size_t>(slot_)].lost_rest.load(std::memory_order_relaxed);
}

}  // namespace tabscout::mapping
