// Which instruction sets bytes without an executable header hold: counted from the
// instructions every compiler emits at the edges of functions (returns, frame set-up and
// tear-down, alignment padding), each with enough fixed bits that random bytes, text and
// compressed data almost never match it.
#include <algorithm>
#include <array>
#include <cstdint>

#include "code/code.h"
#include "code/decoders.h"

namespace tabscout::code {

namespace {

// An instruction word of `width` bytes in the set's byte order, with `mask` bits fixed.
struct Marker {
  Isa isa;
  std::uint8_t width;
  std::uint32_t mask, value;
};

// 4-byte instruction sets read at 4-byte alignment, Thumb and RISC-V (compressed) at 2.
constexpr std::array MARKERS{
    // AArch64: ret; stp/ldp x29, x30 (pre-index, offset, post-index); mov x29, sp; the hint
    // space (nop, paciasp, autiasp, bti).
    Marker{Isa::aarch64, 4, 0xFFFFFFFFU, 0xD65F03C0U},
    Marker{Isa::aarch64, 4, 0xFFC07FFFU, 0xA9807BFDU},
    Marker{Isa::aarch64, 4, 0xFFC07FFFU, 0xA9007BFDU},
    Marker{Isa::aarch64, 4, 0xFFC07FFFU, 0xA8C07BFDU},
    Marker{Isa::aarch64, 4, 0xFFC07FFFU, 0xA9407BFDU},
    Marker{Isa::aarch64, 4, 0xFFFFFFFFU, 0x910003FDU},
    Marker{Isa::aarch64, 4, 0xFFFFF01FU, 0xD503201FU},
    // A32: bx lr; push {..., lr}; pop {..., pc}; push and pop of one register; mov r0, r0.
    Marker{Isa::arm32, 4, 0xFFFFFFFFU, 0xE12FFF1EU},
    Marker{Isa::arm32, 4, 0xFFFF4000U, 0xE92D4000U},
    Marker{Isa::arm32, 4, 0xFFFF8000U, 0xE8BD8000U},
    Marker{Isa::arm32, 4, 0xFFFF0FFFU, 0xE52D0004U},
    Marker{Isa::arm32, 4, 0xFFFF0FFFU, 0xE49D0004U},
    Marker{Isa::arm32, 4, 0xFFFFFFFFU, 0xE1A00000U},
    // T32: bx lr; push.w {..., lr}; pop.w {..., pc} (halfwords in order, read as one word).
    Marker{Isa::thumb2, 2, 0xFFFFU, 0x4770U},
    Marker{Isa::thumb2, 4, 0x4000FFFFU, 0x4000E92DU},
    Marker{Isa::thumb2, 4, 0x8000FFFFU, 0x8000E8BDU},
    // RISC-V: ret, c.ret, addi sp, sp, N; sd ra / ld ra, N(sp).
    Marker{Isa::riscv, 4, 0xFFFFFFFFU, 0x00008067U},
    Marker{Isa::riscv, 2, 0xFFFFU, 0x8082U},
    Marker{Isa::riscv, 4, 0x000FFFFFU, 0x00010113U},
    Marker{Isa::riscv, 4, 0x01FFF07FU, 0x00113023U},
    Marker{Isa::riscv, 4, 0x01FFF07FU, 0x00013083U},
    // MIPS (both orders): jr ra; addiu sp; sw/lw/sd/ld ra, N(sp) (not daddiu sp: its word is
    // PowerPC's oris r29, r29).
    Marker{Isa::mips_be, 4, 0xFFFFFFFFU, 0x03E00008U},
    Marker{Isa::mips_be, 4, 0xFFFF0000U, 0x27BD0000U},
    Marker{Isa::mips_be, 4, 0xFFFF0000U, 0xAFBF0000U},
    Marker{Isa::mips_be, 4, 0xFFFF0000U, 0x8FBF0000U},
    Marker{Isa::mips_be, 4, 0xFFFF0000U, 0xFFBF0000U},
    Marker{Isa::mips_be, 4, 0xFFFF0000U, 0xDFBF0000U},
    // PowerPC (both orders): blr; mflr r0; mtlr r0; stwu r1; stdu r1; nop.
    Marker{Isa::ppc_be, 4, 0xFFFFFFFFU, 0x4E800020U},
    Marker{Isa::ppc_be, 4, 0xFFFFFFFFU, 0x7C0802A6U},
    Marker{Isa::ppc_be, 4, 0xFFFFFFFFU, 0x7C0803A6U},
    Marker{Isa::ppc_be, 4, 0xFFFF0000U, 0x94210000U},
    Marker{Isa::ppc_be, 4, 0xFFFF0003U, 0xF8210001U},
    Marker{Isa::ppc_be, 4, 0xFFFFFFFFU, 0x60000000U},
};

constexpr bool big_endian(Isa isa) { return isa == Isa::mips_be || isa == Isa::ppc_be || isa == Isa::s390x; }
constexpr Isa other_order(Isa isa) {
  return isa == Isa::mips_be ? Isa::mips_le : isa == Isa::ppc_be ? Isa::ppc_le : isa;
}

using Counts = std::array<std::uint32_t, isa_count>;

void count_word(const Marker& m, std::uint32_t le, std::uint32_t be, Counts& counts) {
  const std::uint32_t own = big_endian(m.isa) ? be : le;
  if ((own & m.mask) == m.value) ++counts[static_cast<std::size_t>(m.isa)];
  if (const Isa twin = other_order(m.isa); twin != m.isa && (le & m.mask) == m.value) {
    ++counts[static_cast<std::size_t>(twin)];
  }
}

// Per top byte of a word read in little- (bit 0) or big-endian order (bit 1): whether a
// 4-byte-aligned marker may match, so that most words cost two table reads.
constexpr std::array<std::uint8_t, 256> TOP_BYTES = [] {
  std::array<std::uint8_t, 256> t{};
  for (const Marker& m : MARKERS) {
    if (m.width != 4 || m.isa == Isa::thumb2 || m.isa == Isa::riscv) continue;
    const auto top = static_cast<std::size_t>(m.value >> 24);
    t[top] = static_cast<std::uint8_t>(t[top] | (big_endian(m.isa) ? 2U : 1U) | (other_order(m.isa) != m.isa ? 1U : 0U));
  }
  return t;
}();

Counts count_block(std::span<const std::uint8_t> b, std::uint64_t base) {
  Counts counts{};
  const std::uint8_t* p = b.data();
  const std::size_t n = b.size();
  const auto bump = [&](Isa isa) { ++counts[static_cast<std::size_t>(isa)]; };
  for (std::size_t i = detail::aligned_start(base, 2); i + 2 <= n; i += 2) {
    const std::uint16_t h = detail::le16(p + i);
    if (h == 0x4770U) bump(Isa::thumb2);
    if (h == 0x8082U) bump(Isa::riscv);
    // s390x: br %r14; stmg/lmg %rX, %r15, D(%r15) (EB rF F0dd 00 24/04).
    if (h == 0xFE07U) bump(Isa::s390x);
    if (p[i] == 0xEBU && i + 6 <= n && (p[i + 1] & 0x0FU) == 0x0FU && (p[i + 2] & 0xF0U) == 0xF0U &&
        p[i + 4] == 0 && (p[i + 5] == 0x24U || p[i + 5] == 0x04U)) {
      bump(Isa::s390x);
    }
    if (i + 4 > n) continue;
    // T32 push.w/pop.w and the RISC-V frame instructions at any 2-byte boundary.
    if ((h == 0xE92DU && (p[i + 3] & 0x40U) != 0) || (h == 0xE8BDU && (p[i + 3] & 0x80U) != 0)) bump(Isa::thumb2);
    if ((p[i] & 0x7FU) == 0x13U || (p[i] & 0x7FU) == 0x23U || (p[i] & 0x7FU) == 0x03U || p[i] == 0x67U) {
      const std::uint32_t le = detail::le32(p + i);
      for (const Marker& m : MARKERS) {
        if (m.isa == Isa::riscv && m.width == 4 && (le & m.mask) == m.value) bump(Isa::riscv);
      }
    }
    if (((base + i) & 3U) != 0) continue;
    if ((TOP_BYTES[p[i + 3]] & 1U) == 0 && (TOP_BYTES[p[i]] & 2U) == 0) continue;
    const std::uint32_t le = detail::le32(p + i);
    const std::uint32_t be = detail::be32(p + i);
    for (const Marker& m : MARKERS) {
      if (m.width == 4 && m.isa != Isa::thumb2 && m.isa != Isa::riscv) count_word(m, le, be, counts);
    }
  }
  // x86: endbr64/endbr32; push rbp; mov rbp, rsp (and the 32-bit form); sub/add rsp, imm8;
  // ret before padding; pop rbp; ret.
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    const std::uint8_t a = p[i], c = p[i + 1], d = p[i + 2], e = p[i + 3];
    const bool hit = (a == 0xF3 && c == 0x0F && d == 0x1E && (e == 0xFA || e == 0xFB)) ||
                     (a == 0x55 && c == 0x48 && d == 0x89 && e == 0xE5) || (a == 0x55 && c == 0x89 && d == 0xE5) ||
                     (a == 0x48 && c == 0x83 && (d == 0xEC || d == 0xC4)) || (a == 0xC3 && (c == 0x90 || c == 0xCC)) ||
                     (a == 0x5D && c == 0xC3);
    if (hit) ++counts[static_cast<std::size_t>(Isa::x86)];
  }
  return counts;
}

}  // namespace

std::array<std::uint32_t, isa_count> isa_markers(std::span<const std::uint8_t> bytes, std::uint64_t base) {
  return count_block(bytes, base);
}

IsaMask plausible_isas(std::span<const std::uint8_t> bytes, std::uint64_t base) {
  IsaMask found = 0;
  for (std::size_t at = 0; at < bytes.size(); at += plausibility_block) {
    const auto block = bytes.subspan(at, std::min(plausibility_block, bytes.size() - at));
    const Counts counts = count_block(block, base + at);
    // Code has a function edge every few hundred bytes; random bytes give about one marker
    // in 16 KiB per set, text none.
    const std::uint32_t need = std::max<std::uint32_t>(6, static_cast<std::uint32_t>(block.size() / 4096));
    for (std::size_t k = 0; k < isa_count; ++k) {
      if (counts[k] >= need) found |= isa_bit(static_cast<Isa>(k));
    }
  }
  // A32 and T32 mix in one program: either names both.
  constexpr auto arm = static_cast<IsaMask>(isa_bit(Isa::arm32) | isa_bit(Isa::thumb2));
  if ((found & arm) != 0) found |= arm;
  return found;
}

}  // namespace tabscout::code
