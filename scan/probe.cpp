#include "scan/probe.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "scan/probe_paths.h"
#include "scan/probe_plans.h"

#if defined(TABSCOUT_PROBE_X86)
#include <emmintrin.h>
#endif

namespace tabscout {
namespace {

// How often each byte value occurs, in 65536ths, in the x86-64 shared libraries of a Debian
// system (machine code, relocations, symbol and string tables). The planner weighs the
// unmarked pairs a bucket lets through by these frequencies, so that the frequent ones
// (00 00, 48 89, 00 48, 02 00) stay out of every bucket.
constexpr std::array<std::uint16_t, 256> BYTE_FREQUENCY = {
    17977, 1329, 680, 535, 708, 522, 406, 245, 763, 203, 177, 164, 190, 141, 641, 1183,
    539, 146, 132, 101, 140, 149, 83, 80, 311, 74, 73, 101, 129, 72, 77, 268,
    546, 98, 73, 60, 1018, 133, 53, 65, 283, 124, 50, 61, 91, 91, 142, 63,
    322, 340, 124, 89, 142, 112, 80, 70, 204, 227, 110, 110, 117, 98, 57, 63,
    328, 738, 309, 162, 561, 325, 108, 125, 2416, 448, 67, 78, 659, 195, 121, 83,
    242, 55, 98, 198, 193, 139, 119, 89, 115, 49, 70, 101, 122, 118, 80, 370,
    140, 291, 198, 186, 217, 370, 516, 124, 155, 265, 50, 83, 264, 156, 251, 296,
    233, 55, 294, 255, 569, 269, 124, 89, 131, 95, 58, 66, 141, 93, 92, 90,
    258, 106, 53, 517, 448, 377, 84, 57, 105, 1301, 45, 947, 105, 541, 72, 65,
    143, 42, 38, 38, 79, 45, 33, 35, 68, 34, 32, 31, 55, 33, 34, 50,
    91, 58, 37, 41, 45, 30, 31, 32, 72, 33, 51, 35, 58, 32, 31, 42,
    88, 47, 33, 41, 69, 39, 87, 62, 109, 71, 85, 45, 91, 51, 91, 65,
    376, 248, 103, 178, 158, 159, 130, 241, 111, 100, 62, 43, 54, 51, 56, 48,
    123, 76, 100, 62, 54, 52, 69, 49, 123, 57, 55, 73, 53, 62, 70, 126,
    155, 89, 85, 59, 66, 60, 70, 81, 574, 237, 77, 157, 94, 85, 91, 130,
    145, 65, 93, 111, 57, 103, 146, 114, 158, 99, 106, 108, 122, 238, 390, 1732,
};

// Each pair also counts as much as in uniformly random bytes.
constexpr double RANDOM_PAIR_WEIGHT = 1.0 / 65536;

// Above this many marked pairs the planner only deals out whole rows (pairs by first byte).
constexpr std::size_t PLANNED_PAIRS_LIMIT = 512;

// A set of byte values.
class ByteSet {
 public:
  // The set of the bytes h * 16 + l with bit l of `low` and bit h of `high` set.
  static ByteSet from_rows(std::uint64_t low, unsigned high) noexcept {
    ByteSet s;
    for (unsigned h = 0; h < 16; ++h)
      if ((high >> h & 1) != 0) s.words_[h / 4] |= low << (16 * (h % 4));
    return s;
  }
  static ByteSet all() noexcept {
    ByteSet s;
    s.words_.fill(~std::uint64_t{0});
    return s;
  }
  void insert(unsigned b) noexcept { words_[b >> 6] |= std::uint64_t{1} << (b & 63); }
  const std::array<std::uint64_t, 4>& words() const noexcept { return words_; }
  ByteSet& operator|=(const ByteSet& other) noexcept {
    for (unsigned w = 0; w < 4; ++w) words_[w] |= other.words_[w];
    return *this;
  }
  friend ByteSet operator&(ByteSet x, const ByteSet& y) noexcept {
    for (unsigned w = 0; w < 4; ++w) x.words_[w] &= y.words_[w];
    return x;
  }
  // Calls f(b) for each member, in increasing order.
  template <typename F>
  void each(F f) const {
    for (unsigned w = 0; w < 4; ++w)
      for (std::uint64_t rest = words_[w]; rest != 0; rest &= rest - 1)
        f(64 * w + static_cast<unsigned>(std::countr_zero(rest)));
  }

