// Streaming: the input is read through one window of bounded size that slides over it. The
// window keeps LONGEST_TABLE bytes past the positions it scans, so a table that starts
// before its end is compared whole; those bytes are moved to the front for the next window
// rather than read again. Zero padding stands only behind the input's real end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "scan/catalogue.h"
#include "scan/code_pass.h"
#include "scan/probe.h"
#include "scan/scan_loop.h"
#include "tabscout/engine.h"

namespace tabscout {

ScanState::ScanState(const Catalogue& catalogue)
    : catalogue_(&catalogue),
      sets_(std::make_unique<Sets>(compiled_of(catalogue).flag_slots, compiled_of(catalogue).counter_slots,
                                   compiled_of(catalogue).seen_slots)) {}
ScanState::~ScanState() = default;
void ScanState::reset() noexcept { sets_->reset(); }

ScanState::Sets& sets_of(ScanState& state) noexcept { return *state.sets_; }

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
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(left, 1, std::max<std::size_t>(asked, 1)));
}

// A window's memory, kept by a Scanner from one input to the next.
struct WindowStorage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
};

class SlidingWindow {
 public:
  // `read_limit`: no byte at or past this offset is ever read (the known size, or how far a
  // stretch's tables can reach); `size`: the known input length, if any.
  SlidingWindow(ByteSource& source, std::uint64_t start, std::size_t positions,
                std::optional<std::uint64_t> size, std::uint64_t read_limit, WindowStorage& storage)
      : source_(source), positions_(window_positions(positions, start, read_limit)),
        capacity_(positions_ + LONGEST_TABLE + SCAN_PADDING), storage_(storage), base_(start), size_(size),
        read_limit_(read_limit) {
    if (size_ && *size_ <= start) input_end_ = *size_;
  }

  // Takes the storage's memory, or more of it where it is too small.
  bool allocate() noexcept {
    // A window is meant to be a few MiB; one past this is a mistake, not a memory to try for.
    constexpr std::size_t LARGEST_WINDOW = std::size_t{1} << 36;
    if (capacity_ > LARGEST_WINDOW) return false;
    if (storage_.capacity < capacity_) {
      try {
        storage_.bytes.reset();
        storage_.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
        storage_.capacity = capacity_;
      } catch (const std::bad_alloc&) {
        storage_.capacity = 0;
        return false;
      }
    }
    bytes_ = storage_.bytes.get();
    return true;
  }

  // Moves the window to start at `pos` (never backwards) and fills it. False on a read error.
  bool slide_to(std::uint64_t pos) {
    const std::uint64_t drop = pos - base_;
    if (drop < held_) {
      std::memmove(bytes_, bytes_ + drop, held_ - drop);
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
      std::fill(bytes_ + held_, bytes_ + end + SCAN_PADDING, std::uint8_t{0});
      return {{bytes_, end + SCAN_PADDING}, base_, end};
    }
    return {{bytes_, held_}, base_, END_UNKNOWN};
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
        std::fill_n(bytes_ + held_, n, std::uint8_t{0});
        held_ += n;
        break;
      }
      const auto got = source_.read({bytes_ + held_, static_cast<std::size_t>(target - base_ - held_)});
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
      const auto got = source_.read({bytes_, static_cast<std::size_t>(std::min<std::uint64_t>(n, capacity_))});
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
  WindowStorage& storage_;
  std::uint8_t* bytes_ = nullptr;
  std::uint64_t base_;
  std::uint64_t held_ = 0;
  std::optional<std::uint64_t> size_;
  std::uint64_t read_limit_;
  std::uint64_t input_end_ = END_UNKNOWN;
  bool dry_ = false;
};

// Passes the table finds on, telling the code pass where tables in data were found. Before
// each, the code pass catches up with the table scan and delivers the finds of constants in
// code due before it, so that their places among the table finds follow from the bytes, not
// from the windows.
class TableNoting final : public FindSink {
 public:
  TableNoting(FindSink& inner, CodePass& code) noexcept : inner_(inner), code_(code) {}
  // The bytes the table scan is in, the input's from `base` on.
  void window(std::span<const std::uint8_t> bytes, std::uint64_t base) noexcept {
    bytes_ = bytes;
    base_ = base;
  }
  void on_find(const Find& find) override {
    code_.feed(bytes_, base_, std::min(find.offset, base_ + bytes_.size()));
    code_.release(find.offset, inner_);
    code_.table_found(find.offset, find.offset + static_cast<std::uint64_t>(std::max(find.size, 0)));
    inner_.on_find(find);
  }
  bool stop_requested() const noexcept override { return inner_.stop_requested(); }

