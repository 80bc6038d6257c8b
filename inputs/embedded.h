// Compressed streams embedded at any offset of plain bytes (firmware images, kernels, boot
// images): their starts, recognised from the stream headers alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace tabscout::front {

enum class StreamFormat : std::uint8_t { gzip, xz, lzma, zstd, bzip2, lz4 };

// The bytes a header check looks at: a start closer than this to the end of the bytes is no
// stream worth opening.
inline constexpr std::size_t STREAM_HEADER_BYTES = 32;

// The first bytes of the headers below: a quick test before the whole check.
inline constexpr std::array<bool, 256> STREAM_FIRST_BYTES = [] {
  std::array<bool, 256> first{};
  for (const int b : {0x1f, 0xfd, 0x5d, 0x28, int{'B'}, 0x02, 0x04}) first[static_cast<std::size_t>(b)] = true;
  return first;
}();

// The format of a stream starting at `bytes[0]`, if its header is checked strictly enough that
// random bytes pass it rarely (about once in 2^32 positions or less).
std::optional<StreamFormat> stream_starting_at(std::span<const std::uint8_t> bytes) noexcept;

// Reads the bytes from an offset of the stream (0: its first byte); the count read, 0 at the end.
using StreamBytes = std::function<std::optional<std::size_t>(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Where an xz stream or a zstd frame ends, found from its structure: their decoders take what
// follows for the next stream and fail on it, losing what they decoded last. Nothing for the
// other formats (their readers stop at their end) and for a stream whose end is not found.
std::optional<std::uint64_t> stream_length(StreamFormat format, const StreamBytes& bytes);

// The usual file suffix of the format, without the dot: "gz", "xz", "lzma", "zst", "bz2", "lz4".
std::string_view stream_suffix(StreamFormat format) noexcept;

}  // namespace tabscout::front
