// Micro-benchmarks: the cost of a scan over bytes where nothing matches, per byte, through
// the prefilter and through the plain pass; and each detector's miss path, per call.
#include <benchmark/benchmark.h>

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

void scan_bytes(benchmark::State& state, std::uint8_t (*shape)(std::mt19937&), ScanMode mode) {
  const std::size_t size = mode == ScanMode::plain ? 1 << 16 : 1 << 22;
  const auto bytes = noise(size, shape);
  for (auto _ : state) {
    reset_found_sets();
    std::array<char, MESSAGE_SIZE> msg{};
    auto head = init();
    scan_stretch({bytes, size}, 0, size, msg, head.get(), mode);
    benchmark::DoNotOptimize(head);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

BENCHMARK_CAPTURE(scan_bytes, random_filtered, random_byte, ScanMode::filtered);
BENCHMARK_CAPTURE(scan_bytes, code_like_filtered, code_like_byte, ScanMode::filtered);
BENCHMARK_CAPTURE(scan_bytes, random_plain, random_byte, ScanMode::plain);

// One detector at successive positions of random bytes: its miss path, per call.
void detector_miss(benchmark::State& state, Detector find) {
  const std::size_t size = 1 << 16;
  const auto bytes = noise(size, random_byte);
  const std::span<const std::uint8_t> buffer(bytes);
  std::array<char, MESSAGE_SIZE> msg{};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(msg, buffer.subspan(i), i));
    i = (i + 1) & (size - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
  for (const auto& entry : detector_table)
    benchmark::RegisterBenchmark(("detector_miss/" + std::string(entry.family.name)).c_str(), detector_miss,
                                 entry.find);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