 private:
  std::array<std::uint64_t, 4> words_{};
};

// How a bucket's tables see a byte: exactly (byte tables), or as a low and a high nibble
// each in the bucket's nibble sets, which lets through every combination of them.
enum class Model { bytes, nibbles };

constexpr unsigned FOLLOWS = PairProbe::FOLLOWS;
using Follows = std::array<ByteSet, FOLLOWS>;  // a byte set per follow offset

// What may follow the pair `key` at each follow offset where the scan must visit it: the
// bytes some anchor of the pair allows there (the anchor's word holds the bytes from q + 1
// on, so the byte at q + d is its byte d - 1). Anything, for a run of one byte, a pair
// without anchors, or no anchors given.
Follows follows_of(unsigned key, const Prefilter* anchors) {
  Follows any;
  any.fill(ByteSet::all());
  if (anchors == nullptr || (key & 0xff) == key >> 8) return any;
  const auto& pair = anchors->pair(key);
  if (pair.count == 0) return any;
  Follows allowed{};
  for (const auto& a : anchors->anchors(pair))
    for (unsigned f = 0; f < FOLLOWS; ++f) {
      const unsigned shift = 8 * (PairProbe::FOLLOW_OFFSETS[f] - 1);
      const auto mask = static_cast<unsigned>(a.mask >> shift & 0xff);
      const auto word = static_cast<unsigned>(a.word >> shift & 0xff);
      if (mask == 0xff) {  // a pattern byte: that value alone (the usual case, and cheap)
        allowed[f].insert(word);
        continue;
      }
      for (unsigned x = 0; x < 256; ++x)
        if (((x ^ word) & mask) == 0) allowed[f].insert(x);
    }
  return allowed;
}

static_assert(std::all_of(PairProbe::FOLLOW_OFFSETS.begin(), PairProbe::FOLLOW_OFFSETS.end(),
                          [](unsigned d) { return d >= 2 && d <= 8; }),
              "an anchor's word covers the 8 bytes after the pair's first");

// The first and the second bytes of the pairs put in one bucket, and what may follow them.
struct Bucket {
  ByteSet firsts;
  ByteSet seconds;
  Follows follows{};
  Bucket& operator|=(const Bucket& other) noexcept {
    firsts |= other.firsts;
    seconds |= other.seconds;
    for (unsigned f = 0; f < FOLLOWS; ++f) follows[f] |= other.follows[f];
    return *this;
  }
};

// Spreads the marked pairs over buckets so that the byte sequences the buckets let through
// and the scan need not visit weigh little: agglomerative, always joining
// the two buckets whose union lets through the least extra weight. A sequence weighs as if
// its bytes were independent, by BYTE_FREQUENCY. Deterministic: ties go to the lower index.
class BucketPlanner {
 public:
  BucketPlanner(const std::vector<unsigned>& keys, const std::vector<Follows>& follows, Model model)
      : keys_(keys), follows_(follows), model_(model), index_of_(65536), own_weight_(keys.size()) {
    for (unsigned b = 0; b < 256; ++b) frequency_[b] = BYTE_FREQUENCY[b] / 65536.0;
    for (unsigned c = 0; c < 32; ++c)
      for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned k = 0; k < 8; ++k)
          if ((bits >> k & 1) != 0) {
            chunk_weight_[c][bits].frequency += frequency_[8 * c + k];
            chunk_weight_[c][bits].share += 1.0 / 256;
          }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      rows_[keys_[i] & 0xff].insert(keys_[i] >> 8);
      row_heads_.insert(keys_[i] & 0xff);
      index_of_[keys_[i]] = static_cast<std::uint32_t>(i);
      for (unsigned f = 0; f < FOLLOWS; ++f) own_weight_[i][f] = weigh(follows_[i][f]);
    }
  }

  // The bucket of each key, in keys' order.
  std::vector<unsigned> plan(unsigned buckets) {
    std::vector<unsigned> bucket_of(keys_.size());
    if (keys_.size() > PLANNED_PAIRS_LIMIT) {
      for (std::size_t i = 0; i < keys_.size(); ++i) bucket_of[i] = (keys_[i] & 0xff) % buckets;
      return bucket_of;
    }
    join(bucket_of, buckets);
    return bucket_of;
  }

