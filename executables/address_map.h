// Where a file offset is loaded: the sections of an ELF, PE or Mach-O file (thin or fat),
// read from its headers, and the virtual address and section name of any offset they hold.
//
//   SpanAccess input(bytes);
//   if (auto map = read_address_map(input))
//     if (auto at = map->locate(find.offset)) print(at->address, at->section);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabscout::front {

// Random access to an input's bytes. Headers are read through it piece by piece (ELF section
// headers usually sit at the end of the file), never the whole input.
class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual std::uint64_t size() const = 0;
  // Copies up to out.size() bytes from `offset`; returns the count, fewer (or 0) at the end.
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// An input held in memory.
class SpanAccess final : public RandomAccess {
 public:
  explicit SpanAccess(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A stretch of the file that is loaded at `address`.
struct Section {
  std::string name;  // ".text", "__TEXT,__const", "x86_64:__TEXT,__text", "LOAD[0]"
  std::uint64_t file_offset = 0;
  std::uint64_t size = 0;  // bytes in the file, > 0
  std::uint64_t address = 0;
};

struct Placement {
  std::uint64_t address;
  std::string_view section;  // points into the map, valid as long as the map lives
};

class AddressMap {
 public:
  // Drops empty sections and those whose file or address range wraps; keeps the rest in file
  // order. Where sections overlap, an offset belongs to the one that starts first, and among
  // those starting at one offset to the smallest.
  AddressMap(std::string format, std::vector<Section> sections);

  // The section holding the offset and the address it is loaded at, or nothing.
  std::optional<Placement> locate(std::uint64_t file_offset) const;
  // "elf32-be", "elf64-le", "pe32", "pe32+", "macho32-le", "macho64-be", "macho-fat", ...
  std::string_view format() const noexcept { return format_; }
  // The sections in file order (offset, then size).
  std::span<const Section> sections() const noexcept { return sections_; }

 private:
  // A part of one section that no earlier section claims: the pieces are disjoint and sorted.
  struct Piece {
    std::uint64_t first;  // file offsets, both inclusive: a piece may end at the last offset
    std::uint64_t last;
    std::uint64_t address;  // of `first`
    std::size_t section;
  };
  std::string format_;
  std::vector<Section> sections_;
  std::vector<Piece> pieces_;
};

// The address map of an ELF (32 or 64 bit, either byte order), PE32 or PE32+, or Mach-O (32 or
// 64 bit, either byte order, or a fat file of such slices). Nothing for any other input or for
// headers that do not hold together; a map without sections for a file with no loaded bytes.
// ELF files are mapped by their allocated sections, or by their PT_LOAD segments ("LOAD[i]")
// where the section table is absent or unusable; relocatable objects give each section
// address 0, so their addresses are offsets into the section, as disassemblers show them.
std::optional<AddressMap> read_address_map(const RandomAccess& input);

}  // namespace tabscout::front
