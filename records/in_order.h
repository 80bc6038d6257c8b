// The lines of the inputs written in input order, whatever order the threads scan them in.
//
//   InOrderWriter writer(out, progress);
//   auto& lines = writer.begin(index);        // a thread starts input `index` (0, 1, 2, ...)
//   lines.out("..."); lines.err("...");       // its lines for standard output and error
//   writer.complete(lines, counts);           // done: written in turn, counted in totals()
//
// The first input not yet written writes straight through; the lines of the inputs behind it
// are held until their turn, so a single large input never holds its lines in memory. What
// is held is bounded: an input whose line would take the held bytes past `held_limit` waits
// in out() or err() until its turn comes or room is made. Spilling the lines to a temporary
// file instead would keep every thread busy, but writes each held line twice and needs a
// writable disk; waiting costs parallelism only while one slow input holds up those after
// it, and their lines could not be written before it ends anyway.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "records/output.h"
#include "records/progress.h"

namespace tabscout::front {

// Where one input's lines go, for standard output and for standard error.
class InputLines {
 public:
  virtual ~InputLines() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  // The reader of standard output has gone: the scan may stop.
  virtual bool closed() const = 0;
};

// What one input gave.
struct InputCounts {
  std::uint64_t bytes = 0;
  std::uint64_t finds = 0;
  std::uint64_t errors = 0;
  bool scanned = false;  // it could be opened (a file of the summary)
};

class InOrderWriter {
 public:
  static constexpr std::size_t default_held_limit = std::size_t{8} << 20;

  InOrderWriter(Output& out, Progress& progress, std::size_t held_limit = default_held_limit)
      : out_(out), progress_(progress), held_limit_(held_limit) {}

  class Channel final : public InputLines {
   public:
    explicit Channel(InOrderWriter& writer) : writer_(writer) {}
    void out(std::string_view text) override { writer_.put(*this, text, false); }
    void err(std::string_view text) override { writer_.put(*this, text, true); }
    bool closed() const override { return writer_.out_.state() == OutputState::closed; }

   private:
    friend class InOrderWriter;
    InOrderWriter& writer_;
    std::string held_out_;
    std::string held_err_;
    bool direct_ = false;  // guarded by the writer's mutex
    bool done_ = false;
    InputCounts counts_;
  };

  // The channel of input `index`, which is about to be scanned. Inputs are begun in index
  // order (a later one may begin before an earlier one completes).
  Channel& begin(std::uint64_t index);
  // Input done: its lines are written when all before it are.
  void complete(Channel& channel, const InputCounts& counts);
  // Waits until fewer than `limit` inputs are begun but not written.
  void wait_below(std::uint64_t begun, std::uint64_t limit);

  // A message of the run itself, on standard error at once.
  void note(std::string_view text);
  // -q: once an input with finds is written, the inputs after it write nothing and count for
  // nothing, as if the run had stopped there (as it does with one thread).
  void stop_at_first_find() { stop_at_find_ = true; }

  Summary totals() const;
  std::size_t held_bytes() const;

 private:
  void put(Channel& channel, std::string_view text, bool to_stderr);
  void flush_held(Channel& channel);
  void write_err(std::string_view text);

  Output& out_;
  Progress& progress_;
  const std::size_t held_limit_;
  mutable std::mutex mutex_;
  std::condition_variable written_;  // an input was written, or became the one writing through
  std::map<std::uint64_t, std::unique_ptr<Channel>> open_;  // begun and not yet written
  std::uint64_t next_ = 0;
  std::size_t held_ = 0;  // bytes held in all channels
  Summary summary_;
  bool stop_at_find_ = false;
  bool stopped_ = false;  // guarded by the mutex: an input with finds was written under -q
};

}  // namespace tabscout::front
