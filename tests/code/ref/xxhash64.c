/* xxHash64 (Collet) of a message with a seed. */
#include "common.h"
#define ROL64(x, n) (((x) << (n)) | ((x) >> (64 - (n))))
static uint64_t r64(uint64_t acc, uint64_t in) { return ROL64(acc + in * XXH64_P1, 31) * XXH64_P0; }
static uint64_t merge64(uint64_t h, uint64_t v) { return (h ^ r64(0, v)) * XXH64_P0 + XXH64_P3; }
uint64_t xxh64(const uint8_t *p, size_t n, uint64_t seed) {
  size_t i = 0;
  uint64_t h;
  /* Inputs of 32 bytes or more run four lanes over 32-byte stripes; shorter inputs start from seed
     + XXH64_P4. */
  if (n >= 32) {
    uint64_t v1 = seed + XXH64_P0 + XXH64_P1, v2 = seed + XXH64_P1, v3 = seed, v4 = seed - XXH64_P0;
    for (; i + 32 <= n; i += 32) {
      v1 = r64(v1, load_le64(p + i)); v2 = r64(v2, load_le64(p + i + 8));
      v3 = r64(v3, load_le64(p + i + 16)); v4 = r64(v4, load_le64(p + i + 24));
    }
    h = ROL64(v1, 1) + ROL64(v2, 7) + ROL64(v3, 12) + ROL64(v4, 18);
    /* Unlike xxh32, each lane is also folded into h through merge64, in lane order. */
    h = merge64(h, v1); h = merge64(h, v2); h = merge64(h, v3); h = merge64(h, v4);
  } else {
    h = seed + XXH64_P4;
  }
  h += (uint64_t)n;
  /* The tail goes in 8-byte, then 4-byte, then 1-byte steps. For n = 45: one stripe (0 to 31), one
     8-byte word (32 to 39), one 4-byte word (40 to 43), then byte 44. */
  for (; i + 8 <= n; i += 8) h = ROL64(h ^ r64(0, load_le64(p + i)), 27) * XXH64_P0 + XXH64_P3;
  for (; i + 4 <= n; i += 4) h = ROL64(h ^ ((uint64_t)load_le32(p + i) * XXH64_P0), 23) * XXH64_P1 + XXH64_P2;
  for (; i < n; i++) h = ROL64(h ^ (p[i] * XXH64_P4), 11) * XXH64_P0;
  /* Final avalanche: shift-XOR with 33, 29 and 32, with two multiplies between. */
  h ^= h >> 33; h *= XXH64_P1; h ^= h >> 29; h *= XXH64_P2; h ^= h >> 32;
  return h;
}
