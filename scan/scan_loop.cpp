#include "scan/scan_loop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "scan/catalogue.h"
#include "scan/evidence.h"

namespace tabscout {
namespace {

constexpr DetectorMask ALL_TRIALS = ~DetectorMask{0};

// The little-endian trials of every detector (and the shared tables, which the first trial
// tries).
constexpr DetectorMask LITTLE_TRIALS = 0x5555'5555'5555'5555ULL;

// Calls detectors at positions of one window and delivers their finds.
class Stepper {
 public:
  Stepper(const Window& w, std::array<Report, 2>& reports, FindSink& sink, DetectorMask trials, bool both,
          Cover& cover, const Catalogue::Compiled& catalogue, const FamilySelection& families,
          DetectorMask little_scan_twins)
      : w_(w), reports_(reports), sink_(sink), trials_(trials), both_(both), cover_(cover), catalogue_(catalogue),
        families_(families), data_slot_(catalogue.detectors.size()),
        data_trials_(trial_bit(data_slot_, ByteOrder::little) | trial_bit(data_slot_, ByteOrder::big)),
        unhidden_(LITTLE_TRIALS | little_scan_twins) {}

  // Calls the candidate trials at position i in registry order, the little-endian ones before
  // the big-endian ones; returns the next position.
  //
  // A match's bytes are passed over, but in a scan of both orders a big-endian match passes
  // over none: the positions it covers are still offered to the little-endian trials, so that
  // every little-endian find of a little-endian scan is made in this one too (and CAST's
  // byte-reversed S-boxes, which that scan finds by a little-endian trial of their own, are
  // found here as big-endian twins that no big-endian match hides). There the
  // little-endian reading wins: at one position, and wherever a little-endian table starts
  // inside a big-endian match. Likewise a defined table hides no detector's table inside it,
  // so that the detectors' finds stay what the scanner builds report; other defined tables it
  // does hide (a big-endian one only big-endian ones). A found-set member is no table: it
  // hides the detectors' trials of its order over its bytes, as the scanner builds pass over
  // them, and nothing else, so that what a selection finds does not depend on which other
  // families' members it also looks for.
  std::uint64_t try_at(std::uint64_t i, DetectorMask candidates) {
    const ScanBytes at = w_.bytes.subspan(i);
    const std::uint64_t offset = w_.base + i;
    candidates &= trials_;
    if (offset < cover_.big_until) candidates &= unhidden_;
    if (offset < cover_.defined_until) candidates &= ~data_trials_;
    if (offset < cover_.big_defined_until) candidates &= ~(data_trials_ & ~LITTLE_TRIALS);
    if (offset < cover_.little_defined_until) candidates &= ~(data_trials_ & LITTLE_TRIALS);
    if (offset < cover_.member_until[0]) candidates &= data_trials_ | ~LITTLE_TRIALS;
    if (offset < cover_.member_until[1]) candidates &= data_trials_ | unhidden_;
    for (DetectorMask pass : {candidates & LITTLE_TRIALS, candidates & ~LITTLE_TRIALS}) {
      while (pass != 0) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(pass));
        pass &= pass - 1;
        const std::size_t j = bit / 2;
        Report& report = reports_[bit % 2];
        const std::int32_t n = j < data_slot_ ? catalogue_.detectors[j](report, at, offset)
                                              : find_defined(report, input_part(at, i), offset, catalogue_, families_);
        if (n < 0) return i + 1;
        if (n == 0) continue;
        deliver(report, report.find, report.made, j, at);
        deliver(report, report.other_find, report.other_made, j, at);
        report.scored = false;
        const auto matched = static_cast<std::uint64_t>(n);
        // A match running into the zero bytes behind the input skips nothing.
        std::uint64_t past = i + matched - 1 < w_.input_end ? i + matched : i + 1;
        if (report.member) {
          report.member = false;
          if (j < data_slot_) {
            auto& until = cover_.member_until[bit % 2];
            until = std::max(until, w_.base + past);
            pass &= data_trials_;
          }
          continue;
        }
        // A detector's big-endian table hides the big-endian trials alone; a defined table only
        // other defined tables, a big-endian one only big-endian ones.
        if (both_ && bit % 2 == 1 && j < data_slot_) {
          cover_.big_until = std::max(cover_.big_until, w_.base + past);
          past = i + 1;
        }
        if (j == data_slot_) {
          const std::uint64_t end = offset + matched;
          const std::uint64_t misalignment = offset % std::max<std::uint8_t>(report.entry_width, 1);
          if (both_ && bit % 2 == 1) {
            cover_.big_defined_until = std::max(cover_.big_defined_until, end);
          } else if (both_ && misalignment != 0) {
            // A little-endian reading off its entries' alignment ends inside the entry where
            // an aligned big-endian table may start (one table's bytes read shifted into the
            // next's): it hides that one's trial no further than its last aligned position.
            cover_.little_defined_until = std::max(cover_.little_defined_until, end);
            cover_.big_defined_until = std::max(cover_.big_defined_until, end - misalignment);
          } else {
            cover_.defined_until = std::max(cover_.defined_until, end);
          }
          past = i + 1;
        }
        resume_ = past;
        return resume_;
      }
    }
    return i + 1;
  }

