// Executable files built from readable descriptions, for the address-map tests and the fuzz
// seeds: ELF, PE and Mach-O (thin and fat) headers over a filler, each section where the
// description puts it. No binaries are checked in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabscout::testing::images {

using Bytes = std::vector<std::uint8_t>;

// Stores numbers of a width in a byte order, growing the image as needed.
inline void put(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t width, bool big) {
  // Grows the image with zero bytes when the field would end past it, so callers may write beyond
  // the filler. Only the low `width` bytes of `value` are kept.
  if (bytes.size() < at + width) bytes.resize(at + width, 0);
  for (std::size_t k = 0; k < width; ++k) {
    // Big-endian puts the most significant byte first. For example, 0x1234 at width 2 gives 12 34
    // when big and 34 12 when little.
    const std::size_t shift = 8 * (big ? width - 1 - k : k);
    bytes[at + k] = static_cast<std::uint8_t>(value >> shift);
  }
}

// A name in a fixed field, NUL-padded (and cut to the field).
inline void put_name(Bytes& bytes, std::size_t at, const std::string& name, std::size_t field) {
  if (bytes.size() < at + field) bytes.resize(at + field, 0);
  // A name as long as the field or longer fills it with no terminating NUL.
  for (std::size_t k = 0; k < field; ++k) bytes[at + k] = k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0;
}

// Rounds n up to a multiple of `to`, which must be nonzero. For example, round_up(1047, 8) is
// 1048.
inline std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// --- ELF -------------------------------------------------------------------------------

inline constexpr std::uint32_t SHT_PROGBITS = 1;
inline constexpr std::uint32_t SHT_NOBITS = 8;
inline constexpr std::uint64_t SHF_ALLOC = 2;

// Each entry becomes one section header as given. Nothing checks its offset or size against the
// filled contents.
struct ElfSection {
  std::string name;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t address;
  std::uint32_t type = SHT_PROGBITS;
  std::uint64_t flags = SHF_ALLOC;
};

// Each segment becomes a loadable program header with file size equal to memory size and both
// addresses equal to `address`.
struct ElfSegment {  // PT_LOAD
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t address;
};

struct Elf {
  bool wide = true;
  bool big = false;
  // The section-name table is appended right after these bytes. For that to hold, the header and
  // program headers must fit inside them; otherwise put has already grown the image past this
  // size.
  std::size_t contents_size = 0x400;  // header, program headers and section contents
  std::vector<ElfSection> sections;
  std::vector<ElfSegment> segments;
};

// Where the header fields that malformed variants change lie.
struct ElfFields {
  // These are the offsets of e_shoff, e_shnum and e_shstrndx, plus the address width, for the
  // 32-bit and 64-bit headers.
  std::size_t section_table, section_count, name_table_index, word;
};
inline constexpr ElfFields ELF32_FIELDS{32, 48, 50, 4};
inline constexpr ElfFields ELF64_FIELDS{40, 60, 62, 8};

inline std::size_t elf_section_header_size(const Elf& elf) { return elf.wide ? 64 : 40; }

// Layout: header, program headers, contents; then the section-name table; then the section
// headers: [0] null, the described sections, and the name table last.
inline std::size_t elf_section_table(const Elf& elf) {
  // Counts the bytes of the name table that elf_image builds: a leading NUL, ".shstrtab" and its
  // NUL (11 bytes), then each name with its NUL.
  std::size_t names = 1 + std::string(".shstrtab").size() + 1;
  for (const auto& s : elf.sections) names += s.name.size() + 1;
  // The section headers start at the next 8-byte boundary after the name table. For example, 0x400
  // of contents with ".text" and ".data" gives 11 + 6 + 6 = 23 bytes of names, and round_up(1047,
  // 8) = 0x418.
  return round_up(elf.contents_size + names, 8);
}