 private:
  FindSink& inner_;
  CodePass& code_;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t base_ = 0;
};

// What a scan of a stream and a scan in place both set up: the families selected, the pass
// over constants held in code (for a stretch that starts the input, where the options ask for
// it and the selection has code families) and the position scanner, whose finds the code pass
// notes then. Built where it stays: the scanner holds references to the others.
struct ScanParts {
  ScanParts(ScanState& state, FindSink& sink, const ScanOptions& options, Stretch stretch)
      : families(options.families.value_or(FamilySelection::all(state.catalogue().families().size()))),
        code(compiled_of(state.catalogue()), families, options.orders, options.architecture),
        with_code(options.code && stretch.begin == 0 && code.active()),
        noting(sink, code) {}
  ScanParts(const ScanParts&) = delete;
  ScanParts& operator=(const ScanParts&) = delete;

  // False when there is no memory for the scanner.
  bool make_scanner(ScanState& state, FindSink& sink, const ScanOptions& options) {
    try {
      scanner.emplace(state.catalogue(), sets_of(state), with_code ? static_cast<FindSink&>(noting) : sink,
                      families, options.plain, options.orders);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  const FamilySelection families;
  CodePass code;
  const bool with_code;
  TableNoting noting;
  std::optional<PositionScanner> scanner;
};

ScanResult scan_from(ScanState& state, ByteSource& source, Stretch stretch, FindSink& sink,
                     const ScanOptions& options, std::uint64_t read_limit, WindowStorage& storage) {
  SlidingWindow window(source, stretch.begin, options.window, options.size, read_limit, storage);
  // Constants held in code, over every byte of a whole input, the bytes a table match passes
  // over included: x86 immediates met by the table scan itself, other instruction sets decoded
  // window by window.
  ScanParts parts(state, sink, options, stretch);
  CodePass& code = parts.code;
  const bool with_code = parts.with_code;
  TableNoting& noting = parts.noting;
  if (!parts.make_scanner(state, sink, options)) return {ScanStatus::out_of_memory, 0, 0, {}};
  std::optional<PositionScanner>& scanner = parts.scanner;
  if (!window.allocate()) return {ScanStatus::out_of_memory, 0, 0, {}};
  std::uint64_t pos = stretch.begin;
  while (true) {
    if (sink.stop_requested()) return {ScanStatus::stopped, pos - stretch.begin, 0, {}};
    if (!window.slide_to(pos))
      return {ScanStatus::read_error, pos - stretch.begin, source.error_number(), source.error_text()};
    const std::uint64_t end = window.scan_end(stretch.end);
    if (pos >= end) break;
    const Window view = window.view();
    if (with_code && view.base == 0) {
      code.start(view.bytes.first(std::min<std::uint64_t>(view.bytes.size(), view.input_end)));
      scanner->attach(&code);
    }
    // The bytes the window holds of the input.
    const auto held = view.bytes.first(std::min<std::uint64_t>(view.bytes.size(), view.input_end));
    noting.window(held, view.base);
    pos = view.base + scanner->scan(view, 0, end - view.base);
    if (with_code) {
      // The bytes the window scanned, a match's included, each once.
      code.feed(held, view.base, std::min(view.base + held.size(), pos));
      code.release(code.fed(), sink);
    }
  }
  if (with_code) code.finish(sink);
  const std::uint64_t last = std::min(stretch.end, window.input_end());
  return {ScanStatus::complete, last > stretch.begin ? last - stretch.begin : 0, 0, {}};
}

// Positions [stretch.begin, stretch.end) of an input held whole in memory, scanned where they
// lie a window's worth at a time while every byte a comparison or the probe reads is inside
// the input; the rest from a copy of the input's end with the zero padding behind it.
ScanResult scan_in_place(ScanState& state, std::span<const std::uint8_t> bytes, Stretch stretch, FindSink& sink,
                         const ScanOptions& options, const PassedBytes& passed, std::vector<std::uint8_t>& tail) {
  ScanParts parts(state, sink, options, stretch);
  CodePass& code = parts.code;
  const bool with_code = parts.with_code;
  TableNoting& noting = parts.noting;
  if (!parts.make_scanner(state, sink, options)) return {ScanStatus::out_of_memory, 0, 0, {}};
  std::optional<PositionScanner>& scanner = parts.scanner;
  if (with_code) {
    code.start(bytes);
    scanner->attach(&code);
    noting.window(bytes, 0);
  }
  constexpr std::uint64_t TAIL = LONGEST_TABLE + SCAN_PADDING;
  const std::uint64_t n = bytes.size();
  const std::uint64_t begin = std::min(stretch.begin, n);
  const std::uint64_t end = std::min(stretch.end, n);
  const std::uint64_t in_place_end = std::min(end, n > TAIL ? n - TAIL : 0);
  const Window whole{bytes, 0, END_UNKNOWN};
  // The code pass follows the table scan piece by piece, as for a stream: it closes what the
  // scan has moved a span past as it goes.
  std::uint64_t pos = begin;
  const auto moved_on = [&] {
    if (with_code) {
      code.feed(bytes, 0, std::min(pos, n));
      code.release(code.fed(), sink);
    }
    if (passed) passed(std::min(pos, n));
  };
  while (pos < in_place_end) {
    if (sink.stop_requested()) return {ScanStatus::stopped, pos - begin, 0, {}};
    pos = scanner->scan(whole, pos, std::min<std::uint64_t>(in_place_end, pos + std::max<std::size_t>(options.window, 1)));
    moved_on();
  }
  if (sink.stop_requested()) return {ScanStatus::stopped, std::min(pos, end) - begin, 0, {}};
  if (pos < end) {
    try {
      tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
      tail.resize(tail.size() + SCAN_PADDING, 0);
    } catch (const std::bad_alloc&) {
      return {ScanStatus::out_of_memory, pos - begin, 0, {}};
    }
    pos += scanner->scan({tail, pos, n - pos}, 0, end - pos);
    moved_on();
  }
  if (with_code) {
    code.feed(bytes, 0, n);
    code.finish(sink);
  }
  return {sink.stop_requested() ? ScanStatus::stopped : ScanStatus::complete, end - begin, 0, {}};
}

}  // namespace

ScanResult scan(ScanState& state, std::span<const std::uint8_t> input, FindSink& sink, const ScanOptions& options,
                const PassedBytes& passed) {
  std::vector<std::uint8_t> tail;
  return scan_in_place(state, input, {0, input.size()}, sink, options, passed, tail);
}

ScanResult scan_stretch(ScanState& state, std::span<const std::uint8_t> input, Stretch stretch, FindSink& sink,
                        const ScanOptions& options, const PassedBytes& passed) {
  std::vector<std::uint8_t> tail;
  return scan_in_place(state, input, stretch, sink, options, passed, tail);
}

ScanResult scan(ScanState& state, ByteSource& source, FindSink& sink, const ScanOptions& options) {
  const std::uint64_t size = options.size.value_or(END_UNKNOWN);
  WindowStorage storage;
  return scan_from(state, source, {0, size}, sink, options, size, storage);
}

ScanResult scan_stretch(ScanState& state, ByteSource& source, Stretch stretch, FindSink& sink,
                        const ScanOptions& options) {
  const std::uint64_t size = options.size.value_or(0);
  const std::uint64_t reach = stretch.end > size - std::min(size, LONGEST_TABLE) ? size : stretch.end + LONGEST_TABLE;
  WindowStorage storage;
  return scan_from(state, source, {std::min(stretch.begin, size), std::min(stretch.end, size)}, sink,
                   options, reach, storage);
}

// --- compiled selections and scanners ------------------------------------------------------

CompiledSelection::CompiledSelection(std::shared_ptr<const Catalogue> catalogue, Selection selection)
    : catalogue_(std::move(catalogue)), selection_(std::move(selection)),
      families_(selection_.families.value_or(FamilySelection::all(catalogue_->families().size()))) {
  // Ready before any scan: threads share what is built here.
  const auto& compiled = compiled_of(*catalogue_);
  compiled.probe(selection_.orders);
}

std::string_view CompiledSelection::probe_path() const {
  return probe_kind_name(compiled_of(*catalogue_).probe(selection_.orders).kind());
}

namespace {

// Delivers the finds of the selection's confidence, and none once the caller asked to stop.
class SelectingSink final : public FindSink {
 public:
  SelectingSink(FindSink& inner, Confidence least) noexcept : inner_(inner), least_(least) {}
  void on_find(const Find& find) override {
    if (stopped_ || find.confidence < least_) return;
    inner_.on_find(find);
    stopped_ = inner_.stop_requested();
  }
  bool stop_requested() const noexcept override { return stopped_ || inner_.stop_requested(); }

