// The pair probe alone, per path: bytes per second, and how many candidates per KiB it
// leaves for the exact filter (the false ones among them cost the scan a table lookup each),
// and how many of them are marked (each a visit of the scan), narrowed by the anchors' follow
// bytes as the scan builds it or not narrowed; next to the prefilter's own per-position
// lookups.
// Inputs: random bytes, zeros, machine-code-like bytes, and the first 64 MiB of this
// system's shared libraries (/usr/lib/x86_64-linux-gnu/*.so*, regular files by name).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scan/prefilter.h"
#include "scan/probe.h"

namespace {

using namespace tabscout;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t SYNTHETIC_SIZE = std::size_t{4} << 20;
constexpr std::size_t LIBRARY_SIZE = std::size_t{64} << 20;
constexpr std::size_t STEPS_PER_CALL = 256;  // 16 KiB of input per bulk call

// The bytes a step reads past its 64 positions.
constexpr std::size_t PAST = PairProbe::REACH - PairProbe::WIDTH;

// Rounded down to whole steps, with the bytes the last step reads past its positions.
Bytes padded(Bytes bytes) {
  bytes.resize(bytes.size() / 64 * 64 + PAST, 0);
  return bytes;
}

Bytes synthetic(std::uint8_t (*shape)(std::mt19937&)) {
  std::mt19937 rng(42);
  Bytes bytes(SYNTHETIC_SIZE);
  for (auto& b : bytes) b = shape(rng);
  return padded(std::move(bytes));
}

std::uint8_t random_byte(std::mt19937& rng) { return static_cast<std::uint8_t>(rng()); }
std::uint8_t zero_byte(std::mt19937&) { return 0; }
// Many zeros and small numbers, as in bench/detectors_bench.cpp.
std::uint8_t code_like_byte(std::mt19937& rng) {
  const auto r = rng() % 8;
  return r < 3 ? 0 : r < 5 ? static_cast<std::uint8_t>(rng() % 8) : static_cast<std::uint8_t>(rng());
}

Bytes library_slice() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib/x86_64-linux-gnu", error))
    if (entry.is_regular_file(error) && !entry.is_symlink(error) &&
        entry.path().filename().string().find(".so") != std::string::npos)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  Bytes bytes;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.insert(bytes.end(), content.begin(), content.begin() +
                 static_cast<std::ptrdiff_t>(std::min(content.size(), LIBRARY_SIZE - bytes.size())));
    if (bytes.size() == LIBRARY_SIZE) break;
  }
  return bytes.empty() ? bytes : padded(std::move(bytes));
}

const Bytes& input(const std::string& name) {
  static const Bytes random = synthetic(random_byte);
  static const Bytes zeros = synthetic(zero_byte);
  static const Bytes code_like = synthetic(code_like_byte);
  if (name == "random") return random;
  if (name == "zeros") return zeros;
  if (name == "code_like") return code_like;
  static const Bytes libraries = library_slice();
  return libraries;
}

void report(benchmark::State& state, const Bytes& bytes, std::uint64_t candidates, std::uint64_t marks) {
  const auto size = static_cast<double>(bytes.size() - PAST);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size() - PAST));
  state.counters["candidates/KiB"] = static_cast<double>(candidates) * 1024 / size;
  state.counters["marks/KiB"] = static_cast<double>(marks) * 1024 / size;
}

// Candidates only (exact_filter false), or candidates filtered to the exact marks, as the
// scan loop takes them; narrowed by the catalogue's anchors or not.
void probe(benchmark::State& state, ProbeKind kind, const std::string& name, bool exact_filter,
           bool narrowed) {
  const Bytes& bytes = input(name);
  if (bytes.empty()) return state.SkipWithError("no shared libraries to read");
  if (!probe_supported(kind)) return state.SkipWithError("this processor lacks the path");
  const Prefilter::MarkTable& marks = Prefilter::instance().marks();
  const PairProbe probe_(marks, kind, narrowed ? &Prefilter::instance() : nullptr);
  const std::size_t steps = (bytes.size() - PAST) / 64;
  std::vector<std::uint64_t> out(STEPS_PER_CALL);
  std::uint64_t candidates = 0;
  std::uint64_t exact = 0;
  for (auto _ : state) {
    candidates = 0;
    exact = 0;
    for (std::size_t j = 0; j < steps; j += STEPS_PER_CALL) {
      const std::size_t n = std::min(STEPS_PER_CALL, steps - j);
      const std::uint8_t* at = bytes.data() + 64 * j;
      probe_.candidates(at, std::span(out).first(n));
      for (std::size_t k = 0; k < n; ++k) {
        candidates += static_cast<std::uint64_t>(std::popcount(out[k]));
        if (exact_filter) exact += static_cast<std::uint64_t>(std::popcount(exact_marks(marks, at + 64 * k, out[k])));
      }
    }
    benchmark::DoNotOptimize(candidates);
    benchmark::DoNotOptimize(exact);
  }
  report(state, bytes, candidates, exact_filter ? exact : 0);
}

// One step per call, as a scan that probes just ahead of where it is would call it: the
// vector paths load their tables each time.
void probe_single(benchmark::State& state, ProbeKind kind, const std::string& name) {
  const Bytes& bytes = input(name);
  if (bytes.empty()) return state.SkipWithError("no shared libraries to read");
  if (!probe_supported(kind)) return state.SkipWithError("this processor lacks the path");
  const PairProbe probe_(Prefilter::instance(), kind);
  std::uint64_t candidates = 0;
  for (auto _ : state) {
    candidates = 0;
    for (std::size_t i = 0; i + PairProbe::REACH <= bytes.size(); i += 64)
      candidates += static_cast<std::uint64_t>(std::popcount(probe_.candidates(bytes.data() + i)));
    benchmark::DoNotOptimize(candidates);
  }
  report(state, bytes, candidates, 0);
}

// The prefilter's per-position lookups, 16 positions per call: what the probe replaces.
void marked_block(benchmark::State& state, const std::string& name) {
  const Bytes& bytes = input(name);
  if (bytes.empty()) return state.SkipWithError("no shared libraries to read");
  const Prefilter::MarkTable& marks = Prefilter::instance().marks();
  std::uint64_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (std::size_t i = 0; i + 17 <= bytes.size(); i += 16)
      count += static_cast<std::uint64_t>(std::popcount(Prefilter::marked_block(marks, bytes.data() + i)));
    benchmark::DoNotOptimize(count);
  }
  report(state, bytes, count, count);
}

const bool registered = [] {
  for (const std::string name : {"random", "zeros", "code_like", "libraries"}) {
    benchmark::RegisterBenchmark(("marked_block/" + name).c_str(), marked_block, name);
    for (const ProbeKind kind : {ProbeKind::scalar, ProbeKind::sse2, ProbeKind::avx2, ProbeKind::avx512}) {
      const std::string path(probe_kind_name(kind));
      benchmark::RegisterBenchmark(("probe/" + path + "/" + name).c_str(), probe, kind, name, false, true);
      benchmark::RegisterBenchmark(("probe_exact/" + path + "/" + name).c_str(), probe, kind, name, true, true);
      benchmark::RegisterBenchmark(("probe_exact_unnarrowed/" + path + "/" + name).c_str(), probe, kind, name, true,
                                   false);
      benchmark::RegisterBenchmark(("probe_single/" + path + "/" + name).c_str(), probe_single, kind, name);
    }
  }
  return true;
}();

}  // namespace
