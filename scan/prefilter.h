// The prefilter: decides, from the bytes at a position, which detectors' trials can possibly
// match there, so that at most positions none is called. It is derived from the patterns the
// detectors publish for the byte orders a scan selects; every condition it checks is
// necessary for a match, so calling only its candidates, in registry order, gives exactly
// what calling every trial would.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "scan/catalogue.h"

namespace tabscout {

// A set of trials: bit 2j is detector j's little-endian trial, bit 2j + 1 its big-endian one,
// so that ascending bits give the calling order. The data trial, which tries the defined
// tables, takes the slot after the catalogue's detectors.
using DetectorMask = std::uint64_t;
static_assert(2 * (MAX_DETECTORS + 1) <= 64);

constexpr DetectorMask trial_bit(std::size_t detector, ByteOrder order) noexcept {
  return DetectorMask{1} << (2 * detector + (order == ByteOrder::big ? 1 : 0));
}

// The trials a scan of these families in these orders makes.
inline DetectorMask selected_trials(const Catalogue::Compiled& catalogue, const FamilySelection& families,
                                    OrderSelection orders) noexcept {
  const auto slot_bits = [&](std::size_t j) {
    DetectorMask mask = 0;
    if (orders != OrderSelection::big) mask |= trial_bit(j, ByteOrder::little);
    if (orders != OrderSelection::little) mask |= trial_bit(j, ByteOrder::big);
    return mask;
  };
  DetectorMask mask = 0;
  const std::size_t detectors = catalogue.detectors.size();
  for (std::size_t j = 0; j < detectors; ++j)
    if (families.contains(j)) mask |= slot_bits(j);
  for (std::size_t j = detectors; j < catalogue.families.size(); ++j)
    if (families.contains(j)) return mask | slot_bits(detectors);
  return mask;
}

// The order whose trial a scan makes first at each position, and whose found-sets hold the
// members of shared tables.
constexpr ByteOrder first_order(OrderSelection orders) noexcept {
  return orders == OrderSelection::big ? ByteOrder::big : ByteOrder::little;
}

class Prefilter {
 public:
  // From the patterns of a catalogue's detectors and defined tables, for the trials a scan
  // of these byte orders makes; only read afterwards. A catalogue builds each on first use.
  Prefilter(const Catalogue::Compiled& catalogue, OrderSelection orders);
  // The prefilter of the detectors' own families (the scanner builds').
  static const Prefilter& instance(OrderSelection orders = OrderSelection::little);

  // A pattern seen from the end of its leading run: the pattern starts with `run` bytes equal
  // to its first byte b, then a different byte c (`run` is 1 when the first two bytes
  // differ). Where the two bytes b c stand at q, the pattern can only start at q + 1 - run,
  // with b at every position in between, and with `word` (under `mask`, for short patterns)
  // as the 8 bytes from q + 1 on.
  struct Anchor {
    std::uint64_t word;
    std::uint64_t mask;
    DetectorMask detector;
    std::uint32_t run;   // for a uniform pattern: its length
    std::int16_t flag;   // a found-set member's flag slot, or NO_FLAG
    ByteOrder order;     // the order whose found-sets hold the flag
  };
  // Flag slots fit in 15 bits: the catalogue refuses more sets.

  // Marks by the two bytes at a position, as one little-endian 16-bit number: the pair ends
  // the leading run of some pattern, or is a run of a byte some pattern consists of entirely.
  // A scan keeps its own copy, from which it removes what can no longer match.
  using MarkTable = std::array<std::uint8_t, 65536>;
  const MarkTable& marks() const noexcept { return marked_; }

  // Bit k set: the pair at position at + k is marked, for k < 16. Reads 17 bytes.
  static std::uint32_t marked_block(const MarkTable& marked, const std::uint8_t* at) noexcept {
    std::uint32_t bits = 0;
    for (unsigned k = 0; k < 16; ++k) bits |= static_cast<std::uint32_t>(marked[load16(at + k)]) << k;
    return bits;
  }

  // The anchors of a pair, longest run first (earliest start first), with the bits of the
  // 8 bytes after the pair on which all of them agree: most visits end at that one test.
  struct PairAnchors {
    std::uint64_t agree_mask = 0;
    std::uint64_t agree_word = 0;
    std::uint32_t start = 0;
    std::uint32_t count = 0;
  };
  const PairAnchors& pair(unsigned key) const noexcept { return slots_[slot_of_[key]]; }
  std::span<const Anchor> anchors(const PairAnchors& p) const noexcept {
    return std::span(anchors_).subspan(p.start, p.count);
  }

  // Patterns made of one byte value only, by that byte: they can start wherever a run of it
  // is at least as long as they are.
  std::span<const Anchor> uniform(std::uint8_t b) const noexcept { return uniform_[b]; }

  // The longest leading run of any pattern: how far past a stretch's end a run that starts
  // inside it must be followed to its end.
  std::uint64_t longest_run() const noexcept { return longest_run_; }

  // The big-endian trials that make what a little-endian scan makes as a trial of its own
  // (CAST's byte-reversed S-boxes, "CAST S-box[i] le" there): a scan of both orders finds every
  // table a little-endian scan finds, so no big-endian match may hide them.
  DetectorMask little_scan_twins() const noexcept { return little_scan_twins_; }

  // False when a detector publishes a pattern too short to anchor, or the catalogue outgrows
  // what the prefilter can index; the scan then makes the plain pass.
  bool usable() const noexcept { return unanchored_ == 0 && slots_.size() <= 65536; }

  static unsigned load16(const std::uint8_t* p) noexcept {
    std::uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static std::uint64_t load64(const std::uint8_t* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // A found-set member stays a candidate until the scan has met it.
  static bool live(const Anchor& a, const OrderSets& sets) noexcept {
    return a.flag == NO_FLAG || !sets.of(a.order).flagged(static_cast<std::size_t>(a.flag));
  }

 private:
  MarkTable marked_{};
  // 0: no anchors. With both byte orders the patterns end their leading runs on 255 pairs:
  // a byte per slot would leave no room for one more.
  std::array<std::uint16_t, 65536> slot_of_{};
  std::vector<PairAnchors> slots_;
  std::vector<Anchor> anchors_;
  std::array<std::vector<Anchor>, 256> uniform_;
  DetectorMask unanchored_ = 0;  // detectors with a pattern too short to anchor
  DetectorMask little_scan_twins_ = 0;
  std::uint64_t longest_run_ = 0;
};

}  // namespace tabscout