 private:
  FindSink& inner_;
  Confidence least_;
  bool stopped_ = false;
};

// A read error ends the input where it happened, so that the bytes read before it are scanned
// too; the error and its cause are kept for the result.
class ErrorStop final : public ByteSource {
 public:
  explicit ErrorStop(ByteSource& inner) noexcept : inner_(inner) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (failed_) return 0;
    const auto got = inner_.read(out);
    if (got) return got;
    failed_ = true;
    return 0;
  }
  bool failed() const noexcept { return failed_; }
  int error_number() const noexcept override { return inner_.error_number(); }
  std::string error_text() const override { return inner_.error_text(); }

 private:
  ByteSource& inner_;
  bool failed_ = false;
};

class FileDescriptorSource final : public ByteSource {
 public:
  explicit FileDescriptorSource(int fd) noexcept : fd_(fd) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    while (true) {
      const ssize_t got = ::read(fd_, out.data(), out.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      errno_ = errno;
      return std::nullopt;
    }
  }
  int error_number() const noexcept override { return errno_; }
  std::string error_text() const override { return std::strerror(errno_); }

 private:
  int fd_;
  int errno_ = 0;
};

}  // namespace

struct Scanner::Buffers {
  WindowStorage window;
  std::vector<std::uint8_t> tail;  // the end of a buffer in memory, with padding behind it
};