inline Bytes elf_image(const Elf& elf) {
  const bool big = elf.big;
  const std::size_t word = elf.wide ? 8 : 4;
  Bytes b(elf.contents_size, 0x11);
  const Bytes ident{0x7f, 'E', 'L', 'F', static_cast<std::uint8_t>(elf.wide ? 2 : 1),
                    static_cast<std::uint8_t>(big ? 2 : 1), 1};
  // Zeroes the whole 16-byte identification, so the bytes past the seven written stay zero rather
  // than filler.
  std::fill_n(b.begin(), 16, std::uint8_t{0});
  std::copy(ident.begin(), ident.end(), b.begin());
  const std::size_t header_size = elf.wide ? 64 : 52;
  const std::size_t segment_entry = elf.wide ? 56 : 32;
  const std::size_t section_entry = elf_section_header_size(elf);
  const ElfFields f = elf.wide ? ELF64_FIELDS : ELF32_FIELDS;
  put(b, 16, 2, 2, big);                                 // ET_EXEC
  put(b, 18, elf.wide ? 62 : 20, 2, big);                // x86-64 or PowerPC
  put(b, 20, 1, 4, big);                                 // EV_CURRENT
  put(b, 24, 0, word, big);                              // entry
  // Program headers follow the ELF header directly, or the offset is 0 when there are none.
  put(b, 24 + word, elf.segments.empty() ? 0 : header_size, word, big);  // e_phoff
  put(b, f.section_table, elf_section_table(elf), word, big);
  // The fields from flags through e_shentsize follow e_shoff in the same order at both widths.
  // Only their start moves with the word size.
  put(b, f.section_table + word, 0, 4, big);             // flags
  put(b, f.section_table + word + 4, header_size, 2, big);
  put(b, f.section_table + word + 6, segment_entry, 2, big);
  put(b, f.section_table + word + 8, elf.segments.size(), 2, big);
  put(b, f.section_table + word + 10, section_entry, 2, big);
  // The count covers the null header, the described sections and the name table, which is the last
  // entry (see the next line).
  put(b, f.section_count, elf.sections.size() + 2, 2, big);
  put(b, f.name_table_index, elf.sections.size() + 1, 2, big);

  for (std::size_t k = 0; k < elf.segments.size(); ++k) {
    const auto& p = elf.segments[k];
    const std::size_t at = header_size + k * segment_entry;
    put(b, at, 1, 4, big);  // PT_LOAD
    // The two classes order the program-header fields differently. In 64-bit headers p_flags
    // follows p_type; in 32-bit headers it comes after p_memsz.
    if (elf.wide) {
      put(b, at + 4, 5, 4, big);  // flags R+X
      put(b, at + 8, p.offset, 8, big);
      put(b, at + 16, p.address, 8, big);
      put(b, at + 24, p.address, 8, big);
      put(b, at + 32, p.size, 8, big);
      put(b, at + 40, p.size, 8, big);
      put(b, at + 48, 0x1000, 8, big);
    } else {
      put(b, at + 4, p.offset, 4, big);
      put(b, at + 8, p.address, 4, big);
      put(b, at + 12, p.address, 4, big);
      put(b, at + 16, p.size, 4, big);
      put(b, at + 20, p.size, 4, big);
      put(b, at + 24, 5, 4, big);
      put(b, at + 28, 0x1000, 4, big);
    }
  }

  // The name table: "", the sections' names, ".shstrtab".
  std::vector<std::size_t> name_at;
  // The table begins with a NUL, so offset 0 is the empty name used by the null header.
  Bytes names{0};
  for (const auto& s : elf.sections) {
    // Records each name's offset. With ".text" and ".data" these are 1 and 7, and ".shstrtab" then
    // starts at 13.
    name_at.push_back(names.size());
    names.insert(names.end(), s.name.begin(), s.name.end());
    names.push_back(0);
  }
  const std::size_t own_name = names.size();
  for (char c : std::string(".shstrtab")) names.push_back(static_cast<std::uint8_t>(c));
  names.push_back(0);
  b.insert(b.end(), names.begin(), names.end());
  // Pads with zeros up to the section-header offset that e_shoff already holds. Both use the same
  // size sum.
  b.resize(elf_section_table(elf), 0);

  auto section_header = [&](std::size_t index, std::uint64_t name, std::uint32_t type, std::uint64_t flags,
                            std::uint64_t address, std::uint64_t offset, std::uint64_t size) {
    const std::size_t at = elf_section_table(elf) + index * section_entry;
    // Grows the image to hold this header. Fields not written here, such as link, info and
    // entsize, stay zero.
    b.resize(std::max(b.size(), at + section_entry), 0);
    put(b, at, name, 4, big);
    put(b, at + 4, type, 4, big);
    put(b, at + 8, flags, word, big);
    put(b, at + 8 + word, address, word, big);
    put(b, at + 8 + 2 * word, offset, word, big);
    put(b, at + 8 + 3 * word, size, word, big);
    // Skips the two 4-byte sh_link and sh_info fields to reach sh_addralign.
    put(b, at + 8 + 4 * word + 8, 1, word, big);  // sh_addralign
  };
  section_header(0, 0, 0, 0, 0, 0, 0);
  for (std::size_t k = 0; k < elf.sections.size(); ++k) {
    const auto& s = elf.sections[k];
    section_header(k + 1, name_at[k], s.type, s.flags, s.address, s.offset, s.size);
  }
  // Type 3 is a string table. Its data starts where the contents end, as appended above.
  section_header(elf.sections.size() + 1, own_name, 3, 0, 0, elf.contents_size, names.size());
  return b;
}

