// Mach-O, 32 and 64 bit in either byte order: the sections of the segment load commands that
// have bytes in the file. Fat files: every Mach-O slice, its sections named after its CPU.
#include <string>

#include "executables/binary_reader.h"

namespace tabscout::front::detail {

namespace {

// The magics are compared as read little-endian. MH_MAGIC therefore means a little-endian file,
// and the byte-swapped MH_CIGAM means a big-endian one.
constexpr std::uint32_t MH_MAGIC = 0xfeedface;
constexpr std::uint32_t MH_MAGIC_64 = 0xfeedfacf;
constexpr std::uint32_t MH_CIGAM = 0xcefaedfe;
constexpr std::uint32_t MH_CIGAM_64 = 0xcffaedfe;
// The fat magics are compared as read big-endian, the fixed byte order of the fat header.
constexpr std::uint32_t FAT_MAGIC = 0xcafebabe;
constexpr std::uint32_t FAT_MAGIC_64 = 0xcafebabf;
constexpr std::uint32_t LC_SEGMENT = 0x1;
constexpr std::uint32_t LC_SEGMENT_64 = 0x19;
// The low byte of a section's flags holds its type, which zerofill compares against the three
// zero-fill types.
constexpr std::uint32_t SECTION_TYPE = 0xff;
constexpr std::uint32_t S_ZEROFILL = 0x1;
constexpr std::uint32_t S_GB_ZEROFILL = 0xc;
constexpr std::uint32_t S_THREAD_LOCAL_ZEROFILL = 0x12;
// A Java class file also starts with 0xcafebabe, followed by its version numbers, which read
// as an arch count of 45 or more; real fat files hold a handful of slices.
constexpr std::uint32_t SLICE_LIMIT = 30;

// These bits are ORed into a CPU type to mark its 64-bit variant and its 64-bit variant with
// 32-bit pointers; cpu_name matches the combined values.
constexpr std::int32_t CPU_ARCH_ABI64 = 0x01000000;
constexpr std::int32_t CPU_ARCH_ABI64_32 = 0x02000000;
constexpr std::int32_t CPU_TYPE_X86 = 7;
constexpr std::int32_t CPU_TYPE_ARM = 12;
constexpr std::int32_t CPU_TYPE_POWERPC = 18;

// The bytes of one slice of a fat file, seen as a file of its own.
class SliceAccess final : public RandomAccess {
 public:
  // Keeps a reference to whole, which must outlive the SliceAccess; the offsets it takes are
  // relative to the slice start.
  SliceAccess(const RandomAccess& whole, std::uint64_t start, std::uint64_t size)
      : whole_(whole), start_(start), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset >= size_) return 0;
    // Reads are clipped at the slice's end, so a thin reader never sees bytes of the next slice;
    // read_fat has already checked that the slice lies within the file.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
    return whole_.read_at(start_ + offset, out.first(count));
  }

 private:
  const RandomAccess& whole_;
  std::uint64_t start_;
  std::uint64_t size_;
};

bool zerofill(std::uint32_t flags) {
  const std::uint32_t type = flags & SECTION_TYPE;
  return type == S_ZEROFILL || type == S_GB_ZEROFILL || type == S_THREAD_LOCAL_ZEROFILL;
}

std::string section_name(std::span<const std::uint8_t, 16> segment, std::span<const std::uint8_t, 16> section) {
  return printable_name(segment) + "," + printable_name(section);
}

