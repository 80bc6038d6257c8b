// Shared by the executable-format readers: bounds-checked, overflow-safe reads of header
// records through RandomAccess, and the per-format entry points behind read_address_map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "executables/address_map.h"

namespace tabscout::front::detail {

inline constexpr std::uint64_t U32_LIMIT = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint64_t U64_LIMIT = std::numeric_limits<std::uint64_t>::max();
// Section names longer than this are cut: they are shown, not matched.
inline constexpr std::size_t NAME_LIMIT = 255;

enum class Endian : std::uint8_t { little, big };

inline std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  if (b > U64_LIMIT - a) return std::nullopt;
  return a + b;
}

inline std::optional<std::uint64_t> checked_multiply(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > U64_LIMIT / a) return std::nullopt;
  return a * b;
}

// Whether [offset, offset + length) lies inside [0, size), without forming offset + length.
inline bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// A header record of N bytes read whole; fields are decoded at fixed positions, checked
// against N at compile time.
template <std::size_t N>
class Record {
 public:
  Record(const std::array<std::uint8_t, N>& bytes, Endian endian) : bytes_(bytes), endian_(endian) {}

  template <std::size_t At>
  std::uint8_t u8() const {
    static_assert(At < N);
    return bytes_[At];
  }
  template <std::size_t At>
  std::uint16_t u16() const {
    static_assert(At + 2 <= N);
    return static_cast<std::uint16_t>(number(At, 2));
  }
  template <std::size_t At>
  std::uint32_t u32() const {
    static_assert(At + 4 <= N);
    return static_cast<std::uint32_t>(number(At, 4));
  }
  template <std::size_t At>
  std::uint64_t u64() const {
    static_assert(At + 8 <= N);
    return number(At, 8);
  }
  template <std::size_t At, std::size_t Length>
  std::span<const std::uint8_t, Length> bytes() const {
    static_assert(At + Length <= N);
    return std::span<const std::uint8_t, N>(bytes_).template subspan<At, Length>();
  }

 private:
  std::uint64_t number(std::size_t at, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t index = endian_ == Endian::big ? at + k : at + width - 1 - k;
      value = (value << 8) | bytes_[index];
    }
    return value;
  }

  std::array<std::uint8_t, N> bytes_;
  Endian endian_;
};

// Reads through a one-block cache, so that a table of thousands of small headers costs a few
// large reads of the input.
class Reader {
 public:
  explicit Reader(const RandomAccess& input, Endian endian = Endian::little)
      : input_(input), size_(input.size()), endian_(endian) {}

  std::uint64_t size() const { return size_; }
  Endian endian() const { return endian_; }
  void set_endian(Endian endian) { endian_ = endian; }

  // Fills `out` from `offset`; false unless every byte is there.
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;

  template <std::size_t N>
  std::optional<Record<N>> record(std::uint64_t offset) const {
    std::array<std::uint8_t, N> bytes{};
    if (!read(offset, bytes)) return std::nullopt;
    return Record<N>(bytes, endian_);
  }

  // The NUL-terminated name at `offset`, read no further than `end` (nor NAME_LIMIT bytes),
  // made printable.
  std::string name_at(std::uint64_t offset, std::uint64_t end) const;

 private:
  std::size_t read_fully(std::uint64_t offset, std::span<std::uint8_t> out) const;

  const RandomAccess& input_;
  std::uint64_t size_;
  Endian endian_;
  mutable std::vector<std::uint8_t> block_;
  mutable std::size_t block_length_ = 0;
  mutable std::uint64_t block_start_ = 0;
};

// A name field up to its first NUL, with every byte outside printable ASCII shown as '?':
// names come from untrusted headers and end up on terminals and in reports.
std::string printable_name(std::span<const std::uint8_t> field);

// Appends a section unless it holds no bytes, starts past the input, or its file or address
// range wraps (addresses beyond `address_limit`, the format's last address, count as wrapped).
// The part beyond the input's end is cut off.
void add_section(std::vector<Section>& sections, std::string name, std::uint64_t file_offset,
                 std::uint64_t size, std::uint64_t address, std::uint64_t address_limit,
                 std::uint64_t input_size);

// The formats; each returns nothing when the input is not of its format or is malformed.
std::optional<AddressMap> read_elf(const RandomAccess& input);
std::optional<AddressMap> read_pe(const RandomAccess& input);
std::optional<AddressMap> read_macho(const RandomAccess& input);  // thin or fat

}  // namespace tabscout::front::detail
