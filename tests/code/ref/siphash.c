/* SipHash-2-4 (Aumasson and Bernstein) of a message under a 128-bit key. */
#include "common.h"
#define ROL64(x, n) (((x) << (n)) | ((x) >> (64 - (n))))
#define ROUND v0 += v1; v1 = ROL64(v1, 13); v1 ^= v0; v0 = ROL64(v0, 32); v2 += v3; v3 = ROL64(v3, 16); \
  v3 ^= v2; v0 += v3; v3 = ROL64(v3, 21); v3 ^= v0; v2 += v1; v1 = ROL64(v1, 17); v1 ^= v2; v2 = ROL64(v2, 32);
uint64_t siphash24(const uint8_t *m, size_t n, const uint8_t key[16]) {
  uint64_t k0 = load_le64(key), k1 = load_le64(key + 8);
  /* The length's low byte sits in the top byte of b; for example, n = 300 puts 300 mod 256 = 44
     there. */
  uint64_t v0 = k0 ^ SIP_IV0, v1 = k1 ^ SIP_IV1, v2 = k0 ^ SIP_IV2, v3 = k1 ^ SIP_IV3, b = (uint64_t)n << 56;
  size_t i = 0;
  /* Each full 8-byte little-endian word is XORed into v3, followed by two rounds, then XORed into
     v0. */
  for (; i + 8 <= n; i += 8) {
    uint64_t w = load_le64(m + i);
    v3 ^= w; ROUND ROUND v0 ^= w;
  }
  /* At most 7 tail bytes fill b from byte 0 upward, so they never reach the length byte. For
     example, n = 11 puts m[8] to m[10] into bytes 0 to 2. */
  for (size_t j = 0; i + j < n; j++) b |= (uint64_t)m[i + j] << (8 * j);
  v3 ^= b; ROUND ROUND v0 ^= b;
  /* Finalisation: XOR 0xff into v2, then four rounds. */
  v2 ^= 0xff; ROUND ROUND ROUND ROUND
  return v0 ^ v1 ^ v2 ^ v3;
}
