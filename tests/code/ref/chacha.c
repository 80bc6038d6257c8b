/* ChaCha20 (RFC 8439, 2.3) and Salsa20: the block function with its constant words. */
#include "common.h"
/* One quarter round: add, xor and rotate by 16, 12, 8 and 7; it expands to bare statements without
   braces, so it only serves as statements inside a block. */
#define QR(a, b, c, d) a += b; d ^= a; d = ROL32(d, 16); c += d; b ^= c; b = ROL32(b, 12); \
  a += b; d ^= a; d = ROL32(d, 8); c += d; b ^= c; b = ROL32(b, 7);
void chacha20_block(uint32_t out[16], const uint8_t key[32], uint32_t counter, const uint8_t nonce[12]) {
  uint32_t s[16], x[16];
  s[0] = 0x61707865U; s[1] = 0x3320646eU; s[2] = 0x79622d32U; s[3] = 0x6b206574U; /* "expand 32-byte k" */
  for (int i = 0; i < 8; i++) s[4 + i] = load_le32(key + 4 * i);
  s[12] = counter;
  for (int i = 0; i < 3; i++) s[13 + i] = load_le32(nonce + 4 * i);
  for (int i = 0; i < 16; i++) x[i] = s[i];
  /* Ten passes of four column and four diagonal quarter rounds make ChaCha20's twenty rounds. */
  for (int i = 0; i < 10; i++) {
    QR(x[0], x[4], x[8], x[12]) QR(x[1], x[5], x[9], x[13]) QR(x[2], x[6], x[10], x[14]) QR(x[3], x[7], x[11], x[15])
    QR(x[0], x[5], x[10], x[15]) QR(x[1], x[6], x[11], x[12]) QR(x[2], x[7], x[8], x[13]) QR(x[3], x[4], x[9], x[14])
  }
  /* The output is the mixed words plus the starting state, word by word, modulo 2^32. */
  for (int i = 0; i < 16; i++) out[i] = x[i] + s[i];
}
