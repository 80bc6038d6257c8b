// The pair probe: classifies 64 scan positions at once by the two bytes at each and two of
// the bytes after them, with vector table lookups, so that the scan reads the 64 KiB mark
// table only where the probe leaves a candidate.
//
// Its contract: the candidates are a superset of the positions the scan must visit. A
// position must be visited when its pair is marked and either
//   - the pair is a run of one byte (b b): the scan follows runs of a byte some pattern is
//     made of entirely position by position, so any bytes may come after it; or
//   - for each follow offset d (FOLLOW_OFFSETS: q + 2 and q + 4 for the pair at q), the
//     byte at q + d is one that some anchor of the pair (Prefilter::anchors) allows there.
// Elsewhere no anchor of the pair can agree with the bytes after it, and the scan's visit
// would end at the agree test without trying anything: dropping it changes nothing. A probe
// built without anchors (nullptr) keeps every marked pair. The marks a scan removes later
// (runs of a byte whose patterns are all found) keep being candidates: the exact filter
// against the scan's own table drops them.
//
//   const PairProbe probe(filter);                         // once per process
//   std::uint64_t bits = probe.candidates(buf + base);     // positions base .. base + 63
//   bits = exact_marks(marks, buf + base, bits);           // the scan's own, current marks
//
// How it works: the marked pairs are spread over buckets (8 per byte of bucket mask); a byte
// table gives, for each byte value, the buckets that hold a pair starting with it, another
// the buckets that hold a pair ending with it, one more per follow offset the buckets whose
// pairs let that byte follow there. A position is a candidate when the bucket masks of its
// bytes share a bit. Only what is within one bucket cross-multiplies into false candidates,
// so the buckets are chosen to keep such products off frequent byte sequences.
//
// Paths, chosen once at construction among those the processor supports, by timing each on
// 64 KiB of pseudo-random bytes (under a millisecond): the widest is not always the fastest:
//   avx512  AVX-512 BW + VBMI: 256-entry byte tables through vpermi2b, 16 buckets;
//   avx2    nibble tables through vpshufb (a byte's buckets: those of its low nibble AND
//           those of its high nibble), 32 buckets;
//   sse2    the exact table lookups, with 65 bytes of one value (zero pages, padding)
//           answered by one lookup;
//   avx512 and avx2, past PLANNED_PAIRS_LIMIT marked pairs (a large catalogue, whose pairs
//           would crowd the buckets): each position's pair looked up through a gather in a
//           64 KiB table of what its anchors let follow at q + 2, by one of 8 classes of
//           that byte. The scan drops the candidates whose following bytes no anchor fits
//           before it visits them.
//   scalar  the exact table lookups, one per position.
// The exact paths give exactly the marked pairs: checking the follow bytes of each costs
// them more than the visits it saves.
// The avx512 path needs AVX-512 F, BW and VBMI; without VBMI (Skylake-X) the avx2 path runs.
// TABSCOUT_PROBE=scalar|sse2|avx2|avx512 in the environment, or a kind other than
// `automatic` given to the constructor, forces a path; a forced path this processor cannot
// run falls back to the widest one it can, and a name the probe does not know is ignored. The
// environment is read only for `automatic`.
//
// The bulk call, candidates(at, out), keeps the tables in registers: on the vector paths it
// costs about half of what one call per step does. A probe never changes once built: threads
// may share one.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "scan/prefilter.h"

namespace tabscout {

enum class ProbeKind : std::uint8_t { automatic, scalar, sse2, avx2, avx512 };

// "scalar", "sse2", "avx2", "avx512" (and "automatic").
std::string_view probe_kind_name(ProbeKind kind) noexcept;
// The kind of a name as probe_kind_name gives it, or nothing.
std::optional<ProbeKind> parse_probe_kind(std::string_view name) noexcept;
// Whether this processor runs the path; `automatic` is always supported.
bool probe_supported(ProbeKind kind) noexcept;
// The fastest path this processor runs.
ProbeKind best_probe_kind() noexcept;

// Of the candidate bits, those whose pair at `at` + k is marked in `marks`. Reads the pairs
// of the candidate bits only: at[k], at[k + 1] for each set bit k.
template <typename Bits>
  requires std::same_as<Bits, std::uint32_t> || std::same_as<Bits, std::uint64_t>
Bits exact_marks(const Prefilter::MarkTable& marks, const std::uint8_t* at, Bits candidates) noexcept {
  Bits exact = candidates;
  for (Bits rest = candidates; rest != 0; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    exact ^= static_cast<Bits>(marks[Prefilter::load16(at + k)] == 0) << k;
  }
  return exact;
}

class PairProbe {
 public:
  static constexpr unsigned WIDTH = 64;  // positions per step
  // Where the follow bytes of the pair at q are: q + 2 is the pattern's byte after the pair;
  // q + 4 the low byte of the next 32-bit word in the many tables of such words whose first
  // word is small (01 00 00 00 02 00 ...), which q + 2 and q + 3 cannot tell from code.
  static constexpr std::array<unsigned, 2> FOLLOW_OFFSETS = {2, 4};
  static constexpr unsigned FOLLOWS = FOLLOW_OFFSETS.size();
  // A step reads the bytes at[0] .. at[REACH - 1].
  static constexpr unsigned REACH = WIDTH - 1 + FOLLOW_OFFSETS.back() + 1;

