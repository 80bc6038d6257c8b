/*
 * Indexes the catalogue's patterns so a scan can discard most positions from their first bytes.
 * Each detector's patterns, then the defined patterns, are taken for the trial order they can
 * match in. Heads shorter than two bytes mark the trial unanchored. Heads of one repeated byte go
 * to uniform_. Others become anchors keyed by first byte and byte after the leading run, sorted,
 * and grouped into slots recording the bits all their anchors agree on.
 */
#include "scan/prefilter.h"

#include <algorithm>

namespace tabscout {

// Delegates to the compiled catalogue, which holds one prefilter per order selection.
const Prefilter& Prefilter::instance(OrderSelection orders) {
  return compiled_of(Catalogue::detectors()).prefilter(orders);
}

namespace {

// The trial that can match a pattern in a scan of these orders, if any.
std::optional<ByteOrder> trial_of(PatternOrder pattern, OrderSelection orders) noexcept {
  switch (pattern) {
    case PatternOrder::shared:
      // A shared pattern is tried in the first order the scan selects.
      return first_order(orders);
    case PatternOrder::little:
      if (orders != OrderSelection::big) return ByteOrder::little;
      break;
    case PatternOrder::big:
      if (orders != OrderSelection::little) return ByteOrder::big;
      break;
    case PatternOrder::little_only_scan:
      // Such a pattern matches only in a little-only scan.
      if (orders == OrderSelection::little) return ByteOrder::little;
      break;
  }
  return std::nullopt;
}

}  // namespace

// Slot 0 stands for every pair without anchors; nothing after such a pair agrees with it.
Prefilter::Prefilter(const Catalogue::Compiled& catalogue, OrderSelection orders) : slots_{{0, 1, 0, 0}} {
  std::vector<std::pair<unsigned, Anchor>> keyed;
  PatternList patterns;
  const std::size_t detectors = catalogue.detectors.size();
  // The pass with j equal to the detector count collects the defined patterns.
  for (std::size_t j = 0; j <= detectors; ++j) {
    patterns.clear();
    if (j < detectors) {
      catalogue.detector_patterns[j](patterns);
    } else {
      defined_patterns(catalogue, patterns);
    }
    for (const Pattern& p : patterns) {
      // In a both-orders scan, trial_of drops these patterns, but the detector's big-order bit is
      // recorded in little_scan_twins_.
      if (p.order == PatternOrder::little_only_scan && orders == OrderSelection::both)
        little_scan_twins_ |= trial_bit(j, ByteOrder::big);
      const auto trial = trial_of(p.order, orders);
      if (!trial) continue;
      const auto& head = p.head;
      if (head.size() < 2) {
        unanchored_ |= trial_bit(j, *trial);
        continue;
      }
      // The leading run of equal bytes, e.g. head 00 00 00 7f 12 gives run 3.
      std::size_t run = 1;
      while (run < head.size() && head[run] == head[0]) ++run;
      Anchor a{0, 0, trial_bit(j, *trial), static_cast<std::uint32_t>(run), static_cast<std::int16_t>(p.flag), *trial};
      // A head of one repeated byte has no distinct byte to key on.
      if (run == head.size()) {
        uniform_[head[0]].push_back(a);
        continue;
      }
      // The bytes after the run: the pattern's bytes from `run` on.
      for (std::size_t k = 0; k < 8 && run + k < head.size(); ++k) {
        // Packs up to eight bytes from the run's end, least significant first: the example gives
        // word 0x127f, mask 0xffff.
        a.word |= static_cast<std::uint64_t>(head[run + k]) << (8 * k);
        a.mask |= std::uint64_t{0xff} << (8 * k);
      }
      // The key puts the byte after the run above the first byte: the example gives 0x7f00.
      keyed.emplace_back(static_cast<unsigned>(head[run]) << 8 | head[0], a);
      longest_run_ = std::max<std::uint64_t>(longest_run_, run);
    }
  }
  // By key, then longest run first, then registry order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
    // Stable, so anchors with equal key and run keep catalogue order.
    return x.first != y.first ? x.first < y.first : x.second.run > y.second.run;
  });
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    const auto& [key, a] = keyed[k];
    // The first anchor of a key opens a slot whose agreement starts as all bits of its word.
    if (k == 0 || keyed[k - 1].first != key) {
      marked_[key] = 1;
      slot_of_[key] = static_cast<std::uint16_t>(slots_.size());  // checked by usable()
      slots_.push_back({~std::uint64_t{0}, a.word, static_cast<std::uint32_t>(anchors_.size()), 0});
    }
    auto& slot = slots_.back();
    // Keeps only bits inside every anchor's mask on which all words agree. Words 0x127f and 0x137f
    // leave mask 0xfeff.
    slot.agree_mask &= a.mask & ~(a.word ^ slot.agree_word);
    slot.agree_word &= slot.agree_mask;
    // A slot's anchors lie contiguously in anchors_, from the index stored at its opening.
    ++slot.count;
    anchors_.push_back(a);
  }
  // A uniform byte b marks the key with both bytes b, e.g. 0xff marks 0xffff.
  for (unsigned b = 0; b < 256; ++b)
    if (!uniform_[b].empty()) marked_[b * 0x101U] = 1;
}

}  // namespace tabscout
