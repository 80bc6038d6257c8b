/* RIPEMD-128 (ISO/IEC 10118-3): compression of one block, two lines of four rounds. */
#include "common.h"
/* Selects the boolean function by round, j / 16. Because the right line passes 63 - j, it takes
   the same functions in reverse round order. */
static uint32_t f(int j, uint32_t x, uint32_t y, uint32_t z) {
  switch (j / 16) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
  }
}
static uint32_t kl(int j) {
  switch (j / 16) { case 0: return 0; case 1: return RMD160_L0; case 2: return RMD160_L1; default: return RMD160_L2; }
}
/* Right-line constants: the last round adds 0, mirroring the left line's first round in kl. */
static uint32_t kr128(int j) {
  switch (j / 16) { case 0: return RMD160_R0; case 1: return RMD160_R1; case 2: return RMD160_R2; default: return 0; }
}
void rmd128_init(uint32_t h[4]) { h[0] = IV50; h[1] = IV51; h[2] = IV52; h[3] = IV53; }
void rmd128_block(uint32_t h[4], const uint8_t block[64]) {
  uint32_t x[16], al = h[0], bl = h[1], cl = h[2], dl = h[3], ar = al, br = bl, cr = cl, dr = dl, t;
  for (int i = 0; i < 16; i++) x[i] = load_le32(block + 4 * i);
  /* The left and right lines run side by side over the same x, each with its own word order
     (rmd_r, rmd_rp) and rotations (rmd_s, rmd_sp). Only entries 0 to 63 of those tables are read
     here. */
  for (int j = 0; j < 64; j++) {
    t = ROL32(al + f(j, bl, cl, dl) + x[rmd_r[j]] + kl(j), rmd_s[j]);
    al = dl; dl = cl; cl = bl; bl = t;
    t = ROL32(ar + f(63 - j, br, cr, dr) + x[rmd_rp[j]] + kr128(j), rmd_sp[j]);
    ar = dr; dr = cr; cr = br; br = t;
  }
  /* Both lines are folded crosswise into shifted positions of h. t holds the new h[0] until the
     old h[0] has been read for h[3]. */
  t = h[1] + cl + dr; h[1] = h[2] + dl + ar; h[2] = h[3] + al + br; h[3] = h[0] + bl + cr; h[0] = t;
}
