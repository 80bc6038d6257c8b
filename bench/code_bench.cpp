// Constants held in code: decoding plus matching throughput per instruction set, on random bytes
// (the worst case for the instruction prefilters: every opcode pattern at its base rate) and on
// a real x86-64 crypto library (decoded as the header says, and with every decoder).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "code/code.h"
#include "tests/code/definitions.h"

namespace {

using namespace tabscout::code;

const CodeMatcher& matcher() {
  static const CodeMatcher m(testing::builtin_code_sets());
  return m;
}

const std::vector<std::uint8_t>& random_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(32U << 20);
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < b.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(b.data() + i, &v, 8);
    }
    return b;
  }();
  return bytes;
}

const std::vector<std::uint8_t>& library() {
  static const std::vector<std::uint8_t> bytes = [] {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/libcrypto.so.3", "/usr/lib/x86_64-linux-gnu/libgcrypt.so.20"}) {
      if (std::filesystem::exists(path)) return testing::read_file(path);
    }
    return std::vector<std::uint8_t>{};
  }();
  return bytes;
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& bytes, IsaMask isas) {
  if (bytes.empty()) {
    state.SkipWithError("no input");
    return;
  }
  std::size_t finds = 0;
  for (auto _ : state) {
    CodeScan scan(matcher());
    std::vector<CodeFind> out;
    constexpr std::size_t window = 1 << 20;  // as the scan loop hands out windows
    for (std::size_t at = 0; at < bytes.size(); at += window) {
      scan.feed(std::span(bytes).subspan(at, std::min(window, bytes.size() - at)), at, isas, out);
    }
    scan.finish(out);
    finds = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.counters["finds"] = static_cast<double>(finds);
}

void BM_CodeRandom(benchmark::State& state) {
  run(state, random_bytes(), isa_bit(static_cast<Isa>(state.range(0))));
  state.SetLabel(std::string(isa_name(static_cast<Isa>(state.range(0)))));
}
BENCHMARK(BM_CodeRandom)->DenseRange(0, static_cast<int>(isa_count) - 1)->Unit(benchmark::kMillisecond);

void BM_CodeRandomAllIsas(benchmark::State& state) { run(state, random_bytes(), all_isas); }
BENCHMARK(BM_CodeRandomAllIsas)->Unit(benchmark::kMillisecond);

void BM_CodeLibraryHeaderIsa(benchmark::State& state) { run(state, library(), isas_of_header(library())); }
BENCHMARK(BM_CodeLibraryHeaderIsa)->Unit(benchmark::kMillisecond);

void BM_CodeLibraryAllIsas(benchmark::State& state) { run(state, library(), all_isas); }
BENCHMARK(BM_CodeLibraryAllIsas)->Unit(benchmark::kMillisecond);

// The plain path: every immediate to a callback (what tools and tests use), for comparison.
void BM_CodePlainDecodeX86(benchmark::State& state) {
  const auto& bytes = library();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    decode_immediates(bytes, 0, isa_bit(Isa::x86), [&](const Immediate& im) { sum += im.value; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CodePlainDecodeX86)->Unit(benchmark::kMillisecond);

}  // namespace
