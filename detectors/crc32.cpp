// 32-bit CRC generator polynomials, each in its normal and its bit-reversed (reflected) form,
// as a table-driven CRC holds them: one little-endian word.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"

namespace tabscout {
namespace {

struct Crc32Row {
  std::string_view label;
  std::uint32_t poly;
  std::array<std::uint8_t, 4> bytes;  // the polynomial as it lies in the file
};

constexpr Crc32Row make_row(std::string_view label, std::uint32_t poly) {
  return {label, poly, le_bytes<4>(std::array{poly})};
}

// Each odd row is the reflected form of the row before it.
constexpr std::array<Crc32Row, 8> CRC32_TABLE{{
    make_row("CRC-32-IEEE 802.3", 0x04C11DB7),
    make_row("CRC-32 (reversed)", 0xEDB88320),
    make_row("CRC-32C (Castag.)", 0x1EDC6F41),
    make_row("CRC-32C (revers.)", 0x82F63B78),
    make_row("CRC-32K (Koopman)", 0x741B8CD7),
    make_row("CRC-32K (revers.)", 0xEB31D82E),
    make_row("CRC-32Q", 0x814141AB),
    make_row("CRC-32Q (revers.)", 0xD5828281),
}};

}  // namespace

// The first row whose polynomial, least significant byte first, stands at the position;
// -1 when none does.
std::int32_t find_crc32_poly(ScanBytes at) noexcept {
  for (std::size_t r = 0; r < CRC32_TABLE.size(); ++r)
    if (table_at(at, CRC32_TABLE[r].bytes)) return static_cast<std::int32_t>(r);
  return -1;
}

std::int32_t find_crc32(Report& out, ScanBytes at, std::uint64_t offset) {
  const std::int32_t r = find_crc32_poly(at);
  if (r < 0) return 0;
  const auto& row = CRC32_TABLE[static_cast<std::size_t>(r)];
  write_report(out, row.label, row.poly, 4, offset);
  return 4;
}

void crc32_patterns(PatternList& out) {
  for (const auto& r : CRC32_TABLE) out.push_back({r.bytes});
}

}  // namespace tabscout
