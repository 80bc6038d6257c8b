// ELF: the allocated sections that have bytes in the file, named from the section-name table;
// without a usable section table, the loadable segments.
#include <string>

#include "executables/binary_reader.h"

namespace tabscout::front::detail {

namespace {

constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint64_t SHF_ALLOC = 0x2;
constexpr std::uint32_t PT_LOAD = 1;
constexpr std::uint16_t SHN_XINDEX = 0xffff;  // the name table's index is in section 0's sh_link
constexpr std::uint16_t PN_XNUM = 0xffff;     // the segment count is in section 0's sh_info
// Section counts beyond 65535 come from section 0; real files stay far below this.
constexpr std::uint64_t SECTION_LIMIT = std::uint64_t{1} << 22;

// Holds the fields that read_sections and read_segments need from the ELF header, widened to 64
// bits so both classes share one path; wide marks a 64-bit file.
struct Header {
  bool wide = false;
  std::uint64_t section_table = 0;
  std::uint64_t section_count = 0;
  std::uint64_t section_entry = 0;
  std::uint64_t name_table_index = 0;
  std::uint64_t segment_table = 0;
  std::uint64_t segment_count = 0;
  std::uint64_t segment_entry = 0;
};

// One section header with its 32-bit fields widened, so 32- and 64-bit tables are read into the
// same shape.
struct SectionHeader {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t flags = 0;
  std::uint64_t address = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
  std::uint32_t info = 0;
};

// These are the minimum entry sizes of the two classes. table_fits refuses smaller entry sizes, so
// each record read of an entry stays inside that entry.
std::uint64_t section_header_size(bool wide) { return wide ? 64 : 40; }
std::uint64_t segment_header_size(bool wide) { return wide ? 56 : 32; }

// Decodes the header at `at` in the reader's byte order, using the 64-byte or the 40-byte layout;
// a short read gives nothing.
std::optional<SectionHeader> section_header(const Reader& reader, bool wide, std::uint64_t at) {
  if (wide) {
    const auto h = reader.record<64>(at);
    if (!h) return std::nullopt;
    return SectionHeader{h->u32<0>(),  h->u32<4>(),  h->u64<8>(),  h->u64<16>(),
                         h->u64<24>(), h->u64<32>(), h->u32<40>(), h->u32<44>()};
  }
  const auto h = reader.record<40>(at);
  if (!h) return std::nullopt;
  return SectionHeader{h->u32<0>(),  h->u32<4>(),  h->u32<8>(),  h->u32<12>(),
                       h->u32<16>(), h->u32<20>(), h->u32<24>(), h->u32<28>()};
}

// Reads table offsets, entry sizes and counts from the header at offset 0. The counts go into
// 16-bit locals first, so that the escape values are recognised before they are widened.
std::optional<Header> read_header(const Reader& reader, bool wide) {
  Header h;
  h.wide = wide;
  std::uint16_t section_count = 0;
  std::uint16_t name_table_index = 0;
  std::uint16_t segment_count = 0;
  if (wide) {
    const auto r = reader.record<64>(0);
    if (!r) return std::nullopt;
    h.segment_table = r->u64<32>();
    h.section_table = r->u64<40>();
    h.segment_entry = r->u16<54>();
    segment_count = r->u16<56>();
    h.section_entry = r->u16<58>();
    section_count = r->u16<60>();
    name_table_index = r->u16<62>();
  } else {
    const auto r = reader.record<52>(0);
    if (!r) return std::nullopt;
    h.segment_table = r->u32<28>();
    h.section_table = r->u32<32>();
    h.segment_entry = r->u16<42>();
    segment_count = r->u16<44>();
    h.section_entry = r->u16<46>();
    section_count = r->u16<48>();
    name_table_index = r->u16<50>();
  }
  h.section_count = section_count;
  h.name_table_index = name_table_index;
  h.segment_count = segment_count;
  // Counts too large for the header live in section 0 (extended numbering).
  if (h.section_table != 0 && h.section_entry >= section_header_size(wide) &&
      (section_count == 0 || name_table_index == SHN_XINDEX || segment_count == PN_XNUM)) {
    const auto first = section_header(reader, wide, h.section_table);
    if (section_count == 0) h.section_count = first ? first->size : 0;
    // If section 0 cannot be read, the name index is set to the section count. read_sections
    // refuses that as out of range, while a zero section count simply yields no sections.
    if (name_table_index == SHN_XINDEX) h.name_table_index = first ? first->link : h.section_count;
    if (segment_count == PN_XNUM) h.segment_count = first ? first->info : 0;
  }
  return h;
}

// Whether a table of `count` entries of `entry` bytes (at least `minimum`) lies in the file.
bool table_fits(const Reader& reader, std::uint64_t at, std::uint64_t count, std::uint64_t entry,
                std::uint64_t minimum) {
  // The count is capped before any multiplication, so a huge count taken from section 0 is refused
  // early. The product is then checked for overflow, and the whole table must lie in the file.
  if (entry < minimum || count > SECTION_LIMIT) return false;
  const auto bytes = checked_multiply(count, entry);
  return bytes && within(at, *bytes, reader.size());
}

// Nothing when the table is malformed; no sections when there is no table.
std::optional<std::vector<Section>> read_sections(const Reader& reader, const Header& h,
                                                  std::uint64_t address_limit) {
  std::vector<Section> sections;
  // A missing table is not an error: an empty list lets read_elf fall back to the segments.
  if (h.section_table == 0 || h.section_count == 0) return sections;
  if (!table_fits(reader, h.section_table, h.section_count, h.section_entry, section_header_size(h.wide)))
    return std::nullopt;

  // Index 0 means "no name table"; any other index must name a table inside the file.
  std::uint64_t names_offset = 0;
  std::uint64_t names_size = 0;
  if (h.name_table_index != 0) {
    // An index past the table makes the whole table count as malformed, not merely nameless.
    if (h.name_table_index >= h.section_count) return std::nullopt;
    // The index is below the count and the table fits in the file, so this offset cannot overflow.
    const auto names = section_header(reader, h.wide, h.section_table + h.name_table_index * h.section_entry);
    if (!names || !within(names->offset, names->size, reader.size())) return std::nullopt;
    names_offset = names->offset;
    names_size = names->size;
  }

  // All headers first, then the names: reading both in turn would trade the cached block
  // back and forth between the two tables.
  std::vector<SectionHeader> loaded;
  for (std::uint64_t k = 0; k < h.section_count; ++k) {
    const auto s = section_header(reader, h.wide, h.section_table + k * h.section_entry);
    if (!s) return std::nullopt;
    // Keeps only sections that are loaded into memory and have bytes in the file: SHF_ALLOC marks
    // loaded sections, and SHT_NOBITS sections occupy no file bytes.
    if ((s->flags & SHF_ALLOC) != 0 && s->type != SHT_NOBITS && s->size != 0) loaded.push_back(*s);
  }
  for (const SectionHeader& s : loaded) {
    std::string name;
    // A name offset outside the name table leaves the name empty. name_at stops at the table's
    // end, so an unterminated last name is cut there.
    if (s.name < names_size) name = reader.name_at(names_offset + s.name, names_offset + names_size);
    add_section(sections, std::move(name), s.offset, s.size, s.address, address_limit, reader.size());
  }
  return sections;
}

std::optional<std::vector<Section>> read_segments(const Reader& reader, const Header& h,
                                                  std::uint64_t address_limit) {
  std::vector<Section> segments;
  if (h.segment_table == 0 || h.segment_count == 0) return segments;
  if (!table_fits(reader, h.segment_table, h.segment_count, h.segment_entry, segment_header_size(h.wide)))
    return std::nullopt;
  // load_index counts only PT_LOAD entries, so the names run LOAD[0], LOAD[1] and on, even when
  // other segment types sit between them.
  std::uint64_t load_index = 0;
  for (std::uint64_t k = 0; k < h.segment_count; ++k) {
    const std::uint64_t at = h.segment_table + k * h.segment_entry;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    // The 64-bit program header puts its flags word right after the type, so offset, address and
    // file size sit at other positions than in the 32-bit layout. The size taken is the file size,
    // not the memory size.
    if (h.wide) {
      const auto p = reader.record<56>(at);
      if (!p) return std::nullopt;
      type = p->u32<0>();
      offset = p->u64<8>();
      address = p->u64<16>();
      size = p->u64<32>();
    } else {
      const auto p = reader.record<32>(at);
      if (!p) return std::nullopt;
      type = p->u32<0>();
      offset = p->u32<4>();
      address = p->u32<8>();
      size = p->u32<16>();
    }
    if (type != PT_LOAD) continue;
    add_section(segments, "LOAD[" + std::to_string(load_index++) + "]", offset, size, address, address_limit,
                reader.size());
  }
  return segments;
}

}  // namespace

std::optional<AddressMap> read_elf(const RandomAccess& input) {
  Reader reader(input);
  // The identification bytes read the same in any byte order. Class 1 or 2 picks 32 or 64 bit,
  // encoding 1 or 2 picks little or big endian, and any other value is refused.
  const auto ident = reader.record<16>(0);
  if (!ident || ident->u8<0>() != 0x7f || ident->u8<1>() != 'E' || ident->u8<2>() != 'L' || ident->u8<3>() != 'F')
    return std::nullopt;
  const std::uint8_t elf_class = ident->u8<4>();
  const std::uint8_t encoding = ident->u8<5>();
  if ((elf_class != 1 && elf_class != 2) || (encoding != 1 && encoding != 2)) return std::nullopt;
  const bool wide = elf_class == 2;
  const bool big = encoding == 2;
  // The byte order must be set before read_header, because every later field depends on it.
  reader.set_endian(big ? Endian::big : Endian::little);
  const auto header = read_header(reader, wide);
  if (!header) return std::nullopt;

  std::string format = std::string(wide ? "elf64-" : "elf32-") + (big ? "be" : "le");
  // In a 32-bit file, add_section drops any section whose address range would pass U32_LIMIT.
  const std::uint64_t address_limit = wide ? U64_LIMIT : U32_LIMIT;
  auto sections = read_sections(reader, *header, address_limit);
  if (sections && !sections->empty()) return AddressMap(std::move(format), std::move(*sections));
  // The segments are still read when the section table was malformed.
  auto segments = read_segments(reader, *header, address_limit);
  if (segments && !segments->empty()) return AddressMap(std::move(format), std::move(*segments));
  // If both readers succeeded but found nothing, the file is taken as an ELF with no loaded bytes
  // and gets an empty map. If either one was malformed and neither gave entries, nothing is
  // returned.
  if (sections && segments) return AddressMap(std::move(format), {});
  return std::nullopt;
}

}  // namespace tabscout::front::detail