// Appends the sections of one thin Mach-O; returns its format, or nothing if it is not one.
std::optional<std::string> read_thin(const RandomAccess& input, std::vector<Section>& sections) {
  // The magic is first read little-endian, and which of the four values it matches gives both the
  // width and the byte order.
  Reader reader(input, Endian::little);
  const auto magic_record = reader.record<4>(0);
  if (!magic_record) return std::nullopt;
  const std::uint32_t magic = magic_record->u32<0>();
  bool wide = false;
  if (magic == MH_MAGIC || magic == MH_CIGAM) {
    wide = false;
  } else if (magic == MH_MAGIC_64 || magic == MH_CIGAM_64) {
    wide = true;
  } else {
    return std::nullopt;
  }
  const bool big = magic == MH_CIGAM || magic == MH_CIGAM_64;
  reader.set_endian(big ? Endian::big : Endian::little);
  const auto header = reader.record<28>(0);
  if (!header) return std::nullopt;
  // The command count and total size sit at the same positions in both widths, so 28 bytes serve
  // for both. The commands start after the header, at 28 or 32 bytes.
  const std::uint64_t command_count = header->u32<16>();
  const std::uint64_t commands_size = header->u32<20>();
  const std::uint64_t commands = wide ? 32 : 28;
  if (!within(commands, commands_size, reader.size())) return std::nullopt;
  const std::uint64_t commands_end = commands + commands_size;

  const std::uint64_t segment_size = wide ? 72 : 56;
  const std::uint64_t section_size = wide ? 80 : 68;
  const std::uint64_t address_limit = wide ? U64_LIMIT : U32_LIMIT;
  std::uint64_t at = commands;
  for (std::uint64_t k = 0; k < command_count; ++k) {
    const auto command = reader.record<8>(at);
    // Each command must lie wholly inside the stated command area as well as inside the file.
    if (!command || !within(at, 8, commands_end)) return std::nullopt;
    const std::uint64_t command_size = command->u32<4>();
    if (command_size < 8 || !within(at, command_size, commands_end)) return std::nullopt;
    const std::uint32_t kind = command->u32<0>();
    // Only the segment command of the file's own width is read; every other command, including the
    // other width's segment command, is skipped by its size.
    if ((kind == LC_SEGMENT_64 && wide) || (kind == LC_SEGMENT && !wide)) {
      if (command_size < segment_size) return std::nullopt;
      std::uint64_t section_count = 0;
      if (wide) {
        const auto segment = reader.record<72>(at);
        if (!segment) return std::nullopt;
        section_count = segment->u32<64>();
      } else {
        const auto segment = reader.record<56>(at);
        if (!segment) return std::nullopt;
        section_count = segment->u32<48>();
      }
      // The section headers must fit in the command: a 64-bit command of 232 bytes holds at most
      // (232 - 72) / 80 = 2 sections.
      if (section_count > (command_size - segment_size) / section_size) return std::nullopt;
      for (std::uint64_t s = 0; s < section_count; ++s) {
        const std::uint64_t section_at = at + segment_size + s * section_size;
        std::string name;
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        std::uint32_t flags = 0;
        if (wide) {
          const auto r = reader.record<80>(section_at);
          if (!r) return std::nullopt;
          // The section name comes first in the header and the segment name second, so the name is
          // built as segment,section.
          name = section_name(r->bytes<16, 16>(), r->bytes<0, 16>());
          address = r->u64<32>();
          size = r->u64<40>();
          // The 64-bit header also keeps the file offset in 32 bits.
          offset = r->u32<48>();
          flags = r->u32<64>();
        } else {
          const auto r = reader.record<68>(section_at);
          if (!r) return std::nullopt;
          name = section_name(r->bytes<16, 16>(), r->bytes<0, 16>());
          address = r->u32<32>();
          size = r->u32<36>();
          offset = r->u32<40>();
          flags = r->u32<56>();
        }
        // Zero-fill sections occupy no file bytes; sections at file offset 0 are skipped as well.
        if (zerofill(flags) || offset == 0) continue;
        add_section(sections, std::move(name), offset, size, address, address_limit, reader.size());
      }
    }
    // command_size is at least 8, so the walk always moves forward.
    at += command_size;
  }
  return std::string(wide ? "macho64-" : "macho32-") + (big ? "be" : "le");
}

