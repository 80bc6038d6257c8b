// TEMPORARY: the compiled-selection API on top of the engine's older scan() entry point, so
// the binding builds and its tests run until the engine publishes the API itself. Removed
// (and `api` pointed at tabscout) once it does.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tabscout/engine.h"

namespace tabscout::py_compat {

using tabscout::ByteOrder;
using tabscout::Catalogue;
using tabscout::CatalogueError;
using tabscout::Confidence;
using tabscout::FamilySelection;
using tabscout::Find;
using tabscout::OrderSelection;

// Without `families` every family of the catalogue is looked for; `min_confidence` is not passed
// to the engine but applied to each find by Filter.
struct Selection {
  std::optional<FamilySelection> families;
  OrderSelection orders = OrderSelection::both;
  Confidence min_confidence = Confidence::low;
};

enum class ScanStatus : std::uint8_t { complete, read_error, out_of_memory, stopped };

// `error_number` and `error_text` are filled only for read_error, from the source's own report.
struct ScanResult {
  ScanStatus status = ScanStatus::complete;
  std::uint64_t bytes = 0;
  int error_number = 0;
  std::string error_text;
};

// A zero error number is what a source that keeps no errno reports; module.cpp's check() then
// raises EIO.
class ByteSource : public tabscout::ByteSource {
 public:
  virtual int error_number() const noexcept { return 0; }
  virtual std::string error_text() const { return {}; }
};

// Polled by Stopper before and after each read, so a stop takes effect at the next window.
class FindSink {
 public:
  virtual ~FindSink() = default;
  virtual void on_find(const Find& find) = 0;
  virtual bool stop_requested() const noexcept { return false; }
};

class CompiledSelection {
 public:
  explicit CompiledSelection(std::shared_ptr<const Catalogue> catalogue, Selection selection = {})
      : catalogue_(std::move(catalogue)), selection_(std::move(selection)) {}
  const Catalogue& catalogue() const noexcept { return *catalogue_; }
  const Selection& selection() const noexcept { return selection_; }

 private:
  std::shared_ptr<const Catalogue> catalogue_;
  Selection selection_;
};

// The deleter does nothing: the shared pointer never owns the catalogue singleton, only lets it
// stand where a loaded catalogue would.
inline std::shared_ptr<const Catalogue> builtin() {
  return std::shared_ptr<const Catalogue>(&Catalogue::instance(), [](const Catalogue*) {});
}

class Scanner {
 public:
  // Holds `selection` by reference, so it must outlive the scanner; `state_` is reused by every
  // scan and reset at each start.
  explicit Scanner(const CompiledSelection& selection, std::size_t window = std::size_t{4} << 20)
      : selection_(selection), state_(selection.catalogue()), window_(window) {}

  // The buffer's size is passed so that the window is no larger than the input.
  ScanResult scan(std::span<const std::uint8_t> bytes, FindSink& sink) {
    Span source(bytes);
    return scan(source, sink, bytes.size());
  }

  ScanResult scan(ByteSource& source, FindSink& sink, std::optional<std::uint64_t> size = std::nullopt) {
    state_.reset();
    Stopper stopper(source, sink);
    Filter filter(sink, selection_.selection().min_confidence);
    tabscout::ScanOptions options;
    // For example, a 100-byte buffer with the 4 MiB default gets a window of 100 bytes; an empty
    // one gets 0, raised to 1 on the next line.
    options.window = size ? static_cast<std::size_t>(std::min<std::uint64_t>(window_, *size)) : window_;
    if (options.window == 0) options.window = 1;
    options.families = selection_.selection().families;
    options.orders = selection_.selection().orders;
    const tabscout::ScanResult r = tabscout::scan(state_, stopper, filter, options);
    ScanResult result{ScanStatus::complete, r.bytes, 0, {}};
    // The status is set in rising precedence: a read failure outranks a stop, and running out of
    // memory outranks both.
    if (stopper.stopped) result.status = ScanStatus::stopped;
    if (stopper.failed) {
      result.status = ScanStatus::read_error;
      result.error_number = source.error_number();
      result.error_text = source.error_text();
    }
    if (r.status == tabscout::ScanStatus::out_of_memory) result.status = ScanStatus::out_of_memory;
    return result;
  }

  // A source of the front end (an archive member).
  ScanResult scan(tabscout::ByteSource& source, FindSink& sink) {
    // Wraps a source that keeps no error report, so the defaults of error_number() and
    // error_text() apply.
    struct Forward final : ByteSource {
      explicit Forward(tabscout::ByteSource& s) : inner(s) {}
      std::optional<std::size_t> read(std::span<std::uint8_t> out) override { return inner.read(out); }
      tabscout::ByteSource& inner;
    } forward(source);
    return scan(forward, sink);
  }

  // A failed open is reported like a failed read, with the errno of open(); `file` closes the
  // descriptor when the scan returns.
  ScanResult scan_file(const std::string& path, FindSink& sink) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      return {ScanStatus::read_error, 0, e, std::strerror(e)};
    }
    Fd file(fd);
    return scan(file, sink);
  }

 private:
  struct Span final : ByteSource {
    explicit Span(std::span<const std::uint8_t> b) : bytes(b) {}
    std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
      // Returns 0 once `at` reaches the end, which the engine takes as the end of input.
      const std::size_t n = std::min(out.size(), bytes.size() - at);
      std::memcpy(out.data(), bytes.data() + at, n);
      at += n;
      return n;
    }
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
  };
  struct Fd final : ByteSource {
    explicit Fd(int f) : fd(f) {}
    ~Fd() override { ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // A read interrupted by a signal is retried; any other failure keeps its errno for
    // error_number().
    std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
      for (;;) {
        const ssize_t n = ::read(fd, out.data(), out.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        error = errno;
        return std::nullopt;
      }
    }
    int error_number() const noexcept override { return error; }
    std::string error_text() const override { return std::strerror(error); }
    int fd;
    int error = 0;
  };
  // Reads through to the real source; ends the input when the sink asks, and remembers a
  // failure (the old engine drops its window on one).
  struct Stopper final : tabscout::ByteSource {
    // Turns both a stop and a failure into end of input, so the engine finishes normally and
    // scan() tells the cases apart by `failed` and `stopped`.
    Stopper(py_compat::ByteSource& s, py_compat::FindSink& k) : source(s), sink(k) {}
    std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
      // Once ended, stays ended: every later read returns 0 without touching the source or asking
      // the sink again.
      if (failed || stopped) return 0;
      if (sink.stop_requested()) {
        stopped = true;
        return 0;
      }
      const auto got = source.read(out);
      if (!got) {
        failed = true;
        return 0;
      }
      // Checked again after the read, so a stop asked for while the read blocked ends the input
      // before another read is made.
      if (sink.stop_requested()) stopped = true;
      return got;
    }
    py_compat::ByteSource& source;
    py_compat::FindSink& sink;
    bool failed = false;
    bool stopped = false;
  };
  // Passes on only finds at or above `minimum`, in the engine's order.
  struct Filter final : tabscout::FindSink {
    Filter(py_compat::FindSink& k, Confidence m) : sink(k), minimum(m) {}
    void on_find(const Find& find) override {
      if (find.confidence >= minimum) sink.on_find(find);
    }
    py_compat::FindSink& sink;
    Confidence minimum;
  };

  const CompiledSelection& selection_;
  tabscout::ScanState state_;
  std::size_t window_;
};

}  // namespace tabscout::py_compat

namespace api = tabscout::py_compat;