// --- PE --------------------------------------------------------------------------------

struct PeSection {
  std::string name;  // longer than 8 characters: kept in the COFF string table
  std::uint32_t raw_pointer;
  std::uint32_t raw_size;
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;
};

struct Pe {
  bool plus = false;  // PE32+
  std::uint64_t image_base = 0x400000;
  // At least 0x200 bytes are needed, because the zeroed header area below is written over that
  // many bytes.
  std::size_t size = 0x800;  // headers and raw data; a string table follows if needed
  std::vector<PeSection> sections;
};

inline constexpr std::size_t PE_HEADER = 0x40;  // e_lfanew
inline std::size_t pe_optional_size(const Pe& pe) { return pe.plus ? 0xf0 : 0xe0; }
// The section table follows the 4-byte signature, the 20-byte COFF header and the optional header.
// That is 0x144 for PE32 and 0x154 for PE32+.
inline std::size_t pe_section_table(const Pe& pe) { return PE_HEADER + 24 + pe_optional_size(pe); }

inline Bytes pe_image(const Pe& pe) {
  Bytes b(pe.size, 0x11);
  // Zeroes the headers up to SizeOfHeaders. Section-header fields left unwritten below read as
  // zero only inside this area, and with these offsets only the first four section headers fit in
  // it.
  std::fill_n(b.begin(), 0x200, std::uint8_t{0});
  put(b, 0, 0x5a4d, 2, false);  // "MZ"
  put(b, 0x3c, PE_HEADER, 4, false);
  put(b, PE_HEADER, 0x00004550, 4, false);  // "PE\0\0"
  const std::size_t coff = PE_HEADER + 4;
  put(b, coff, pe.plus ? 0x8664 : 0x14c, 2, false);
  put(b, coff + 2, pe.sections.size(), 2, false);
  put(b, coff + 16, pe_optional_size(pe), 2, false);
  put(b, coff + 18, pe.plus ? 0x22 : 0x102, 2, false);  // executable image
  const std::size_t opt = coff + 20;
  std::uint64_t image_size = 0x1000;
  for (const auto& s : pe.sections)
    image_size = std::max<std::uint64_t>(image_size, round_up(s.virtual_address + s.virtual_size, 0x1000));
  put(b, opt, pe.plus ? 0x20b : 0x10b, 2, false);
  // PE32 has BaseOfData at offset 24, so ImageBase moves to 28 there and is 4 bytes wide.
  if (pe.plus)
    put(b, opt + 24, pe.image_base, 8, false);
  else
    put(b, opt + 28, pe.image_base, 4, false);
  put(b, opt + 32, 0x1000, 4, false);  // SectionAlignment
  put(b, opt + 36, 0x200, 4, false);   // FileAlignment
  put(b, opt + 40, 4, 2, false);       // operating system version
  put(b, opt + 48, 4, 2, false);       // subsystem version
  put(b, opt + 56, image_size, 4, false);
  put(b, opt + 60, 0x200, 4, false);  // SizeOfHeaders
  put(b, opt + 68, 3, 2, false);      // console subsystem
  // NumberOfRvaAndSizes is set to 16. The 16 directory entries themselves stay zero.
  put(b, opt + (pe.plus ? 108 : 92), 16, 4, false);  // data directories

  // The string table begins with its own 4-byte length, so the first name lands at offset 4.
  Bytes strings(4, 0);
  for (std::size_t k = 0; k < pe.sections.size(); ++k) {
    const auto& s = pe.sections[k];
    const std::size_t at = pe_section_table(pe) + 40 * k;
    std::string field = s.name;
    if (s.name.size() > 8) {
      // A long name is referred to as "/" plus its decimal offset. For example, an 11-character
      // name first gives "/4", and the next long one gets "/16".
      field = std::string(1, '/').append(std::to_string(strings.size()));
      strings.insert(strings.end(), s.name.begin(), s.name.end());
      strings.push_back(0);
    }
    put_name(b, at, field, 8);
    put(b, at + 8, s.virtual_size, 4, false);
    put(b, at + 12, s.virtual_address, 4, false);
    put(b, at + 16, s.raw_size, 4, false);
    put(b, at + 20, s.raw_pointer, 4, false);
    put(b, at + 36, 0x40000040, 4, false);  // initialised data, readable
  }
  // The string table is appended only when some name needed it.
  if (strings.size() > 4) {
    // The symbol count stays zero from the header fill, so the string table begins right at this
    // pointer.
    put(b, coff + 8, b.size(), 4, false);  // PointerToSymbolTable: no symbols, then the strings
    // The length written counts the 4-byte length field itself.
    put(strings, 0, strings.size(), 4, false);
    b.insert(b.end(), strings.begin(), strings.end());
  }
  return b;
}

