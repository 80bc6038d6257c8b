#include <algorithm>
#include <bit>
#include <span>
#include <stdexcept>
#include <utility>

#include "code/code.h"
#include "code/decoders.h"

namespace tabscout::code {

namespace {

constexpr std::uint64_t mix(std::uint64_t v) {
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDULL;
  v ^= v >> 33;
  return v;
}

// A 64-bit member's half is looked for on its own only if it carries enough bits to mean
// something: 0, 0xFFFFFFFF, 0x80000000 and their like are in every program.
bool distinctive_half(std::uint32_t h) {
  const int pop = std::popcount(h);
  return pop >= 6 && pop <= 26;
}

void check_set(const CodeSet& s) {
  const auto fail = [&](const char* why) { throw std::invalid_argument("code set \"" + s.label + "\": " + why); };
  if (s.members.empty()) fail("no members");
  if (s.members.size() > 256) fail("more than 256 members");
  if (s.bits != 32 && s.bits != 64) fail("width must be 32 or 64");
  if (s.need == 0 || s.need > s.members.size()) fail("need must be between 1 and the member count");
  if (s.span == 0) fail("span must be positive");
  for (const auto m : s.members) {
    if (s.bits == 32 && m > 0xFFFFFFFFULL) fail("a member is wider than 32 bits");
    if (std::count(s.members.begin(), s.members.end(), m) != 1) fail("a member is listed twice");
  }
  for (const auto t : s.telling) {
    if (std::find(s.members.begin(), s.members.end(), t) == s.members.end()) fail("a telling value is no member");
  }
  if (s.telling.size() > s.need) fail("more telling members than needed");
}

}  // namespace

CodeMatcher::Table CodeMatcher::build(const std::vector<std::pair<std::uint64_t, MemberRef>>& pairs,
                                      std::vector<MemberRef>& refs) {
  auto sorted = pairs;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) if (i == 0 || sorted[i].first != sorted[i - 1].first) ++distinct;
  Table t;
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, distinct * 2));
  t.slots.assign(size, Slot{0, 0, 0});
  t.mask = size - 1;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j < sorted.size() && sorted[j].first == sorted[i].first) ++j;
    const auto first = static_cast<std::uint32_t>(refs.size());
    for (std::size_t k = i; k < j; ++k) refs.push_back(sorted[k].second);
    std::uint64_t h = mix(sorted[i].first) & t.mask;
    while (t.slots[h].count != 0) h = (h + 1) & t.mask;
    t.slots[h] = Slot{sorted[i].first, first, static_cast<std::uint32_t>(j - i)};
    i = j;
  }
  return t;
}

std::span<const MemberRef> CodeMatcher::find(const Table& t, std::uint64_t key) const {
  for (std::uint64_t h = mix(key) & t.mask;; h = (h + 1) & t.mask) {
    const Slot& s = t.slots[h];
    if (s.count == 0) return {};
    if (s.key == key) return {refs_.data() + s.first, s.count};
  }
}

std::span<const MemberRef> CodeMatcher::lookup32(std::uint32_t v) const { return find(table32_, v); }
std::span<const MemberRef> CodeMatcher::lookup64(std::uint64_t v) const { return find(table64_, v); }

