// The GOST, SAFER, Twofish, Camellia, Square and Skipjack tables as the tests know them:
// read from the reference copies or rebuilt from their definitions, independently of the
// detectors' own data. Shared by the family tests and the end-to-end run.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace tabscout::testing::cipher2 {

inline Bytes reference_bytes(const std::string& file) {
  const auto v = reference_numbers(file);
  return Bytes(v.begin(), v.end());
}

inline bool is_permutation_of_iota(const Bytes& b) {
  Bytes sorted = b;
  std::sort(sorted.begin(), sorted.end());
  Bytes iota(b.size());
  std::iota(iota.begin(), iota.end(), std::uint8_t{0});
  return sorted == iota;
}

inline Bytes inverse_permutation(const Bytes& p) {
  Bytes inv(p.size());
  for (std::size_t x = 0; x < p.size(); ++x) inv[p[x]] = static_cast<std::uint8_t>(x);
  return inv;
}

inline Bytes le_words32(const std::vector<std::uint32_t>& w) {
  return le_words(std::vector<std::uint64_t>(w.begin(), w.end()), 4);
}
inline Bytes be_words32(const std::vector<std::uint32_t>& w) {
  return be_words(std::vector<std::uint64_t>(w.begin(), w.end()), 4);
}

// --- GOST 28147-89: the eight rows as printed, one entry per byte ----------------------
inline Bytes gost_rows() {
  static const char* const rows[8] = {
      "4a92d80e6b1c7f53", "eb4c6dfa23810759", "581da342efc7609b", "7da1089fe46cb253",
      "6c715fd84a9e03b2", "4ba0721d36859cfe", "db413f590ae7682c", "1fd057a4923e6b8c"};
  Bytes out;
  for (const char* r : rows)
    for (const char* c = r; *c != 0; ++c)
      out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(1, *c), nullptr, 16)));
  return out;
}

// --- SAFER: 45^x mod 257, 256 stored as 0, and its inverse -----------------------------
inline Bytes safer_ebox() {
  Bytes e(256);
  for (unsigned x = 0; x < 256; ++x) {
    unsigned v = 1;
    for (unsigned k = 0; k < x; ++k) v = v * 45 % 257;
    e[x] = static_cast<std::uint8_t>(v == 256 ? 0 : v);
  }
  return e;
}
inline Bytes safer_lbox() { return inverse_permutation(safer_ebox()); }

// --- Twofish ----------------------------------------------------------------------------
inline Bytes twofish_q0() { return reference_bytes("twofish_q0.txt"); }
inline Bytes twofish_q1() { return reference_bytes("twofish_q1.txt"); }
inline Bytes twofish_tboxes() { return reference_bytes("twofish_tboxes.txt"); }

// q built from its four t-boxes (t[0..3], 16 entries each) by the Twofish construction.
inline Bytes twofish_q_from_tboxes(const std::uint8_t* t) {
  const auto ror4 = [](unsigned v) { return ((v >> 1) | (v << 3)) & 15U; };
  Bytes q(256);
  for (unsigned x = 0; x < 256; ++x) {
    const unsigned a0 = x >> 4, b0 = x & 15U;
    const unsigned a1 = a0 ^ b0, b1 = a0 ^ ror4(b0) ^ ((8 * a0) & 15U);
    const unsigned a2 = t[a1], b2 = t[16 + b1];
    const unsigned a3 = a2 ^ b2, b3 = a2 ^ ror4(b2) ^ ((8 * a2) & 15U);
    const unsigned a4 = t[32 + a3], b4 = t[48 + b3];
    q[x] = static_cast<std::uint8_t>(16 * b4 + a4);
  }
  return q;
}

inline Bytes twofish_rs() {
  return from_hex("01A455875A58DB9EA45682F31EC668E502A1FCC147AE3D19A455875A58DB9E03");
}

// Four tables of 256 words: byte r of entry x of table c is M[r][c] * (q1 or q0)[x].
inline std::vector<std::uint32_t> twofish_mds_words() {
  static constexpr unsigned M[4][4] = {
      {0x01, 0xef, 0x5b, 0x5b}, {0x5b, 0xef, 0xef, 0x01}, {0xef, 0x5b, 0x01, 0xef}, {0xef, 0x01, 0xef, 0x5b}};
  const Bytes q0 = twofish_q0(), q1 = twofish_q1();
  std::vector<std::uint32_t> w;
  for (unsigned c = 0; c < 4; ++c)
    for (unsigned x = 0; x < 256; ++x) {
      const unsigned y = (c % 2 == 0) ? q1[x] : q0[x];
      std::uint32_t v = 0;
      for (unsigned r = 0; r < 4; ++r) v |= std::uint32_t{field_product(M[r][c], y, 0x169)} << (8 * r);
      w.push_back(v);
    }
  return w;
}

// --- Camellia -------------------------------------------------------------------------
inline Bytes camellia_sbox1() { return reference_bytes("camellia_sbox1.txt"); }

