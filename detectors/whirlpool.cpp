// Whirlpool in its 2001 form: the lookup tables C0 ... C3 and the ten round constants, both
// built here from the S-box. The final 2003 form uses another matrix, so its tables differ
// (its round constants do not).
#include <array>
#include <bit>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

// The Whirlpool S-box, S[x] for x = 0 ... 255 (taken once from the published table).
constexpr std::array<std::uint8_t, 256> WHIRLPOOL_SBOX{
    0x18, 0x23, 0xC6, 0xE8, 0x87, 0xB8, 0x01, 0x4F, 0x36, 0xA6, 0xD2, 0xF5, 0x79, 0x6F, 0x91, 0x52,
    0x60, 0xBC, 0x9B, 0x8E, 0xA3, 0x0C, 0x7B, 0x35, 0x1D, 0xE0, 0xD7, 0xC2, 0x2E, 0x4B, 0xFE, 0x57,
    0x15, 0x77, 0x37, 0xE5, 0x9F, 0xF0, 0x4A, 0xDA, 0x58, 0xC9, 0x29, 0x0A, 0xB1, 0xA0, 0x6B, 0x85,
    0xBD, 0x5D, 0x10, 0xF4, 0xCB, 0x3E, 0x05, 0x67, 0xE4, 0x27, 0x41, 0x8B, 0xA7, 0x7D, 0x95, 0xD8,
    0xFB, 0xEE, 0x7C, 0x66, 0xDD, 0x17, 0x47, 0x9E, 0xCA, 0x2D, 0xBF, 0x07, 0xAD, 0x5A, 0x83, 0x33,
    0x63, 0x02, 0xAA, 0x71, 0xC8, 0x19, 0x49, 0xD9, 0xF2, 0xE3, 0x5B, 0x88, 0x9A, 0x26, 0x32, 0xB0,
    0xE9, 0x0F, 0xD5, 0x80, 0xBE, 0xCD, 0x34, 0x48, 0xFF, 0x7A, 0x90, 0x5F, 0x20, 0x68, 0x1A, 0xAE,
    0xB4, 0x54, 0x93, 0x22, 0x64, 0xF1, 0x73, 0x12, 0x40, 0x08, 0xC3, 0xEC, 0xDB, 0xA1, 0x8D, 0x3D,
    0x97, 0x00, 0xCF, 0x2B, 0x76, 0x82, 0xD6, 0x1B, 0xB5, 0xAF, 0x6A, 0x50, 0x45, 0xF3, 0x30, 0xEF,
    0x3F, 0x55, 0xA2, 0xEA, 0x65, 0xBA, 0x2F, 0xC0, 0xDE, 0x1C, 0xFD, 0x4D, 0x92, 0x75, 0x06, 0x8A,
    0xB2, 0xE6, 0x0E, 0x1F, 0x62, 0xD4, 0xA8, 0x96, 0xF9, 0xC5, 0x25, 0x59, 0x84, 0x72, 0x39, 0x4C,
    0x5E, 0x78, 0x38, 0x8C, 0xD1, 0xA5, 0xE2, 0x61, 0xB3, 0x21, 0x9C, 0x1E, 0x43, 0xC7, 0xFC, 0x04,
    0x51, 0x99, 0x6D, 0x0D, 0xFA, 0xDF, 0x7E, 0x24, 0x3B, 0xAB, 0xCE, 0x11, 0x8F, 0x4E, 0xB7, 0xEB,
    0x3C, 0x81, 0x94, 0xF7, 0xB9, 0x13, 0x2C, 0xD3, 0xE7, 0x6E, 0xC4, 0x03, 0x56, 0x44, 0x7F, 0xA9,
    0x2A, 0xBB, 0xC1, 0x53, 0xDC, 0x0B, 0x9D, 0x6C, 0x31, 0x74, 0xF6, 0x46, 0xAC, 0x89, 0x14, 0xE1,
    0x16, 0x3A, 0x69, 0x09, 0x70, 0xB6, 0xD0, 0xED, 0xCC, 0x42, 0x98, 0xA4, 0x28, 0x5C, 0xF8, 0x86,
};

