/* MD4 (RFC 1320): compression of one block and the starting words. */
#include "common.h"
#define F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define G(x, y, z) (((x) & (y)) | ((x) & (z)) | ((y) & (z)))
#define H(x, y, z) ((x) ^ (y) ^ (z))
/* Fills the four chaining words from the same IV50 to IV53 names that md5_init and rmd128_init
   use. */
void md4_init(uint32_t h[4]) { h[0] = IV50; h[1] = IV51; h[2] = IV52; h[3] = IV53; }
void md4_block(uint32_t h[4], const uint8_t block[64]) {
  static const unsigned char s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
  static const unsigned char o2[4] = {0, 1, 2, 3}, o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  uint32_t x[16], v[4] = {h[0], h[1], h[2], h[3]};
  for (int i = 0; i < 16; i++) x[i] = load_le32(block + 4 * i);
  for (int i = 0; i < 16; i++) {
    /* v is addressed modulo 4 instead of moving the words. At i = 0, a to d are v[0] to v[3]; at i
       = 1, a is v[3] and b is v[0], so the word just written becomes the next step's b. */
    uint32_t *a = &v[(16 - i) % 4], b = v[(17 - i) % 4], c = v[(18 - i) % 4], d = v[(19 - i) % 4];
    *a = ROL32(*a + F(b, c, d) + x[i], s1[i % 4]);
  }
  /* Round 2 reads x in column order: o2[i / 4] + 4 * (i % 4) gives 0, 4, 8, 12 for i = 0 to 3,
     then 1, 5, 9, 13, and so on. It adds the constant named SHA1_K0, while round 1 adds none. */
  for (int i = 0; i < 16; i++) {
    uint32_t *a = &v[(16 - i) % 4], b = v[(17 - i) % 4], c = v[(18 - i) % 4], d = v[(19 - i) % 4];
    *a = ROL32(*a + G(b, c, d) + x[o2[i / 4] + 4 * (i % 4)] + SHA1_K0, s2[i % 4]);
  }
  /* Round 3 reads x in the order listed in o3 and adds the constant named SHA1_K1. */
  for (int i = 0; i < 16; i++) {
    uint32_t *a = &v[(16 - i) % 4], b = v[(17 - i) % 4], c = v[(18 - i) % 4], d = v[(19 - i) % 4];
    *a = ROL32(*a + H(b, c, d) + x[o3[i]] + SHA1_K1, s3[i % 4]);
  }
  /* The block's result is added onto the chaining words, so calls must follow md4_init in block
     order. */
  for (int i = 0; i < 4; i++) h[i] += v[i];
}