 private:
  Bucket of_key(std::size_t i) const {
    Bucket b;
    b.firsts.insert(keys_[i] & 0xff);
    b.seconds.insert(keys_[i] >> 8);
    b.follows = follows_[i];
    return b;
  }

  bool same_follows(std::size_t i, std::size_t j) const noexcept {
    for (unsigned f = 0; f < FOLLOWS; ++f)
      if (follows_[i][f].words() != follows_[j][f].words()) return false;
    return true;
  }

  // The bytes the tables let through for a bucket holding `bytes` on one side.
  ByteSet covered(const ByteSet& bytes) const {
    if (model_ == Model::bytes) return bytes;
    std::uint64_t low = 0;
    unsigned high = 0;
    for (unsigned h = 0; h < 16; ++h) {
      const std::uint64_t row = bytes.words()[h / 4] >> (16 * (h % 4)) & 0xffff;  // bytes h * 16 + l
      low |= row;
      high |= static_cast<unsigned>(row != 0) << h;
    }
    // Every byte whose low nibble is in `low` and whose high nibble is in `high`.
    return ByteSet::from_rows(low, high);
  }

  // The frequencies of the members summed, and their share of all 256 byte values.
  struct Weight {
    double frequency = 0;
    double share = 0;
  };
  Weight weigh(const ByteSet& set) const noexcept {
    Weight w;
    for (unsigned word = 0; word < 4; ++word) {
      const std::uint64_t bits = set.words()[word];
      if (bits == 0) continue;
      for (unsigned c = 0; c < 8; ++c) {
        const Weight& chunk = chunk_weight_[8 * word + c][bits >> (8 * c) & 0xff];
        w.frequency += chunk.frequency;
        w.share += chunk.share;
      }
    }
    return w;
  }

  // The weight of the byte sequences the bucket lets through that the scan need not visit:
  // all it lets through, less what each marked pair among them must be visited for.
  double cost(const Bucket& bucket) const {
    const ByteSet firsts = covered(bucket.firsts);
    const ByteSet seconds = covered(bucket.seconds);
    Follows follows;
    std::array<Weight, FOLLOWS> follow_weight;
    Weight after{1, 1};
    for (unsigned f = 0; f < FOLLOWS; ++f) {
      follows[f] = covered(bucket.follows[f]);
      follow_weight[f] = weigh(follows[f]);
      after.frequency *= follow_weight[f].frequency;
      after.share *= follow_weight[f].share;
    }
    const Weight first = weigh(firsts);
    const Weight second = weigh(seconds);
    double total = first.frequency * second.frequency * after.frequency +
                   RANDOM_PAIR_WEIGHT * 65536 * first.share * second.share * after.share;
    (firsts & row_heads_).each([&](unsigned a) {
      (rows_[a] & seconds).each([&](unsigned b) {
        // What both the bucket and the pair let follow, at most: exact for the bucket's
        // own pairs, whose sets are within the bucket's.
        const auto& own = own_weight_[index_of_[b << 8 | a]];
        Weight needed{1, 1};
        for (unsigned f = 0; f < FOLLOWS; ++f) {
          needed.frequency *= std::min(own[f].frequency, follow_weight[f].frequency);
          needed.share *= std::min(own[f].share, follow_weight[f].share);
        }
        total -= frequency_[a] * frequency_[b] * needed.frequency + RANDOM_PAIR_WEIGHT * needed.share;
      });
    });
    return total;
  }

