// The per-ISA immediate decoders, as templates over a sink so that the plain path (every value
// to a callback) and the matcher's path (a filter before anything else) share one decoder.
//
// A sink provides:
//   bool want32(std::uint32_t v) / bool want64(std::uint64_t v): may this value matter?
//   bool whole64(): must 64-bit words and movabs operands be reported whole (not only as halves)?
//   const std::uint8_t* high_table(): 65536 bytes, nonzero for the upper halves of the 32-bit
//     values that may matter (all ones for a sink that wants everything); tested inline first
//   void hit(Isa, std::uint64_t offset, std::uint64_t value, std::uint8_t bits)
// Each decoder first tests the opcode bits of the one instruction that starts a constant (lui,
// movz, movw, ...); only on a match does it look ahead for the instruction that completes it.
// That first test is the whole cost on the bytes that load no constant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "code/code.h"

namespace tabscout::code::detail {

// How many following instructions may stand between the two halves of a constant: compilers
// schedule other work between them, but a register is rarely kept half built for long.
inline constexpr std::size_t pair_reach = 48;
// How far back an addis looks for the addi that added the low part first.
inline constexpr std::size_t back_reach = 16;

inline std::uint32_t le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint16_t le16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint32_t be32(const std::uint8_t* p) { return __builtin_bswap32(le32(p)); }
inline std::uint32_t word(const std::uint8_t* p, bool big) { return big ? be32(p) : le32(p); }
constexpr std::uint32_t sext16(std::uint32_t v) { return (v & 0x8000U) != 0 ? (v | 0xFFFF0000U) : (v & 0xFFFFU); }
constexpr std::uint32_t sext12(std::uint32_t v) { return (v & 0x800U) != 0 ? (v | 0xFFFFF000U) : (v & 0xFFFU); }
constexpr std::uint64_t sext12_64(std::uint32_t v) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(sext12(v))));
}

inline std::uint64_t be64(const std::uint8_t* p) { return __builtin_bswap64(le64(p)); }

// Literal pools, constant vectors and tables of constants that code loads (ARM and Thumb pools
// in .text, the TOC, .rodata vectors of starting words, 64-bit constants of RV64 and s390x) hold
// the values as plain words in the ISA's byte order, aligned to their size: check each such word
// at offset `i` (one filter probe per 4 bytes).
template <class Sink>
inline void pool_words(const std::uint8_t* p, std::size_t n, std::size_t i, std::uint64_t base, bool big, Isa isa,
                       bool whole64, const std::uint8_t* high, Sink& sink) {
  const std::uint64_t at = base + i;
  if ((at & 3U) != 0) return;
  const std::uint32_t v = word(p + i, big);
  if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(isa, at, v, 32);
  // A 64-bit pool word is also two 32-bit ones: only a sink that looks for 64-bit values whose
  // halves mean nothing on their own needs it whole.
  if (whole64 && (at & 7U) == 0 && i + 8 <= n) {
    const std::uint64_t q = big ? be64(p + i) : le64(p + i);
    if (sink.want64(q)) sink.hit(isa, at, q, 64);
  }
}

// Whether a constant whose upper half is `h`, or `h - 1` (a signed low part borrows from it), may
// matter: tested before looking ahead for the instruction that completes a lui/lis.
inline bool high_or_borrow(const std::uint8_t* high, std::uint32_t h) {
  return high[h & 0xFFFFU] != 0 || high[(h - 1U) & 0xFFFFU] != 0;
}

// Whether any of `count` upper halves from `from` may matter.
inline bool any_high(const std::uint8_t* high, std::uint32_t from, unsigned count) {
  for (unsigned k = 0; k < count; ++k) {
    if (high[(from + k) & 0xFFFFU] != 0) return true;
  }
  return false;
}

// The first index at or after `i` of alignment `align` relative to the input (base + i).
inline std::size_t aligned_start(std::uint64_t base, std::size_t align) {
  const auto mis = static_cast<std::size_t>(base % align);
  return mis == 0 ? 0 : align - mis;
}

