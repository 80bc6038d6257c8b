/* SHA-256 (FIPS 180-4), the 64 rounds written out with their constants as operands. */
#include "common.h"
#define S0(x) (ROR32(x, 2) ^ ROR32(x, 13) ^ ROR32(x, 22))
#define S1(x) (ROR32(x, 6) ^ ROR32(x, 11) ^ ROR32(x, 25))
#define s0(x) (ROR32(x, 7) ^ ROR32(x, 18) ^ ((x) >> 3))
#define s1(x) (ROR32(x, 17) ^ ROR32(x, 19) ^ ((x) >> 10))
void sha256_init(uint32_t h[8]) {
  h[0] = SHA256_IV0; h[1] = SHA256_IV1; h[2] = SHA256_IV2; h[3] = SHA256_IV3;
  h[4] = SHA256_IV4; h[5] = SHA256_IV5; h[6] = SHA256_IV6; h[7] = SHA256_IV7;
}
void sha256_block(uint32_t h[8], const uint8_t block[64]) {
  uint32_t w[64], v[8];
  for (int i = 0; i < 16; i++) w[i] = load_be32(block + 4 * i);
  /* The schedule mixes four earlier words: w[i - 2] through s1, w[i - 15] through s0, and w[i - 7]
     and w[i - 16] as they are. */
  for (int i = 16; i < 64; i++) w[i] = s1(w[i - 2]) + w[i - 7] + s0(w[i - 15]) + w[i - 16];
  for (int i = 0; i < 8; i++) v[i] = h[i];
/* v is named modulo 8 instead of moving eight words per round. At i = 0, a to h are v[0] to v[7];
   the round adds t1 to d (v[3]) and writes t1 + t2 into h's slot v[7]. At i = 1, that slot is a
   and v[0] is b. */
#define ROUND(i, k)                                                                          \
  {                                                                                          \
    uint32_t a = v[(64 - (i)) % 8], b = v[(65 - (i)) % 8], c = v[(66 - (i)) % 8];             \
    uint32_t e = v[(68 - (i)) % 8], f = v[(69 - (i)) % 8], g = v[(70 - (i)) % 8];             \
    uint32_t t1 = v[(71 - (i)) % 8] + S1(e) + ((e & f) ^ (~e & g)) + k + w[i];               \
    uint32_t t2 = S0(a) + ((a & b) ^ (a & c) ^ (b & c));                                     \
    v[(67 - (i)) % 8] += t1;                                                                 \
    v[(71 - (i)) % 8] = t1 + t2;                                                             \
  }
  /* SHA256_K expands ROUND once per round with the round index and its constant k. */
  SHA256_K(ROUND)
#undef ROUND
  for (int i = 0; i < 8; i++) h[i] += v[i];
}