  // Where the scan goes on after the last match: past a window's end when the match reaches
  // beyond it.
  std::uint64_t resume() const noexcept { return resume_; }

 private:
  // Defined tables are compared with the input's bytes only, never the padding behind it.
  ScanBytes input_part(ScanBytes at, std::uint64_t i) const noexcept {
    return w_.input_end == END_UNKNOWN || w_.input_end >= i + at.size() ? at
                                                                        : at.first(w_.input_end > i ? w_.input_end - i : 0);
  }

  void deliver(const Report& report, Find& find, bool& made, std::size_t slot, ScanBytes at) {
    if (!made) return;
    if (slot < data_slot_) {  // the data trial names its family and table itself
      find.family = static_cast<std::uint16_t>(slot);
      find.table = table_of_label(catalogue_.families[slot], find.label());
    }
    if (!report.scored)
      score_detector_find(find, at.first(std::min<std::size_t>(at.size(), static_cast<std::size_t>(std::max(find.size, 0)))));
    sink_.on_find(find);
    find = Find{};
    made = false;
  }

  const Window& w_;
  std::array<Report, 2>& reports_;
  FindSink& sink_;
  DetectorMask trials_;
  bool both_;
  Cover& cover_;
  const Catalogue::Compiled& catalogue_;
  const FamilySelection& families_;
  std::size_t data_slot_;
  DetectorMask data_trials_;
  DetectorMask unhidden_;  // the trials no big-endian match hides
  std::uint64_t resume_ = 0;
};

// The end of the run of bytes equal to buf[i], at most `limit`.
std::uint64_t run_end_from(const std::uint8_t* buf, std::uint64_t i, std::uint64_t limit) noexcept {
  const std::uint8_t b = buf[i];
  const std::uint64_t pattern = 0x0101010101010101ULL * b;
  std::uint64_t e = i + 1;
  while (e + 8 <= limit) {
    const std::uint64_t diff = Prefilter::load64(buf + e) ^ pattern;
    if (diff != 0) return e + static_cast<std::uint64_t>(std::countr_zero(diff) / 8);
    e += 8;
  }
  while (e < limit && buf[e] == b) ++e;
  return e;
}

}  // namespace

// How far ahead of the probe the scan asks for the input's bytes.
constexpr std::uint64_t PREFETCH_DISTANCE = 4096;

// The filtered scan of positions [begin, end) of one window. Positions are visited only where
// the prefilter marks them; every position it passes over is one where no detector can match.
class FilteredScan {
 public:
  FilteredScan(const Prefilter& filter, const Window& w, std::uint64_t end, ScanMarks& marks,
               const PairProbe& probe, const OrderSets& sets, Stepper& step)
      : filter_(filter), marks_(marks), probe_(probe), sets_(sets), buf_(w.bytes.data()),
        buffer_end_(w.bytes.size()), end_(end), limit_(end + filter_.longest_run()), step_(step) {}

