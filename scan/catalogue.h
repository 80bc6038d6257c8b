// The compiled catalogue: families with their facts, the detectors of the families that have
// code of their own, the tables of the families given as definitions, and the prefilters
// and probes derived from all of them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code/code.h"
#include "scan/detector.h"
#include "scan/found_set.h"
#include "tabscout/engine.h"

namespace tabscout {

class Prefilter;
class PairProbe;

// One image of a defined table or set member in one byte order, as the data trial compares it.
struct DataEntry {
  std::span<const std::uint8_t> bytes;
  std::size_t min_bytes;  // the prefix that must match; tables may match on up to all of `bytes`
  std::size_t width;      // a match covers whole entries
  std::uint16_t family;
  std::uint16_t table;
  std::uint32_t value;
  std::int32_t set;       // the data set it is a member of, -1 for a table, CODE_VALUE for a code value
  std::uint32_t member;
  PatternOrder order;     // shared (no twin), little or big
};

// An entry that is a value a code set looks for, as x86 code holds it (a little-endian
// immediate): meeting it is a sighting for the code pass, `member` indexing code_values.
inline constexpr std::int32_t CODE_VALUE = -2;

// A set of a defined family: members met are remembered by offset in the scan's state.
struct DataSet {
  std::size_t first_seen;  // the members' slots in SetFlags::seen
  std::size_t members;
  std::size_t need;
  std::uint64_t span;      // 0: anywhere
  std::size_t flag;        // reported once: this flag slot
  // Each member's evidence and size.
  std::vector<std::uint32_t> member_bits;
  std::vector<std::uint32_t> member_distinctive;
  std::vector<std::uint32_t> member_sizes;
  std::vector<bool> telling;  // members that must all be among those met
  bool code = false;          // constants held in instructions
  std::size_t counter = 0;    // counter slot: members met at least once
};

// At most this many entries of one kind of trial start with the same four bytes, with at
// most this many bytes to compare between them.
inline constexpr std::size_t MOST_SHARED_STARTS = 64;
inline constexpr std::size_t MOST_SHARED_START_BYTES = 65536;

// The data trial's index: the entries of one kind of trial by their first four bytes.
struct DataIndex {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed;  // (first four bytes, entry), sorted
  std::span<const std::pair<std::uint32_t, std::uint32_t>> lookup(std::uint32_t key) const noexcept;
};

// A code set of a defined family: where it stands in the catalogue and what its members weigh.
struct CodeTable {
  std::uint16_t family;
  std::uint16_t table;
  std::uint32_t member_bits;  // the evidence of one member (all are numbers of one width)
  std::uint32_t width;        // bytes per member
};

struct Catalogue::Compiled {
  // Owned texts and tables: deques never move what they hold.
  std::deque<std::string> strings;
  std::deque<std::vector<std::string_view>> name_lists;
  std::deque<std::vector<TableInfo>> table_lists;
  std::deque<std::vector<std::uint8_t>> images;

  std::vector<FamilyInfo> families;
  // The families with detectors of their own: indexes [0, detectors.size()).
  std::vector<Detector> detectors;
  std::vector<void (*)(PatternList&)> detector_patterns;

  std::vector<DataEntry> entries;  // in calling order
  std::vector<DataSet> sets;
  std::array<DataIndex, 3> index;  // by PatternOrder: shared, little, big
  bool has_data = false;

  // Constants held in code ([code] sections): their matcher, and its sets in the catalogue.
  std::unique_ptr<code::CodeMatcher> code;
  std::vector<CodeTable> code_tables;
  std::vector<code::MemberRef> code_values;  // by DataEntry::member of CODE_VALUE entries

  // Found-set state a scan holds per byte order.
  std::size_t flag_slots = FLAG_SLOTS;
  std::size_t counter_slots = COUNTER_SLOTS;
  std::size_t seen_slots = 0;

  const Prefilter& prefilter(OrderSelection orders) const;
  const PairProbe& probe(OrderSelection orders) const;

  Compiled();
  ~Compiled();

 private:
  mutable std::array<std::once_flag, 3> prefilter_once_;
  mutable std::array<std::unique_ptr<Prefilter>, 3> prefilters_;
  mutable std::array<std::once_flag, 3> probe_once_;
  mutable std::array<std::unique_ptr<PairProbe>, 3> probes_;
};

// The engine's own form of a catalogue.
const Catalogue::Compiled& compiled_of(const Catalogue& catalogue) noexcept;

// The detector slot of the data trial: after every detector of its own, so that those keep
// their calling order and the defined tables come last at a position.
inline constexpr std::size_t MAX_DETECTORS = 31;

// The data trial: the defined tables and set members of the trial's order at the position,
// tried in calling order; the first table that matches is reported and its size returned. A
// set member only counts towards its set; its call returns 0 unless it completes the set.
std::int32_t find_defined(Report& out, ScanBytes at, std::uint64_t offset, const Catalogue::Compiled& catalogue,
                          const FamilySelection& selected);

// The patterns of the defined tables and members, for the prefilter.
void defined_patterns(const Catalogue::Compiled& catalogue, PatternList& out);


}  // namespace tabscout
