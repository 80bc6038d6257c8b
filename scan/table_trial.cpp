#include "scan/table_trial.h"

namespace tabscout {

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
    const auto size = static_cast<std::int32_t>(table.size());
    write_report(out, t.label, t.value, size, offset);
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
