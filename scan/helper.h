// Byte-order helpers: byte images of word tables, characteristic values and the
// byte-reversed word comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tabscout {

// A table of numbers as a little-endian program holds it: each value stored in Width bytes,
// least significant first. Detectors compare these images, so one table of words serves
// whatever entry width an implementation chose; a value wider than Width keeps its low
// bytes, a signed one its two's complement bytes.
template <std::size_t Width, class T, std::size_t N>
constexpr std::array<std::uint8_t, N * Width> le_bytes(const std::array<T, N>& values) noexcept {
  static_assert(Width >= 1 && Width <= 8, "entries of one to eight bytes");
  std::array<std::uint8_t, N * Width> bytes{};
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t k = 0; k < Width; ++k)
      bytes[i * Width + k] =
          static_cast<std::uint8_t>(static_cast<std::uint64_t>(values[i]) >> (8 * k));
  return bytes;
}

// The twin of a byte image of Width-byte entries: every entry's bytes in reverse order, as a
// program of the other byte order holds the same table.
template <std::size_t Width, std::size_t N>
constexpr std::array<std::uint8_t, N> swap_entries(const std::array<std::uint8_t, N>& image) noexcept {
  static_assert(Width == 2 || Width == 4 || Width == 8, "entries of 16, 32 or 64 bits");
  static_assert(N % Width == 0, "whole entries");
  std::array<std::uint8_t, N> twin{};
  for (std::size_t i = 0; i < N; i += Width)
    for (std::size_t k = 0; k < Width; ++k) twin[i + k] = image[i + Width - 1 - k];
  return twin;
}

// The first four bytes of a table read as a big-endian number.
constexpr std::uint32_t bytearr_to_int32be(std::span<const std::uint8_t> table) noexcept {
  return static_cast<std::uint32_t>(table[0]) << 24 | static_cast<std::uint32_t>(table[1]) << 16 |
         static_cast<std::uint32_t>(table[2]) << 8 | static_cast<std::uint32_t>(table[3]);
}

// The same on a table of 16-bit values as they lie in memory, each little-endian.
constexpr std::uint32_t uint16arr_to_int32be(std::span<const std::uint16_t> table) noexcept {
  return static_cast<std::uint32_t>(table[0] & 0xff) << 24 |
         static_cast<std::uint32_t>(table[0] >> 8) << 16 |
         static_cast<std::uint32_t>(table[1] & 0xff) << 8 | static_cast<std::uint32_t>(table[1] >> 8);
}

// A byte with its eight bits in reverse order (bit 0 becomes bit 7).
constexpr std::uint8_t reverse_bits(std::uint8_t v) noexcept {
  unsigned r = 0;
  for (unsigned b = 0; b < 8; ++b)
    if ((static_cast<unsigned>(v) >> b) & 1U) r |= 0x80U >> b;
  return static_cast<std::uint8_t>(r);
}

// The product of a and b in GF(2^8) with the reduction polynomial `poly` (bit 8 set, e.g.
// 0x11d for x^8 + x^4 + x^3 + x^2 + 1).
constexpr std::uint8_t gf_mul(unsigned a, unsigned b, unsigned poly) noexcept {
  unsigned product = 0;
  for (; b != 0; b >>= 1) {
    if (b & 1U) product ^= a;
    a <<= 1;
    if (a & 0x100U) a ^= poly;
  }
  return static_cast<std::uint8_t>(product);
}

// The inverse of a permutation of the byte values.
constexpr std::array<std::uint8_t, 256> inverse_permutation(const std::array<std::uint8_t, 256>& p) noexcept {
  std::array<std::uint8_t, 256> inverse{};
  for (std::size_t x = 0; x < 256; ++x) inverse[p[x]] = static_cast<std::uint8_t>(x);
  return inverse;
}

// Compares n bytes of data, taken as big-endian 32-bit words, with the table's words.
// Returns 0 when all are equal, otherwise table word minus data word (mod 2^32) at the first
// difference. Reads no byte past data[n - 1]; n is a multiple of four.
std::int32_t memcmp_swap_int32(std::span<const std::uint32_t> table, const std::uint8_t* data,
                               std::uint64_t n) noexcept;

// The little-endian 32-bit word at the start of a byte span.
constexpr std::uint32_t le32(std::span<const std::uint8_t> b) noexcept {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace tabscout
