/*
 * Builds the offset-to-address lookup behind read_address_map. The constructor filters and sorts
 * the sections, then cuts them into disjoint pieces, so that locate can binary-search one sorted
 * vector. read_address_map picks the format reader from the first four bytes; input that is
 * neither ELF nor MZ goes to the Mach-O reader, which refuses what it does not recognise.
 * SpanAccess serves reads from a span in memory.
 */
#include "executables/address_map.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "executables/binary_reader.h"

namespace tabscout::front {

// An offset at or past the end gives 0, and a read near the end is cut short: 10 bytes asked at
// offset 96 of a 100-byte input copy 4.
std::size_t SpanAccess::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset >= bytes_.size()) return 0;
  const auto start = static_cast<std::size_t>(offset);
  const std::size_t count = std::min(out.size(), bytes_.size() - start);
  if (count > 0) std::memcpy(out.data(), bytes_.data() + start, count);
  return count;
}

AddressMap::AddressMap(std::string format, std::vector<Section> sections) : format_(std::move(format)) {
  constexpr auto top = detail::U64_LIMIT;
  // Comparing size - 1 lets a section end on the very last offset: offset U64_LIMIT with size 1 is
  // kept, while size 2 is dropped.
  std::erase_if(sections, [](const Section& s) {
    return s.size == 0 || s.size - 1 > top - s.file_offset || s.size - 1 > top - s.address;
  });
  std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) {
    return a.file_offset != b.file_offset ? a.file_offset < b.file_offset : a.size < b.size;
  });
  sections_ = std::move(sections);

  // Each section claims what no section before it (in file order) holds. The sections start
  // in increasing order, so what is already claimed ends at the largest last byte so far.
  std::optional<std::uint64_t> claimed_last;
  for (std::size_t k = 0; k < sections_.size(); ++k) {
    const Section& s = sections_[k];
    const std::uint64_t last = s.file_offset + (s.size - 1);
    std::uint64_t first = s.file_offset;
    if (claimed_last) {
      // A section lying wholly inside what is already claimed adds no piece.
      if (last <= *claimed_last) continue;
      first = std::max(first, *claimed_last + 1);
    }
    // A section at 0x100..0x1ff after one ending at 0x17f gives the piece 0x180..0x1ff, and its
    // address moves forward by the same 0x80.
    pieces_.push_back({first, last, s.address + (first - s.file_offset), k});
    claimed_last = last;
  }
}

std::optional<Placement> AddressMap::locate(std::uint64_t file_offset) const {
  auto after = std::upper_bound(pieces_.begin(), pieces_.end(), file_offset,
                                [](std::uint64_t offset, const Piece& p) { return offset < p.first; });
  // upper_bound finds the first piece starting after the offset. The piece before it is the only
  // candidate, and the offset may still fall in a gap past that piece's end.
  if (after == pieces_.begin()) return std::nullopt;
  const Piece& piece = *std::prev(after);
  if (file_offset > piece.last) return std::nullopt;
  return Placement{piece.address + (file_offset - piece.first), sections_[piece.section].name};
}

std::optional<AddressMap> read_address_map(const RandomAccess& input) {
  std::array<std::uint8_t, 4> magic{};
  if (input.size() < magic.size() || !detail::Reader(input).read(0, magic)) return std::nullopt;
  if (magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') return detail::read_elf(input);
  if (magic[0] == 'M' && magic[1] == 'Z') return detail::read_pe(input);
  return detail::read_macho(input);
}

}  // namespace tabscout::front