  // Joins buckets, cheapest join first, until `buckets` remain. It starts from the pairs
  // grouped so that no group lets through more than its pairs with what may follow them:
  // for the byte tables by first byte, for the nibble tables by second byte and high nibble
  // of the first byte, and in both by what may follow.
  void join(std::vector<unsigned>& bucket_of, unsigned buckets) {
    std::vector<Bucket> groups;
    std::vector<std::size_t> group_of_key(keys_.size());
    {
      std::vector<std::pair<unsigned, std::size_t>> seeds;  // (seed, a key of it), by group
      for (std::size_t i = 0; i < keys_.size(); ++i) {
        const unsigned seed = model_ == Model::bytes ? keys_[i] & 0xff : keys_[i] >> 4;
        const auto same = std::find_if(seeds.begin(), seeds.end(), [&](const auto& s) {
          return s.first == seed && same_follows(s.second, i);
        });
        group_of_key[i] = static_cast<std::size_t>(same - seeds.begin());
        if (same == seeds.end()) {
          seeds.emplace_back(seed, i);
          groups.emplace_back();
        }
        groups[group_of_key[i]] |= of_key(i);
      }
    }
    const std::size_t n = groups.size();
    std::vector<double> own(n);
    std::vector<char> alive(n, 1);
    for (std::size_t i = 0; i < n; ++i) own[i] = cost(groups[i]);
    // extra[i * n + j], i < j: what joining i and j adds; best[i]: the cheapest j > i.
    std::vector<double> extra(n * n);
    std::vector<std::size_t> best(n, n);
    const auto join_cost = [&](std::size_t i, std::size_t j) {
      Bucket u = groups[i];
      u |= groups[j];
      return cost(u) - own[i] - own[j];
    };
    const auto find_best = [&](std::size_t i) {
      best[i] = n;
      for (std::size_t j = i + 1; j < n; ++j)
        if (alive[j] && (best[i] == n || extra[i * n + j] < extra[i * n + best[i]])) best[i] = j;
    };
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) extra[i * n + j] = join_cost(i, j);
    for (std::size_t i = 0; i < n; ++i) find_best(i);
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
    for (std::size_t live = n; live > buckets; --live) {
      std::size_t bi = n;
      for (std::size_t i = 0; i < n; ++i)
        if (alive[i] && best[i] != n && (bi == n || extra[i * n + best[i]] < extra[bi * n + best[bi]]))
          bi = i;
      const std::size_t bj = best[bi];
      groups[bi] |= groups[bj];
      own[bi] = cost(groups[bi]);
      alive[bj] = 0;
      parent[bj] = bi;
      for (std::size_t k = 0; k < n; ++k) {
        if (!alive[k] || k == bi) continue;
        const std::size_t lo = std::min(k, bi);
        const std::size_t hi = std::max(k, bi);
        extra[lo * n + hi] = join_cost(lo, hi);
      }
      for (std::size_t k = 0; k < n; ++k)
        if (alive[k] && (k == bi || best[k] == bi || best[k] == bj ||
                         (k < bi && extra[k * n + bi] < extra[k * n + best[k]])))
          find_best(k);
    }
    // Number the surviving groups in order; each key goes where its group was joined.
    std::vector<unsigned> number(n, 0);
    unsigned next = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (alive[i]) number[i] = next++;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      std::size_t root = group_of_key[i];
      while (parent[root] != root) root = parent[root];
      bucket_of[i] = number[root];
    }
  }

  const std::vector<unsigned>& keys_;
  const std::vector<Follows>& follows_;  // by key, in keys' order
  Model model_;
  std::vector<std::uint32_t> index_of_;  // by pair: its index in keys_
  std::array<double, 256> frequency_{};
  std::array<ByteSet, 256> rows_{};  // by first byte: the second bytes of its marked pairs
  ByteSet row_heads_;                // the first bytes of marked pairs
  std::vector<std::array<Weight, FOLLOWS>> own_weight_;  // by key: what may follow it, weighed
  // By 8 consecutive byte values and which of them are in a set: the weight of those.
  std::array<std::array<Weight, 256>, 32> chunk_weight_{};
};

// What a plan is made from, in one number: the model, the bucket count, the pairs and what
// may follow each (FNV-1a).
std::uint64_t plan_fingerprint(const std::vector<unsigned>& keys, const std::vector<Follows>& follows, Model model,
                               unsigned buckets) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&](std::uint64_t v) {
    for (unsigned k = 0; k < 8; ++k) {
      h ^= (v >> (8 * k)) & 0xff;
      h *= 0x100000001b3ULL;
    }
  };
  mix(static_cast<std::uint64_t>(model));
  mix(buckets);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    mix(keys[i]);
    for (unsigned f = 0; f < FOLLOWS; ++f)
      for (const auto w : follows[i][f].words()) mix(w);
  }
  return h;
}

// A plan prepared at build time where one fits, else one made now.
std::vector<unsigned> plan_buckets(const std::vector<unsigned>& keys, const std::vector<Follows>& follows, Model model,
                                   unsigned buckets) {
  const std::uint64_t fingerprint = plan_fingerprint(keys, follows, model, buckets);
  for (const PreparedPlan& plan : prepared_plans())
    if (plan.fingerprint == fingerprint && plan.bucket_of.size() == keys.size())
      return {plan.bucket_of.begin(), plan.bucket_of.end()};
  return BucketPlanner(keys, follows, model).plan(buckets);
}