CodeMatcher::CodeMatcher(std::vector<CodeSet> sets) : sets_(std::move(sets)) {
  std::vector<std::pair<std::uint64_t, MemberRef>> p32, p64;
  for (std::size_t s = 0; s < sets_.size(); ++s) {
    const CodeSet& set = sets_[s];
    check_set(set);
    for (std::size_t m = 0; m < set.members.size(); ++m) {
      const std::uint64_t v = set.members[m];
      const auto ref = [&](std::uint8_t part, std::uint8_t form) {
        return MemberRef{static_cast<std::uint32_t>(s), static_cast<std::uint16_t>(m), part, form};
      };
      if (set.bits == 32) {
        const auto w = static_cast<std::uint32_t>(v);
        p32.emplace_back(w, ref(0, 0));
        // Adding -k subtracts k, and subtracting -k adds it: compilers emit either (x86's
        // `sub $-k`, TEA's `sum -= delta` as an add). Not where that is another member itself,
        // nor where it is a small number (top byte 00 or ff: MD5's 0xffff5bb1 negated is 0xa44f),
        // as those fill code. And not for a set met by one member alone (a CRC polynomial):
        // there every form looked for is one more chance coincidence.
        const std::uint32_t neg = 0U - w;
        const std::uint32_t top = neg >> 24;
        if (set.need > 1 && top != 0 && top != 0xFF &&
            std::find(set.members.begin(), set.members.end(), neg) == set.members.end())
          p32.emplace_back(neg, ref(0, 1));
      } else {
        p64.emplace_back(v, ref(0, 0));
        const auto lo = static_cast<std::uint32_t>(v), hi = static_cast<std::uint32_t>(v >> 32);
        if (distinctive_half(lo) && distinctive_half(hi)) {
          p32.emplace_back(lo, ref(1, 0));
          p32.emplace_back(hi, ref(2, 0));
        }
      }
    }
  }
  keys32_ = p32;
  keys64_ = p64;
  refs_.reserve(p32.size() + p64.size());
  table32_ = build(p32, refs_);
  table64_ = build(p64, refs_);
  high_.assign(std::size_t{1} << 16, 0);
  low_.assign((std::size_t{1} << 16) / 64, 0);
  for (const auto& [v, r] : p32) {
    high_[static_cast<std::uint32_t>(v) >> 16] = 1;
    low_[(v & 0xFFFFU) >> 6] |= std::uint64_t{1} << (v & 63U);
  }
  filter64_.assign((std::size_t{1} << filter_bits) / 64, 0);
  for (const auto& [v, r] : p64) {
    const auto h = static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - filter_bits));
    filter64_[h >> 6] |= std::uint64_t{1} << (h & 63U);
    whole64_ = whole64_ || !distinctive_half(static_cast<std::uint32_t>(v)) ||
               !distinctive_half(static_cast<std::uint32_t>(v >> 32));
  }

  // Set a is in set b's shadow when each of a's members is one of b's, or a half of one of b's
  // 64-bit members (SHA-256's constants are the upper halves of SHA-512's). Only the sets
  // holding one member of a can hold them all: they are found by value, so that thousands of
  // sets cost what their members do, not every pair of sets.
  const std::size_t n = sets_.size();
  std::vector<std::vector<std::uint64_t>> plain(n), halved(n);  // b's values, sorted: as a 64- and a 32-bit a sees them
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by32, by64;  // (value, set holding it)
  for (std::size_t b = 0; b < n; ++b) {
    const auto set = static_cast<std::uint32_t>(b);
    for (const std::uint64_t v : sets_[b].members) {
      plain[b].push_back(v);
      halved[b].push_back(v);
      if (sets_[b].bits == 64) {
        by64.emplace_back(v, set);
        halved[b].push_back(v & 0xFFFFFFFFULL);
        halved[b].push_back(v >> 32);
      }
    }
    for (auto* values : {&plain[b], &halved[b]}) {
      std::sort(values->begin(), values->end());
      values->erase(std::unique(values->begin(), values->end()), values->end());
    }
    for (const std::uint64_t v : halved[b]) by32.emplace_back(v, set);
  }
  std::sort(by32.begin(), by32.end());
  std::sort(by64.begin(), by64.end());
  const auto holding = [](const auto& index, std::uint64_t v) {
    const auto lo = std::lower_bound(index.begin(), index.end(), std::pair<std::uint64_t, std::uint32_t>{v, 0});
    auto hi = lo;
    while (hi != index.end() && hi->first == v) ++hi;
    return std::span(lo, hi);
  };
  supersets_.assign(n, {});
  for (std::size_t a = 0; a < n; ++a) {
    const bool wide = sets_[a].bits == 64;
    const auto& index = wide ? by64 : by32;
    // The member the fewest sets hold names the candidates, in increasing order.
    std::span<const std::pair<std::uint64_t, std::uint32_t>> candidates;
    for (const std::uint64_t v : sets_[a].members) {
      const auto held = holding(index, v);
      if (candidates.data() == nullptr || held.size() < candidates.size()) candidates = held;
    }
    for (const auto& [v, set] : candidates) {
      const std::size_t b = set;
      if (a == b) continue;
      const auto& values = wide || sets_[b].bits == 32 ? plain[b] : halved[b];
      const bool subset = std::all_of(sets_[a].members.begin(), sets_[a].members.end(), [&](std::uint64_t m) {
        return std::binary_search(values.begin(), values.end(), m);
      });
      const bool same = subset && sets_[a].members.size() == sets_[b].members.size() && sets_[a].bits == sets_[b].bits;
      if (subset && !same) supersets_[a].push_back(b);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The scan state.

namespace {
constexpr std::size_t max_regions = 16;
struct Region {
  std::uint64_t first, last;
  std::uint64_t end;  // just past the last byte of a value sighted
  std::size_t seen;
};
}  // namespace

struct CodeScan::State {
  struct SetState {
    std::vector<std::uint64_t> seen;   // per member and part (x3): last offset + 1, 0 = never
    std::vector<std::uint8_t> sizes;   // per member and part: the bytes of that last sighting
    std::vector<std::uint64_t> in_region;  // bit per member: met in the open region
    bool open = false;
    bool done = false;  // reported, and no smaller set depends on its regions
    bool emitted = false;
    Region region{};
    std::vector<Region> regions;  // closed regions (for the shadow test at the end)
  };
  struct IsaState {
    bool used = false;
    std::vector<SetState> sets;
  };
  std::array<IsaState, isa_count> isas;
  std::vector<bool> shadowed;   // the set has supersets: report at finish()
  std::vector<bool> shadowing;  // the set is a superset of another: keep its regions
  std::vector<std::uint8_t> tail;  // the last bytes of the previous window
  std::uint64_t tail_end = 0;
  std::vector<CodeFind>* out = nullptr;
  // Finds closed by a sighting from outside feed() (x86 immediates the table scan meets), for
  // the next feed() or finish() to hand on: a region closes where its set's next cluster
  // starts, whatever the windows.
  std::vector<CodeFind> held;
};

CodeScan::CodeScan(const CodeMatcher& matcher) : matcher_(matcher), state_(std::make_unique<State>()) {
  const std::size_t n = matcher.sets().size();
  state_->shadowed.assign(n, false);
  state_->shadowing.assign(n, false);
  for (std::size_t a = 0; a < n; ++a) {
    for (const std::size_t b : matcher.supersets()[a]) {
      state_->shadowed[a] = true;
      state_->shadowing[b] = true;
    }
  }
}
CodeScan::~CodeScan() = default;
CodeScan::CodeScan(CodeScan&&) noexcept = default;

namespace {

// When was member m last met as a whole (a 64-bit member also from both halves)? 0 = never.
std::uint64_t member_time(const std::vector<std::uint64_t>& seen, std::size_t m) {
  const std::uint64_t whole = seen[m * 3];
  const std::uint64_t halves = std::min(seen[m * 3 + 1], seen[m * 3 + 2]);
  return std::max(whole, halves);
}

}  // namespace

void CodeScan::sight(Isa isa, std::uint64_t offset, const MemberRef& ref, std::uint8_t bytes) {
  State::IsaState& is = state_->isas[static_cast<std::size_t>(isa)];
  if (!is.used) {
    is.used = true;
    is.sets.resize(matcher_.sets().size());
  }
  const CodeSet& set = matcher_.sets()[ref.set];
  State::SetState& st = is.sets[ref.set];
  if (st.done) return;
  if (st.seen.empty()) {
    st.seen.assign(set.members.size() * 3, 0);
    st.sizes.assign(set.members.size() * 3, 0);
    st.in_region.assign((set.members.size() + 63) / 64, 0);
  }
  const std::size_t at = std::size_t{ref.member} * 3 + ref.part;
  if (offset + 1 >= st.seen[at]) {
    st.seen[at] = offset + 1;
    st.sizes[at] = bytes;
  }
  const std::uint64_t t = member_time(st.seen, ref.member);
  if (t == 0) return;  // half of a 64-bit member, the other half not met yet

  if (st.open) {
    if (offset <= st.region.last + set.span) {
      st.region.last = std::max(st.region.last, offset);
      st.region.end = std::max(st.region.end, offset + bytes);
      std::uint64_t& w = st.in_region[ref.member / 64];
      const std::uint64_t bit = std::uint64_t{1} << (ref.member % 64);
      if ((w & bit) == 0) {
        w |= bit;
        ++st.region.seen;
      }
      return;
    }
    close(isa, ref.set);  // a new cluster far from the last one
    if (st.done) return;
  }

  // Does the window ending here complete the set?
  const std::uint64_t from = offset >= set.span ? offset - set.span + 1 : 1;  // in "offset + 1" units
  std::size_t count = 0;
  std::uint64_t first = offset;
  for (std::size_t m = 0; m < set.members.size(); ++m) {
    const std::uint64_t tm = member_time(st.seen, m);
    if (tm >= from) {
      ++count;
      first = std::min(first, tm - 1);
    }
  }
  if (count < set.need) return;
  for (const std::uint64_t tv : set.telling) {
    const auto m = static_cast<std::size_t>(std::find(set.members.begin(), set.members.end(), tv) - set.members.begin());
    if (member_time(st.seen, m) < from) return;
  }
  st.open = true;
  // The end: past the value sighted last (a 64-bit member met by its halves ends with the half
  // met last, which may be either).
  std::uint64_t end = offset + bytes;
  for (std::size_t m = 0; m < set.members.size(); ++m) {
    for (std::size_t part = 0; part < 3; ++part) {
      const std::uint64_t when = st.seen[m * 3 + part];
      if (when >= from) end = std::max(end, when - 1 + st.sizes[m * 3 + part]);
    }
  }
  st.region = Region{first, offset, end, count};
  std::fill(st.in_region.begin(), st.in_region.end(), 0);
  for (std::size_t m = 0; m < set.members.size(); ++m) {
    if (member_time(st.seen, m) >= from) st.in_region[m / 64] |= std::uint64_t{1} << (m % 64);
  }
}

namespace {

struct MatchSink {
  const CodeMatcher& m;
  CodeScan& scan;
  const std::uint8_t* high_table() const { return m.high_table(); }
  bool want32(std::uint32_t v) const { return m.maybe_low(v); }  // after the high table
  bool whole64() const { return m.needs_whole64(); }
  bool want64(std::uint64_t v) const {
    return m.maybe64(v) || m.maybe32(static_cast<std::uint32_t>(v)) || m.maybe32(static_cast<std::uint32_t>(v >> 32));
  }
  void hit(Isa isa, std::uint64_t offset, std::uint64_t value, std::uint8_t bits) const {
    if (bits == 32) {
      for (const MemberRef& r : m.lookup32(static_cast<std::uint32_t>(value))) scan.sight(isa, offset, r, 4);
      return;
    }
    for (const MemberRef& r : m.lookup64(value)) scan.sight(isa, offset, r, 8);
    for (const MemberRef& r : m.lookup32(static_cast<std::uint32_t>(value))) scan.sight(isa, offset, r, 8);
    if ((value >> 32) != 0) {
      for (const MemberRef& r : m.lookup32(static_cast<std::uint32_t>(value >> 32))) scan.sight(isa, offset, r, 8);
    }
  }
};

}  // namespace

void CodeScan::feed(std::span<const std::uint8_t> bytes, std::uint64_t base, IsaMask isas,
                    std::vector<CodeFind>& completed) {
  State& s = *state_;
  MatchSink sink{matcher_, *this};
  s.out = &completed;
  completed.insert(completed.end(), s.held.begin(), s.held.end());
  s.held.clear();
  static_assert(seam == detail::pair_reach * 6 + 32, "a pair_reach look-ahead of any ISA");
  // Decode the seam with the previous window's tail: pairs that straddle the boundary.
  if (!s.tail.empty() && base <= s.tail_end && base + bytes.size() > s.tail_end) {
    std::vector<std::uint8_t> joined(s.tail);
    const auto skip = static_cast<std::size_t>(s.tail_end - base);
    const std::size_t take = std::min(seam, bytes.size() - skip);
    joined.insert(joined.end(), bytes.begin() + static_cast<std::ptrdiff_t>(skip),
                  bytes.begin() + static_cast<std::ptrdiff_t>(skip + take));
    for (std::size_t k = 0; k < isa_count; ++k) {
      if ((isas & isa_bit(static_cast<Isa>(k))) != 0) {
        detail::decode_isa(static_cast<Isa>(k), joined, s.tail_end - s.tail.size(), sink);
      }
    }
  }
  for (std::size_t k = 0; k < isa_count; ++k) {
    if ((isas & isa_bit(static_cast<Isa>(k))) != 0) detail::decode_isa(static_cast<Isa>(k), bytes, base, sink);
  }
  // Keep the tail for the next window.
  const std::uint64_t end = base + bytes.size();
  if (bytes.size() >= seam) {
    s.tail.assign(bytes.end() - static_cast<std::ptrdiff_t>(seam), bytes.end());
  } else {
    if (base != s.tail_end) s.tail.clear();
    s.tail.insert(s.tail.end(), bytes.begin(), bytes.end());
    if (s.tail.size() > seam) s.tail.erase(s.tail.begin(), s.tail.end() - static_cast<std::ptrdiff_t>(seam));
  }
  s.tail_end = end;

  // Close the windows the input has moved past.
  for (std::size_t k = 0; k < isa_count; ++k) {
    State::IsaState& is = s.isas[k];
    if (!is.used) continue;
    for (std::size_t i = 0; i < is.sets.size(); ++i) {
      State::SetState& st = is.sets[i];
      if (!st.open || st.region.last + matcher_.sets()[i].span + seam >= end) continue;
      close(static_cast<Isa>(k), i);
    }
  }
  s.out = nullptr;
}

void CodeScan::close(Isa isa, std::size_t i) {
  State& s = *state_;
  State::SetState& st = s.isas[static_cast<std::size_t>(isa)].sets[i];
  st.open = false;
  if (st.regions.size() < max_regions) st.regions.push_back(st.region);
  if (!s.shadowed[i] && !st.emitted) {
    (s.out != nullptr ? *s.out : s.held)
        .push_back(CodeFind{i, isa, st.region.first, st.region.last, st.region.end, st.region.seen});
    st.emitted = true;
  }
  if (st.emitted && !s.shadowing[i]) st.done = true;
}

void CodeScan::finish(std::vector<CodeFind>& completed) {
  State& s = *state_;
  s.out = &completed;
  completed.insert(completed.end(), s.held.begin(), s.held.end());
  s.held.clear();
  for (std::size_t k = 0; k < isa_count; ++k) {
    State::IsaState& is = s.isas[k];
    if (!is.used) continue;
    for (std::size_t i = 0; i < is.sets.size(); ++i) {
      if (is.sets[i].open) close(static_cast<Isa>(k), i);
    }
  }
  // Sets in a larger set's shadow: their first region that no larger set's region (in any ISA:
  // ARM code is decoded as A32 and as T32 alike) comes within the span of.
  for (std::size_t k = 0; k < isa_count; ++k) {
    State::IsaState& is = s.isas[k];
    if (!is.used) continue;
    for (std::size_t i = 0; i < is.sets.size(); ++i) {
      State::SetState& st = is.sets[i];
      if (st.emitted || st.regions.empty()) continue;
      const std::uint64_t span = matcher_.sets()[i].span;
      for (const Region& r : st.regions) {
        bool covered = false;
        for (const State::IsaState& other : s.isas) {
          if (!other.used) continue;
          for (const std::size_t b : matcher_.supersets()[i]) {
            const std::uint64_t reach = std::max(span, matcher_.sets()[b].span);
            for (const Region& q : other.sets[b].regions) {
              if (q.first <= r.last + reach && r.first <= q.last + reach) covered = true;
            }
          }
        }
        if (!covered) {
          completed.push_back(CodeFind{i, static_cast<Isa>(k), r.first, r.last, r.end, r.seen});
          st.emitted = true;
          break;
        }
      }
    }
  }
  s.out = nullptr;
}

std::vector<CodeFind> scan_code(const CodeMatcher& matcher, std::span<const std::uint8_t> bytes, IsaMask isas) {
  CodeScan scan(matcher);
  std::vector<CodeFind> finds;
  scan.feed(bytes, 0, isas, finds);
  scan.finish(finds);
  return finds;
}

}  // namespace tabscout::code
