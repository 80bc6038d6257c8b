/* TEA and XTEA (Wheeler and Needham): 32 cycles each way with the golden-ratio delta. */
#include "common.h"
void tea_encrypt(uint32_t v[2], const uint32_t k[4]) {
  uint32_t v0 = v[0], v1 = v[1], sum = 0;
  for (int i = 0; i < 32; i++) {
    /* sum grows by TEA_DELTA before each cycle's two half-updates, and v0 is updated first, using
       v1. */
    sum += TEA_DELTA;
    v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
  }
  v[0] = v0; v[1] = v1;
}
void tea_decrypt(uint32_t v[2], const uint32_t k[4]) {
  /* The cycles are undone in reverse order. sum starts at TEA_DELTA * 32 modulo 2^32, the value it
     reached after encryption, and v1 is restored before v0. */
  uint32_t v0 = v[0], v1 = v[1], sum = TEA_DELTA * 32;
  for (int i = 0; i < 32; i++) {
    v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    sum -= TEA_DELTA;
  }
  v[0] = v0; v[1] = v1;
}
void xtea_encrypt(uint32_t v[2], const uint32_t k[4]) {
  uint32_t v0 = v[0], v1 = v[1], sum = 0;
  for (int i = 0; i < 32; i++) {
    /* XTEA picks the key word from sum & 3 before the increment and from (sum >> 11) & 3 after it,
       so both halves can use different key words. */
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    sum += TEA_DELTA;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
  }
  v[0] = v0; v[1] = v1;
}
void xtea_decrypt(uint32_t v[2], const uint32_t k[4]) {
  uint32_t v0 = v[0], v1 = v[1], sum = TEA_DELTA * 32;
  for (int i = 0; i < 32; i++) {
    /* Mirrors xtea_encrypt step by step: the v1 update with the larger sum is undone first, then
       sum is decreased, then v0 is restored. */
    v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    sum -= TEA_DELTA;
    v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
  }
  v[0] = v0; v[1] = v1;
}
