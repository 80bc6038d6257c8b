// DES: the bit-spreading tables of a table-driven key schedule and the S-boxes merged with
// the permutation P, as fast implementations hold them (one 32-bit word per S-box input).
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

// Generated once from the published selection functions S1 ... S8 (4 rows of 16 outputs
// each, row-major) and the permutation P (output bit j takes input bit DES_P[j - 1]; bit 1
// is the word's most significant bit), FIPS 46-3.
constexpr std::array<std::uint8_t, 512> DES_S{{
    // S1
    14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
     0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
     4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
    15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13,
    // S2
    15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
     3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
     0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
    13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9,
    // S3
    10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
    13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
    13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
     1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12,
    // S4
     7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
    13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
    10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
     3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14,
    // S5
     2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
    14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
     4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
    11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3,
    // S6
    12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
    10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
     9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
     4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13,
    // S7
     4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
    13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
     1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
     6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12,
    // S8
    13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
     1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
     7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
     2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11,
}};

constexpr std::array<std::uint8_t, 32> DES_P{{
    16,  7, 20, 21, 29, 12, 28, 17,  1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9, 19, 13, 30,  6, 22, 11,  4, 25,
}};

// Entry i spreads the four bits of i one per byte: to the low bit of byte b in the first
// half, of byte 3 - b in the second.
constexpr std::array<std::uint32_t, 32> make_keyswap() {
  std::array<std::uint32_t, 32> t{};
  for (std::uint32_t i = 0; i < 16; ++i)
    for (std::uint32_t b = 0; b < 4; ++b)
      if ((i >> b) & 1U) {
        t[i] |= 1U << (8 * b);
        t[16 + i] |= 1U << (24 - 8 * b);
      }
  return t;
}

// Table k, entry i: the output of S(k+1) for the 6-bit input i, placed at bits 4k+1 ... 4k+4,
// passed through P and rotated left by one bit.
constexpr std::array<std::uint32_t, 512> make_spbox() {
  std::array<std::uint32_t, 512> t{};
  for (std::uint32_t k = 0; k < 8; ++k)
    for (std::uint32_t i = 0; i < 64; ++i) {
      const std::uint32_t row = ((i >> 4) & 2U) | (i & 1U);
      const std::uint32_t column = (i >> 1) & 15U;
      const std::uint32_t placed = static_cast<std::uint32_t>(DES_S[64 * k + 16 * row + column]) << (28 - 4 * k);
      std::uint32_t permuted = 0;
      for (std::uint32_t j = 1; j <= 32; ++j)
        if ((placed >> (32 - DES_P[j - 1])) & 1U) permuted |= 1U << (32 - j);
      t[64 * k + i] = permuted << 1 | permuted >> 31;
    }
  return t;
}

// Tables of words are held and compared as little-endian byte images.
constexpr auto DES_KEYSWAP = le_bytes<4>(make_keyswap());
constexpr auto DES_SBOX = le_bytes<4>(make_spbox());
constexpr auto DES_SBOX_BE = swap_entries<4>(DES_SBOX);

constexpr std::size_t HALF_BYTES = 64;
constexpr std::size_t SBOX_BYTES = 256;

constexpr std::span<const std::uint8_t> keyswap_half(std::size_t h) {
  return std::span(DES_KEYSWAP).subspan(HALF_BYTES * h, HALF_BYTES);
}
constexpr std::span<const std::uint8_t> sbox_of(const std::array<std::uint8_t, 8 * SBOX_BYTES>& image,
                                                std::size_t k) {
  return std::span(image).subspan(SBOX_BYTES * k, SBOX_BYTES);
}
constexpr TableTrial sbox_trial(std::string_view label, std::size_t k) {
  return {label, sbox_of(DES_SBOX, k), le32(sbox_of(DES_SBOX, k)), sbox_of(DES_SBOX_BE, k)};
}

// The two key-swap halves are tried apart and reported alike. Each half, its entries
// byte-reversed, is the other half: they have no twins, being found in either order already.
// The S-boxes follow in order.
constexpr std::array<TableTrial, 10> DES_TABLES{{
    {"DES Keyswap", keyswap_half(0), le32(keyswap_half(0))},
    {"DES Keyswap", keyswap_half(1), le32(keyswap_half(1))},
    sbox_trial("DES S-box[0]", 0),
    sbox_trial("DES S-box[1]", 1),
    sbox_trial("DES S-box[2]", 2),
    sbox_trial("DES S-box[3]", 3),
    sbox_trial("DES S-box[4]", 4),
    sbox_trial("DES S-box[5]", 5),
    sbox_trial("DES S-box[6]", 6),
    sbox_trial("DES S-box[7]", 7),
}};
constexpr bool keyswap_halves_are_twins() {
  const auto twin = swap_entries<4>(DES_KEYSWAP);
  for (std::size_t i = 0; i < HALF_BYTES; ++i)
    if (twin[i] != DES_KEYSWAP[HALF_BYTES + i] || twin[HALF_BYTES + i] != DES_KEYSWAP[i]) return false;
  return true;
}
static_assert(keyswap_halves_are_twins());

}  // namespace

std::int32_t find_des(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, DES_TABLES);
}

void des_patterns(PatternList& out) { add_table_patterns(out, DES_TABLES); }

}  // namespace tabscout