// The marked pairs in increasing order, with what may follow each.
// The classes of the bytes a marked pair's anchors let stand right after it (its byte q + 2),
// as a bit set; all where anything may.
std::uint8_t follow_classes(unsigned key, const Prefilter* anchors) {
  constexpr std::uint8_t ANY = 0xff;
  if (anchors == nullptr || (key & 0xff) == key >> 8) return ANY;
  const auto& pair = anchors->pair(key);
  if (pair.count == 0) return ANY;
  std::uint8_t classes = 0;
  for (const auto& a : anchors->anchors(pair)) {
    if ((a.mask >> 8 & 0xff) != 0xff) return ANY;  // the pattern ends before q + 2
    classes |= static_cast<std::uint8_t>(1U << PairProbe::follow_class(static_cast<unsigned>(a.word >> 8 & 0xff)));
  }
  return classes;
}

void marked_pairs(const Prefilter::MarkTable& marks, const Prefilter* anchors, std::vector<unsigned>& keys,
                  std::vector<Follows>& follows) {
  for (unsigned key = 0; key < marks.size(); ++key)
    if (marks[key] != 0) {
      keys.push_back(key);
      follows.push_back(follows_of(key, anchors));
    }
}

void fill_byte_tables(PairProbe::Tables& t, const std::vector<unsigned>& keys, const std::vector<Follows>& follows) {
  t.buckets = 8 * PairProbe::Tables::BYTE_GROUPS;
  const auto bucket_of = plan_buckets(keys, follows, Model::bytes, t.buckets);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const unsigned g = bucket_of[i] / 8;
    const auto bit = static_cast<std::uint8_t>(1U << (bucket_of[i] % 8));
    t.first[g][keys[i] & 0xff] |= bit;
    t.second[g][keys[i] >> 8] |= bit;
    for (unsigned f = 0; f < FOLLOWS; ++f) follows[i][f].each([&](unsigned x) { t.follow[f][g][x] |= bit; });
  }
}

void fill_nibble_tables(PairProbe::Tables& t, const std::vector<unsigned>& keys, const std::vector<Follows>& follows) {
  t.buckets = 8 * PairProbe::Tables::NIBBLE_GROUPS;
  const auto bucket_of = plan_buckets(keys, follows, Model::nibbles, t.buckets);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const unsigned g = bucket_of[i] / 8;
    const auto bit = static_cast<std::uint8_t>(1U << (bucket_of[i] % 8));
    t.first_low[g][keys[i] & 0xf] |= bit;
    t.first_high[g][keys[i] >> 4 & 0xf] |= bit;
    t.second_low[g][keys[i] >> 8 & 0xf] |= bit;
    t.second_high[g][keys[i] >> 12] |= bit;
    for (unsigned f = 0; f < FOLLOWS; ++f)
      follows[i][f].each([&](unsigned x) {
        t.follow_low[f][g][x & 0xf] |= bit;
        t.follow_high[f][g][x >> 4] |= bit;
      });
  }
}

bool cpu_has(ProbeKind kind) noexcept {
#if defined(TABSCOUT_PROBE_X86)
  __builtin_cpu_init();
  switch (kind) {
    case ProbeKind::automatic:
    case ProbeKind::scalar:
    case ProbeKind::sse2:
      return true;
    case ProbeKind::avx2:
      return __builtin_cpu_supports("avx2");
    case ProbeKind::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
  }
  return false;
#else
  return kind == ProbeKind::automatic || kind == ProbeKind::scalar;
#endif
}

// The asked kind, or the one TABSCOUT_PROBE names for `automatic`; `automatic` where neither
// names one (the caller measures).
ProbeKind named_kind(ProbeKind asked) noexcept {
  if (asked == ProbeKind::automatic) {
    const char* forced = std::getenv("TABSCOUT_PROBE");
    if (forced != nullptr) asked = parse_probe_kind(forced).value_or(ProbeKind::automatic);
  }
  if (asked == ProbeKind::automatic) return asked;
  return probe_supported(asked) ? asked : best_probe_kind();
}

