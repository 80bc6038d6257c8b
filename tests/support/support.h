// Test support: reference data kept in the project, fixtures, in-process scans and runs of
// the built executables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scan/detector.h"
#include "scan/scan_loop.h"
#include "tabscout/engine.h"

namespace tabscout::testing {

// --- reference data (tests/data/reference) ---------------------------------------------
// The numbers of a reference table file, in index order ('#' lines are comments).
std::vector<std::uint64_t> reference_numbers(const std::string& file, int base = 16);
// The 'name: HEX' lines of a reference file, in file order.
std::vector<std::pair<std::string, std::string>> reference_named(const std::string& file);

// --- byte builders ---------------------------------------------------------------------
using Bytes = std::vector<std::uint8_t>;
Bytes le_words(std::span<const std::uint64_t> values, std::size_t width);  // little-endian
Bytes be_words(std::span<const std::uint64_t> values, std::size_t width);  // big-endian
Bytes from_hex(const std::string& hex);                                     // "7B103C5D..."
Bytes text(const std::string& s, bool zero_terminated = false);
Bytes concat(std::initializer_list<Bytes> parts);
// The 256-byte table that reverses the bits of a byte, computed bit by bit.
Bytes bit_reversal();
// The product of a and b in GF(2^8) with reduction polynomial `poly`, by Horner's rule (most
// significant bit of b first): a different computation from the catalogue's own.
inline std::uint8_t field_product(unsigned a, unsigned b, unsigned poly) {
  unsigned p = 0;
  for (int bit = 7; bit >= 0; --bit) {
    p <<= 1;
    if (p & 0x100U) p ^= poly;
    if ((b >> bit) & 1U) p ^= a;
  }
  return static_cast<std::uint8_t>(p);
}

// A file image built from a readable description: placed byte runs over a filler.
class Fixture {
 public:
  explicit Fixture(std::size_t size = 0, std::uint8_t filler = 0x11) : bytes_(size, filler) {}
  Fixture& at(std::size_t offset, const Bytes& b);  // grows the image when needed
  Fixture& append(const Bytes& b) { return at(bytes_.size(), b); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// --- in-process scans ------------------------------------------------------------------
// One detector call at offset `at` of `file` (followed by the zero padding, as in a scan).
struct DetectorResult {
  std::int32_t count;
  std::string line;
};
// The found-sets of `detect` live on between calls, as in one scan, until reset_found_sets().
DetectorResult detect(Detector find, const Bytes& file, std::size_t at = 0);
void reset_found_sets();
// One detector call on exactly these bytes, with found-sets of its own.
DetectorResult call(Detector find, ScanBytes at, std::uint64_t offset = 0);

enum class ScanMode { filtered, plain };

// A sink that collects the report lines of a scan.
class LineCollector final : public FindSink {
 public:
  void on_find(const Find& find) override { text += report_line(find); }
  std::string text;
};

// The report lines of a sequential scan of `file` held whole in one buffer with the zero
// padding behind it: the reference the streaming scan is compared with. Fresh found-sets.
// `probe`: the probe path the filtered scan classifies positions with (automatic: the shared one).
std::string scan_text(const Bytes& file, ScanMode mode = ScanMode::filtered,
                      OrderSelection orders = OrderSelection::little, ProbeKind probe = ProbeKind::automatic);
// The same file cut into `parts` stretches scanned one after the other with one state, as the
// parallel builds cut it.
std::string stretches_text(const Bytes& file, std::uint64_t parts, ScanMode mode,
                           OrderSelection orders = OrderSelection::little, ProbeKind probe = ProbeKind::automatic);
// The probe paths this processor runs.
std::vector<ProbeKind> supported_probes();

// The find records of such a scan, whole, in the order the scan makes them.
std::vector<Find> scan_finds(const Bytes& file, OrderSelection orders, ScanMode mode = ScanMode::filtered);
// A find's report line with its byte order: "be " before a big-endian find's line.
std::string order_line(const Find& find);

// A source over bytes in memory that hands them out in pieces of varying size, as pipes and
// decompressors do; it can be told to fail after some bytes.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes, std::uint64_t seed = 1,
                        std::optional<std::size_t> fail_after = std::nullopt)
      : bytes_(bytes), seed_(seed), fail_after_(fail_after) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
  std::uint64_t seed_;
  std::optional<std::size_t> fail_after_;
};

// The report lines of a streaming scan of `file` through a window of `window` positions, of the
// detectors' families alone, as the scanner builds' plain pass it is compared with (defined
// families hold pieces of detectors' tables: Tiger's S-boxes one by one).
std::string stream_text(const Bytes& file, std::size_t window, ScanMode mode = ScanMode::filtered,
                        bool size_known = true, std::uint64_t seed = 1,
                        OrderSelection orders = OrderSelection::little);

// --- runs of the built executables -----------------------------------------------------
struct RunResult {
  std::string out;
  int status;
};
// Runs the program with the arguments (argv[0] is `program`), optional extra environment.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {});

// A fresh temporary folder, removed with its files at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const Bytes& bytes) const;  // returns the path

 private:
  std::string path_;
};

inline const std::string serial_bin = TABSCOUT_SERIAL;
inline const std::string quiet_bin = TABSCOUT_QUIET;
inline const std::string trace_bin = TABSCOUT_TRACE_BIN;
inline const std::string probe_bin = TABSCOUT_PROBE;

}  // namespace tabscout::testing
