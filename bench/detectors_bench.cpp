// Micro-benchmarks: the cost of a scan over bytes where nothing matches, per byte, through
// the prefilter and through the plain pass; and each detector's miss path, per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "scan/registry.h"
#include "scan/scan_loop.h"

namespace {

using namespace tabscout;

std::vector<std::uint8_t> noise(std::size_t size, std::uint8_t (*shape)(std::mt19937&)) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> bytes(size + SCAN_PADDING, 0);
  for (std::size_t k = 0; k < size; ++k) bytes[k] = shape(rng);
  return bytes;
}

std::uint8_t random_byte(std::mt19937& rng) { return static_cast<std::uint8_t>(rng()); }
// Machine-code-like bytes: many zeros and small numbers.
std::uint8_t code_like_byte(std::mt19937& rng) {
  const auto r = rng() % 8;
  return r < 3 ? 0 : r < 5 ? static_cast<std::uint8_t>(rng() % 8) : static_cast<std::uint8_t>(rng());
}

class Count final : public FindSink {
 public:
  void on_find(const Find&) override { ++finds; }
  std::size_t finds = 0;
};

enum class Mode { filtered, plain };

std::uint8_t zero_byte(std::mt19937&) { return 0; }

void scan_bytes(benchmark::State& state, std::uint8_t (*shape)(std::mt19937&), Mode mode,
                OrderSelection orders = OrderSelection::little) {
  const std::size_t size = mode == Mode::plain ? 1 << 16 : 1 << 22;
  const auto bytes = noise(size, shape);
  for (auto _ : state) {
    OrderSets sets;
    Count count;
    PositionScanner scanner(sets, count, mode == Mode::plain, orders);
    scanner.scan({bytes, 0, size}, 0, size);
    benchmark::DoNotOptimize(count.finds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

BENCHMARK_CAPTURE(scan_bytes, random_filtered, random_byte, Mode::filtered);
BENCHMARK_CAPTURE(scan_bytes, code_like_filtered, code_like_byte, Mode::filtered);
BENCHMARK_CAPTURE(scan_bytes, zeros_filtered, zero_byte, Mode::filtered);
BENCHMARK_CAPTURE(scan_bytes, random_plain, random_byte, Mode::plain);
// Both byte orders, as the front end scans by default.
BENCHMARK_CAPTURE(scan_bytes, random_filtered_both, random_byte, Mode::filtered, OrderSelection::both);
BENCHMARK_CAPTURE(scan_bytes, code_like_filtered_both, code_like_byte, Mode::filtered, OrderSelection::both);
BENCHMARK_CAPTURE(scan_bytes, zeros_filtered_both, zero_byte, Mode::filtered, OrderSelection::both);

// A source that hands out the same bytes again and again, as a file would from the page cache.
class RepeatingSource final : public ByteSource {
 public:
  RepeatingSource(std::span<const std::uint8_t> bytes, std::uint64_t total) : bytes_(bytes), left_(total) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min<std::uint64_t>({out.size(), left_, bytes_.size() - next_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
    next_ = (next_ + n) % bytes_.size();
    left_ -= n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
  std::uint64_t left_;
};

// The streaming scan with windows of different sizes: the copy into the window and the
// window's size against the caches.
void stream_bytes(benchmark::State& state, std::uint8_t (*shape)(std::mt19937&)) {
  const std::size_t size = 1 << 26;
  const auto bytes = noise(1 << 22, shape);
  for (auto _ : state) {
    ScanState scan_state;
    RepeatingSource source{std::span(bytes).first(1 << 22), size};
    Count count;
    ScanOptions options;
    options.window = static_cast<std::size_t>(state.range(0));
    benchmark::DoNotOptimize(scan(scan_state, source, count, options));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK_CAPTURE(stream_bytes, random, random_byte)->RangeMultiplier(4)->Range(64 << 10, 16 << 20);
BENCHMARK_CAPTURE(stream_bytes, code_like, code_like_byte)->RangeMultiplier(4)->Range(64 << 10, 16 << 20);

// One detector at successive positions of random bytes: its miss path, per call.
void detector_miss(benchmark::State& state, Detector find) {
  const std::size_t size = 1 << 16;
  const auto bytes = noise(size, random_byte);
  const std::span<const std::uint8_t> buffer(bytes);
  SetFlags sets;
  Report out(sets);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(out, buffer.subspan(i), i));
    i = (i + 1) & (size - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
  for (const auto& entry : code_detectors())
    benchmark::RegisterBenchmark(("detector_miss/" + std::string(entry.name)).c_str(), detector_miss,
                                 entry.find);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