// Whirlpool's field: GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
constexpr unsigned WHIRLPOOL_POLY = 0x11d;

// First row of the 2001 circulant matrix cir(1, 1, 3, 1, 5, 8, 9, 5).
constexpr std::array<std::uint8_t, 8> CIRCULANT_2001{1, 1, 3, 1, 5, 8, 9, 5};

constexpr std::size_t BLOCK_SIZE = 2048;  // one table Ct: 256 words of 64 bits

// Ct[x] is C0[x] rotated right by 8t bits; C0[x] holds S[x] times the matrix row, most
// significant byte first: the product with column c at significance 7 - c. The tables are
// held as little-endian words.
constexpr std::array<std::uint64_t, 4 * 256> make_whirlpool_c() {
  std::array<std::uint64_t, 4 * 256> out{};
  for (std::size_t t = 0; t < 4; ++t)
    for (std::size_t x = 0; x < 256; ++x) {
      std::uint64_t c0 = 0;
      for (std::size_t column = 0; column < 8; ++column) {
        const std::uint8_t product = gf_mul(WHIRLPOOL_SBOX[x], CIRCULANT_2001[column], WHIRLPOOL_POLY);
        c0 |= static_cast<std::uint64_t>(product) << (8 * (7 - column));
      }
      out[t * 256 + x] = std::rotr(c0, static_cast<int>(8 * t));
    }
  return out;
}

// rc[r] holds S[8(r-1)] ... S[8(r-1)+7], most significant byte first; stored little-endian.
constexpr std::array<std::uint64_t, 10> make_whirlpool_rc() {
  std::array<std::uint64_t, 10> out{};
  for (std::size_t r = 0; r < 10; ++r)
    for (std::size_t j = 0; j < 8; ++j)
      out[r] |= static_cast<std::uint64_t>(WHIRLPOOL_SBOX[r * 8 + j]) << (8 * (7 - j));
  return out;
}

constexpr auto Whirlpool_C = le_bytes<8>(make_whirlpool_c());
constexpr auto Whirlpool_rc = le_bytes<8>(make_whirlpool_rc());
constexpr auto Whirlpool_C_be = swap_entries<8>(Whirlpool_C);
constexpr auto Whirlpool_rc_be = swap_entries<8>(Whirlpool_rc);

constexpr std::span<const std::uint8_t, BLOCK_SIZE> block(std::size_t t) {
  return std::span(Whirlpool_C).subspan(t * BLOCK_SIZE).first<BLOCK_SIZE>();
}
constexpr std::span<const std::uint8_t, BLOCK_SIZE> block_be(std::size_t t) {
  return std::span(Whirlpool_C_be).subspan(t * BLOCK_SIZE).first<BLOCK_SIZE>();
}

// The upper half of a block's first entry.
constexpr std::uint32_t block_value(std::size_t t) { return le32(block(t).subspan(4)); }
static_assert(block_value(0) == 0x18182818 && block_value(3) == 0xc0d87818);

constexpr std::uint32_t WHIRLPOOL_RC_VALUE = 0x1823c6e8;  // the upper half of rc[1]
static_assert(le32(std::span(Whirlpool_rc).subspan(4)) == WHIRLPOOL_RC_VALUE);

// Each label of a block fills the 18 columns of the frame exactly.
constexpr std::array<TableTrial, 5> WHIRLPOOL_TABLES{{
    {"Whirlpool hashC[0]", block(0), block_value(0), block_be(0)},
    {"Whirlpool hashC[1]", block(1), block_value(1), block_be(1)},
    {"Whirlpool hashC[2]", block(2), block_value(2), block_be(2)},
    {"Whirlpool hashC[3]", block(3), block_value(3), block_be(3)},
    {"Whirlpool rc", Whirlpool_rc, WHIRLPOOL_RC_VALUE, Whirlpool_rc_be},
}};

}  // namespace

std::int32_t find_whirlpool(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, WHIRLPOOL_TABLES);
}

void whirlpool_patterns(PatternList& out) { add_table_patterns(out, WHIRLPOOL_TABLES); }

}  // namespace tabscout
