#include "inputs/embedded.h"

#include <array>
#include <vector>

namespace tabscout::front {

namespace {

constexpr std::array<std::uint32_t, 256> crc32_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr auto CRC32 = crc32_table();

std::uint32_t crc32(std::span<const std::uint8_t> bytes) noexcept {
  std::uint32_t c = 0xFFFFFFFFU;
  for (const std::uint8_t b : bytes) c = CRC32[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) noexcept {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) noexcept {
  return le32(b, at) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) noexcept {
  std::size_t i = 0;
  for (const std::uint8_t m : magic)
    if (bytes[i++] != m) return false;
  return true;
}

// Deflate, no reserved flag bits, a compression-level byte and an operating system gzip writes.
bool gzip_header(std::span<const std::uint8_t> b) noexcept {
  return starts_with(b, {0x1f, 0x8b, 0x08}) && (b[3] & 0xe0) == 0 && (b[8] == 0 || b[8] == 2 || b[8] == 4) &&
         (b[9] <= 13 || b[9] == 255);
}

// The stream flags are covered by a CRC-32 of their own.
bool xz_header(std::span<const std::uint8_t> b) noexcept {
  return starts_with(b, {0xfd, '7', 'z', 'X', 'Z', 0x00}) && b[6] == 0 && (b[7] & 0xf0) == 0 &&
         crc32(b.subspan(6, 2)) == le32(b, 8);
}

// The header of LZMA-alone (13 bytes, also that of UEFI's LZMA sections): the properties lc=3,
// lp=0, pb=2 every encoder uses by default, a dictionary size an encoder picks, a size that is
// unknown or below 4 GiB, and the range coder's first byte, always 0. The dictionary sizes are
// those libarchive accepts, so that every stream found here also opens.
bool lzma_header(std::span<const std::uint8_t> b) noexcept {
  if (b[0] != 0x5d || b[13] != 0) return false;
  const std::uint32_t dictionary = le32(b, 1);
  const std::uint64_t size = le64(b, 5);
  const bool unknown_size = size == ~std::uint64_t{0};
  if (!unknown_size && (size == 0 || size >> 32 != 0)) return false;
  const bool power_of_two = dictionary >= 0x1000 && dictionary <= 0x08000000 && (dictionary & (dictionary - 1)) == 0;
  const bool whole_mebibytes = unknown_size && dictionary >= 0x00300000 && dictionary <= 0x03F00000 &&
                               (dictionary & 0xFFFFF) == 0;
  return power_of_two || whole_mebibytes;
}

// The frame header (no reserved bit, a window of at most 2 GiB) and the first block's header
// (not of the reserved type, at most 128 KiB).
bool zstd_header(std::span<const std::uint8_t> b) noexcept {
  if (!starts_with(b, {0x28, 0xb5, 0x2f, 0xfd})) return false;
  const std::uint8_t descriptor = b[4];
  if ((descriptor & 0x08) != 0) return false;
  const bool single_segment = (descriptor & 0x20) != 0;
  std::size_t at = 5;
  if (!single_segment) {
    if ((b[at] >> 3) > 21) return false;  // window exponent: 2^(10+21) at most
    ++at;
  }
  constexpr std::array<std::size_t, 4> dictionary_bytes{0, 1, 2, 4};
  at += dictionary_bytes[descriptor & 3];
  const unsigned size_flag = descriptor >> 6;
  at += size_flag == 0 ? (single_segment ? 1 : 0) : (std::size_t{1} << size_flag);
  const std::uint32_t block = static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
                              static_cast<std::uint32_t>(b[at + 2]) << 16;
  const unsigned type = (block >> 1) & 3;
  return type != 3 && (block >> 3) <= (std::uint32_t{1} << 17);
}

// "BZh", a block size of 1 to 9, then a block's magic (the digits of pi) or the end's (of
// its square root).
bool bzip2_header(std::span<const std::uint8_t> b) noexcept {
  if (!starts_with(b, {'B', 'Z', 'h'}) || b[3] < '1' || b[3] > '9') return false;
  return starts_with(b.subspan(4), {0x31, 0x41, 0x59, 0x26, 0x53, 0x59}) ||
         starts_with(b.subspan(4), {0x17, 0x72, 0x45, 0x38, 0x50, 0x90});
}

// The frame format (version 1, no reserved bit, a block size of 64 KiB to 4 MiB), or the legacy
// one that Linux kernels use (a first block no larger than an 8 MiB block can compress to).
bool lz4_header(std::span<const std::uint8_t> b) noexcept {
  if (starts_with(b, {0x04, 0x22, 0x4d, 0x18}))
    return (b[4] & 0xc2) == 0x40 && (b[5] & 0x8f) == 0 && (b[5] >> 4) >= 4;
  if (starts_with(b, {0x02, 0x21, 0x4c, 0x18})) {
    const std::uint32_t block = le32(b, 4);
    return block != 0 && block <= (8U << 20) + (8U << 20) / 255 + 16;
  }
  return false;
}

}  // namespace

std::optional<StreamFormat> stream_starting_at(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() < STREAM_HEADER_BYTES) return std::nullopt;
  switch (bytes[0]) {
    case 0x1f:
      if (gzip_header(bytes)) return StreamFormat::gzip;
      break;
    case 0xfd:
      if (xz_header(bytes)) return StreamFormat::xz;
      break;
    case 0x5d:
      if (lzma_header(bytes)) return StreamFormat::lzma;
      break;
    case 0x28:
      if (zstd_header(bytes)) return StreamFormat::zstd;
      break;
    case 'B':
      if (bzip2_header(bytes)) return StreamFormat::bzip2;
      break;
    case 0x02:
    case 0x04:
      if (lz4_header(bytes)) return StreamFormat::lz4;
      break;
    default:
      break;
  }
  return std::nullopt;
}

namespace {

// The frame header, then block headers up to the last block, then the checksum if flagged.
std::optional<std::uint64_t> zstd_length(const StreamBytes& read) {
  std::array<std::uint8_t, 18> header{};
  if (read(0, header).value_or(0) < 6) return std::nullopt;
  const std::uint8_t descriptor = header[4];
  const bool single_segment = (descriptor & 0x20) != 0;
  constexpr std::array<std::uint64_t, 4> dictionary_bytes{0, 1, 2, 4};
  const unsigned size_flag = descriptor >> 6;
  std::uint64_t at = 5 + (single_segment ? 0 : 1) + dictionary_bytes[descriptor & 3] +
                     (size_flag == 0 ? (single_segment ? 1 : 0) : (std::uint64_t{1} << size_flag));
  for (;;) {
    std::array<std::uint8_t, 3> block{};
    if (read(at, block).value_or(0) < block.size()) return std::nullopt;
    const std::uint32_t h = static_cast<std::uint32_t>(block[0]) | static_cast<std::uint32_t>(block[1]) << 8 |
                            static_cast<std::uint32_t>(block[2]) << 16;
    const unsigned type = (h >> 1) & 3;
    if (type == 3) return std::nullopt;
    at += 3 + (type == 1 ? 1 : h >> 3);  // an RLE block holds one byte
    if ((h & 1) != 0) break;
  }
  return at + ((descriptor & 0x04) != 0 ? 4 : 0);
}

// The first stream footer after the header: the header's flags, its own CRC-32, and "YZ".
std::optional<std::uint64_t> xz_length(const StreamBytes& read) {
  std::array<std::uint8_t, 12> header{};
  if (read(0, header).value_or(0) < header.size()) return std::nullopt;
  std::vector<std::uint8_t> chunk(64 * 1024);
  for (std::uint64_t at = 12;;) {
    const std::size_t got = read(at, chunk).value_or(0);
    if (got < 12) return std::nullopt;
    const std::span<const std::uint8_t> bytes(chunk.data(), got);
    for (std::size_t i = 0; i + 12 <= got; i += 4) {  // a footer lies on a multiple of 4
      const auto footer = bytes.subspan(i, 12);
      if (footer[10] == 'Y' && footer[11] == 'Z' && footer[8] == header[6] && footer[9] == header[7] &&
          crc32(footer.subspan(4, 6)) == le32(footer, 0))
        return at + i + 12;
    }
    if (got < chunk.size()) return std::nullopt;
    at += got - 8;  // overlapping by a footer less 4, keeping `at` a multiple of 4
  }
}

}  // namespace

std::optional<std::uint64_t> stream_length(StreamFormat format, const StreamBytes& bytes) {
  if (format == StreamFormat::zstd) return zstd_length(bytes);
  if (format == StreamFormat::xz) return xz_length(bytes);
  return std::nullopt;
}

std::string_view stream_suffix(StreamFormat format) noexcept {
  switch (format) {
    case StreamFormat::gzip: return "gz";
    case StreamFormat::xz: return "xz";
    case StreamFormat::lzma: return "lzma";
    case StreamFormat::zstd: return "zst";
    case StreamFormat::bzip2: return "bz2";
    case StreamFormat::lz4: return "lz4";
  }
  return "";
}

}  // namespace tabscout::front
