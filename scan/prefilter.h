// The prefilter: decides, from the bytes at a position, which detectors can possibly match
// there, so that at most positions no detector is called. It is derived from the patterns
// the detectors publish; every condition it checks is necessary for a match, so calling only
// its candidates, in registry order, gives exactly what calling every detector would.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "scan/registry.h"

namespace tabscout {

using DetectorMask = std::uint32_t;
static_assert(DETECTOR_COUNT <= 32);

class Prefilter {
 public:
  // Built once, on first use, from the patterns of `detector_table`.
  static const Prefilter& instance();

  // An anchor: 8 bytes of a pattern (under a mask, for short patterns) and its detector.
  struct Anchor {
    std::uint64_t word;
    std::uint64_t mask;
    const std::atomic<std::int32_t>* flag;  // a found-set member's flag, or null
    DetectorMask detector;
    std::uint32_t run;  // length of the pattern's leading run of equal bytes
  };

  // Position whose first two bytes differ: the anchors starting with that pair, compared at
  // the position. Most pairs start no pattern.
  bool pair_possible(std::uint8_t b0, std::uint8_t b1) const noexcept {
    const unsigned key = static_cast<unsigned>(b0) << 8 | b1;
    return (pair_bits_[key >> 6] >> (key & 63)) & 1U;
  }
  DetectorMask pair_candidates(const std::uint8_t* at) const noexcept {
    const unsigned key = static_cast<unsigned>(at[0]) << 8 | at[1];
    const std::uint64_t word = load64(at);
    DetectorMask found = 0;
    for (std::uint32_t a = pair_start_[key]; a < pair_start_[key + 1]; ++a)
      if (live(pair_anchors_[a]) && (word & pair_anchors_[a].mask) == pair_anchors_[a].word)
        found |= pair_anchors_[a].detector;
    return found;
  }

  // Patterns that begin with a run of at least two equal bytes, by that byte. A pattern whose
  // run has length r, followed by a different byte, can only start r bytes before the end of
  // a run; a pattern made of one byte value only (`uniform`) wherever the run is long enough.
  struct RunAnchors {
    std::vector<Anchor> ending;   // by decreasing run length
    std::vector<Anchor> uniform;  // anchor.run is the pattern's length
  };
  const RunAnchors& runs_of(std::uint8_t b) const noexcept { return runs_[b]; }

  // Detectors with a pattern too short to anchor: candidates everywhere.
  DetectorMask always() const noexcept { return always_; }

  static std::uint64_t load64(const std::uint8_t* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static bool live(const Anchor& a) noexcept {
    return a.flag == nullptr || a.flag->load(std::memory_order_relaxed) == 0;
  }

 private:
  Prefilter();
  std::array<std::uint64_t, 65536 / 64> pair_bits_{};
  std::vector<std::uint32_t> pair_start_;  // 65537 entries: anchors of pair k are [k], [k+1])
  std::vector<Anchor> pair_anchors_;
  std::array<RunAnchors, 256> runs_;
  DetectorMask always_ = 0;
};

}  // namespace tabscout
