// The scan loop: offers the positions of a window of the input to the detectors, delivers
// their finds and skips the bytes of each match.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "scan/catalogue.h"
#include "scan/detector.h"
#include "scan/prefilter.h"
#include "scan/probe.h"

namespace tabscout {

// Where the input ends, relative to a window's first byte, while the end is not yet known.
inline constexpr std::uint64_t END_UNKNOWN = std::numeric_limits<std::uint64_t>::max();

// The bytes a window holds: byte 0 is the input's byte at `base`. Every position scanned has
// the LONGEST_TABLE bytes after it in the window, or the window runs to SCAN_PADDING zero
// bytes past the input's end (`input_end`, relative to the window, or END_UNKNOWN).
struct Window {
  std::span<const std::uint8_t> bytes;
  std::uint64_t base = 0;
  std::uint64_t input_end = END_UNKNOWN;
};

// The pair probe every scan of the detectors' own families in a selection of byte orders
// shares: built once, on first use, from the marks of that selection's prefilter.
const PairProbe& shared_probe(OrderSelection orders);

// A scan state's found-sets, for the scan loop.
struct ScanState::Sets : OrderSets {
  using OrderSets::OrderSets;
};
ScanState::Sets& sets_of(ScanState& state) noexcept;

// How far matches that hide only some trials reach, kept from window to window: a big-endian
// table of a detector in a scan of both orders hides the big-endian trials; a defined table
// the data trial, a big-endian one in a scan of both orders its big-endian trial alone; a
// detector's found-set member the detectors' trials of its order.
struct Cover {
  std::uint64_t big_until = 0;
  std::uint64_t defined_until = 0;
  std::uint64_t big_defined_until = 0;
  std::uint64_t little_defined_until = 0;  // hides the little-endian data trial alone
  std::array<std::uint64_t, 2> member_until{};  // by the member's order
};

// The marks a scan reads: the prefilter's own until the scan first removes one (a run of a
// byte whose found-set members are all met), then a copy of its own. Most scans never copy.
class ScanMarks {
 public:
  explicit ScanMarks(const Prefilter::MarkTable& shared) noexcept : marks_(&shared) {}
  std::uint8_t operator[](unsigned pair) const noexcept { return (*marks_)[pair]; }
  void clear(unsigned pair) {
    if (!own_) {
      own_ = std::make_unique<Prefilter::MarkTable>(*marks_);
      marks_ = own_.get();
    }
    (*own_)[pair] = 0;
    ++cleared_;
  }
  // How many marks the scan has cleared.
  std::uint32_t cleared() const noexcept { return cleared_; }

 private:
  const Prefilter::MarkTable* marks_;
  std::unique_ptr<Prefilter::MarkTable> own_;
  std::uint32_t cleared_ = 0;
};

// Scans windows of one input in increasing order for one thread: the prefilter's mark table
// (a copy from which the scan removes found-set members it has met) and the detectors' report
// records, one per byte order. The found-set state may be shared with other threads.
class PositionScanner {
 public:
  // `probe`: the pair probe to classify positions with, built from the marks of the
  // selection's prefilter; by default the one every scan of the process shares (its path
  // chosen from the processor, or TABSCOUT_PROBE).
  PositionScanner(const Catalogue& catalogue, OrderSets& sets, FindSink& sink, const FamilySelection& families,
                  bool plain, OrderSelection orders = OrderSelection::little, const PairProbe* probe = nullptr);
  // Every family of the detectors' own catalogue.
  PositionScanner(OrderSets& sets, FindSink& sink, bool plain, OrderSelection orders = OrderSelection::little,
                  const PairProbe* probe = nullptr);

  // Values of code sets met as x86 immediates go to `code` from now on.
  void attach(class CodePass* code) noexcept {
    for (auto& r : reports_) r.code = code;
  }

  // Scans the positions [begin, end) of the window (relative to it). After a match of n bytes
  // at i the scan goes on at i + n when the match ends inside the input, else at i + 1; after
  // a big-endian match in a scan of both orders, at i + 1 with the little-endian trials alone
  // up to i + n; after a defined table, at i + 1 with the detectors alone up to i + n (and the
  // little-endian data trial, after a big-endian one in a scan of both orders). A found-set
  // member hides only the detectors' trials of its order up to i + n: the other trials at i
  // are still made.
  // Returns where the scan goes on: end, or beyond it when a match reaches past it.
  std::uint64_t scan(const Window& window, std::uint64_t begin, std::uint64_t end);

 private:
  friend class FilteredScan;
  const Catalogue::Compiled& catalogue_;
  FamilySelection families_;
  const Prefilter& filter_;
  ScanMarks marks_;
  const PairProbe* probe_;
  // A copy of the probe that no longer offers the runs the scan has cleared, made once a
  // window after a clearing: runs of a byte such as 0xff fill library code, and each would
  // cost a candidate however dead.
  std::unique_ptr<PairProbe> own_probe_;
  std::uint32_t probe_cleared_ = 0;  // marks cleared when own_probe_ was made
  const OrderSets& sets_;
  std::array<Report, 2> reports_;  // the little- and the big-endian trials'
  FindSink& sink_;
  DetectorMask trials_;
  bool plain_;
  Cover cover_;
};

}  // namespace tabscout
