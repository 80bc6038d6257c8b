/*
 * Builds byte images for the tests (words in either byte order, hex, text, a bit-reversal table,
 * placed fixtures) and runs detectors or whole scans over them, returning report lines or finds.
 * Every scan copies its input into a buffer with SCAN_PADDING zero bytes behind it. A stretched
 * scan runs one PositionScanner per stretch over the same padded window. stream_text instead goes
 * through scan() with a MemorySource that delivers short, pseudo-random pieces. Probes of an
 * explicit path are built once per path and order selection, under a mutex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "scan/registry.h"
#include "tests/support/support.h"

namespace tabscout::testing {

// Takes the low `width` bytes of each value, least significant first: 0x0102 at width 3 gives 02
// 01 00.
Bytes le_words(std::span<const std::uint64_t> values, std::size_t width) {
  Bytes out;
  for (auto v : values)
    for (std::size_t k = 0; k < width; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

// Takes the same bytes most significant first: 0x0102 at width 3 gives 00 01 02.
Bytes be_words(std::span<const std::uint64_t> values, std::size_t width) {
  Bytes out;
  for (auto v : values)
    for (std::size_t k = width; k-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

// Reads two hex digits per byte. An odd length throws, and so does a pair that stoul cannot read
// at all.
Bytes from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  Bytes out;
  for (std::size_t k = 0; k < hex.size(); k += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
  return out;
}

Bytes text(const std::string& s, bool zero_terminated) {
  Bytes out(s.begin(), s.end());
  if (zero_terminated) out.push_back(0);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes bit_reversal() {
  Bytes t(256);
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    // Shifts each low bit of v into r, so r holds i's eight bits in reverse order: 0x01 gives
    // 0x80, and 0x03 gives 0xc0.
    for (unsigned v = i, k = 0; k < 8; ++k, v >>= 1) r = (r << 1) | (v & 1U);
    t[i] = static_cast<std::uint8_t>(r);
  }
  return t;
}

Fixture& Fixture::at(std::size_t offset, const Bytes& b) {
  // Gaps are filled with 0x11 rather than zero. Later placements overwrite earlier bytes, and
  // returning *this lets calls chain.
  if (bytes_.size() < offset + b.size()) bytes_.resize(offset + b.size(), 0x11);
  std::copy(b.begin(), b.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

// Uses fresh SetFlags on each call, unlike detect, so no earlier find bears on this one; the line
// is empty when no report was made.
DetectorResult call(Detector find, ScanBytes at, std::uint64_t offset) {
  SetFlags sets;
  Report out(sets);
  const auto n = find(out, at, offset);
  return {n, out.made ? report_line(out.find) : ""};
}

namespace {
// These sets are shared by every detect call until reset_found_sets clears them.
SetFlags& detect_sets() {
  static SetFlags sets;
  return sets;
}
}  // namespace

void reset_found_sets() { detect_sets().reset(); }

DetectorResult detect(Detector find, const Bytes& file, std::size_t at) {
  // Exactly sized, so that a read past the scan buffer shows under the address sanitizer.
  std::vector<std::uint8_t> buffer(file.size() + SCAN_PADDING, 0);
  std::copy(file.begin(), file.end(), buffer.begin());
  Report out(detect_sets());
  // The detector sees the bytes from `at` to the end of the padding, and `at` is passed as its
  // offset.
  const auto n = find(out, std::span<const std::uint8_t>(buffer).subspan(at), at);
  return {n, out.made ? report_line(out.find) : ""};
}

std::vector<ProbeKind> supported_probes() {
  std::vector<ProbeKind> kinds;
  for (ProbeKind k : {ProbeKind::scalar, ProbeKind::sse2, ProbeKind::avx2, ProbeKind::avx512})
    if (probe_supported(k)) kinds.push_back(k);
  return kinds;
}

namespace {

// A probe of the given path for the selection's prefilter, built once.
const PairProbe* probe_of(ProbeKind kind, OrderSelection orders) {
  // Automatic gives the scanner no probe at all.
  if (kind == ProbeKind::automatic) return nullptr;
  static std::mutex mutex;
  static std::map<std::pair<ProbeKind, OrderSelection>, PairProbe> probes;
  std::lock_guard lock(mutex);
  const auto key = std::pair(kind, orders);
  auto it = probes.find(key);
  // The map's nodes never move, so the pointer returned here stays valid after later insertions.
  if (it == probes.end()) it = probes.emplace(key, PairProbe(Prefilter::instance(orders), kind)).first;
  return &it->second;
}

// Collects the finds of a scan, and their lines, big-endian finds marked.
class FindCollector final : public FindSink {
 public:
  void on_find(const Find& find) override {
    finds.push_back(find);
    text += order_line(find);
  }
  std::vector<Find> finds;
  std::string text;
};

void scan_stretches(const Bytes& file, std::uint64_t parts, ScanMode mode, OrderSelection orders,
                    FindSink& sink, ProbeKind probe = ProbeKind::automatic) {
  std::vector<std::uint8_t> buffer(file.size() + SCAN_PADDING, 0);
  std::copy(file.begin(), file.end(), buffer.begin());
  const Window whole{buffer, 0, file.size()};
  // The same OrderSets object is passed to every stretch's scanner; only each stretch's begin and
  // end differ.
  OrderSets sets;
  for (std::uint64_t t = 0; t < parts; ++t) {
    PositionScanner scanner(sets, sink, mode == ScanMode::plain, orders, probe_of(probe, orders));
    const auto s = stretch_of(file.size(), parts, t);
    scanner.scan(whole, s.begin, s.end);
  }
}

}  // namespace

std::string order_line(const Find& find) {
  return (find.order == ByteOrder::big ? "be " : "") + report_line(find);
}

std::string stretches_text(const Bytes& file, std::uint64_t parts, ScanMode mode, OrderSelection orders,
                           ProbeKind probe) {
  FindCollector lines;
  scan_stretches(file, parts, mode, orders, lines, probe);
  return lines.text;
}

std::string scan_text(const Bytes& file, ScanMode mode, OrderSelection orders, ProbeKind probe) {
  return stretches_text(file, 1, mode, orders, probe);
}

std::vector<Find> scan_finds(const Bytes& file, OrderSelection orders, ScanMode mode) {
  FindCollector finds;
  scan_stretches(file, 1, mode, orders, finds);
  return finds.finds;
}

std::optional<std::size_t> MemorySource::read(std::span<std::uint8_t> out) {
  // Pieces of 1 to 8192 bytes, chosen by a small generator: short reads everywhere.
  seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
  std::size_t n = std::min<std::size_t>({out.size(), bytes_.size() - next_, 1 + (seed_ >> 33) % 8192});
  // With a failure point set, reads stop exactly at it, and any read that starts there returns
  // nullopt.
  if (fail_after_) {
    if (next_ >= *fail_after_) return std::nullopt;
    n = std::min(n, *fail_after_ - next_);
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
  next_ += n;
  return n;
}

std::string stream_text(const Bytes& file, std::size_t window, ScanMode mode, bool size_known,
                        std::uint64_t seed, OrderSelection orders) {
  ScanState state(Catalogue::detectors());
  MemorySource source(file, seed);
  FindCollector lines;
  ScanOptions options;
  options.window = window;
  options.orders = orders;
  options.plain = mode == ScanMode::plain;
  if (size_known) options.size = file.size();
  // The scan must read the whole file and finish as complete, whether or not the size was given.
  const auto result = scan(state, source, lines, options);
  EXPECT_EQ(result.status, ScanStatus::complete);
  EXPECT_EQ(result.bytes, file.size());
  return lines.text;
}

}  // namespace tabscout::testing