// --- Mach-O ----------------------------------------------------------------------------

inline constexpr std::uint32_t S_ZEROFILL = 1;
inline constexpr std::int32_t CPU_X86_64 = 0x01000007;
inline constexpr std::int32_t CPU_ARM64 = 0x0100000c;
inline constexpr std::int32_t CPU_I386 = 7;
inline constexpr std::int32_t CPU_PPC = 18;

struct MachoSection {
  std::string segment;
  std::string name;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t address;
  std::uint32_t flags = 0;
};

struct Macho {
  bool wide = true;
  bool big = false;
  std::int32_t cpu = CPU_X86_64;
  std::size_t size = 0x400;
  std::vector<MachoSection> sections;  // grouped into one segment command per segment name
};

inline constexpr std::size_t MACHO_COMMANDS_SIZE = 20;  // field offsets in the header
inline constexpr std::size_t MACHO_COMMAND_COUNT = 16;

inline Bytes macho_image(const Macho& m) {
  const bool big = m.big;
  const std::size_t word = m.wide ? 8 : 4;
  // The 64-bit header carries a trailing reserved word, which is why it is 32 bytes.
  const std::size_t header = m.wide ? 32 : 28;
  const std::size_t segment_size = m.wide ? 72 : 56;
  const std::size_t section_size = m.wide ? 80 : 68;
  Bytes b(m.size, 0x11);
  std::vector<std::string> segments;
  for (const auto& s : m.sections)
    if (std::find(segments.begin(), segments.end(), s.segment) == segments.end()) segments.push_back(s.segment);

  std::size_t at = header;
  for (const auto& segment : segments) {
    std::vector<MachoSection> own;
    for (const auto& s : m.sections)
      if (s.segment == segment) own.push_back(s);
    std::uint64_t low_address = UINT64_MAX, high_address = 0, low_offset = UINT64_MAX, high_offset = 0;
    for (const auto& s : own) {
      low_address = std::min(low_address, s.address);
      high_address = std::max(high_address, s.address + s.size);
      // The low byte of the flags is the section type. Zero-fill sections widen the address range
      // but take no file bytes.
      if ((s.flags & 0xff) != S_ZEROFILL) {
        low_offset = std::min(low_offset, s.offset);
        high_offset = std::max(high_offset, s.offset + s.size);
      }
    }
    // A segment made only of zero-fill sections gets file offset 0 and file size 0. For example,
    // __text (address 0x1000, size 0x100, offset 0x400) with a zero-fill section at 0x2000 of size
    // 0x80 gives vmaddr 0x1000, vmsize 0x1080, fileoff 0x400 and filesize 0x100.
    if (low_offset == UINT64_MAX) low_offset = high_offset = 0;
    const std::size_t command_size = segment_size + own.size() * section_size;
    // The command is LC_SEGMENT_64 (0x19) or LC_SEGMENT (1).
    put(b, at, m.wide ? 0x19 : 0x1, 4, big);
    put(b, at + 4, command_size, 4, big);
    put_name(b, at + 8, segment, 16);
    put(b, at + 24, low_address, word, big);
    put(b, at + 24 + word, high_address - low_address, word, big);
    put(b, at + 24 + 2 * word, low_offset, word, big);
    put(b, at + 24 + 3 * word, high_offset - low_offset, word, big);
    put(b, at + 24 + 4 * word, 7, 4, big);  // maximum protection
    put(b, at + 28 + 4 * word, 5, 4, big);  // initial protection
    put(b, at + 32 + 4 * word, own.size(), 4, big);
    put(b, at + 36 + 4 * word, 0, 4, big);
    for (std::size_t k = 0; k < own.size(); ++k) {
      const auto& s = own[k];
      const std::size_t sa = at + segment_size + k * section_size;
      put_name(b, sa, s.name, 16);
      put_name(b, sa + 16, s.segment, 16);
      put(b, sa + 32, s.address, word, big);
      put(b, sa + 32 + word, s.size, word, big);
      // After address and size, every field is 4 bytes at both widths.
      const std::size_t rest = sa + 32 + 2 * word;  // offset, align, reloff, nreloc, flags, reserved
      put(b, rest, s.offset, 4, big);
      put(b, rest + 4, 0, 4, big);
      put(b, rest + 8, 0, 4, big);
      put(b, rest + 12, 0, 4, big);
      put(b, rest + 16, s.flags, 4, big);
      // Zeroes the reserved words to the end of the section entry: two in 32-bit, three in 64-bit.
      for (std::size_t r = rest + 20; r < sa + section_size; r += 4) put(b, r, 0, 4, big);
    }
    at += command_size;
  }
  // The header is written last because sizeofcmds is known only once every command is placed. The
  // magic follows the chosen byte order, like every other field.
  put(b, 0, m.wide ? 0xfeedfacf : 0xfeedface, 4, big);
  put(b, 4, static_cast<std::uint32_t>(m.cpu), 4, big);
  // The subtype is 0 for arm64 and 3 for the other CPUs.
  put(b, 8, m.cpu == CPU_ARM64 ? 0 : 3, 4, big);  // subtype "all"
  put(b, 12, 2, 4, big);                          // MH_EXECUTE
  put(b, MACHO_COMMAND_COUNT, segments.size(), 4, big);
  put(b, MACHO_COMMANDS_SIZE, at - header, 4, big);
  put(b, 24, 0, 4, big);
  if (m.wide) put(b, 28, 0, 4, big);
  return b;
}

