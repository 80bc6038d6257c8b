#include "scan/table_trial.h"

namespace tabscout {

std::int32_t report_first_table(Report& out, ScanBytes at, std::uint64_t offset,
                                std::span<const TableTrial> trials) noexcept {
  for (const TableTrial& t : trials) {
    if (!table_at(at, t.bytes)) continue;
    const auto size = static_cast<std::int32_t>(t.bytes.size());
    write_report(out, t.label, t.value, size, offset);
    return size;
  }
  return 0;
}

void add_table_patterns(PatternList& out, std::span<const TableTrial> trials) {
  for (const TableTrial& t : trials) out.push_back({t.bytes});
}

}  // namespace tabscout
