// Streaming: the input is read through one window of bounded size that slides over it. The
// window keeps LONGEST_TABLE bytes past the positions it scans, so a table that starts
// before its end is compared whole; those bytes are moved to the front for the next window
// rather than read again. Zero padding stands only behind the input's real end.
#include <algorithm>
#include <cstring>
#include <new>

#include "scan/scan_loop.h"
#include "tabscout/engine.h"

namespace tabscout {

struct ScanState::Sets : OrderSets {
  using OrderSets::OrderSets;
};

ScanState::ScanState(const Catalogue& catalogue)
    : catalogue_(&catalogue),
      sets_(std::make_unique<Sets>(catalogue.compiled().flag_slots, catalogue.compiled().counter_slots,
                                   catalogue.compiled().seen_slots)) {}
ScanState::~ScanState() = default;
void ScanState::reset() noexcept { sets_->reset(); }

std::size_t minimum_window() noexcept { return 1; }

Stretch stretch_of(std::uint64_t size, std::uint64_t parts, std::uint64_t t) noexcept {
  const std::uint64_t q = size / parts;
  const std::uint64_t r = size % parts;
  const std::uint64_t begin = t < r ? t * (q + 1) : t * q + r;
  return {begin, begin + (t < r ? q + 1 : q)};
}

namespace {

// A window never holds more positions than the input has: small inputs take little memory.
std::size_t window_positions(std::size_t asked, std::uint64_t start, std::uint64_t read_limit) noexcept {
  const std::uint64_t left = read_limit > start ? read_limit - start : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(left, minimum_window(), std::max(asked, minimum_window())));
}

class SlidingWindow {
 public:
  // `read_limit`: no byte at or past this offset is ever read (the known size, or how far a
  // stretch's tables can reach); `size`: the known input length, if any.
  SlidingWindow(ByteSource& source, std::uint64_t start, std::size_t positions,
                std::optional<std::uint64_t> size, std::uint64_t read_limit)
      : source_(source), positions_(window_positions(positions, start, read_limit)),
        capacity_(positions_ + LONGEST_TABLE + SCAN_PADDING), base_(start), size_(size),
        read_limit_(read_limit) {
    if (size_ && *size_ <= start) input_end_ = *size_;
  }

  bool allocate() noexcept {
    // A window is meant to be a few MiB; one past this is a mistake, not a memory to try for.
    constexpr std::size_t LARGEST_WINDOW = std::size_t{1} << 36;
    if (capacity_ > LARGEST_WINDOW) return false;
    try {
      bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Moves the window to start at `pos` (never backwards) and fills it. False on a read error.
  bool slide_to(std::uint64_t pos) {
    const std::uint64_t drop = pos - base_;
    if (drop < held_) {
      std::memmove(bytes_.get(), bytes_.get() + drop, held_ - drop);
      held_ -= drop;
    } else {
      if (!skip(drop - held_)) return false;
      held_ = 0;
    }
    base_ = pos;
    return fill();
  }

  // What the window holds for the scan, with the padding behind the input's end when it holds
  // the end.
  Window view() const noexcept {
    if (holds_end()) {
      const std::uint64_t end = input_end_ - base_;
      std::fill(bytes_.get() + held_, bytes_.get() + end + SCAN_PADDING, std::uint8_t{0});
      return {{bytes_.get(), end + SCAN_PADDING}, base_, end};
    }
    return {{bytes_.get(), held_}, base_, END_UNKNOWN};
  }

  // The positions this window can scan: up to `positions_` of them, and none past the end.
  std::uint64_t scan_end(std::uint64_t stretch_end) const noexcept {
    std::uint64_t end = std::min(stretch_end, base_ + positions_);
    if (input_end_ != END_UNKNOWN) end = std::min(end, input_end_);
    return std::max(end, base_);
  }

  std::uint64_t input_end() const noexcept { return input_end_; }

 private:
  bool holds_end() const noexcept { return input_end_ != END_UNKNOWN && input_end_ <= base_ + held_; }

  bool fill() {
    const std::uint64_t target = std::min(base_ + positions_ + LONGEST_TABLE, read_limit_);
    while (base_ + held_ < target && input_end_ == END_UNKNOWN) {
      if (dry_) {  // a source that ended before its known size: zeros up to the size
        const auto n = static_cast<std::size_t>(target - base_ - held_);
        std::fill_n(bytes_.get() + held_, n, std::uint8_t{0});
        held_ += n;
        break;
      }
      const auto got = source_.read({bytes_.get() + held_, static_cast<std::size_t>(target - base_ - held_)});
      if (!got) return false;
      if (*got == 0) {
        dry_ = true;
        if (!size_) input_end_ = base_ + held_;
        continue;
      }
      held_ += *got;
    }
    if (size_ && base_ + held_ >= *size_) input_end_ = *size_;
    return true;
  }

  // Reads and drops bytes the scan passes over without a window (never in practice: a skip
  // is at most one table long, which the window holds).
  bool skip(std::uint64_t n) {
    while (n > 0 && !dry_) {
      const auto got = source_.read({bytes_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(n, capacity_))});
      if (!got) return false;
      if (*got == 0) {
        dry_ = true;
        if (!size_) input_end_ = base_ + held_;
        break;
      }
      n -= *got;
    }
    return true;
  }

  ByteSource& source_;
  std::size_t positions_;
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint64_t base_;
  std::uint64_t held_ = 0;
  std::optional<std::uint64_t> size_;
  std::uint64_t read_limit_;
  std::uint64_t input_end_ = END_UNKNOWN;
  bool dry_ = false;
};

ScanResult scan_from(ScanState& state, ByteSource& source, Stretch stretch, FindSink& sink,
                     const ScanOptions& options, std::uint64_t read_limit) {
  SlidingWindow window(source, stretch.begin, options.window, options.size, read_limit);
  std::optional<PositionScanner> scanner;
  try {
    const Catalogue& catalogue = state.catalogue();
    scanner.emplace(catalogue, state.sets(), sink,
                    options.families.value_or(FamilySelection::all(catalogue.families().size())), options.plain,
                    options.orders);
  } catch (const std::bad_alloc&) {
    return {ScanStatus::out_of_memory, 0};
  }
  if (!window.allocate()) return {ScanStatus::out_of_memory, 0};
  std::uint64_t pos = stretch.begin;
  while (true) {
    if (!window.slide_to(pos)) return {ScanStatus::read_error, pos - stretch.begin};
    const std::uint64_t end = window.scan_end(stretch.end);
    if (pos >= end) break;
    const Window view = window.view();
    pos = view.base + scanner->scan(view, 0, end - view.base);
  }
  const std::uint64_t last = std::min(stretch.end, window.input_end());
  return {ScanStatus::complete, last > stretch.begin ? last - stretch.begin : 0};
}

}  // namespace

ScanResult scan(ScanState& state, ByteSource& source, FindSink& sink, const ScanOptions& options) {
  const std::uint64_t size = options.size.value_or(END_UNKNOWN);
  return scan_from(state, source, {0, size}, sink, options, size);
}

ScanResult scan_stretch(ScanState& state, ByteSource& source, Stretch stretch, FindSink& sink,
                        const ScanOptions& options) {
  const std::uint64_t size = options.size.value_or(0);
  const std::uint64_t reach = stretch.end > size - std::min(size, LONGEST_TABLE) ? size : stretch.end + LONGEST_TABLE;
  return scan_from(state, source, {std::min(stretch.begin, size), std::min(stretch.end, size)}, sink,
                   options, reach);
}

}  // namespace tabscout