  // Built from the pairs marked in `marks` (nonzero entries), each narrowed by what its
  // anchors in `anchors` let follow it (nullptr: not narrowed); the probe keeps no
  // reference to either. A pair the prefilter does not anchor, or a run of one byte, lets
  // anything follow. `kind`: see the top of this file. Throws std::bad_alloc when the memory
  // for planning the buckets (a few megabytes at most) or the exact paths' copy of the
  // tables is not there.
  // The anchors must be those of the prefilter the marks come from: a probe narrowed by another
  // prefilter's anchors would drop positions the scan must visit.
  PairProbe(const Prefilter::MarkTable& marks, ProbeKind kind, const Prefilter* anchors);
  // The usual probe: a prefilter's marks, narrowed by its own anchors.
  explicit PairProbe(const Prefilter& filter, ProbeKind kind = ProbeKind::automatic)
      : PairProbe(filter.marks(), kind, &filter) {}

  // The path in use: never `automatic`.
  ProbeKind kind() const noexcept { return kind_; }

  // Bit k set: the scan may have to visit `at` + k, for k < 64; every position it must
  // visit (see the top of this file) is set. Reads at[0] .. at[REACH - 1].
  std::uint64_t candidates(const std::uint8_t* at) const noexcept {
    std::uint64_t bits;
    steps_(tables_, at, &bits, 1);
    return bits;
  }

  // The same for out.size() steps in a row: out[j] covers the positions at + 64 j ..
  // at + 64 j + 63. Reads at[0] .. at[64 * (out.size() - 1) + REACH - 1]. Cheaper per
  // step than candidates(): the vector paths load their tables once.
  void candidates(const std::uint8_t* at, std::span<std::uint64_t> out) const noexcept {
    steps_(tables_, at, out.data(), out.size());
  }

  // The candidates whose pair is marked in `marks` (for a probe built from `marks` or from
  // a table that marks more): a superset of the positions the scan must visit by `marks`.
  // Reads at[0] .. at[REACH - 1].
  std::uint64_t marked(const Prefilter::MarkTable& marks, const std::uint8_t* at) const noexcept {
    return exact_marks(marks, at, candidates(at));
  }

  // Offers the run of byte b (b b) no more where the path allows: in a copy a scan makes once
  // it has met everything made of that byte.
  void forget_run(std::uint8_t b) noexcept {
    tables_.run_marked[b] = 0;
    tables_.pair_follows[b * 0x101U] = 0;
  }

  // How many buckets the pairs were spread over (0 for the paths without buckets).
  unsigned buckets() const noexcept { return tables_.buckets; }
  // Whether the candidates are exactly the marked pairs (the scalar and sse2 paths, and the
  // gather paths of a probe built without anchors).
  bool exact() const noexcept { return exact_; }

  // The gather paths' classes of the byte after a pair: its bits mixed into 3.
  static constexpr unsigned follow_class(unsigned b) noexcept { return (b ^ (b >> 3) ^ (b >> 6)) & 7; }

  // What the paths read. Byte-table path: first[g][b] bit i set when bucket 8g + i holds a
  // pair whose first byte is b; second[g][b] likewise for the second byte. Nibble path:
  // first_low[g][n] bit i set when bucket 8g + i holds a pair whose first byte has the low
  // nibble n; first_high by the high nibble; second_low, second_high for the second byte.
  // follow[f], follow_low[f], follow_high[f] likewise for the byte at FOLLOW_OFFSETS[f].
  // Exact paths: the mark table.
  struct Tables {
    static constexpr unsigned BYTE_GROUPS = 2;    // 16 buckets
    static constexpr unsigned NIBBLE_GROUPS = 4;  // 32 buckets
    alignas(64) std::array<std::array<std::uint8_t, 256>, BYTE_GROUPS> first{};
    alignas(64) std::array<std::array<std::uint8_t, 256>, BYTE_GROUPS> second{};
    alignas(64) std::array<std::array<std::uint8_t, 16>, NIBBLE_GROUPS> first_low{};
    alignas(64) std::array<std::array<std::uint8_t, 16>, NIBBLE_GROUPS> first_high{};
    alignas(64) std::array<std::array<std::uint8_t, 16>, NIBBLE_GROUPS> second_low{};
    alignas(64) std::array<std::array<std::uint8_t, 16>, NIBBLE_GROUPS> second_high{};
    alignas(64) std::array<std::array<std::array<std::uint8_t, 256>, BYTE_GROUPS>, FOLLOWS> follow{};
    alignas(64) std::array<std::array<std::array<std::uint8_t, 16>, NIBBLE_GROUPS>, FOLLOWS> follow_low{};
    alignas(64) std::array<std::array<std::array<std::uint8_t, 16>, NIBBLE_GROUPS>, FOLLOWS> follow_high{};
    std::shared_ptr<const Prefilter::MarkTable> marks;  // a copy, for the exact paths only
    // The gather paths: pair_follows[p] bit c set when pair p is marked and some anchor of
    // it lets a byte of class c (follow_class) stand right after it; 0 for an unmarked pair,
    // 0xff where anything may follow. Padded for the 4-byte loads of a gather.
    alignas(64) std::array<std::uint8_t, 65536 + 3> pair_follows{};
    // run_marked[b]: the pair b b is marked. A step over 65 bytes of one value (zero pages,
    // padding) is answered by it alone on every path, however full the buckets are.
    std::array<std::uint8_t, 256> run_marked{};
    unsigned buckets = 0;
  };
  // Writes `count` steps from `at` on to out[0] .. out[count - 1].
  using Steps = void (*)(const Tables& tables, const std::uint8_t* at, std::uint64_t* out,
                         std::size_t count) noexcept;

 private:
  Tables tables_;
  ProbeKind kind_;
  Steps steps_;
  bool exact_ = true;
};

}  // namespace tabscout
