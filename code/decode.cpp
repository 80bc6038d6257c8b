/*
 * Picks instruction sets from an executable's header and runs the per-ISA decoders with a sink
 * that keeps every value. isas_of_header() checks the magic of ELF, PE, thin Mach-O and fat Mach-O
 * in turn and hands the bytes to a format reader, falling back to all_isas when nothing is
 * recognised. decode_immediates() wraps the caller's callback in CallbackSink and calls
 * detail::decode_isa once per selected ISA.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "code/code.h"
#include "code/decoders.h"

namespace tabscout::code {

// names.at() throws std::out_of_range for an Isa value past the last enumerator instead of reading
// out of bounds.
std::string_view isa_name(Isa isa) {
  static constexpr std::array<std::string_view, isa_count> names{
      "x86", "aarch64", "arm32", "thumb2", "riscv", "mips", "mipsel", "ppc", "ppc64le", "s390x"};
  return names.at(static_cast<std::size_t>(isa));
}

namespace {

// Returns 0 for a read past the end, so callers see a truncated header as 0: for example, a PE
// signature that reads 0 fails the check and falls back to all_isas.
std::uint32_t read32(std::span<const std::uint8_t> b, std::size_t at, bool big) {
  if (at + 4 > b.size()) return 0;
  return detail::word(b.data() + at, big);
}
std::uint16_t read16(std::span<const std::uint8_t> b, std::size_t at, bool big) {
  if (at + 2 > b.size()) return 0;
  return big ? static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]) : static_cast<std::uint16_t>((b[at + 1] << 8) | b[at]);
}

// b[5] is EI_DATA (2 means big-endian) and e_machine is at offset 18, so 20 bytes are needed; an
// unknown machine gives all_isas.
IsaMask elf_isas(std::span<const std::uint8_t> b) {
  if (b.size() < 20) return all_isas;
  const bool big = b[5] == 2;
  switch (read16(b, 18, big)) {
    case 3:    // EM_386
    case 62:   // EM_X86_64
      return isa_bit(Isa::x86);
    case 40:   // EM_ARM: A32 and T32 mix in one program
      return isa_bit(Isa::arm32) | isa_bit(Isa::thumb2);
    case 183:  // EM_AARCH64
      return isa_bit(Isa::aarch64);
    case 243:  // EM_RISCV
      return isa_bit(Isa::riscv);
    case 8:    // EM_MIPS, either byte order
      return isa_bit(big ? Isa::mips_be : Isa::mips_le);
    case 10:   // EM_MIPS_RS3_LE
      return isa_bit(Isa::mips_le);
    case 20:   // EM_PPC
    case 21:   // EM_PPC64
      return isa_bit(big ? Isa::ppc_be : Isa::ppc_le);
    case 22:   // EM_S390
      return isa_bit(Isa::s390x);
    default:
      return all_isas;
  }
}

// The 32-bit word at 0x3C locates the "PE\0\0" signature; the COFF machine field follows it 4
// bytes later.
IsaMask pe_isas(std::span<const std::uint8_t> b) {
  const std::uint32_t pe = read32(b, 0x3C, false);
  if (pe == 0 || pe > b.size() || read32(b, pe, false) != 0x00004550U) return all_isas;
  switch (read16(b, pe + 4, false)) {
    case 0x014C: case 0x8664: return isa_bit(Isa::x86);
    case 0xAA64: return isa_bit(Isa::aarch64);
    case 0x01C0: case 0x01C2: case 0x01C4: return isa_bit(Isa::arm32) | isa_bit(Isa::thumb2);
    case 0x5032: case 0x5064: case 0x5128: return isa_bit(Isa::riscv);
    case 0x0166: case 0x0169: return isa_bit(Isa::mips_le);
    case 0x01F0: case 0x01F1: return isa_bit(Isa::ppc_le);
    default: return all_isas;
  }
}

// Returns 0 for an unknown cputype, so the thin path can fall back to all_isas and the fat loop
// can OR slices without adding bits.
IsaMask macho_cpu(std::uint32_t cpu, bool big_order) {
  switch (cpu) {
    case 7: case 0x01000007U: return isa_bit(Isa::x86);
    case 12: return isa_bit(Isa::arm32) | isa_bit(Isa::thumb2);
    case 0x0100000CU: case 0x0200000CU: return isa_bit(Isa::aarch64);
    case 18: case 0x01000012U: return isa_bit(big_order ? Isa::ppc_be : Isa::ppc_le);
    default: return 0;
  }
}

}  // namespace

IsaMask isas_of_header(std::span<const std::uint8_t> b) {
  if (b.size() >= 20 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') return elf_isas(b);
  if (b.size() >= 0x40 && b[0] == 'M' && b[1] == 'Z') return pe_isas(b);
  const std::uint32_t magic = read32(b, 0, false);
  if (magic == 0xFEEDFACEU || magic == 0xFEEDFACFU || magic == 0xCEFAEDFEU || magic == 0xCFFAEDFEU) {
    // The magic is read little-endian, so a byte-reversed magic means the header fields are stored
    // big-endian.
    const bool big = magic == 0xCEFAEDFEU || magic == 0xCFFAEDFEU;  // stored big-endian
    const IsaMask m = macho_cpu(read32(b, 4, big), big);
    return m != 0 ? m : all_isas;
  }
  if (magic == 0xBEBAFECAU) {  // fat Mach-O, big-endian; Java class files share the magic
    const std::uint32_t count = read32(b, 4, true);
    // A slice count of 0 or above 16 is not taken as a fat header and gives all_isas.
    if (count == 0 || count > 16) return all_isas;
    IsaMask m = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
      // Each fat_arch entry is 20 bytes, starting after the 8-byte header, with cputype first; a
      // read past the end gives 0, which adds no bit.
      const std::uint32_t cpu = read32(b, 8 + 20 * static_cast<std::size_t>(k), true);
      // Slices of PowerPC Macs are big-endian; all others little-endian.
      m |= macho_cpu(cpu, cpu == 18 || cpu == 0x01000012U);
    }
    return m != 0 ? m : all_isas;
  }
  return all_isas;
}

namespace {
// Answering yes to every filter query, with a high table of all ones, makes the decoders report
// every candidate they build.
struct CallbackSink {
  const std::function<void(const Immediate&)>& out;
  static bool want32(std::uint32_t) { return true; }
  static bool want64(std::uint64_t) { return true; }
  static bool whole64() { return true; }
  static const std::uint8_t* high_table() {
    static const std::vector<std::uint8_t> ones(std::size_t{1} << 16, 1);
    return ones.data();
  }
  void hit(Isa isa, std::uint64_t offset, std::uint64_t value, std::uint8_t bits) const {
    out(Immediate{offset, value, bits, isa});
  }
};
}  // namespace

void decode_immediates(std::span<const std::uint8_t> bytes, std::uint64_t base, IsaMask isas,
                       const std::function<void(const Immediate&)>& out) {
  CallbackSink sink{out};
  // Runs the ISAs in Isa order, so the output is grouped by ISA in that order.
  for (std::size_t k = 0; k < isa_count; ++k) {
    const auto isa = static_cast<Isa>(k);
    if ((isas & isa_bit(isa)) != 0) detail::decode_isa(isa, bytes, base, sink);
  }
}

}  // namespace tabscout::code