  // Positions from i on are still to be scanned. The probe classifies up to STEPS blocks of
  // 64 positions at once; its candidates are checked against the scan's own marks and the
  // marked ones visited in order, a match moving i past the ones it covers.
  void run(std::uint64_t i) {
    constexpr std::uint64_t WIDTH = PairProbe::WIDTH;
    constexpr std::size_t STEPS = 16;
    std::array<std::uint64_t, STEPS> steps{};
    for (std::uint64_t block = i; block < limit_;) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(STEPS, (limit_ - block + WIDTH - 1) / WIDTH));
      // An input scanned where it lies (a mapped file) comes from memory, not from the cache a
      // read() filled: fetch a few KiB ahead. A prefetch never faults, past the end neither.
      for (std::uint64_t ahead = 0; ahead < WIDTH * STEPS; ahead += 64)
        __builtin_prefetch(buf_ + block + PREFETCH_DISTANCE + ahead);
      probe_.candidates(buf_ + block, std::span(steps).first(count));
      for (std::size_t s = 0; s < count; ++s) {
        const std::uint64_t base = block + WIDTH * s;
        // Positions before i lie inside a match or a run already passed: dropped at once
        // rather than bit by bit (a long run of zeros is a candidate at every position).
        if (i >= base + WIDTH) continue;
        std::uint64_t candidates = i > base ? steps[s] & (~std::uint64_t{0} << (i - base)) : steps[s];
        if (limit_ < base + WIDTH) candidates &= ~(~std::uint64_t{0} << (limit_ - base));
        candidates = worth_visiting(base, candidates);
        while (candidates != 0) {
          const std::uint64_t q = base + static_cast<std::uint64_t>(std::countr_zero(candidates));
          candidates &= candidates - 1;
          if (q < i) continue;  // inside a match, or passed over by a run
          if (q >= limit_) return;
          if (marks_[Prefilter::load16(buf_ + q)] == 0) continue;  // the probe's surplus
          // Nothing between i and q needed a visit (a marked pair the probe drops ends no
          // run that reaches q): at_pair may look back to i.
          i = buf_[q] == buf_[q + 1] ? in_uniform_run(q) : at_pair(q, i);
          if (i >= base + WIDTH) break;
          // A look-back candidate before q that did not match: q's pair is still to be tried.
          if (i <= q) candidates |= std::uint64_t{1} << (q - base);
        }
      }
      block = std::max(block + WIDTH * count, i);
    }
  }

 private:
  // Of the candidates at base + k, those whose visit would not end at its first test: the pair
  // is still marked, and it is a run of one byte or the bytes after it agree with its anchors.
  // Tested without a branch per candidate: on large catalogues most candidates end there, and
  // a branch the data decides costs more than the test.
  std::uint64_t worth_visiting(std::uint64_t base, std::uint64_t candidates) const noexcept {
    std::uint64_t kept = 0;
    for (; candidates != 0; candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const std::uint8_t* at = buf_ + base + static_cast<std::uint64_t>(k);
      const unsigned key = Prefilter::load16(at);
      const auto& pair = filter_.pair(key);
      const bool run = at[0] == at[1];
      const bool agrees = (Prefilter::load64(at + 1) & pair.agree_mask) == pair.agree_word;
      kept |= static_cast<std::uint64_t>((marks_[key] != 0) & (run | agrees)) << k;
    }
    return kept;
  }

  // buf[q] differs from buf[q + 1]. The patterns anchored on this pair start at
  // q + 1 - run, where `run` bytes equal to buf[q] end at q; they are tried from `floor` on,
  // longest run first, that is in input order.
  std::uint64_t at_pair(std::uint64_t q, std::uint64_t floor) {
    const std::uint64_t e = q + 1;
    const std::uint64_t word = Prefilter::load64(buf_ + e);
    const auto& pair = filter_.pair(Prefilter::load16(buf_ + q));
    if ((word & pair.agree_mask) != pair.agree_word) return q + 1;
    const auto anchors = filter_.anchors(pair);
    // The bytes equal to buf[q] that end at q, counted back from `floor` on only when a
    // pattern with a longer run fits what follows q: most visits end at that test.
    std::uint64_t available = 0;
    for (std::size_t k = 0; k < anchors.size();) {
      const std::uint32_t run = anchors[k].run;
      DetectorMask candidates = 0;
      for (; k < anchors.size() && anchors[k].run == run; ++k)
        if ((word & anchors[k].mask) == anchors[k].word && Prefilter::live(anchors[k], sets_))
          candidates |= anchors[k].detector;
      if (candidates == 0) continue;
      if (run > 1) {
        if (available == 0) available = run_back(q, floor);
        if (run > available) continue;
      }
      if (e - run >= end_) break;  // shorter runs start later still
      return step_.try_at(e - run, candidates);
    }
    return q + 1;
  }

  // How many bytes equal to buf[q] end at q, counting no further back than `floor` (<= q).
  std::uint64_t run_back(std::uint64_t q, std::uint64_t floor) const noexcept {
    const std::uint64_t pattern = 0x0101010101010101ULL * buf_[q];
    std::uint64_t s = q;
    while (s >= floor + 8) {
      const std::uint64_t diff = Prefilter::load64(buf_ + s - 8) ^ pattern;
      if (diff != 0) return q + 1 - s + static_cast<std::uint64_t>(std::countl_zero(diff) / 8);
      s -= 8;
    }
    while (s > floor && buf_[s - 1] == buf_[q]) --s;
    return q + 1 - s;
  }

  // q lies in a run of a byte that some pattern consists of entirely. A run cut by the end of
  // a window that does not hold the input's end is longer than any pattern's leading run, so
  // what follows is decided the same as if the whole run were seen.
  std::uint64_t in_uniform_run(std::uint64_t q) {
    if (q >= run_end_) run_end_ = run_end_from(buf_, q, buffer_end_);
    if (q >= end_) return run_end_;
    const std::uint8_t b = buf_[q];
    const std::uint64_t r = run_end_ - q;
    bool uniform_ahead = false;
    bool any_live = false;
    DetectorMask candidates = 0;
    for (const auto& a : filter_.uniform(b)) {
      if (!Prefilter::live(a, sets_)) continue;
      any_live = true;
      if (a.run <= r) candidates |= a.detector;
      if (a.run < r) uniform_ahead = true;
    }
    // Found-set members never match again once flagged: when all made of this byte are,
    // its runs need no more visits of their own.
    if (!any_live && marks_[b * 0x101U] != 0) marks_.clear(b * 0x101U);
    if (run_end_ + 8 > buffer_end_) return candidates != 0 ? step_.try_at(q, candidates) : run_end_;
    // Patterns whose leading run of b is exactly as long as the rest of this run.
    const unsigned end_key = static_cast<unsigned>(buf_[run_end_]) << 8 | b;
    const std::uint64_t word = Prefilter::load64(buf_ + run_end_);
    for (const auto& a : filter_.anchors(filter_.pair(end_key)))
      if (a.run == r && (word & a.mask) == a.word && Prefilter::live(a, sets_)) candidates |= a.detector;
    if (candidates != 0) return step_.try_at(q, candidates);
    if (uniform_ahead) return q + 1;
    // Nothing made of this byte fits any more: go to the run's last byte, looking back over
    // the rest of the run for patterns whose leading run ends with it.
    return at_pair(run_end_ - 1, q + 1);
  }

  const Prefilter& filter_;
  ScanMarks& marks_;
  const PairProbe& probe_;
  const OrderSets& sets_;
  const std::uint8_t* buf_;
  std::uint64_t buffer_end_;
  std::uint64_t end_;
  std::uint64_t limit_;  // positions up to here may end a run whose patterns start before end_
  Stepper& step_;
  std::uint64_t run_end_ = 0;  // end of the uniform run the scan is in, once computed
};

