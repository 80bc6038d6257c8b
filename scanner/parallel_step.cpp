// The parallel scan: the file's offsets are cut into one contiguous stretch per thread; each
// thread streams its stretch through its own window, and its lines are written in thread
// order as the scan goes (OrderedLines), which keeps the output in file order with bounded
// memory. The threads share one scan state: its found-sets are completed exactly once, by
// whichever thread meets the last member.
#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

#include "scanner/report.h"
#include "scanner/scan_step.h"

namespace tabscout::scanner {

// The largest thread team, and the number of per-thread slots.
constexpr int ALLOWEDTHREADS = OrderedLines::MAX_STRETCHES;

StepOutcome scan_step(const InputFile& file) {
  const auto size = static_cast<std::uint64_t>(file.size());
  ScanState state(Catalogue::detectors());
  OrderedLines lines(stdout);
  std::array<ScanStatus, ALLOWEDTHREADS> statuses{};
  int thread_count = 1;

  std::atomic<bool> shrank = false;
  // The runtime's default team size, held to ALLOWEDTHREADS whatever it says.
  const int team = std::min(omp_get_max_threads(), ALLOWEDTHREADS);
#pragma omp parallel num_threads(team)
  {
    const int t = omp_get_thread_num();
    const int threads = omp_get_num_threads();
    lines.join(threads);
    if (t == 0) {
      thread_count = threads;
#ifdef TABSCOUT_TRACE
      std::printf("Number of threads = %d\n", threads);
#endif
    }
#ifdef TABSCOUT_TRACE
    std::printf("Thread %d starting...\n", t);
#endif
    OrderedLines::Stretch sink(lines, t);
    ScanStatus& status = statuses[static_cast<std::size_t>(t)];
    const Stretch s = stretch_of(size, static_cast<std::uint64_t>(threads), static_cast<std::uint64_t>(t));
    ScanOptions options;
    options.size = size;
    // A regular file is scanned where it lies, each thread in a mapping of its own (faults in
    // one mapping contend for its page tables), dropping the pages it has passed.
    if (const auto mapped = file.map()) {
      std::uint64_t passed = s.begin;
      sink.watch(&*mapped);
      status = scan_stretch(state, mapped->bytes(), s, sink, options, [&](std::uint64_t offset) {
                 mapped->passed(passed, offset);
               }).status;
      if (mapped->shrank()) shrank = true;
    } else {
      FileStretchSource source(file, s.begin);
      status = scan_stretch(state, source, s, sink, options).status;
    }
    lines.finish(t, status);
  }
  const auto first = statuses.begin();
  const auto last = first + thread_count;
  if (std::find(first, last, ScanStatus::out_of_memory) != last) fail_out_of_memory();
  // The lines of the stretches up to a read error are written, then the error; a file that
  // shrank under the scan read as zeros past its end: an error once every line is written.
  if (shrank || std::find(first, last, ScanStatus::read_error) != last) return StepOutcome::read_error;
  return StepOutcome::complete;
}

}  // namespace tabscout::scanner