// Seconds per pass of the probe, with the exact filter the scan applies after it, over
// pseudo-random bytes: the best of a few passes.
double probe_seconds(const PairProbe& probe, const Prefilter::MarkTable& marks) {
  constexpr std::size_t STEPS = 1024;  // 64 KiB
  std::vector<std::uint8_t> bytes(STEPS * PairProbe::WIDTH + PairProbe::REACH);
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  std::vector<std::uint64_t> bits(STEPS);
  double best = 1e9;
  std::uint64_t kept = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    probe.candidates(bytes.data(), bits);
    for (std::size_t j = 0; j < STEPS; ++j)
      kept += static_cast<std::uint64_t>(std::popcount(exact_marks(marks, bytes.data() + j * PairProbe::WIDTH, bits[j])));
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  [[maybe_unused]] volatile std::uint64_t sink = kept;
  return best;
}

// The path that runs fastest here on these marks: a wider path is not always faster (on
// some processors the gathers cost more than the lookups they replace).
ProbeKind measured_kind(const Prefilter::MarkTable& marks, const Prefilter* anchors) {
  ProbeKind fastest = best_probe_kind();
  double fastest_seconds = 1e9;
  for (const auto kind : {ProbeKind::avx512, ProbeKind::avx2, ProbeKind::sse2}) {
    if (!probe_supported(kind)) continue;
    const double seconds = probe_seconds(PairProbe(marks, kind, anchors), marks);
    // Ties go to the wider path, tried first.
    if (seconds < fastest_seconds * 0.95) {
      fastest = kind;
      fastest_seconds = seconds;
    }
  }
  return fastest;
}

ProbeKind chosen_kind(ProbeKind asked, const Prefilter::MarkTable& marks, const Prefilter* anchors) {
  const ProbeKind named = named_kind(asked);
  return named != ProbeKind::automatic ? named : measured_kind(marks, anchors);
}

}  // namespace

std::string_view probe_kind_name(ProbeKind kind) noexcept {
  switch (kind) {
    case ProbeKind::automatic: return "automatic";
    case ProbeKind::scalar: return "scalar";
    case ProbeKind::sse2: return "sse2";
    case ProbeKind::avx2: return "avx2";
    case ProbeKind::avx512: return "avx512";
  }
  return "?";
}

std::optional<ProbeKind> parse_probe_kind(std::string_view name) noexcept {
  for (const auto kind : {ProbeKind::automatic, ProbeKind::scalar, ProbeKind::sse2, ProbeKind::avx2,
                          ProbeKind::avx512})
    if (name == probe_kind_name(kind)) return kind;
  return std::nullopt;
}

bool probe_supported(ProbeKind kind) noexcept { return cpu_has(kind); }

ProbeKind best_probe_kind() noexcept {
  for (const auto kind : {ProbeKind::avx512, ProbeKind::avx2, ProbeKind::sse2})
    if (cpu_has(kind)) return kind;
  return ProbeKind::scalar;
}

PairProbe::PairProbe(const Prefilter::MarkTable& marks, ProbeKind kind, const Prefilter* anchors)
    : kind_(chosen_kind(kind, marks, anchors)), steps_(probe_paths::scalar_steps) {
  std::vector<unsigned> keys;
  std::vector<Follows> follows;
  // Past what the buckets hold apart, they let most positions through: the vector paths then
  // look the pairs up exactly, and need no follow bytes.
  const auto marked = static_cast<std::size_t>(std::count_if(marks.begin(), marks.end(), [](auto m) { return m != 0; }));
  const bool gather = marked > PLANNED_PAIRS_LIMIT;
  marked_pairs(marks, gather ? nullptr : anchors, keys, follows);
  for (unsigned b = 0; b < 256; ++b) tables_.run_marked[b] = marks[b * 0x101U] != 0 ? 1 : 0;
  switch (kind_) {
#if defined(TABSCOUT_PROBE_X86)
    case ProbeKind::avx512:
    case ProbeKind::avx2:
      if (gather) {
        for (const unsigned key : keys) tables_.pair_follows[key] = follow_classes(key, anchors);
        exact_ = anchors == nullptr;
        steps_ = kind_ == ProbeKind::avx512 ? probe_paths::avx512_gather_steps : probe_paths::avx2_gather_steps;
      } else if (kind_ == ProbeKind::avx512) {
        exact_ = false;
        fill_byte_tables(tables_, keys, follows);
        steps_ = probe_paths::avx512_steps;
      } else {
        exact_ = false;
        fill_nibble_tables(tables_, keys, follows);
        steps_ = probe_paths::avx2_steps;
      }
      break;
    case ProbeKind::sse2:
      tables_.marks = std::make_shared<const Prefilter::MarkTable>(marks);
      steps_ = probe_paths::sse2_steps;
      break;
#endif
    default:
      tables_.marks = std::make_shared<const Prefilter::MarkTable>(marks);
      break;
  }
}

