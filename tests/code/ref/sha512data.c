/* SHA-512's starting words and round constants as data alone, without code: tables a program
   reads are reported as tables, never as constants held in instructions. */
#include "common.h"
const uint64_t sha512_iv[8] = {SHA512_IV0, SHA512_IV1, SHA512_IV2, SHA512_IV3,
                               SHA512_IV4, SHA512_IV5, SHA512_IV6, SHA512_IV7};
#define K_ENTRY(i, k) k,
const uint64_t sha512_k[80] = {SHA512_K(K_ENTRY)};