// x86: immediates and displacements can start at any byte, so every 32-bit window is a
// candidate; the filter is what keeps this cheap. movabs (REX.W B8+r imm64) for 64 bits.
template <class Sink>
void decode_x86(std::span<const std::uint8_t> b, std::uint64_t base, Sink& sink) {
  const std::size_t n = b.size();
  if (n < 4) return;
  const std::uint8_t* p = b.data();
  const std::uint8_t* high = sink.high_table();
  // The operand of movabs: its halves are 32-bit windows anyway, so only a sink that looks for
  // 64-bit values whose halves mean nothing on their own needs it whole.
  if (sink.whole64()) {
    for (std::size_t i = 0; i + 4 <= n; ++i) {
      const std::uint32_t v = le32(p + i);
      if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::x86, base + i, v, 32);
      if (i >= 2 && (p[i - 2] & 0xF8U) == 0x48U && i + 8 <= n && (p[i - 1] & 0xF8U) == 0xB8U) {
        const std::uint64_t q = le64(p + i);
        if (sink.want64(q)) sink.hit(Isa::x86, base + i, q, 64);
      }
    }
    return;
  }
  // The hot loop of the whole module: one table byte per input byte, read by the window's upper
  // half, rejects about 98 % of the windows of real code.
  std::size_t i = 0;
  for (; i + 4 * 4 + 3 <= n; i += 4) {
    const std::uint8_t h0 = high[le16(p + i + 2)], h1 = high[le16(p + i + 3)];
    const std::uint8_t h2 = high[le16(p + i + 4)], h3 = high[le16(p + i + 5)];
    if ((h0 | h1 | h2 | h3) == 0) continue;
    for (std::size_t k = i; k < i + 4; ++k) {
      const std::uint32_t v = le32(p + k);
      if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::x86, base + k, v, 32);
    }
  }
  for (; i + 4 <= n; ++i) {
    const std::uint32_t v = le32(p + i);
    if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::x86, base + i, v, 32);
  }
}

// AArch64: movz/movn start a register, movk inserts 16 bits at a time. Encoding: sf opc 100101 hw
// imm16 Rd; opc 00 movn, 10 movz, 11 movk.
template <class Sink>
void decode_aarch64(std::span<const std::uint8_t> b, std::uint64_t base, Sink& sink) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  const bool whole64 = sink.whole64();
  const std::uint8_t* high = sink.high_table();
  for (std::size_t i = aligned_start(base, 4); i + 4 <= n; i += 4) {
    pool_words(p, n, i, base, false, Isa::aarch64, whole64, high, sink);
    const std::uint32_t w = le32(p + i);
    // movz or movn, either width: bits 28..23 = 100101 and opc != 01, != 11.
    if ((w & 0x1F800000U) != 0x12800000U) continue;
    const std::uint32_t opc = (w >> 29) & 3U;
    if (opc == 1U || opc == 3U) continue;
    const bool wide = (w >> 31) != 0;
    const std::uint32_t rd = w & 31U;
    const unsigned shift = ((w >> 21) & 3U) * 16U;
    if (!wide && shift > 16) continue;
    std::uint64_t v = static_cast<std::uint64_t>((w >> 5) & 0xFFFFU) << shift;
    if (opc == 0U) v = ~v;
    if (!wide) v &= 0xFFFFFFFFULL;
    for (std::size_t j = i + 4, k = 0; k < pair_reach && j + 4 <= n; j += 4, ++k) {
      const std::uint32_t x = le32(p + j);
      if ((x & 31U) != rd) continue;
      const bool mov_family = (x & 0x1F800000U) == 0x12800000U && ((x >> 31) != 0) == wide;
      if (!mov_family) continue;
      if (((x >> 29) & 3U) != 3U) break;  // another movz/movn restarts the register
      const unsigned s = ((x >> 21) & 3U) * 16U;
      if (!wide && s > 16) break;
      v = (v & ~(0xFFFFULL << s)) | (static_cast<std::uint64_t>((x >> 5) & 0xFFFFU) << s);
      if (!wide) {
        if (high[(v >> 16) & 0xFFFFU] != 0 && sink.want32(static_cast<std::uint32_t>(v))) sink.hit(Isa::aarch64, base + i, v, 32);
      } else if (sink.want64(v)) {
        sink.hit(Isa::aarch64, base + i, v, 64);
      }
    }
  }
}

