/* MD5 (RFC 1321): the 64 steps written out, as the RFC's reference code does. */
#include "common.h"
#define F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define H(x, y, z) ((x) ^ (y) ^ (z))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))
void md5_init(uint32_t h[4]) { h[0] = IV50; h[1] = IV51; h[2] = IV52; h[3] = IV53; }
void md5_block(uint32_t h[4], const uint8_t block[64]) {
  static const unsigned char s[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t x[16], v[4] = {h[0], h[1], h[2], h[3]};
  for (int i = 0; i < 16; i++) x[i] = load_le32(block + 4 * i);
/* Each step renames v modulo 4 as MD4 does but also adds b after the rotation. f changes function
   every 16 steps, and g picks the message word; for example, step 17 reads x[(1 + 85) % 16] =
   x[6]. */
#define STEP(i, t)                                                                            \
  {                                                                                          \
    uint32_t *a = &v[(64 - (i)) % 4], b = v[(65 - (i)) % 4], c = v[(66 - (i)) % 4], d = v[(67 - (i)) % 4]; \
    uint32_t f = (i) < 16 ? F(b, c, d) : (i) < 32 ? G(b, c, d) : (i) < 48 ? H(b, c, d) : I(b, c, d);      \
    unsigned g = (i) < 16 ? (i) : (i) < 32 ? (1 + 5 * (i)) % 16 : (i) < 48 ? (5 + 3 * (i)) % 16 : (7 * (i)) % 16; \
    *a = b + ROL32(*a + f + x[g] + t, s[(i) / 16][(i) % 4]);                                  \
  }
  /* MD5_T supplies STEP with each step index and its additive constant t, so the steps are written
     out rather than looped. */
  MD5_T(STEP)
#undef STEP
  for (int i = 0; i < 4; i++) h[i] += v[i];
}
