/* SM3 (GB/T 32905-2016): compression of one block and the starting words. */
#include "common.h"
#define P0(x) ((x) ^ ROL32(x, 9) ^ ROL32(x, 17))
#define P1(x) ((x) ^ ROL32(x, 15) ^ ROL32(x, 23))
void sm3_init(uint32_t h[8]) {
  h[0] = SM3_IV0; h[1] = SM3_IV1; h[2] = SM3_IV2; h[3] = SM3_IV3;
  h[4] = SM3_IV4; h[5] = SM3_IV5; h[6] = SM3_IV6; h[7] = SM3_IV7;
}
void sm3_block(uint32_t h[8], const uint8_t block[64]) {
  uint32_t w[68], a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int j = 0; j < 16; j++) w[j] = load_be32(block + 4 * j);
  /* Expands the 16 words to 68: each new word combines five earlier ones through P1 and two
     rotations. Words 64 to 67 are needed only because each step reads w[j + 4]. */
  for (int j = 16; j < 68; j++)
    w[j] = P1(w[j - 16] ^ w[j - 9] ^ ROL32(w[j - 3], 15)) ^ ROL32(w[j - 13], 7) ^ w[j - 6];
  for (int j = 0; j < 64; j++) {
    /* At j = 0 and j = 32, n is 0, and the guard passes t on unrotated. */
    uint32_t t = j < 16 ? SM3_T0 : SM3_T1, n = (uint32_t)j % 32;
    uint32_t ss1 = ROL32(ROL32(a, 12) + e + (n ? ROL32(t, n) : t), 7), ss2 = ss1 ^ ROL32(a, 12);
    uint32_t ff = j < 16 ? a ^ b ^ c : (a & b) | (a & c) | (b & c);
    uint32_t gg = j < 16 ? e ^ f ^ g : (e & f) | (~e & g);
    uint32_t tt1 = ff + d + ss2 + (w[j] ^ w[j + 4]), tt2 = gg + hh + ss1 + w[j];
    /* a and e take the new values, while b and f move down rotated left by 9 and 19. */
    d = c; c = ROL32(b, 9); b = a; a = tt1; hh = g; g = ROL32(f, 19); f = e; e = P0(tt2);
  }
  /* SM3 folds the result into h by XOR, not by addition. */
  h[0] ^= a; h[1] ^= b; h[2] ^= c; h[3] ^= d; h[4] ^= e; h[5] ^= f; h[6] ^= g; h[7] ^= hh;
}
