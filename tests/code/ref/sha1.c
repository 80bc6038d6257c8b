/* SHA-1 (RFC 3174): compression of one block and the starting words. */
#include "common.h"
void sha1_init(uint32_t h[5]) { h[0] = IV50; h[1] = IV51; h[2] = IV52; h[3] = IV53; h[4] = IV54; }
void sha1_block(uint32_t h[5], const uint8_t block[64]) {
  uint32_t w[80], a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f, k, t;
  /* Unlike MD4 and MD5, message words are read big-endian. */
  for (int i = 0; i < 16; i++) w[i] = load_be32(block + 4 * i);
  /* Each later schedule word is the XOR of four earlier ones rotated left by 1, so w[16] depends
     on w[13], w[8], w[2] and w[0]. */
  for (int i = 16; i < 80; i++) w[i] = ROL32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  for (int i = 0; i < 80; i++) {
    /* f and k change every 20 rounds. Rounds 20 to 39 and 60 to 79 share the parity function but
       differ in k. */
    if (i < 20) { f = (b & c) | (~b & d); k = SHA1_K0; }
    else if (i < 40) { f = b ^ c ^ d; k = SHA1_K1; }
    else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = SHA1_K2; }
    else { f = b ^ c ^ d; k = SHA1_K3; }
    t = ROL32(a, 5) + f + e + k + w[i];
    /* Shifts the five words down one place, rotating b left by 30 on its way to c. */
    e = d; d = c; c = ROL32(b, 30); b = a; a = t;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}
