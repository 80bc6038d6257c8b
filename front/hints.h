// What the run tells the user besides its finds: inputs that -z would have looked inside.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tabscout::front {

// Whether a file's first bytes are those of an archive or a compressed file that -z opens:
// zip, tar, cpio, ar (deb), 7-Zip, rar, cab, xar, ISO 9660, gzip, bzip2, xz, lzip, zstd, lz4,
// compress. Executables (which may carry an archive) are not.
bool looks_like_archive(std::span<const std::uint8_t> head) noexcept;

// "tabscout: 2 inputs are archives or compressed; -z scans their members\n".
std::string archive_hint(std::uint64_t inputs);

}  // namespace tabscout::front
