#include "scan/scan_loop.h"

#include <bit>
#include <cstring>

#include "scan/prefilter.h"
#include "scan/registry.h"

namespace tabscout {
namespace {

constexpr DetectorMask ALL_DETECTORS = (DetectorMask{1} << DETECTOR_COUNT) - 1;

class Stepper {
 public:
  Stepper(const ScanInput& in, MessageBuffer msg, ReportNode* tail)
      : in_(in), msg_(msg), tail_(tail) {}

  // Calls the candidates at position i in registry order; returns the next position.
  std::uint64_t try_at(std::uint64_t i, DetectorMask candidates) {
    const ScanBytes at = in_.buffer.subspan(i);
    while (candidates != 0) {
      const auto j = static_cast<std::size_t>(std::countr_zero(candidates));
      candidates &= candidates - 1;
      const std::int32_t n = detector_table[j].find(msg_, at, i);
      if (n < 0) break;
      if (n == 0) continue;
      if (msg_[0] != '\0') {
        tail_ = push(tail_, {msg_.data(), strnlen(msg_.data(), msg_.size())});
        msg_[0] = '\0';
      }
      const auto matched = static_cast<std::uint64_t>(n);
      // A match running into the zero bytes behind the file skips nothing.
      return i + matched - 1 < in_.file_size ? i + matched : i + 1;
    }
    return i + 1;
  }

  ReportNode* tail() const noexcept { return tail_; }

 private:
  const ScanInput& in_;
  MessageBuffer msg_;
  ReportNode* tail_;
};

// The end of the run of bytes equal to buf[i], at most `limit`.
std::uint64_t run_end_from(const std::uint8_t* buf, std::uint64_t i, std::uint64_t limit) noexcept {
  const std::uint8_t b = buf[i];
  const std::uint64_t pattern = 0x0101010101010101ULL * b;
  std::uint64_t e = i + 1;
  while (e + 8 <= limit) {
    const std::uint64_t diff = Prefilter::load64(buf + e) ^ pattern;
    if (diff != 0) return e + static_cast<std::uint64_t>(std::countr_zero(diff) / 8);
    e += 8;
  }
  while (e < limit && buf[e] == b) ++e;
  return e;
}

// Candidates at i inside a run of byte b that ends at run_end, and the next position worth
// looking at when there are none.
struct RunStep {
  DetectorMask candidates;
  std::uint64_t next;
};

RunStep run_step(const Prefilter::RunAnchors& runs, const std::uint8_t* buf, std::uint64_t i,
                 std::uint64_t run_end, std::uint64_t buffer_end) noexcept {
  const std::uint64_t r = run_end - i;
  DetectorMask candidates = 0;
  bool uniform_ahead = false;
  for (const auto& a : runs.uniform) {
    if (!Prefilter::live(a)) continue;
    if (a.run <= r) candidates |= a.detector;
    if (a.run < r) uniform_ahead = true;
  }
  // A pattern's run must end where this run ends; the bytes after it must follow.
  const bool word_fits = run_end + 8 <= buffer_end;
  const std::uint64_t word = word_fits ? Prefilter::load64(buf + run_end) : 0;
  std::uint64_t next = run_end - 1;  // where the run's last byte meets the next: the pair path
  for (const auto& a : runs.ending) {
    if (a.run > r) continue;
    if (a.run == r) {
      if (Prefilter::live(a) && (!word_fits || (word & a.mask) == a.word))
        candidates |= a.detector;
    } else if (next == run_end - 1) {
      next = run_end - a.run;  // the longest run shorter than r: the nearest later position
    }
  }
  return {candidates, uniform_ahead ? i + 1 : next};
}

}  // namespace

ReportNode* scan_stretch(const ScanInput& in, std::uint64_t begin, std::uint64_t end,
                         MessageBuffer msg, ReportNode* tail, ScanMode mode) {
  Stepper step(in, msg, tail);
  if (mode == ScanMode::plain) {
    for (std::uint64_t i = begin; i < end;) i = step.try_at(i, ALL_DETECTORS);
    return step.tail();
  }

  const Prefilter& filter = Prefilter::instance();
  const DetectorMask always = filter.always();
  const std::uint8_t* buf = in.buffer.data();
  const std::uint64_t buffer_end = in.buffer.size();
  std::uint64_t run_end = 0;  // end of the run the scan is in, once computed
  std::uint64_t i = begin;
  while (i < end) {
    const std::uint8_t b = buf[i];
    // The scan buffer holds SCAN_PADDING bytes behind every position of the file.
    if (b != buf[i + 1]) {
      DetectorMask candidates = always;
      if (filter.pair_possible(b, buf[i + 1])) candidates |= filter.pair_candidates(buf + i);
      i = candidates != 0 ? step.try_at(i, candidates) : i + 1;
      continue;
    }
    if (i >= run_end) run_end = run_end_from(buf, i, buffer_end);
    const RunStep s = run_step(filter.runs_of(b), buf, i, run_end, buffer_end);
    if ((s.candidates | always) != 0) {
      i = step.try_at(i, s.candidates | always);
    } else {
      i = s.next;
    }
  }
  return step.tail();
}

Stretch stretch_of(std::uint64_t file_size, std::uint64_t threads, std::uint64_t t) noexcept {
  const std::uint64_t q = file_size / threads;
  const std::uint64_t r = file_size % threads;
  const std::uint64_t begin = t < r ? t * (q + 1) : t * q + r;
  return {begin, begin + (t < r ? q + 1 : q)};
}

}  // namespace tabscout
