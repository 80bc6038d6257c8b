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
  std::array<std::uint8_t, 4> twin;   // ... and as a big-endian program holds it
};

constexpr Crc32Row make_row(std::string_view label, std::uint32_t poly) {
  const auto bytes = le_bytes<4>(std::array{poly});
  return {label, poly, bytes, swap_entries<4>(bytes)};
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

// The first row whose polynomial, stored in the given byte order, stands at the position;
// -1 when none does.
std::int32_t find_crc32_poly(ScanBytes at, ByteOrder order) noexcept {
  for (std::size_t r = 0; r < CRC32_TABLE.size(); ++r)
    if (table_at(at, order == ByteOrder::little ? CRC32_TABLE[r].bytes : CRC32_TABLE[r].twin))
      return static_cast<std::int32_t>(r);
  return -1;
}

std::int32_t find_crc32(Report& out, ScanBytes at, std::uint64_t offset) {
  const std::int32_t r = find_crc32_poly(at, out.order);
  if (r < 0) return 0;
  const auto& row = CRC32_TABLE[static_cast<std::size_t>(r)];
  write_report(out, row.label, row.poly, 4, offset);
  return 4;
}

void crc32_patterns(PatternList& out) {
  for (const auto& r : CRC32_TABLE) {
    out.push_back({r.bytes, NO_FLAG, PatternOrder::little});
    out.push_back({r.twin, NO_FLAG, PatternOrder::big});
  }
}

}  // namespace tabscout
