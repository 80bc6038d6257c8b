/* SHA-512 (FIPS 180-4), the 80 rounds written out with their constants as operands. */
#include "common.h"
#define S0(x) (ROR64(x, 28) ^ ROR64(x, 34) ^ ROR64(x, 39))
#define S1(x) (ROR64(x, 14) ^ ROR64(x, 18) ^ ROR64(x, 41))
#define s0(x) (ROR64(x, 1) ^ ROR64(x, 8) ^ ((x) >> 7))
#define s1(x) (ROR64(x, 19) ^ ROR64(x, 61) ^ ((x) >> 6))
void sha512_init(uint64_t h[8]) {
  h[0] = SHA512_IV0; h[1] = SHA512_IV1; h[2] = SHA512_IV2; h[3] = SHA512_IV3;
  h[4] = SHA512_IV4; h[5] = SHA512_IV5; h[6] = SHA512_IV6; h[7] = SHA512_IV7;
}
void sha512_block(uint64_t h[8], const uint8_t block[128]) {
  uint64_t w[80], v[8];
  /* The 128-byte block is read as sixteen big-endian 64-bit words. */
  for (int i = 0; i < 16; i++) w[i] = load_be64(block + 8 * i);
  /* Same schedule shape as SHA-256, using the 64-bit s0 and s1 over 80 words. */
  for (int i = 16; i < 80; i++) w[i] = s1(w[i - 2]) + w[i - 7] + s0(w[i - 15]) + w[i - 16];
  for (int i = 0; i < 8; i++) v[i] = h[i];
/* Same renaming as SHA-256, offset by 80, a multiple of 8. At i = 0, a is v[0]; d is v[3] and gets
   t1; h is v[7] and gets t1 + t2. At i = 1, that slot is a. */
#define ROUND(i, k)                                                                          \
  {                                                                                          \
    uint64_t a = v[(80 - (i)) % 8], b = v[(81 - (i)) % 8], c = v[(82 - (i)) % 8];             \
    uint64_t e = v[(84 - (i)) % 8], f = v[(85 - (i)) % 8], g = v[(86 - (i)) % 8];             \
    uint64_t t1 = v[(87 - (i)) % 8] + S1(e) + ((e & f) ^ (~e & g)) + k + w[i];               \
    uint64_t t2 = S0(a) + ((a & b) ^ (a & c) ^ (b & c));                                     \
    v[(83 - (i)) % 8] += t1;                                                                 \
    v[(87 - (i)) % 8] = t1 + t2;                                                             \
  }
  /* SHA512_K expands ROUND once per round with the round index and its 64-bit constant k. */
  SHA512_K(ROUND)
#undef ROUND
  for (int i = 0; i < 8; i++) h[i] += v[i];
}