// SP table k (0: SP1110, 1: SP0222, 2: SP3033, 3: SP4404) as 256 words.
inline std::vector<std::uint32_t> camellia_sp_words(int k) {
  const Bytes s1 = camellia_sbox1();
  std::vector<std::uint32_t> w;
  for (unsigned x = 0; x < 256; ++x) {
    const std::uint32_t v1 = s1[x];
    const std::uint32_t v2 = std::rotl(static_cast<std::uint8_t>(s1[x]), 1);
    const std::uint32_t v3 = std::rotl(static_cast<std::uint8_t>(s1[x]), 7);
    const std::uint32_t v4 = s1[std::rotl(static_cast<std::uint8_t>(x), 1)];
    switch (k) {
      case 0: w.push_back(v1 << 24 | v1 << 16 | v1 << 8); break;
      case 1: w.push_back(v2 << 16 | v2 << 8 | v2); break;
      case 2: w.push_back(v3 << 24 | v3 << 8 | v3); break;
      default: w.push_back(v4 << 24 | v4 << 16 | v4); break;
    }
  }
  return w;
}

// Hexadecimal places 2 ... 17 after the point of sqrt(p), by the digit-by-digit square root
// in base 16 on exact integers.
inline std::uint64_t sqrt_hex_places_2_to_17(unsigned p) {
  __extension__ typedef unsigned __int128 u128;
  u128 y = 0;
  while ((y + 1) * (y + 1) <= p) ++y;
  u128 r = p - y * y;
  for (int place = 1; place <= 17; ++place) {
    const u128 c = r * 256;  // the next pair of (zero) digits
    unsigned d = 15;
    while ((32 * y + d) * d > c) --d;
    r = c - (32 * y + d) * d;
    y = 16 * y + d;
  }
  return static_cast<std::uint64_t>(y);  // the low 16 hexadecimal places
}

inline std::vector<std::uint64_t> camellia_sigma() {
  std::vector<std::uint64_t> s;
  for (unsigned p : {2U, 3U, 5U, 7U, 11U, 13U}) s.push_back(sqrt_hex_places_2_to_17(p));
  return s;
}
inline Bytes key_sigma() { return le_words(camellia_sigma(), 8); }

// --- Square ---------------------------------------------------------------------------
constexpr unsigned SQUARE_POLY = 0x1f5;  // x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1

inline Bytes square_se() {
  static constexpr unsigned A[8] = {0x7f, 0xda, 0xbc, 0x78, 0xf0, 0x60, 0xc0, 0x80};
  Bytes se(256);
  for (unsigned x = 0; x < 256; ++x) {
    unsigned inv = 0;  // found by search, so that it depends on the product alone
    for (unsigned c = 1; c < 256 && x != 0; ++c)
      if (field_product(x, c, SQUARE_POLY) == 1) inv = c;
    unsigned y = 0xb1;
    for (unsigned j = 0; j < 8; ++j)
      if ((inv >> j) & 1U) y ^= A[j];
    se[x] = static_cast<std::uint8_t>(y);
  }
  return se;
}
inline Bytes square_sd() { return inverse_permutation(square_se()); }

// Table 0 entry: coefficients of the polynomial from byte 3 down to byte 0; tables 1 ... 3
// are table 0 rotated right by 8, 16, 24 bits.
inline std::vector<std::uint32_t> square_words(const Bytes& s, std::array<unsigned, 4> coef_b3_to_b0) {
  std::vector<std::uint32_t> w(1024);
  for (unsigned x = 0; x < 256; ++x) {
    std::uint32_t v = 0;
    for (unsigned c : coef_b3_to_b0) v = v << 8 | field_product(c, s[x], SQUARE_POLY);
    for (unsigned t = 0; t < 4; ++t) w[t * 256 + x] = std::rotr(v, static_cast<int>(8 * t));
  }
  return w;
}
inline std::vector<std::uint32_t> square_te_words() { return square_words(square_se(), {0x02, 0x01, 0x01, 0x03}); }
inline std::vector<std::uint32_t> square_td_words() { return square_words(square_sd(), {0x0e, 0x09, 0x0d, 0x0b}); }

// --- Skipjack -------------------------------------------------------------------------
inline Bytes skipjack_ftable() { return reference_bytes("skipjack_ftable.txt"); }

// --- checks shared by the family tests ------------------------------------------------
// The scan's text, after checking that the prefilter loses nothing against calling every
// detector at every position.
inline std::string scan_both(const Bytes& file) {
  const std::string filtered = scan_text(file, ScanMode::filtered);
  EXPECT_EQ(scan_text(file, ScanMode::plain), filtered);
  return filtered;
}

inline Bytes with_byte_changed(Bytes b, std::size_t k) {
  b.at(k) ^= 0x01;
  return b;
}

}  // namespace tabscout::testing::cipher2