const PairProbe& shared_probe(OrderSelection orders) { return compiled_of(Catalogue::detectors()).probe(orders); }

// The first trial also claims shared found-set members in the other order's sets, where the
// scan selects both.
PositionScanner::PositionScanner(const Catalogue& catalogue, OrderSets& sets, FindSink& sink,
                                 const FamilySelection& families, bool plain, OrderSelection orders,
                                 const PairProbe* probe)
    : catalogue_(compiled_of(catalogue)), families_(families),
      filter_(catalogue_.prefilter(orders)),
      marks_(filter_.marks()),
      probe_(probe != nullptr ? probe : &catalogue_.probe(orders)), sets_(sets),
      reports_{Report(sets.little, ByteOrder::little, orders,
                      orders == OrderSelection::both ? &sets.big : nullptr),
               Report(sets.big, ByteOrder::big, orders, nullptr)},
      sink_(sink), trials_(selected_trials(catalogue_, families_, orders)), plain_(plain) {}

PositionScanner::PositionScanner(OrderSets& sets, FindSink& sink, bool plain, OrderSelection orders,
                                 const PairProbe* probe)
    : PositionScanner(Catalogue::detectors(), sets, sink,
                      FamilySelection::all(Catalogue::detectors().families().size()), plain, orders, probe) {}

std::uint64_t PositionScanner::scan(const Window& window, std::uint64_t begin, std::uint64_t end) {
  if (begin >= end) return begin;  // an empty stretch needs no prefilter
  Stepper step(window, reports_, sink_, trials_, reports_[0].orders == OrderSelection::both, cover_, catalogue_,
               families_, filter_.little_scan_twins());
  // A pattern too short to anchor, or a run longer than the padding lets the probe follow
  // past the stretch, leaves only the plain pass.
  if (plain_ || !filter_.usable() || filter_.longest_run() + PairProbe::REACH > SCAN_PADDING) {
    std::uint64_t i = begin;
    while (i < end) i = step.try_at(i, ALL_TRIALS);
    return i;
  }
  if (marks_.cleared() != probe_cleared_) {
    try {
      if (!own_probe_) {
        own_probe_ = std::make_unique<PairProbe>(*probe_);
        probe_ = own_probe_.get();
      }
      for (unsigned b = 0; b < 256; ++b)
        if (marks_[b * 0x101U] == 0) own_probe_->forget_run(static_cast<std::uint8_t>(b));
      probe_cleared_ = marks_.cleared();
    } catch (const std::bad_alloc&) {
      // The shared probe offers more candidates, never fewer: the scan stays exact.
    }
  }
  FilteredScan(filter_, window, end, marks_, *probe_, sets_, step).run(begin);
  return std::max(end, step.resume());
}

}  // namespace tabscout
