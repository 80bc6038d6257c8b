// The constants of the KASUMI, A5/1, WAKE, AACS, CSS, Cryptomeria and Mersenne Twister
// families as a file would hold them, rebuilt for the tests from their own sources: the
// reference copies, the rules that define the tables, the tap positions of the A5/1
// registers and the standard library's Mersenne Twister parameters. Nothing here is taken
// from the detectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace tabscout::testing::media {

using Words = std::vector<std::uint64_t>;

// --- KASUMI (reference copies of the published S-boxes) --------------------------------
inline Words kasumi_s7_values() { return reference_numbers("kasumi_s7.txt"); }
inline Words kasumi_s9_values() { return reference_numbers("kasumi_s9.txt"); }
inline Bytes kasumi_s7() { return le_words(kasumi_s7_values(), 1); }   // one byte per entry
inline Bytes kasumi_s9() { return le_words(kasumi_s9_values(), 2); }   // 16-bit little-endian

// --- AACS (reference copy; each value a byte string, most significant byte first) -------
inline Bytes aacs(const std::string& name) {
  for (const auto& [n, hex] : reference_named("aacs.txt"))
    if (n == name) return from_hex(hex);
  throw std::runtime_error("no AACS constant " + name);
}

// --- CSS ---------------------------------------------------------------------------------
inline Bytes css_tab0() { return le_words(Words{5, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}, 4); }

// The substitution table as the descrambler's published description prints it.
inline Bytes css_tab1() {
  // One row of 16 entries per line, labelled with the index of its first entry.
  return from_hex(
      "33733B2663236B763E7E362B6E2E667B"  // 00
      "D393DB0643034B96DE9ED60B4E0E469B"  // 10
      "57175F82C787CF125A1A528FCA8AC21F"  // 20
      "D999D10049094190D898D00148084091"  // 30
      "3D7D35246D2D65743C7C34256C2C6475"  // 40
      "DD9DD5044D0D4594DC9CD4054C0C4495"  // 50
      "59195180C989C11058185081C888C011"  // 60
      "D797DF0247074F92DA9AD20F4A0A429F"  // 70
      "53135B86C383CB165E1E568BCE8EC61B"  // 80
      "B3F3BBA6E3A3EBF6BEFEB6ABEEAEE6FB"  // 90
      "37773F2267276F723A7A322F6A2A627F"  // A0
      "B9F9B1A0E9A9E1F0B8F8B0A1E8A8E0F1"  // B0
      "5D1D5584CD8DC5145C1C5485CC8CC415"  // C0
      "BDFDB5A4EDADE5F4BCFCB4A5ECACE4F5"  // D0
      "39793120692961703878302168286071"  // E0
      "B7F7BFA2E7A7EFF2BAFAB2AFEAAAE2FF"  // F0
  );
}

inline Bytes css_tab2() {
  Bytes t;
  for (unsigned i = 0; i < 256; ++i) t.push_back(static_cast<std::uint8_t>(i ^ (i >> 3) ^ (i >> 6)));
  return t;
}

inline Bytes css_tab3() {
  Bytes t;
  for (unsigned i = 0; i < 512; ++i) {
    const unsigned k = i % 8;
    t.push_back(static_cast<std::uint8_t>((k << 5 | k << 2 | k >> 1) & 0xffU));
  }
  return t;
}

inline std::uint8_t reverse_bits(unsigned v) {
  unsigned r = 0;
  for (unsigned b = 0; b < 8; ++b) r = r << 1 | ((v >> b) & 1U);
  return static_cast<std::uint8_t>(r);
}

// Table 4, the bit reversal of each byte, which the bit-reversal detector reports.
inline Bytes css_tab4() {
  Bytes t;
  for (unsigned i = 0; i < 256; ++i) t.push_back(reverse_bits(i));
  return t;
}

inline Bytes css_tab5() {
  Bytes t;
  for (unsigned i = 0; i < 256; ++i) t.push_back(static_cast<std::uint8_t>(~reverse_bits(i)));
  return t;
}

inline Bytes cryptomeria_rc() { return le_words(Words{0x2765CA00}, 4); }

// --- GMR-1 A5/1: the feedback mask of a register from its tap positions ------------------
inline std::uint64_t a51_mask(std::initializer_list<unsigned> taps) {
  std::uint64_t m = 0;
  for (auto t : taps) m |= std::uint64_t{1} << t;
  return m;
}
inline Words a51_masks() {
  return {a51_mask({13, 16, 17, 18}), a51_mask({12, 16, 20, 21}), a51_mask({17, 18, 21, 22}),
          a51_mask({8, 12, 13, 16})};
}

// --- WAKE: the constants tt, then two zero words -----------------------------------------
inline Words wake_tt() {
  return {0x726A8F3B, 0xE69A3B5C, 0xD3C71FE5, 0xAB3C73D2, 0x4D3A8EB3,
          0x0396D6E8, 0x3D4C2F7A, 0x9EE27CF3, 0, 0};
}

// --- Mersenne Twister: a, d, b, c as the standard library's generators define them --------
inline Words mt32_members() {
  return {std::mt19937::xor_mask, std::mt19937::tempering_d, std::mt19937::tempering_b,
          std::mt19937::tempering_c};
}
inline Words mt64_members() {  // a twice
  return {std::mt19937_64::xor_mask, std::mt19937_64::xor_mask, std::mt19937_64::tempering_d,
          std::mt19937_64::tempering_b, std::mt19937_64::tempering_c};
}

}  // namespace tabscout::testing::media
