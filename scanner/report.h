// Report lines of the scanner builds: each find as the one frame prints it, written to
// standard output at once (one thread), or in stretch order while the threads of a parallel
// scan go on (OrderedLines). Standard output's buffer is only ever flushed between lines, so
// that a scanner killed mid-scan leaves whole lines behind.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/mapped_file.h"
#include "tabscout/engine.h"

namespace tabscout::scanner {

// Prints "out of memory!" and ends the process at once with status 255 (from any thread).
[[noreturn]] void fail_out_of_memory() noexcept;

// Writes one line to `out`, flushing what the stream holds first when the line would not fit
// in its buffer: the stream then never writes part of a line.
void write_line(std::FILE* out, std::string_view line);

// Writes each line as it is found. A mapped file that lost the rest of its pages (it shrank)
// ends the scan there.
class PrintedLines final : public FindSink {
 public:
  explicit PrintedLines(std::FILE* out) noexcept : out_(out) {}
  void on_find(const Find& find) override;
  bool stop_requested() const noexcept override { return mapped_ != nullptr && mapped_->lost_rest(); }
  void watch(const mapping::MappedFile* mapped) noexcept { mapped_ = mapped; }

 private:
  std::FILE* out_;
  const mapping::MappedFile* mapped_ = nullptr;
};

// The lines of the stretches of a parallel scan, one thread a stretch, written in stretch
// order as the threads scan. The first stretch not yet written writes straight through; the
// stretches behind it hold their lines until their turn, and what they hold is bounded: a
// stretch whose line would take the held bytes past the limit waits until its turn comes or
// room is made (the stretches before it never wait for it, so the wait ends). Nothing is
// written before every thread has begun to scan: a thread that cannot have its window ends
// the process with no report line. After a read error the lines of later stretches are
// dropped and their scans stopped; after an out-of-memory, every line is.
class OrderedLines {
 public:
  static constexpr std::size_t DEFAULT_HELD_LIMIT = std::size_t{8} << 20;
  static constexpr int MAX_STRETCHES = 16;

  explicit OrderedLines(std::FILE* out, std::size_t held_limit = DEFAULT_HELD_LIMIT);

  // The sink of one stretch, used by its thread only.
  class Stretch final : public FindSink {
   public:
    Stretch(OrderedLines& lines, int t) noexcept : lines_(lines), t_(t) {}
    void on_find(const Find& find) override;
    // Also tells the writer that this stretch's scan has begun: the engine asks first once its
    // window is had.
    bool stop_requested() const noexcept override;
    void watch(const mapping::MappedFile* mapped) noexcept { mapped_ = mapped; }

   private:
    OrderedLines& lines_;
    int t_;
    const mapping::MappedFile* mapped_ = nullptr;
    mutable bool begun_ = false;
  };

  // Each thread first: the team's size, the number of stretches.
  void join(int stretches);
  // Stretch t's line (its thread only).
  void put(int t, std::string_view line);
  // Stretch t's scan has begun.
  void begin(int t);
  // Stretch t is done with `status`; its lines are written once those before it are.
  void finish(int t, ScanStatus status);
  // Whether stretch t's lines are dropped: a stretch before it failed, or one ran out of memory.
  bool dropped(int t) const noexcept {
    return out_of_memory_.load(std::memory_order_relaxed) || failed_.load(std::memory_order_relaxed) < t;
  }
  std::size_t held_bytes() const;

 private:
  struct Held {
    std::string text;
    bool begun = false;
    bool done = false;
  };
  bool all_begun() const noexcept { return stretches_ != 0 && begun_ == stretches_; }
  // Writes the finished stretches at the head, and what the new head holds (lock held).
  void advance();
  void write_held(Held& held);

  std::FILE* out_;
  const std::size_t held_limit_;
  mutable std::mutex mutex_;
  std::condition_variable moved_;  // the head moved, room was made, or every scan began
  std::vector<Held> held_;
  int stretches_ = 0;
  int begun_ = 0;
  int next_ = 0;             // the stretch writing straight through, once all have begun
  std::size_t held_bytes_ = 0;
  std::atomic<int> failed_{MAX_STRETCHES};  // the first stretch with a read error
  std::atomic<bool> out_of_memory_{false};
};

}  // namespace tabscout::scanner
