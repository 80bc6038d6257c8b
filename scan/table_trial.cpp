#include "scan/table_trial.h"

namespace tabscout {
namespace {

// Entries below 256 after zero bytes read alike as both twins: an entry's high bytes, the
// zeros, run into the next entry's low byte, so that the big-endian twin stands Width - 1
// bytes before the little-endian table. Where the bytes of a twin's match read as the table
// itself that far on, the scan takes them for the little-endian table, the order of most
// programs, which the little-endian trial finds there.
bool table_stands_shifted(ScanBytes at, std::span<const std::uint8_t> table) noexcept {
  for (const std::size_t shift : {1U, 3U, 7U})
    if (shift < at.size() && table_at(at.subspan(shift), table)) return true;
  return false;
}

}  // namespace

std::int32_t report_first_table(Report& out, ScanBytes at, std::uint64_t offset,
                                std::span<const TableTrial> trials) noexcept {
  const bool shared = out.tries_shared();
  for (const TableTrial& t : trials) {
    std::span<const std::uint8_t> table = t.bytes;
    if (t.twin.empty()) {
      if (!shared) continue;
    } else if (out.order == ByteOrder::big) {
      table = t.twin;
    }
    if (!table_at(at, table)) continue;
    if (table.data() == t.twin.data() && out.orders == OrderSelection::both &&
        table_stands_shifted(at, t.bytes))
      continue;
    const auto size = static_cast<std::int32_t>(table.size());
    write_report(out, t.label, t.value, size, offset);
    if (t.twin.empty()) report_as_shared(out);
    return size;
  }
  return 0;
}

void add_table_patterns(PatternList& out, std::span<const TableTrial> trials) {
  for (const TableTrial& t : trials) {
    if (t.twin.empty()) {
      out.push_back({t.bytes, NO_FLAG, PatternOrder::shared});
      continue;
    }
    out.push_back({t.bytes, NO_FLAG, PatternOrder::little});
    out.push_back({t.twin, NO_FLAG, PatternOrder::big});
  }
}

}  // namespace tabscout