// ARM (A32): movw cond 0011 0000 imm4 Rd imm12, movt cond 0011 0100 imm4 Rd imm12.
template <class Sink>
void decode_arm32(std::span<const std::uint8_t> b, std::uint64_t base, Sink& sink) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  const bool whole64 = sink.whole64();
  const std::uint8_t* high = sink.high_table();
  for (std::size_t i = aligned_start(base, 4); i + 4 <= n; i += 4) {
    pool_words(p, n, i, base, false, Isa::arm32, whole64, high, sink);
    const std::uint32_t w = le32(p + i);
    if ((w & 0x0FF00000U) != 0x03000000U || (w >> 28) == 0xFU) continue;
    const std::uint32_t rd = (w >> 12) & 15U;
    const std::uint32_t lo = ((w >> 4) & 0xF000U) | (w & 0xFFFU);
    for (std::size_t j = i + 4, k = 0; k < pair_reach && j + 4 <= n; j += 4, ++k) {
      const std::uint32_t x = le32(p + j);
      if (((x >> 12) & 15U) != rd) continue;
      const std::uint32_t op = x & 0x0FF00000U;
      if (op == 0x03000000U) break;  // a new movw of the register
      if (op != 0x03400000U) continue;
      const std::uint32_t hi = ((x >> 4) & 0xF000U) | (x & 0xFFFU);
      const std::uint32_t v = (hi << 16) | lo;
      if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::arm32, base + i, v, 32);
      break;
    }
  }
}

// Thumb-2: movw T3 = 11110 i 100100 imm4 | 0 imm3 Rd imm8, movt T1 = 11110 i 101100 imm4 | ...
inline std::size_t thumb_length(std::uint16_t hw) { return (hw >> 11) >= 0x1DU ? 4 : 2; }
inline std::uint32_t thumb_imm16(std::uint16_t h1, std::uint16_t h2) {
  return (static_cast<std::uint32_t>(h1 & 0xFU) << 12) | (static_cast<std::uint32_t>((h1 >> 10) & 1U) << 11) |
         (static_cast<std::uint32_t>((h2 >> 12) & 7U) << 8) | (h2 & 0xFFU);
}
template <class Sink>
void decode_thumb2(std::span<const std::uint8_t> b, std::uint64_t base, Sink& sink) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  const bool whole64 = sink.whole64();
  const std::uint8_t* high = sink.high_table();
  for (std::size_t i = aligned_start(base, 2); i + 4 <= n; i += 2) {
    pool_words(p, n, i, base, false, Isa::thumb2, whole64, high, sink);
    const std::uint16_t h1 = le16(p + i);
    if ((h1 & 0xFBF0U) != 0xF240U) continue;
    const std::uint16_t h2 = le16(p + i + 2);
    if ((h2 & 0x8000U) != 0) continue;
    const std::uint32_t rd = (h2 >> 8) & 15U;
    const std::uint32_t lo = thumb_imm16(h1, h2);
    std::size_t j = i + 4;
    for (std::size_t k = 0; k < pair_reach && j + 4 <= n; ++k) {
      const std::uint16_t x1 = le16(p + j);
      const std::size_t len = thumb_length(x1);
      if (len == 4) {
        const std::uint16_t x2 = le16(p + j + 2);
        if ((x2 & 0x8000U) == 0 && ((x2 >> 8) & 15U) == rd) {
          if ((x1 & 0xFBF0U) == 0xF240U) break;  // a new movw of the register
          if ((x1 & 0xFBF0U) == 0xF2C0U) {
            const std::uint32_t v = (thumb_imm16(x1, x2) << 16) | lo;
            if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::thumb2, base + i, v, 32);
            break;
          }
        }
      }
      j += len;
    }
  }
}

