/*
 * Compares data bytes, read as big-endian 32-bit words, with a table of native words, word by
 * word.
 */
#include "scan/helper.h"

namespace tabscout {

std::int32_t memcmp_swap_int32(std::span<const std::uint32_t> table, const std::uint8_t* data,
                               std::uint64_t n) noexcept {
  const std::uint64_t words = n / 4;
  for (std::uint64_t k = 0; k < words; ++k) {
    const std::uint8_t* w = data + 4 * k;
    // Builds the word most significant byte first, so bytes 12 34 56 78 give 0x12345678.
    const std::uint32_t reversed = static_cast<std::uint32_t>(w[0]) << 24 |
                                   static_cast<std::uint32_t>(w[1]) << 16 |
                                   static_cast<std::uint32_t>(w[2]) << 8 | w[3];
    // The difference is taken in 32 bits, then converted; only n / 4 whole words are read.
    if (table[k] != reversed) return static_cast<std::int32_t>(table[k] - reversed);
  }
  return 0;
}

}  // namespace tabscout