struct FatSlice {
  std::int32_t cpu;
  std::uint64_t offset;
  Bytes image;
};

// A fat file: big-endian header and arch table (fat_arch, or fat_arch_64), then the slices.
inline Bytes fat_image(const std::vector<FatSlice>& slices, bool wide = false) {
  Bytes b(8, 0);
  // The second magic selects 64-bit arch entries. The whole fat header is big-endian whatever the
  // slices use.
  put(b, 0, wide ? 0xcafebabf : 0xcafebabe, 4, true);
  put(b, 4, slices.size(), 4, true);
  const std::size_t entry = wide ? 32 : 20;
  for (std::size_t k = 0; k < slices.size(); ++k) {
    const auto& s = slices[k];
    const std::size_t at = 8 + k * entry;
    put(b, at, static_cast<std::uint32_t>(s.cpu), 4, true);
    put(b, at + 4, s.cpu == CPU_ARM64 ? 0 : 3, 4, true);
    if (wide) {
      put(b, at + 8, s.offset, 8, true);
      put(b, at + 16, s.image.size(), 8, true);
      // This is the alignment exponent, which is 12 for 4096-byte alignment.
      put(b, at + 24, 12, 4, true);  // alignment 2^12
      put(b, at + 28, 0, 4, true);
    } else {
      put(b, at + 8, s.offset, 4, true);
      put(b, at + 12, s.image.size(), 4, true);
      put(b, at + 16, 12, 4, true);
    }
  }
  for (const auto& s : slices) {
    if (b.size() < s.offset + s.image.size()) b.resize(s.offset + s.image.size(), 0);
    // Slices are copied at their given offsets, and gaps between them stay zero. Offsets must lie
    // past the arch table at 8 + count × entry, or a slice overwrites it. Where slices overlap,
    // the later one wins.
    std::copy(s.image.begin(), s.image.end(), b.begin() + static_cast<std::ptrdiff_t>(s.offset));
  }
  return b;
}

}  // namespace tabscout::testing::images
