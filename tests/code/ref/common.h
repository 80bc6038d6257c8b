/* Shared helpers of the reference implementations the code fixtures are compiled from. Each file
   is a plain implementation written from its algorithm's standard, its constants as the operands
   a programmer writes (from consts.h, which the family generator computes). */
#ifndef TABSCOUT_CODE_REF_COMMON_H
#define TABSCOUT_CODE_REF_COMMON_H
#include <stddef.h>
#include <stdint.h>
#include "consts.h"
#define ROL32(x, n) (((x) << (n)) | ((x) >> ((32 - (n)) & 31)))
#define ROR32(x, n) (((x) >> (n)) | ((x) << ((32 - (n)) & 31)))
#define ROR64(x, n) (((x) >> (n)) | ((x) << ((64 - (n)) & 63)))
static inline uint32_t load_le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static inline uint32_t load_be32(const uint8_t *p) {
  return (uint32_t)p[3] | (uint32_t)p[2] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[0] << 24;
}
static inline uint64_t load_be64(const uint8_t *p) { return (uint64_t)load_be32(p) << 32 | load_be32(p + 4); }
static inline uint64_t load_le64(const uint8_t *p) { return (uint64_t)load_le32(p + 4) << 32 | load_le32(p); }
#endif
