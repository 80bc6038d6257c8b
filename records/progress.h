// The progress line on standard error: bytes and files done, the rate, and the time left when
// the total is known, e.g.
//   1.5 GiB / 4.0 GiB (37%), 12/40 files, 250.0 MiB/s, 0:10 left
// Shown only when standard error is a terminal, --no-progress is not given, and the work has
// run for a second; redrawn in place ("\r", erase line) at most ten times a second by its own
// thread; erased at the end. The scanning threads only add to atomic counters.
//
//   Progress progress({.enabled = options.progress});
//   progress.set_total(bytes, files);     // when known; again whenever it grows
//   progress.start();
//   ... progress.add_bytes(n); progress.add_file();   // from any thread
//   progress.finish();
//   print_final_summary(summary);
//
// Where the finds go to the same terminal, erase the line before each one is written:
//   if (isatty(STDOUT_FILENO)) out.set_before_write([&] { progress.clear(); });
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "records/output.h"

namespace tabscout::front {

bool stderr_is_terminal() noexcept;
// Seconds on a monotonic clock.
double monotonic_seconds() noexcept;

struct ProgressSettings {
  bool enabled = true;                     // false for --no-progress
  bool terminal = stderr_is_terminal();    // nothing is drawn unless the target is a terminal
  int fd = 2;
  double delay_s = 1.0;                    // nothing before the work has run this long
  double interval_s = 0.1;                 // the shortest time between two drawings
  std::function<double()> clock{};         // default: monotonic_seconds
  std::function<int()> columns{};          // default: the terminal's width, else 80
  std::function<void(std::string_view)> draw{};  // default: write to fd
};

class Progress {
 public:
  explicit Progress(ProgressSettings settings = {});
  ~Progress();  // finish()
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether anything will ever be drawn (enabled and on a terminal).
  bool active() const noexcept { return active_; }

  // Thread-safe counters.
  void add_bytes(std::uint64_t bytes) noexcept { bytes_.fetch_add(bytes, std::memory_order_relaxed); }
  void add_file() noexcept { files_.fetch_add(1, std::memory_order_relaxed); }
  // The totals, where known: the percentage and time left need the byte total.
  void set_total(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> files) noexcept;

  // Starts the thread that redraws the line (nothing when not active).
  void start();
  // Draws the line if it is due by the clock. start()'s thread calls it; tests call it.
  void tick();
  // Erases the line if it is shown; the next tick draws it again.
  void clear();
  // Stops the thread and erases the line; nothing is drawn afterwards.
  void finish();

  // The line's text at time `now` (no control characters), cut to the width.
  std::string render(double now) const;

 private:
  void run();
  void put(std::string_view bytes);

  ProgressSettings settings_;
  bool active_;
  double started_;
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> files_{0};
  static constexpr std::uint64_t UNKNOWN = ~std::uint64_t{0};
  std::atomic<std::uint64_t> total_bytes_{UNKNOWN};
  std::atomic<std::uint64_t> total_files_{UNKNOWN};

  std::mutex draw_mutex_;  // the terminal line: drawn_, last_draw_, finished_
  bool drawn_ = false;
  bool finished_ = false;
  double last_draw_ = -std::numeric_limits<double>::infinity();

  std::mutex thread_mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// "1023 B", "1.5 KiB", "250.0 MiB", ...
std::string byte_size_text(std::uint64_t bytes);
// "0:07", "12:34", "1:02:03".
std::string duration_text(double seconds);
// "tabscout: 12 files, 1.5 GiB, 3 finds, 1 error, 2.4 s\n"
std::string final_summary_line(const Summary& summary);
// Writes final_summary_line on fd when `terminal` says it is one.
void print_final_summary(const Summary& summary, bool terminal = stderr_is_terminal(), int fd = 2);

}  // namespace tabscout::front
