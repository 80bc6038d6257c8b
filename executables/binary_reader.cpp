/*
 * Implements the Reader's one-block cache and the helpers the format readers share. Reads of at
 * most a block go through the cached block, and larger ones go straight to the input. add_section
 * applies the same bounds as the AddressMap constructor, plus the format's address limit and a cut
 * at the input's end.
 */
#include "executables/binary_reader.h"

#include <algorithm>
#include <cstring>

namespace tabscout::front::detail {

namespace {

// Large enough for an ELF section table of a few hundred entries in one read, small enough
// that reading back and forth between two tables stays cheap.
constexpr std::size_t BLOCK_SIZE = std::size_t{16} << 10;

}  // namespace

std::size_t Reader::read_fully(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t got = input_.read_at(offset + done, out.subspan(done));
    // Stops at the first empty read, so the caller gets a short count instead of a loop that never
    // ends.
    if (got == 0) break;
    // The min keeps the count in range even if an input reports more bytes than were asked.
    done += std::min(got, out.size() - done);
  }
  return done;
}

bool Reader::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (out.empty()) return true;
  if (!within(offset, out.size(), size_)) return false;
  if (out.size() > BLOCK_SIZE) return read_fully(offset, out) == out.size();
  // The cache serves a request only if it lies wholly within the bytes the last block really
  // holds. block_length_ can be below BLOCK_SIZE near the end of the input or after a short read.
  const bool cached = offset >= block_start_ && offset - block_start_ <= block_length_ &&
                      out.size() <= block_length_ - (offset - block_start_);
  if (!cached) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_SIZE, size_ - offset));
    if (block_.size() < length) block_.resize(length);
    block_start_ = offset;
    block_length_ = read_fully(offset, std::span(block_).first(length));
    // The new block starts at offset, so a short read that cannot cover out fails the call; the
    // shortened block stays cached.
    if (block_length_ < out.size()) return false;
  }
  std::memcpy(out.data(), block_.data() + (offset - block_start_), out.size());
  return true;
}

std::string Reader::name_at(std::uint64_t offset, std::uint64_t end) const {
  end = std::min(end, size_);
  if (offset >= end) return {};
  std::array<std::uint8_t, NAME_LIMIT> field{};
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(NAME_LIMIT, end - offset));
  if (!read(offset, std::span(field).first(length))) return {};
  return printable_name(std::span(field).first(length));
}

std::string printable_name(std::span<const std::uint8_t> field) {
  std::string name;
  for (const std::uint8_t byte : field) {
    if (byte == 0) break;
    name.push_back(byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '?');
  }
  return name;
}

void add_section(std::vector<Section>& sections, std::string name, std::uint64_t file_offset,
                 std::uint64_t size, std::uint64_t address, std::uint64_t address_limit,
                 std::uint64_t input_size) {
  if (size == 0 || file_offset >= input_size) return;
  if (size - 1 > U64_LIMIT - file_offset) return;
  if (address > address_limit || size - 1 > address_limit - address) return;
  // The size is cut to what the input holds: 0x100 bytes at offset 0xf80 of a 0x1000-byte input
  // keep 0x80. The address check above uses the uncut size.
  sections.push_back({std::move(name), file_offset, std::min(size, input_size - file_offset), address});
}

}  // namespace tabscout::front::detail
