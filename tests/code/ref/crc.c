/* CRC-32, CRC-32C and CRC-64/XZ computed bit by bit with the reflected polynomials. */
#include "common.h"
/* Reflected CRC-32: each byte is XORed into the low end of the register and its bits leave least
   significant first. The register starts all ones and is complemented at the end, so an empty
   input (n = 0) returns 0. */
uint32_t crc32_bitwise(const uint8_t *p, size_t n) {
  uint32_t c = 0xFFFFFFFFU;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    /* 0U - (c & 1U) is all ones when the low bit is 1 and zero otherwise, so the polynomial is
       XORed in only then, without a branch; the two other functions test the bit with a
       conditional instead. */
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (CRC32_POLY_R & (0U - (c & 1U)));
  }
  return ~c;
}
uint32_t crc32c_bitwise(const uint8_t *p, size_t n) {
  uint32_t c = 0xFFFFFFFFU;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = c & 1U ? (c >> 1) ^ CRC32C_POLY_R : c >> 1;
  }
  return ~c;
}
uint64_t crc64_bitwise(const uint8_t *p, size_t n) {
  uint64_t c = ~0ULL;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = c & 1U ? (c >> 1) ^ CRC64_POLY_R : c >> 1;
  }
  return ~c;
}