// RISC-V: lui rd, imm20 (opcode 0110111) then addi/addiw rX, rd, imm12 (opcodes 0010011 and
// 0011011, funct3 000); the low part is signed, so lui carries +1 into bit 12 when bit 11 is set.
// RV64 code builds an unsigned 32-bit constant above 2^31 as lui, slli by a few bits, addi (clang):
// a shift of the lui's register right after it is followed too. With the C extension, 32-bit
// instructions sit at any 2-byte boundary.
inline std::size_t riscv_length(std::uint16_t hw) { return (hw & 3U) == 3U ? 4 : 2; }
// The shift amount of an slli or c.slli of register rd at p, or 0.
inline unsigned riscv_slli(const std::uint8_t* p, std::size_t avail, std::uint32_t rd) {
  const std::uint16_t h = le16(p);
  if ((h & 3U) != 3U) {  // c.slli rd, shamt: 000 shamt[5] rd shamt[4:0] 10
    if ((h & 0xE003U) != 0x0002U || ((h >> 7) & 31U) != rd) return 0;
    return (((h >> 12) & 1U) << 5) | ((h >> 2) & 31U);
  }
  if (avail < 4) return 0;
  const std::uint32_t x = le32(p);  // slli rd, rd, shamt: 000000 shamt rd 001 rd 0010011
  if ((x & 0xFC00707FU) != 0x00001013U || ((x >> 7) & 31U) != rd || ((x >> 15) & 31U) != rd) return 0;
  return (x >> 20) & 63U;
}
template <class Sink>
void decode_riscv(std::span<const std::uint8_t> b, std::uint64_t base, Sink& sink) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  const bool whole64 = sink.whole64();
  const std::uint8_t* high = sink.high_table();
  for (std::size_t i = aligned_start(base, 2); i + 4 <= n; i += 2) {
    pool_words(p, n, i, base, false, Isa::riscv, whole64, high, sink);
    if ((p[i] & 0x7FU) != 0x37U) continue;
    const std::uint32_t w = le32(p + i);
    const std::uint32_t rd = (w >> 7) & 31U;
    if (rd == 0) continue;
    // The register as lui leaves it on RV64: sign-extended.
    std::uint64_t hi = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(w & 0xFFFFF000U)));
    std::size_t j = i + 4;
    if (const unsigned sh = i + 6 <= n ? riscv_slli(p + j, n - j, rd) : 0; sh != 0 && sh < 32) {
      hi <<= sh;
      j += riscv_length(le16(p + j));
    }
    // A small lui (below 2^24) may start a wider constant built on with slli and addi: followed
    // whatever its upper half.
    if (!high_or_borrow(high, static_cast<std::uint32_t>(hi >> 16)) && (w >> 24) != 0) continue;
    for (std::size_t k = 0; k < pair_reach && j + 2 <= n; ++k) {
      const std::uint16_t h = le16(p + j);
      const std::size_t len = riscv_length(h);
      if (len == 4) {
        if (j + 4 > n) break;
        const std::uint32_t x = le32(p + j);
        const std::uint32_t op = x & 0x707FU;
        if ((op == 0x0013U || op == 0x001BU) && ((x >> 15) & 31U) == rd) {
          std::uint64_t full = hi + sext12_64(x >> 20);
          auto v = static_cast<std::uint32_t>(full);
          if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::riscv, base + i, v, 32);
          // A constant too wide for lui+addi goes on with slli and addi on the same register
          // (lui 0xc7; addiw -269; slli 12; addi 0x720 is 0xc6ef3720).
          std::uint32_t r = (x >> 7) & 31U;
          std::size_t q = j + 4;
          for (int more = 0; more < 2 && q + 2 <= n; ++more) {
            const unsigned sh = riscv_slli(p + q, n - q, r);
            if (sh == 0 || sh >= 32) break;
            q += riscv_length(le16(p + q));
            if (q + 4 > n) break;
            const std::uint32_t y = le32(p + q);
            const std::uint32_t yop = y & 0x707FU;
            if ((yop != 0x0013U && yop != 0x001BU) || ((y >> 15) & 31U) != r) break;
            r = (y >> 7) & 31U;
            full = (full << sh) + sext12_64(y >> 20);
            v = static_cast<std::uint32_t>(full);
            if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::riscv, base + i, v, 32);
            q += 4;
          }
          break;
        }
        if ((x & 0x7FU) == 0x37U && ((x >> 7) & 31U) == rd) break;  // rd reloaded
      }
      j += len;
    }
  }
}