// The top byte of the subtype holds capability bits and is masked off before comparing. Unknown
// types appear as "cpu" followed by the decimal type value.
std::string cpu_name(std::int32_t type, std::int32_t subtype) {
  const std::int32_t plain_subtype = subtype & 0x00ffffff;
  switch (type) {
    case CPU_TYPE_X86: return "i386";
    case CPU_TYPE_X86 | CPU_ARCH_ABI64: return plain_subtype == 8 ? "x86_64h" : "x86_64";
    case CPU_TYPE_ARM: return "arm";
    case CPU_TYPE_ARM | CPU_ARCH_ABI64: return plain_subtype == 2 ? "arm64e" : "arm64";
    case CPU_TYPE_ARM | CPU_ARCH_ABI64_32: return "arm64_32";
    case CPU_TYPE_POWERPC: return "ppc";
    case CPU_TYPE_POWERPC | CPU_ARCH_ABI64: return "ppc64";
    default: return "cpu" + std::to_string(type);
  }
}

// One fat arch entry: the CPU type and subtype, and the slice's offset and size within the whole
// file.
struct Slice {
  std::int32_t type;
  std::int32_t subtype;
  std::uint64_t offset;
  std::uint64_t size;
};

// The arch entries follow the 8-byte fat header, 20 bytes each, or 32 bytes each in the 64-bit
// form.
std::optional<AddressMap> read_fat(const RandomAccess& input, bool wide) {
  const Reader reader(input, Endian::big);
  const auto header = reader.record<8>(0);
  if (!header) return std::nullopt;
  const std::uint32_t count = header->u32<4>();
  // A fat header with no slices is refused, as is one claiming more than SLICE_LIMIT.
  if (count == 0 || count > SLICE_LIMIT) return std::nullopt;
  std::vector<Slice> slices;
  for (std::uint64_t k = 0; k < count; ++k) {
    Slice slice{};
    if (wide) {
      const auto arch = reader.record<32>(8 + k * 32);
      if (!arch) return std::nullopt;
      slice = {static_cast<std::int32_t>(arch->u32<0>()), static_cast<std::int32_t>(arch->u32<4>()),
               arch->u64<8>(), arch->u64<16>()};
    } else {
      const auto arch = reader.record<20>(8 + k * 20);
      if (!arch) return std::nullopt;
      slice = {static_cast<std::int32_t>(arch->u32<0>()), static_cast<std::int32_t>(arch->u32<4>()),
               arch->u32<8>(), arch->u32<12>()};
    }
    // A single slice reaching past the file makes the whole fat file count as malformed.
    if (!within(slice.offset, slice.size, reader.size())) return std::nullopt;
    slices.push_back(slice);
  }

  // Slices that are not Mach-O (the members of a fat static library, say) map nothing.
  std::vector<Section> sections;
  bool any_slice = false;
  for (const Slice& slice : slices) {
    std::vector<Section> own;
    // own is discarded for any slice that read_thin refuses, even if it had gathered sections
    // before failing.
    if (!read_thin(SliceAccess(input, slice.offset, slice.size), own)) continue;
    any_slice = true;
    const std::string prefix = cpu_name(slice.type, slice.subtype) + ":";
    for (Section& s : own) {
      // The prefix turns a name into something like "arm64:__TEXT,__text", so slices with equal
      // section names stay apart.
      s.name.insert(0, prefix);
      // read_thin gave offsets within the slice; adding the slice start turns them into file
      // offsets, while the addresses are left as they are.
      s.file_offset += slice.offset;  // within the file: the slice is
      sections.push_back(std::move(s));
    }
  }
  // At least one slice must be a Mach-O, even one without sections; otherwise the input is not
  // taken as a fat Mach-O.
  if (!any_slice) return std::nullopt;
  return AddressMap("macho-fat", std::move(sections));
}

}  // namespace

// Fat magics are compared big-endian. Anything else is tried as a thin file, which recognises its
// own magic in either byte order.
std::optional<AddressMap> read_macho(const RandomAccess& input) {
  const auto magic = Reader(input, Endian::big).record<4>(0);
  if (!magic) return std::nullopt;
  if (magic->u32<0>() == FAT_MAGIC) return read_fat(input, false);
  if (magic->u32<0>() == FAT_MAGIC_64) return read_fat(input, true);
  std::vector<Section> sections;
  auto format = read_thin(input, sections);
  if (!format) return std::nullopt;
  return AddressMap(std::move(*format), std::move(sections));
}

}  // namespace tabscout::front::detail
