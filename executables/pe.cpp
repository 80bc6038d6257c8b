// PE32 and PE32+: each section's raw data is loaded at ImageBase + VirtualAddress.
#include <charconv>
#include <string>

#include "executables/binary_reader.h"

namespace tabscout::front::detail {

namespace {

constexpr std::uint16_t DOS_MAGIC = 0x5a4d;         // "MZ"
constexpr std::uint32_t PE_SIGNATURE = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t PE32_MAGIC = 0x10b;
constexpr std::uint16_t PE32_PLUS_MAGIC = 0x20b;
constexpr std::uint64_t SECTION_HEADER_SIZE = 40;
constexpr std::uint64_t SYMBOL_SIZE = 18;

struct SectionHeader {
  std::string name;
  std::uint32_t virtual_size = 0;
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_pointer = 0;
};

// A name of the form "/123" is an offset into the COFF string table (which follows the symbol
// table, and starts with its own size); anything unreadable keeps the short form.
std::string long_name(const Reader& reader, const std::string& short_name, std::uint64_t symbol_table,
                      std::uint64_t symbol_count) {
  if (short_name.size() < 2 || short_name[0] != '/' || symbol_table == 0) return short_name;
  std::uint64_t offset = 0;
  const char* digits_end = short_name.data() + short_name.size();
  const auto [end, error] = std::from_chars(short_name.data() + 1, digits_end, offset);
  if (error != std::errc{} || end != digits_end) return short_name;
  const auto symbols = checked_multiply(symbol_count, SYMBOL_SIZE);
  const auto strings = symbols ? checked_add(symbol_table, *symbols) : std::nullopt;
  if (!strings) return short_name;
  const auto table = reader.record<4>(*strings);
  if (!table || offset < 4 || offset >= table->u32<0>()) return short_name;
  const auto table_end = checked_add(*strings, table->u32<0>());
  std::string name = reader.name_at(*strings + offset, table_end ? *table_end : reader.size());
  return name.empty() ? short_name : name;
}

}  // namespace

std::optional<AddressMap> read_pe(const RandomAccess& input) {
  const Reader reader(input, Endian::little);
  const auto dos = reader.record<64>(0);
  if (!dos || dos->u16<0>() != DOS_MAGIC) return std::nullopt;
  const std::uint64_t pe = dos->u32<0x3c>();
  // The signature and the COFF file header.
  const auto coff = reader.record<24>(pe);
  if (!coff || coff->u32<0>() != PE_SIGNATURE) return std::nullopt;
  const std::uint64_t section_count = coff->u16<6>();
  const std::uint64_t symbol_table = coff->u32<12>();
  const std::uint64_t symbol_count = coff->u32<16>();
  const std::uint64_t optional_size = coff->u16<20>();

  // The optional header: its magic and ImageBase, which ends at byte 32 in both kinds.
  const std::uint64_t optional_header = pe + 24;
  const auto optional = reader.record<32>(optional_header);
  if (!optional || optional_size < 32) return std::nullopt;
  std::string format;
  std::uint64_t image_base = 0;
  std::uint64_t address_limit = 0;
  if (optional->u16<0>() == PE32_MAGIC) {
    format = "pe32";
    image_base = optional->u32<28>();
    address_limit = U32_LIMIT;
  } else if (optional->u16<0>() == PE32_PLUS_MAGIC) {
    format = "pe32+";
    image_base = optional->u64<24>();
    address_limit = U64_LIMIT;
  } else {
    return std::nullopt;
  }

  const std::uint64_t table = optional_header + optional_size;
  if (!within(table, section_count * SECTION_HEADER_SIZE, reader.size())) return std::nullopt;
  std::vector<SectionHeader> headers;
  for (std::uint64_t k = 0; k < section_count; ++k) {
    const auto s = reader.record<40>(table + k * SECTION_HEADER_SIZE);
    if (!s) return std::nullopt;
    headers.push_back({printable_name(s->bytes<0, 8>()), s->u32<8>(), s->u32<12>(), s->u32<16>(), s->u32<20>()});
  }

  std::vector<Section> sections;
  for (SectionHeader& s : headers) {
    // Raw data is padded to the file alignment; only VirtualSize bytes of it are loaded.
    std::uint64_t size = s.raw_size;
    if (s.virtual_size != 0 && s.virtual_size < size) size = s.virtual_size;
    if (s.raw_pointer == 0 || size == 0) continue;
    const auto address = checked_add(image_base, s.virtual_address);
    if (!address) continue;
    add_section(sections, long_name(reader, s.name, symbol_table, symbol_count), s.raw_pointer, size, *address,
                address_limit, reader.size());
  }
  return AddressMap(std::move(format), std::move(sections));
}

}  // namespace tabscout::front::detail
