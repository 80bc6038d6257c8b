/* xxHash32 (Collet) of a message with a seed. */
#include "common.h"
static uint32_t r32(uint32_t acc, uint32_t in) { return ROL32(acc + in * XXH32_P1, 13) * XXH32_P0; }
uint32_t xxh32(const uint8_t *p, size_t n, uint32_t seed) {
  size_t i = 0;
  uint32_t h;
  /* Inputs of 16 bytes or more run four lane accumulators over 16-byte stripes. Shorter inputs
     start from seed + XXH32_P4. */
  if (n >= 16) {
    uint32_t v1 = seed + XXH32_P0 + XXH32_P1, v2 = seed + XXH32_P1, v3 = seed, v4 = seed - XXH32_P0;
    for (; i + 16 <= n; i += 16) {
      v1 = r32(v1, load_le32(p + i)); v2 = r32(v2, load_le32(p + i + 4));
      v3 = r32(v3, load_le32(p + i + 8)); v4 = r32(v4, load_le32(p + i + 12));
    }
    h = ROL32(v1, 1) + ROL32(v2, 7) + ROL32(v3, 12) + ROL32(v4, 18);
  } else {
    h = seed + XXH32_P4;
  }
  /* The total length is added in both cases. */
  h += (uint32_t)n;
  /* The tail is taken in 4-byte words, then single bytes. For n = 23: one stripe (0 to 15), one
     word (16 to 19), then bytes 20 to 22. */
  for (; i + 4 <= n; i += 4) h = ROL32(h + load_le32(p + i) * XXH32_P2, 17) * XXH32_P3;
  for (; i < n; i++) h = ROL32(h + p[i] * XXH32_P4, 11) * XXH32_P0;
  /* Final avalanche: alternating shift-XOR and multiply. */
  h ^= h >> 15; h *= XXH32_P1; h ^= h >> 13; h *= XXH32_P2; h ^= h >> 16;
  return h;
}
