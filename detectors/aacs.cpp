// AACS (Advanced Access Content System): the AES-G3 seed and the coordinates of the
// Licensing Administrator's public key, each a byte string, most significant byte first.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"

namespace tabscout {
namespace {

constexpr std::array<std::uint8_t, 16> aacs_aesg3seed{
    0x7b, 0x10, 0x3c, 0x5d, 0xcb, 0x08, 0xc4, 0xe5, 0x1a, 0x27, 0xb0, 0x17, 0x99, 0x05, 0x3b, 0xd9};
constexpr std::array<std::uint8_t, 20> aacs_la_pubkey_x{
    0x63, 0xc2, 0x1d, 0xff, 0xb2, 0xb2, 0x79, 0x8a, 0x13, 0xb5,
    0x8d, 0x61, 0x16, 0x6c, 0x4e, 0x4a, 0xac, 0x8a, 0x07, 0x72};
constexpr std::array<std::uint8_t, 20> aacs_la_pubkey_y{
    0x13, 0x7e, 0xc6, 0x38, 0x81, 0x8f, 0xd9, 0x8f, 0xa4, 0xc3,
    0x0b, 0x99, 0x67, 0x28, 0xbf, 0x4b, 0x91, 0x7f, 0x6a, 0x27};

struct AacsTable {
  std::span<const std::uint8_t> bytes;
  const char* label;
};

constexpr std::array<AacsTable, 3> aacs_tables{{
    {aacs_aesg3seed, "AACS AESg3seed"},
    {aacs_la_pubkey_x, "AACS ec160pub_x"},
    {aacs_la_pubkey_y, "AACS ec160pub_y"},
}};

}  // namespace

std::int32_t find_aacs(MessageBuffer msg, ScanBytes at, std::uint64_t offset) {
  for (const auto& t : aacs_tables) {
    if (!table_at(at, t.bytes)) continue;
    const auto size = static_cast<std::int32_t>(t.bytes.size());
    write_report(msg, t.label, bytearr_to_int32be(t.bytes), size, offset);
    return size;
  }
  return 0;
}

void aacs_patterns(PatternList& out) {
  for (const auto& t : aacs_tables) out.push_back({t.bytes});
}

}  // namespace tabscout