bool plans_prepared(const Prefilter& filter) {
  std::vector<unsigned> keys;
  std::vector<Follows> follows;
  marked_pairs(filter.marks(), &filter, keys, follows);
  for (const auto& [model, buckets] : {std::pair{Model::bytes, 8 * PairProbe::Tables::BYTE_GROUPS},
                                       std::pair{Model::nibbles, 8 * PairProbe::Tables::NIBBLE_GROUPS}}) {
    const std::uint64_t fingerprint = plan_fingerprint(keys, follows, model, buckets);
    const auto plans = prepared_plans();
    if (std::none_of(plans.begin(), plans.end(), [&](const PreparedPlan& p) { return p.fingerprint == fingerprint; }))
      return false;
  }
  return true;
}

std::string prepared_plans_source(std::span<const Prefilter* const> filters) {
  std::ostringstream arrays;
  std::ostringstream rows;
  std::vector<std::uint64_t> done;
  for (const Prefilter* filter : filters) {
    std::vector<unsigned> keys;
    std::vector<Follows> follows;
    marked_pairs(filter->marks(), filter, keys, follows);
    for (const auto& [model, buckets] : {std::pair{Model::bytes, 8 * PairProbe::Tables::BYTE_GROUPS},
                                         std::pair{Model::nibbles, 8 * PairProbe::Tables::NIBBLE_GROUPS}}) {
      const std::uint64_t fingerprint = plan_fingerprint(keys, follows, model, buckets);
      if (std::find(done.begin(), done.end(), fingerprint) != done.end()) continue;
      const auto bucket_of = BucketPlanner(keys, follows, model).plan(buckets);
      arrays << "constexpr std::uint8_t PLAN_" << done.size() << "[] = {";
      for (std::size_t i = 0; i < bucket_of.size(); ++i) arrays << (i % 32 == 0 ? "\n    " : "") << bucket_of[i] << ",";
      arrays << "\n};\n";
      rows << "    {0x" << std::hex << fingerprint << std::dec << "ULL, PLAN_" << done.size() << "},\n";
      done.push_back(fingerprint);
    }
  }
  std::ostringstream out;
  out << "// Generated at build time by tabscout_prepare_plans: the pair probe's bucket plans for the\n"
         "// built-in catalogues.\n#include <array>\n#include <cstdint>\n\n#include \"scan/probe_plans.h\"\n\n"
         "namespace tabscout {\nnamespace {\n\n"
      << arrays.str() << "\nconstexpr std::array<PreparedPlan, " << done.size() << "> PLANS{{\n" << rows.str()
      << "}};\n\n}  // namespace\n\n"
         "std::span<const PreparedPlan> prepared_plans() noexcept { return PLANS; }\n\n}  // namespace tabscout\n";
  return out.str();
}

namespace probe_paths {
namespace {

std::uint64_t exact_step(const PairProbe::Tables& t, const std::uint8_t* at) noexcept {
  std::uint64_t bits = 0;
  for (unsigned q = 0; q < 4; ++q)
    bits |= std::uint64_t{Prefilter::marked_block(*t.marks, at + 16 * q)} << (16 * q);
  return bits;
}

}  // namespace

void scalar_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                  std::size_t count) noexcept {
  for (std::size_t j = 0; j < count; ++j, at += 64) out[j] = exact_step(tables, at);
}

#if defined(TABSCOUT_PROBE_X86)
// 65 bytes of one value (zero pages, padding) cost one lookup.
void sse2_steps(const PairProbe::Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                std::size_t count) noexcept {
  for (std::size_t j = 0; j < count; ++j, at += 64) {
    const __m128i first = _mm_set1_epi8(static_cast<char>(at[0]));
    __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)), first);
    for (unsigned k = 17; k < 65; k += 16)
      same = _mm_and_si128(same, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)), first));
    if (_mm_movemask_epi8(same) == 0xffff)
      out[j] = one_value_step(tables, at);
    else
      out[j] = exact_step(tables, at);
  }
}
#endif

}  // namespace probe_paths
}  // namespace tabscout
