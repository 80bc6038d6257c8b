// Cryptomeria (C2), the block cipher of CPRM and CPPM: its round constant rc.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"

namespace tabscout {
namespace {

// rc = 2765CA00, a 32-bit little-endian word.
constexpr std::array<std::uint8_t, 4> cryptomeria_rc{0x00, 0xca, 0x65, 0x27};

}  // namespace

std::int32_t find_cryptomeria(MessageBuffer msg, ScanBytes at, std::uint64_t offset) {
  if (!table_at(at, cryptomeria_rc)) return 0;
  write_report(msg, "Cryptomeria/C2 rc", le32(cryptomeria_rc), 4, offset);
  return 4;
}

void cryptomeria_patterns(PatternList& out) { out.push_back({cryptomeria_rc}); }

}  // namespace tabscout
