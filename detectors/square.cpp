// Square: the encryption and decryption tables (the S-box merged with the diffusion
// polynomial and its inverse), built at compile time from the field, the S-box rule and the
// polynomial coefficients.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

// Square's field: GF(2^8) modulo x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
constexpr unsigned SQUARE_POLY = 0x1f5;

// x^254, the inverse of x in the multiplicative group; 0 for 0.
constexpr std::uint8_t gf_inv(unsigned x) {
  unsigned r = 1;
  for (unsigned e = 254, base = x; e != 0; e >>= 1) {
    if (e & 1U) r = gf_mul(r, base, SQUARE_POLY);
    base = gf_mul(base, base, SQUARE_POLY);
  }
  return static_cast<std::uint8_t>(r);
}

using Box = std::array<std::uint8_t, 256>;

// Se(x) = A(inv(x)) XOR B1, A sending input bit j to the byte AFFINE[j].
constexpr Box make_se() {
  constexpr std::array<std::uint8_t, 8> AFFINE{0x7f, 0xda, 0xbc, 0x78, 0xf0, 0x60, 0xc0, 0x80};
  Box t{};
  for (unsigned x = 0; x < 256; ++x) {
    const unsigned v = gf_inv(x);
    unsigned y = 0xb1;
    for (unsigned j = 0; j < 8; ++j)
      if ((v >> j) & 1U) y ^= AFFINE[j];
    t[x] = static_cast<std::uint8_t>(y);
  }
  return t;
}

constexpr Box Se = make_se();
constexpr Box Sd = inverse_permutation(Se);

using Words = std::array<std::uint32_t, 1024>;

// Table 0 entry x holds coef[b] * s(x) in byte b (least significant first); table t is table
// 0 rotated right by 8t bits, so its byte b is table 0's byte (b + t) mod 4. The tables are
// held as little-endian words.
constexpr Words make_tables(const Box& s, std::array<unsigned, 4> coef) {
  Words t{};
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t x = 0; x < 256; ++x)
      for (std::size_t b = 0; b < 4; ++b)
        t[k * 256 + x] |= static_cast<std::uint32_t>(gf_mul(coef[(b + k) % 4], s[x], SQUARE_POLY)) << (8 * b);
  return t;
}

constexpr auto Square_Te = le_bytes<4>(make_tables(Se, {0x03, 0x01, 0x01, 0x02}));
constexpr auto Square_Td = le_bytes<4>(make_tables(Sd, {0x0b, 0x0d, 0x09, 0x0e}));
constexpr auto Square_Te_be = swap_entries<4>(Square_Te);
constexpr auto Square_Td_be = swap_entries<4>(Square_Td);
constexpr std::uint32_t TE_FIRST_WORD = 0x97b1b126;
constexpr std::uint32_t TD_FIRST_WORD = 0xe368bc02;
static_assert(le32(Square_Te) == TE_FIRST_WORD && le32(Square_Td) == TD_FIRST_WORD);

// Both are longer than the zero bytes behind the file: table_at refuses them where they do
// not fit.
constexpr std::array<TableTrial, 2> SQUARE_TABLES{{
    {"square enctable", Square_Te, TE_FIRST_WORD, Square_Te_be},
    {"square dectable", Square_Td, TD_FIRST_WORD, Square_Td_be},
}};

}  // namespace

std::int32_t find_square(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, SQUARE_TABLES);
}

void square_patterns(PatternList& out) { add_table_patterns(out, SQUARE_TABLES); }

}  // namespace tabscout
