#include "scan/prefilter.h"

#include <algorithm>

namespace tabscout {
namespace {

// The up-to-8 bytes of `head` from `from`, as a word and the mask of the bytes present.
Prefilter::Anchor anchor_at(std::span<const std::uint8_t> head, std::size_t from) {
  Prefilter::Anchor a{};
  for (std::size_t k = 0; k < 8 && from + k < head.size(); ++k) {
    a.word |= static_cast<std::uint64_t>(head[from + k]) << (8 * k);
    a.mask |= std::uint64_t{0xff} << (8 * k);
  }
  return a;
}

}  // namespace

const Prefilter& Prefilter::instance() {
  static const Prefilter filter;
  return filter;
}

Prefilter::Prefilter() : pair_start_(65537, 0) {
  std::vector<std::pair<unsigned, Anchor>> pairs;
  PatternList patterns;
  for (std::size_t j = 0; j < DETECTOR_COUNT; ++j) {
    patterns.clear();
    detector_table[j].patterns(patterns);
    for (const Pattern& p : patterns) {
      const auto& head = p.head;
      if (head.size() < 2) {
        always_ |= DetectorMask{1} << j;
        continue;
      }
      std::size_t run = 1;
      while (run < head.size() && head[run] == head[0]) ++run;
      Anchor a = anchor_at(head, run == 1 ? 0 : run);
      a.flag = p.flag;
      a.detector = DetectorMask{1} << j;
      a.run = static_cast<std::uint32_t>(run);
      if (run == 1) {
        pairs.emplace_back(static_cast<unsigned>(head[0]) << 8 | head[1], a);
      } else if (run == head.size()) {
        runs_[head[0]].uniform.push_back(a);
      } else {
        runs_[head[0]].ending.push_back(a);
      }
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [key, a] : pairs) {
    pair_bits_[key >> 6] |= std::uint64_t{1} << (key & 63);
    ++pair_start_[key + 1];
    pair_anchors_.push_back(a);
  }
  for (std::size_t k = 1; k < pair_start_.size(); ++k) pair_start_[k] += pair_start_[k - 1];
  for (auto& r : runs_)
    std::stable_sort(r.ending.begin(), r.ending.end(),
                     [](const Anchor& x, const Anchor& y) { return x.run > y.run; });
}

}  // namespace tabscout
