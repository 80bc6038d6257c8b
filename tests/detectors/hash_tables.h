// The compression, checksum and hash tables rebuilt for tests from their definitions or from
// the reference copies, independently of the detectors' own construction.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace tabscout::testing::hash {

using Words = std::vector<std::uint64_t>;

// --- LZMA, from the meaning of each field ------------------------------------------------
inline Bytes lzma_compress() { return le_words(Words{5, 1U << 24, 3, 0, 2, 32, 2}, 4); }
inline Bytes lzma_uncompress() { return le_words(Words{3, 0, 2, 1U << 24}, 4); }
// 24 (1 byte), 2^24 (4 bytes), 11 (1), 2^11 (2), 5 (1), 5 (1), in either byte order.
inline Bytes lzma_defines(bool big_endian) {
  auto words = big_endian ? be_words : le_words;
  return concat({Bytes{24}, words(Words{1U << 24}, 4), Bytes{11}, words(Words{1U << 11}, 2),
                 Bytes{5, 5}});
}
inline Bytes snappy_stream() { return concat({Bytes{0xFF}, le_words(Words{6}, 3), text("sNaPpY")}); }

// --- deflate: RFC 1951 section 3.2.5 --------------------------------------------------------
inline const Words kLengthBase{3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline const Words kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline const Words kDistBase{1,    2,    3,    4,    5,    7,    9,     13,    17,    25,
                             33,   49,   65,   97,   129,  193,  257,   385,   513,   769,
                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline const Words kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code of each match length 3 ... 258: the last code whose base length does not exceed
// it, except that 258 has a code of its own (285).
inline Words length_code_map() {
  Words m;
  for (std::uint64_t len = 3; len <= 258; ++len) {
    std::uint64_t code = 285;
    if (len < 258) {
      std::size_t c = 0;
      while (c + 1 < 28 && kLengthBase[c + 1] <= len) ++c;
      code = 257 + c;
    }
    m.push_back(code);
  }
  return m;
}

// --- base64 (RFC 4648) ----------------------------------------------------------------------
inline std::string base64_alphabet() {
  std::string s;
  for (char c = 'A'; c <= 'Z'; ++c) s += c;
  for (char c = 'a'; c <= 'z'; ++c) s += c;
  for (char c = '0'; c <= '9'; ++c) s += c;
  return s + "+/";
}

// --- CRC-32 polynomials: label, normal form; the reflected form follows each -------------------
struct CrcRow {
  std::string label;
  std::uint32_t poly;
};
inline std::uint32_t reflect32(std::uint32_t v) {
  std::uint32_t r = 0;
  for (int b = 0; b < 32; ++b)
    if ((v >> b) & 1U) r |= 0x80000000U >> b;
  return r;
}
inline std::vector<CrcRow> crc_rows() {
  const std::vector<CrcRow> normal{{"CRC-32-IEEE 802.3", 0x04C11DB7}, {"CRC-32C (Castag.)", 0x1EDC6F41},
                                   {"CRC-32K (Koopman)", 0x741B8CD7}, {"CRC-32Q          ", 0x814141AB}};
  const std::vector<std::string> reflected{"CRC-32 (reversed)", "CRC-32C (revers.)", "CRC-32K (revers.)",
                                           "CRC-32Q (revers.)"};
  std::vector<CrcRow> rows;
  for (std::size_t k = 0; k < normal.size(); ++k) {
    rows.push_back(normal[k]);
    rows.push_back({reflected[k], reflect32(normal[k].poly)});
  }
  return rows;
}

// --- MD5, SHA-1, SHA-256 ---------------------------------------------------------------------
inline const Words kMd5Init{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
inline const Words kSha1Init{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// floor(2^32 |sin i|): every value lies at least 0.015 from an integer, far beyond the error
// of a long double sine.
inline Words md5_sines() {
  Words t;
  for (int i = 1; i <= 64; ++i)
    t.push_back(static_cast<std::uint64_t>(std::floor(4294967296.0L * std::fabs(std::sin(static_cast<long double>(i))))));
  return t;
}

inline Words first_primes(std::size_t n) {
  Words p;
  for (std::uint64_t k = 2; p.size() < n; ++k) {
    bool prime = true;
    for (auto q : p) prime = prime && k % q != 0;
    if (prime) p.push_back(k);
  }
  return p;
}

__extension__ using u128 = unsigned __int128;  // exact products of up to 128 bits

// The largest r with r^e <= n, by bisection in exact integer arithmetic.
inline std::uint64_t integer_root(u128 n, int e) {
  std::uint64_t lo = 0;
  std::uint64_t hi = std::uint64_t{1} << 40;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo + 1) / 2;
    u128 pw = 1;
    for (int k = 0; k < e; ++k) pw *= mid;
    if (pw <= n) lo = mid; else hi = mid - 1;
  }
  return lo;
}

// The first 32 bits of the fractional part of p^(1/e): the low 32 bits of floor(p^(1/e) 2^32).
inline Words fractional_roots(std::size_t count, int e) {
  Words out;
  for (auto p : first_primes(count))
    out.push_back(integer_root(static_cast<u128>(p) << (32 * e), e) & 0xFFFFFFFFU);
  return out;
}
inline Words sha256_init() { return fractional_roots(8, 2); }
inline Words sha256_constants() { return fractional_roots(64, 3); }

// --- Whirlpool, from the reference S-box -----------------------------------------------------
// Multiplication in GF(2^8) mod x^8+x^4+x^3+x^2+1 through logarithms to the base x.
inline std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
  static const auto tables = [] {
    std::vector<int> exp(512), log(256, 0);
    int v = 1;
    for (int i = 0; i < 255; ++i) {
      exp[static_cast<std::size_t>(i)] = exp[static_cast<std::size_t>(i) + 255] = v;
      log[static_cast<std::size_t>(v)] = i;
      v <<= 1;
      if (v & 0x100) v ^= 0x11D;
    }
    return std::pair(exp, log);
  }();
  if (a == 0 || b == 0) return 0;
  return static_cast<std::uint8_t>(
      tables.first[static_cast<std::size_t>(tables.second[a] + tables.second[b])]);
}

inline Words whirlpool_sbox() { return reference_numbers("whirlpool_sbox.txt"); }

// C0 ... C7 of the circulant matrix with first row `row`: Ct[x] = C0[x] rotated right by 8t.
inline Words whirlpool_tables(const std::vector<std::uint8_t>& row) {
  const Words s = whirlpool_sbox();
  Words out;
  for (int t = 0; t < 8; ++t)
    for (std::size_t x = 0; x < 256; ++x) {
      std::uint64_t c0 = 0;
      for (std::size_t j = 0; j < 8; ++j) c0 = c0 << 8 | gf_mul(static_cast<std::uint8_t>(s[x]), row[j]);
      out.push_back(t == 0 ? c0 : (c0 >> (8 * t) | c0 << (64 - 8 * t)));
    }
  return out;
}
inline Words whirlpool_2001() { return whirlpool_tables({1, 1, 3, 1, 5, 8, 9, 5}); }
inline Words whirlpool_2003() { return whirlpool_tables({1, 1, 4, 1, 8, 5, 2, 9}); }
inline Words whirlpool_rc() {
  const Words s = whirlpool_sbox();
  Words rc;
  for (std::size_t r = 0; r < 10; ++r) {
    std::uint64_t v = 0;
    for (std::size_t j = 0; j < 8; ++j) v = v << 8 | s[8 * r + j];
    rc.push_back(v);
  }
  return rc;
}
// Table t of eight, as 2048 little-endian bytes.
inline Bytes whirlpool_block(const Words& tables, std::size_t t) {
  return le_words(std::span(tables).subspan(256 * t, 256), 8);
}

// --- Tiger, from the reference copy: t1, t2, t3, t4 ------------------------------------------
inline Words tiger_words() { return reference_numbers("tiger_sboxes.txt"); }
inline Bytes tiger_box(std::size_t k) {
  const Words w = tiger_words();
  return le_words(std::span(w).subspan(256 * k, 256), 8);
}

}  // namespace tabscout::testing::hash