// MIPS: lui rt, imm16 (opcode 001111, rs 0) then ori (001101), addiu (001001) or daddiu (011001)
// reading rt.
template <class Sink>
void decode_mips(std::span<const std::uint8_t> b, std::uint64_t base, bool big, Sink& sink) {
  const Isa isa = big ? Isa::mips_be : Isa::mips_le;
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  const bool whole64 = sink.whole64();
  const std::uint8_t* high = sink.high_table();
  for (std::size_t i = aligned_start(base, 4); i + 4 <= n; i += 4) {
    pool_words(p, n, i, base, big, isa, whole64, high, sink);
    const std::uint32_t w = word(p + i, big);
    if ((w & 0xFFE00000U) != 0x3C000000U) continue;
    const std::uint32_t rt = (w >> 16) & 31U;
    const std::uint32_t hi = w << 16;
    // An upper half that may matter, or one that may once shifted left once or twice (the low
    // part's top bits then move into the upper half: a few values to try).
    if (!high_or_borrow(high, hi >> 16) && !any_high(high, (hi >> 15) - 1U, 3) && !any_high(high, (hi >> 14) - 1U, 5)) {
      continue;
    }
    for (std::size_t j = i + 4, k = 0; k < pair_reach && j + 4 <= n; j += 4, ++k) {
      const std::uint32_t x = word(p + j, big);
      const std::uint32_t op = x >> 26;
      if ((op == 0x0DU || op == 0x09U || op == 0x19U) && ((x >> 21) & 31U) == rt) {
        const std::uint32_t v = op == 0x0DU ? (hi | (x & 0xFFFFU)) : hi + sext16(x);
        if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(isa, base + i, v, 32);
        // MIPS64 builds an unsigned constant above 2^31 as a smaller one shifted left (dsll by 1
        // or 2: 0x653160eb << 1 is 0xca62c1d6).
        const std::uint32_t dst = (x >> 16) & 31U;
        for (std::size_t q = j + 4, m = 0; m < 8 && q + 4 <= n; q += 4, ++m) {
          const std::uint32_t y = word(p + q, big);
          if ((y & 0xFFE0003FU) == 0x00000038U && ((y >> 16) & 31U) == dst) {  // dsll rd, rt, sa
            const std::uint32_t sa = (y >> 6) & 31U;
            const auto shifted = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) << sa);
            if (sa != 0 && high[shifted >> 16] != 0 && sink.want32(shifted)) sink.hit(isa, base + i, shifted, 32);
            break;
          }
        }
        break;
      }
      if ((x & 0xFFE00000U) == 0x3C000000U && ((x >> 16) & 31U) == rt) break;
    }
  }
}

// PowerPC: addis rD, rA, hi (opcode 15; lis when rA is 0) then ori (24) or addi (14) reading
// rD; oris (25) then ori, and xoris (27) then xori (26), build or apply a 32-bit constant the
// same way (the upper word of a 64-bit constant; a key xored with a constant).
template <class Sink>
void decode_ppc(std::span<const std::uint8_t> b, std::uint64_t base, bool big, Sink& sink) {
  const Isa isa = big ? Isa::ppc_be : Isa::ppc_le;
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  const bool whole64 = sink.whole64();
  const std::uint8_t* high = sink.high_table();
  for (std::size_t i = aligned_start(base, 4); i + 4 <= n; i += 4) {
    pool_words(p, n, i, base, big, isa, whole64, high, sink);
    const std::uint32_t w = word(p + i, big);
    const std::uint32_t op = w >> 26;
    if (op != 15U && op != 25U && op != 27U) continue;
    // addis: rD in bits 6..10; oris and xoris: their target rA in 11..15.
    const std::uint32_t reg = op == 15U ? (w >> 21) & 31U : (w >> 16) & 31U;
    const std::uint32_t low_op = op == 27U ? 26U : 24U;  // xoris pairs with xori, the others with ori
    const std::uint32_t hi = w << 16;
    if (!high_or_borrow(high, hi >> 16)) continue;
    // clang adds the low part first: addi rT, rS, lo then addis rX, rT, hi.
    if (op == 15U && ((w >> 16) & 31U) != 0) {
      const std::uint32_t src = (w >> 16) & 31U;
      bool done = false;
      for (std::size_t k = 1; k <= back_reach && k * 4 <= i - aligned_start(base, 4) && !done; ++k) {
        const std::uint32_t x = word(p + i - 4 * k, big);
        if ((x >> 26) == 14U && ((x >> 21) & 31U) == src && ((x >> 16) & 31U) != 0) {
          const std::uint32_t v = hi + sext16(x);
          if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(isa, base + i, v, 32);
          done = true;
        } else if (((x >> 21) & 31U) == src && (x >> 26) != 36U && (x >> 26) != 38U) {
          break;  // something else wrote the register (stores name it there too: not those)
        }
      }
    }
    // And the low half ored or xored in first: ori/xori rT, rS, lo then oris/xoris rX, rT, hi.
    if (op != 15U) {
      const std::uint32_t src = (w >> 21) & 31U;
      const std::uint32_t low_first = op == 27U ? 26U : 24U;
      for (std::size_t k = 1; k <= back_reach && k * 4 <= i - aligned_start(base, 4); ++k) {
        const std::uint32_t x = word(p + i - 4 * k, big);
        if ((x >> 26) == low_first && ((x >> 16) & 31U) == src) {
          const std::uint32_t v = hi | (x & 0xFFFFU);
          if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(isa, base + i, v, 32);
          break;
        }
      }
    }
    for (std::size_t j = i + 4, k = 0; k < pair_reach && j + 4 <= n; j += 4, ++k) {
      const std::uint32_t x = word(p + j, big);
      const std::uint32_t xop = x >> 26;
      std::uint32_t v = 0;
      if (xop == low_op && ((x >> 21) & 31U) == reg) {
        v = hi | (x & 0xFFFFU);
      } else if (xop == 14U && op == 15U && reg != 0 && ((x >> 16) & 31U) == reg) {
        v = hi + sext16(x);  // addi with rA 0 reads zero, not r0
      } else {
        continue;
      }
      if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(isa, base + i, v, 32);
      break;
    }
  }
}

