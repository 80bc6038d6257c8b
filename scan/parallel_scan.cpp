// The parallel scan: the file's offsets are cut into one contiguous stretch per thread; each
// thread scans its stretch into its own message buffer and report list, and the lists are
// printed in thread order afterwards, which keeps the output in file order.
#include <omp.h>

#include <array>
#include <atomic>
#include <cstdio>

#include "scan/scan_step.h"

namespace tabscout {

// The largest thread team, and the number of per-thread slots.
constexpr int ALLOWEDTHREADS = 16;

std::optional<ReportLists> scan_step(const InputFile& file, ScanBuffer& buffer) {
  const ScanInput in{buffer.bytes(), buffer.file_size()};
  std::atomic<bool> read_failed{false};
  struct Slot {
    std::array<char, MESSAGE_SIZE> message{};
    std::unique_ptr<ReportNode> head;
  };
  std::array<Slot, ALLOWEDTHREADS> slots;
  int thread_count = 1;

  // The runtime's default team size, held to ALLOWEDTHREADS whatever it says.
  const int team = std::min(omp_get_max_threads(), ALLOWEDTHREADS);
#pragma omp parallel num_threads(team)
  {
    const int t = omp_get_thread_num();
    const int threads = omp_get_num_threads();
    if (t == 0) {
      thread_count = threads;
#ifdef TABSCOUT_TRACE
      std::printf("Number of threads = %d\n", threads);
#endif
    }
#ifdef TABSCOUT_TRACE
    std::printf("Thread %d starting...\n", t);
#endif
    Slot& slot = slots[static_cast<std::size_t>(t)];
    slot.head = init();
    const Stretch s = stretch_of(in.file_size, static_cast<std::uint64_t>(threads),
                                 static_cast<std::uint64_t>(t));
    // Each thread reads its own stretch: loading runs in parallel too. The scan of a stretch
    // looks past its end, so it starts only when every stretch has been read.
    if (!file.read_at(s.begin, buffer.file_bytes().subspan(s.begin, s.end - s.begin)))
      read_failed.store(true, std::memory_order_relaxed);
#pragma omp barrier
    if (!read_failed.load(std::memory_order_relaxed))
      scan_stretch(in, s.begin, s.end, slot.message, slot.head.get());
#pragma omp barrier
  }
  if (read_failed.load()) return std::nullopt;

  ReportLists lists;
  for (int t = 0; t < thread_count; ++t) lists.push_back(std::move(slots[static_cast<std::size_t>(t)].head));
  return lists;
}

}  // namespace tabscout
