// Block-cipher tables rebuilt from their definitions, independently of the catalogue, for the
// AES, Blowfish, CAST and DES tests and their end-to-end runs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/support.h"

namespace tabscout::testing::truth {

inline std::uint8_t gf_inverse(std::uint8_t a) {
  if (a == 0) return 0;
  for (unsigned b = 1; b < 256; ++b)
    if (field_product(a, b, 0x11b) == 1) return static_cast<std::uint8_t>(b);
  return 0;  // unreachable: every non-zero element has an inverse
}

inline std::uint8_t rotl8(std::uint8_t v, unsigned n) {
  return static_cast<std::uint8_t>((v << n) | (v >> (8 - n)));
}

inline Bytes aes_sbox() {
  Bytes t(256);
  for (unsigned x = 0; x < 256; ++x) {
    const std::uint8_t b = gf_inverse(static_cast<std::uint8_t>(x));
    t[x] = static_cast<std::uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
  }
  return t;
}

// The inverse affine map followed by the inversion.
inline Bytes aes_invsbox() {
  Bytes t(256);
  for (unsigned y = 0; y < 256; ++y) {
    const auto v = static_cast<std::uint8_t>(y);
    t[y] = gf_inverse(static_cast<std::uint8_t>(rotl8(v, 1) ^ rotl8(v, 3) ^ rotl8(v, 6) ^ 0x05));
  }
  return t;
}

// --- Blowfish: the fraction of pi in hexadecimal, by Machin's formula ---------------------
// pi = 16 atan(1/5) - 4 atan(1/239) in fixed point with 32-bit limbs, most significant
// first: limb 0 is the integer part, limb k the k-th group of 8 hexadecimal digits of the
// fraction, which is exactly the k-th Blowfish word.
inline std::vector<std::uint32_t> pi_fraction_words(std::size_t words) {
  const std::size_t limbs = 1 + words + 4;  // the guard limbs absorb the truncation errors
  using Number = std::vector<std::uint32_t>;
  auto divide = [](Number& n, std::uint32_t d) {
    std::uint64_t rem = 0;
    for (auto& limb : n) {
      const std::uint64_t cur = rem << 32 | limb;
      limb = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
  };
  auto add = [](Number& a, const Number& b, bool subtract) {
    std::uint64_t carry = 0;
    for (std::size_t k = a.size(); k-- > 0;) {
      if (subtract) {
        const std::uint64_t take = std::uint64_t{b[k]} + carry;
        carry = a[k] < take ? 1 : 0;
        a[k] = static_cast<std::uint32_t>(std::uint64_t{a[k]} - take);
      } else {
        const std::uint64_t sum = std::uint64_t{a[k]} + b[k] + carry;
        a[k] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
    }
  };
  auto is_zero = [](const Number& n) {
    for (auto limb : n)
      if (limb != 0) return false;
    return true;
  };
  Number pi(limbs, 0);
  // Adds factor * atan(1/x) to pi, or subtracts it.
  auto add_atan = [&](std::uint32_t factor, std::uint32_t x, bool negative) {
    Number power{factor};
    power.resize(limbs, 0);
    divide(power, x);  // factor / x^(2n+1), n = 0
    Number term;
    for (std::uint32_t n = 0; !is_zero(power); ++n) {
      term = power;
      divide(term, 2 * n + 1);
      add(pi, term, (n % 2 == 1) != negative);
      divide(power, x * x);
    }
  };
  add_atan(16, 5, false);
  add_atan(4, 239, true);
  return {pi.begin() + 1, pi.begin() + 1 + static_cast<std::ptrdiff_t>(words)};
}

// --- DES ----------------------------------------------------------------------------------
// The key-swap table as its entries are listed, entry 0 first, first half then second half.
inline std::vector<std::uint64_t> des_keyswap_words() {
  return {0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001, 0x00010100,
          0x00010101, 0x01000000, 0x01000001, 0x01000100, 0x01000101, 0x01010000, 0x01010001,
          0x01010100, 0x01010101,
          0x00000000, 0x01000000, 0x00010000, 0x01010000, 0x00000100, 0x01000100, 0x00010100,
          0x01010100, 0x00000001, 0x01000001, 0x00010001, 0x01010001, 0x00000101, 0x01000101,
          0x00010101, 0x01010101};
}

// The S-boxes merged with P, from the reference S-boxes and P, written in the bit numbering
// of FIPS 46-3 (bit 1 the most significant): 8 tables of 64 words, S1 first.
inline std::vector<std::uint64_t> des_spbox_words() {
  const auto s = reference_numbers("des_sboxes.txt");
  const auto p = reference_numbers("des_p.txt", 10);
  std::vector<std::uint64_t> out;
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned i = 0; i < 64; ++i) {
      std::array<unsigned, 7> in{};  // input bits 1 ... 6
      for (unsigned b = 1; b <= 6; ++b) in[b] = (i >> (6 - b)) & 1U;
      const unsigned row = 2 * in[1] + in[6];
      const unsigned column = 8 * in[2] + 4 * in[3] + 2 * in[4] + in[5];
      const auto v = s[64 * k + 16 * row + column];
      std::array<unsigned, 33> bits{};  // bits[1 ... 32]
      for (unsigned t = 0; t < 4; ++t) bits[4 * k + 1 + t] = static_cast<unsigned>(v >> (3 - t)) & 1U;
      std::array<unsigned, 33> permuted{};
      for (unsigned j = 1; j <= 32; ++j) permuted[j] = bits[p[j - 1]];
      // Rotating left by one moves bit j + 1 to bit j, and bit 1 to bit 32.
      std::uint64_t word = 0;
      for (unsigned j = 1; j <= 32; ++j) word = word << 1 | permuted[j % 32 + 1];
      out.push_back(word);
    }
  return out;
}

}  // namespace tabscout::testing::truth