Scanner::Scanner(const CompiledSelection& selection, std::size_t window)
    : selection_(selection), window_(window), state_(selection.catalogue()), buffers_(std::make_unique<Buffers>()) {}
Scanner::~Scanner() = default;

ScanResult Scanner::scan(ByteSource& source, FindSink& sink, std::optional<std::uint64_t> size) {
  state_.reset();
  SelectingSink selecting(sink, selection_.selection().min_confidence);
  ErrorStop guarded(source);
  ScanOptions options;
  options.window = window_;
  options.families = selection_.families();
  options.orders = selection_.selection().orders;
  options.size = size;
  options.code = selection_.selection().code;
  options.architecture = selection_.selection().architecture;
  const std::uint64_t end = size.value_or(END_UNKNOWN);
  ScanResult result = scan_from(state_, guarded, {0, end}, selecting, options, end, buffers_->window);
  if (guarded.failed() && result.status == ScanStatus::complete)
    result = {ScanStatus::read_error, result.bytes, guarded.error_number(), guarded.error_text()};
  return result;
}

ScanResult Scanner::scan(std::span<const std::uint8_t> bytes, FindSink& sink, const PassedBytes& passed) {
  state_.reset();
  SelectingSink selecting(sink, selection_.selection().min_confidence);
  ScanOptions options;
  options.window = window_;
  options.families = selection_.families();
  options.orders = selection_.selection().orders;
  options.code = selection_.selection().code;
  options.architecture = selection_.selection().architecture;
  return scan_in_place(state_, bytes, {0, bytes.size()}, selecting, options, passed, buffers_->tail);
}

ScanResult Scanner::scan_file(const std::string& path, FindSink& sink) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {ScanStatus::read_error, 0, errno, path + ": " + std::strerror(errno)};
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  FileDescriptorSource source(fd);
  struct stat info {};
  const std::size_t kept = window_;
  // A small regular file needs no window of full size.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    window_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), 1, kept));
  ScanResult result = scan(source, sink);
  window_ = kept;
  if (result.status == ScanStatus::read_error) result.error_text = path + ": " + result.error_text;
  return result;
}

}  // namespace tabscout
