// AACS (Advanced Access Content System): the AES-G3 seed and the coordinates of the
// Licensing Administrator's public key, each a byte string, most significant byte first.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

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

constexpr std::array<TableTrial, 3> aacs_tables{{
    {"AACS AESg3seed", aacs_aesg3seed, bytearr_to_int32be(aacs_aesg3seed)},
    {"AACS ec160pub_x", aacs_la_pubkey_x, bytearr_to_int32be(aacs_la_pubkey_x)},
    {"AACS ec160pub_y", aacs_la_pubkey_y, bytearr_to_int32be(aacs_la_pubkey_y)},
}};

}  // namespace

std::int32_t find_aacs(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, aacs_tables);
}

void aacs_patterns(PatternList& out) { add_table_patterns(out, aacs_tables); }

}  // namespace tabscout