// s390x RIL-a: a 6-byte instruction, byte 0 C0/C2/CC, the low nibble of byte 1 picks the
// operation, bytes 2..5 the big-endian 32-bit immediate. Which operations take a 32-bit constant
// (not a relative address): a bit per low nibble.
inline constexpr std::uint16_t s390_c0_imm = 0xFFC2;  // lgfi, xihf..llilf (not larl, brcl, brasl)
inline constexpr std::uint16_t s390_c2_imm = 0xFF33;  // msgfi msfi slgfi slfi agfi afi algfi alfi cgfi cfi clgfi clfi
inline constexpr std::uint16_t s390_cc_imm = 0xAD00;  // aih alsih alsihn cih clih
inline std::size_t s390_length(std::uint8_t b0) { return b0 < 0x40U ? 2 : (b0 < 0xC0U ? 4 : 6); }
template <class Sink>
void decode_s390x(std::span<const std::uint8_t> b, std::uint64_t base, Sink& sink) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
  const bool whole64 = sink.whole64();
  const std::uint8_t* high = sink.high_table();
  for (std::size_t i = aligned_start(base, 2); i + 4 <= n; i += 2) {
    pool_words(p, n, i, base, true, Isa::s390x, whole64, high, sink);
    if (i + 6 > n) continue;
    const std::uint8_t b0 = p[i];
    if ((b0 & 0xF1U) != 0xC0U) continue;  // C0, C2, CC (and C4, C6, C8 ruled out below)
    const unsigned op2 = p[i + 1] & 15U;
    const std::uint16_t ok = b0 == 0xC0U ? s390_c0_imm : b0 == 0xC2U ? s390_c2_imm : b0 == 0xCCU ? s390_cc_imm : 0;
    if (((ok >> op2) & 1U) == 0) continue;
    // slgfi and slfi subtract their operand: they add its negation (~x + 1, not ~x).
    const std::uint32_t imm = be32(p + i + 2);
    const std::uint32_t v = b0 == 0xC2U && (op2 == 0x4U || op2 == 0x5U) ? 0U - imm : imm;
    if (high[v >> 16] != 0 && sink.want32(v)) sink.hit(Isa::s390x, base + i, v, 32);
    // iihf (C0 8) / llihf (C0 E) then iilf (C0 9) / oilf (C0 D) of the same register: 64 bits.
    if (b0 == 0xC0U && (op2 == 0x8U || op2 == 0xEU)) {
      const unsigned r = p[i + 1] >> 4;
      std::size_t j = i + 6;
      for (std::size_t k = 0; k < pair_reach && j + 6 <= n; ++k) {
        if (p[j] == 0xC0U && (p[j + 1] >> 4) == r) {
          const unsigned o = p[j + 1] & 15U;
          if (o == 0x9U || o == 0xDU) {
            const std::uint64_t q = (static_cast<std::uint64_t>(v) << 32) | be32(p + j + 2);
            if (sink.want64(q)) sink.hit(Isa::s390x, base + i, q, 64);
            break;
          }
        }
        j += s390_length(p[j]);
      }
    }
  }
}

template <class Sink>
void decode_isa(Isa isa, std::span<const std::uint8_t> b, std::uint64_t base, Sink& sink) {
  switch (isa) {
    case Isa::x86: decode_x86(b, base, sink); break;
    case Isa::aarch64: decode_aarch64(b, base, sink); break;
    case Isa::arm32: decode_arm32(b, base, sink); break;
    case Isa::thumb2: decode_thumb2(b, base, sink); break;
    case Isa::riscv: decode_riscv(b, base, sink); break;
    case Isa::mips_be: decode_mips(b, base, true, sink); break;
    case Isa::mips_le: decode_mips(b, base, false, sink); break;
    case Isa::ppc_be: decode_ppc(b, base, true, sink); break;
    case Isa::ppc_le: decode_ppc(b, base, false, sink); break;
    case Isa::s390x: decode_s390x(b, base, sink); break;
  }
}

}  // namespace tabscout::code::detail
