// How sure a find is. A byte string carries about 8 bits of evidence per distinctive byte
// (one that is not 0x00 or 0xff and differs from the byte before it) and 1 bit per other
// byte: zero padding, 0xff fills and runs are what binaries are full of. A match is worth
// the bits it carries beyond chance: the bits a specific string needs to be expected once
// in ordinary data of a gibibyte (CHANCE_BITS) are spent on where it stands. A set's members
// each pay that price when they may stand anywhere; when they must stand within `span` bytes
// of the first, the others pay only log2(span), so members that stand together weigh more
// than the same members scattered.
//
//   high    64 bits or more beyond chance (an S-box, a table of round constants, 8 bytes of
//           text that say what they are)
//   medium  24 to 63 bits (a 16-byte IV, a 64-bit constant, a set of words standing together)
//   low     below 24: a lone 4-byte value, a set of short words scattered over the input
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "tabscout/engine.h"

namespace tabscout {

inline constexpr unsigned CHANCE_BITS = 30;
inline constexpr unsigned HIGH_BITS = 64;
inline constexpr unsigned MEDIUM_BITS = 24;

struct Evidence {
  std::uint32_t distinctive = 0;
  std::uint32_t bits = 0;
};

constexpr Evidence weigh(std::span<const std::uint8_t> bytes) noexcept {
  Evidence e;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const std::uint8_t b = bytes[k];
    if (b != 0 && b != 0xff && (k == 0 || b != bytes[k - 1])) ++e.distinctive;
  }
  e.bits = 8 * e.distinctive + static_cast<std::uint32_t>(bytes.size() - e.distinctive);
  return e;
}

// The bits beyond chance of one string that may stand anywhere in the input.
constexpr std::uint32_t beyond_chance(std::uint32_t bits, std::uint32_t chance = CHANCE_BITS) noexcept {
  return bits > chance ? bits - chance : 0;
}

// log2 of a span, rounded up: the bits a member spends on where it stands near another.
constexpr std::uint32_t span_bits(std::uint64_t span) noexcept {
  return span <= 1 ? 0 : static_cast<std::uint32_t>(std::bit_width(span - 1));
}

constexpr Confidence confidence_of(std::uint32_t bits_beyond_chance) noexcept {
  return bits_beyond_chance >= HIGH_BITS     ? Confidence::high
         : bits_beyond_chance >= MEDIUM_BITS ? Confidence::medium
                                             : Confidence::low;
}

// Writes the evidence fields of a find.
void set_evidence(Find& find, std::uint32_t distinctive, std::uint32_t bits_beyond_chance) noexcept;

// A find of a detector of its own, from the bytes it matched: a table is weighed whole; a
// completed set (`total` bytes in members of about the size of the one met last) as that
// many members like it, each standing anywhere.
void score_detector_find(Find& find, std::span<const std::uint8_t> matched) noexcept;

}  // namespace tabscout
