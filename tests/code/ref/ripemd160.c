/* RIPEMD-160 (ISO/IEC 10118-3): compression of one block, two lines of five rounds. */
#include "common.h"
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
  switch (j / 16) { case 0: return 0; case 1: return RMD160_L0; case 2: return RMD160_L1; case 3: return RMD160_L2; default: return RMD160_L3; }
}
static uint32_t kr160(int j) {
  switch (j / 16) { case 0: return RMD160_R0; case 1: return RMD160_R1; case 2: return RMD160_R2; case 3: return RMD160_R3; default: return 0; }
}
/* Five chaining words: the IV50 to IV53 names shared with the four-word functions, plus IV54. */
void rmd160_init(uint32_t h[5]) { h[0] = IV50; h[1] = IV51; h[2] = IV52; h[3] = IV53; h[4] = IV54; }
void rmd160_block(uint32_t h[5], const uint8_t block[64]) {
  uint32_t x[16], al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4], ar = al, br = bl, cr = cl, dr = dl, er = el, t;
  for (int i = 0; i < 16; i++) x[i] = load_le32(block + 4 * i);
  /* Five rounds of 16 steps. Unlike RIPEMD-128, each step adds e after the rotation and rotates c
     left by 10 as the words shift down. */
  for (int j = 0; j < 80; j++) {
    t = ROL32(al + f(j, bl, cl, dl) + x[rmd_r[j]] + kl(j), rmd_s[j]) + el;
    al = el; el = dl; dl = ROL32(cl, 10); cl = bl; bl = t;
    /* The right line runs f in reverse round order through 79 - j, and kr160 adds 0 in its last
       round. */
    t = ROL32(ar + f(79 - j, br, cr, dr) + x[rmd_rp[j]] + kr160(j), rmd_sp[j]) + er;
    ar = er; er = dr; dr = ROL32(cr, 10); cr = br; br = t;
  }
  /* Crosswise fold: each h[k] takes the next word of h plus one word from each line. t keeps the
     new h[0] until h[4] has used the old one. */
  t = h[1] + cl + dr; h[1] = h[2] + dl + er; h[2] = h[3] + el + ar; h[3] = h[4] + al + br; h[4] = h[0] + bl + cr; h[0] = t;
}
