#include "front/hints.h"

#include <array>
#include <string_view>

namespace tabscout::front {
namespace {

bool has(std::span<const std::uint8_t> head, std::size_t at, std::string_view magic) noexcept {
  if (head.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (head[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

}  // namespace

bool looks_like_archive(std::span<const std::uint8_t> head) noexcept {
  using namespace std::string_view_literals;
  // Magic numbers at the start, as each format's own documentation gives them.
  constexpr std::array starts{
      "PK\x03\x04"sv,                    // zip, jar, apk
      "PK\x05\x06"sv,                    // an empty zip
      "!<arch>\n"sv,                     // ar, deb
      "7z\xbc\xaf\x27\x1c"sv,            // 7-Zip
      "Rar!\x1a\x07"sv,                  // rar
      "MSCF"sv,                          // cab
      "xar!"sv,                          // xar
      "070701"sv, "070702"sv, "070707"sv,  // cpio (new, crc, odc)
      "\xc7\x71"sv, "\x71\xc7"sv,        // cpio (binary)
      "\x1f\x8b"sv,                      // gzip
      "BZh"sv,                           // bzip2
      "\xfd" "7zXZ\x00"sv,               // xz
      "LZIP"sv,                          // lzip
      "\x28\xb5\x2f\xfd"sv,              // zstd
      "\x04\x22\x4d\x18"sv,              // lz4
      "\x1f\x9d"sv,                      // compress
  };
  for (const std::string_view magic : starts)
    if (has(head, 0, magic)) return true;
  return has(head, 257, "ustar") || has(head, 32769, "CD001");  // tar, ISO 9660
}

std::string archive_hint(std::uint64_t inputs) {
  return "tabscout: " + std::to_string(inputs) +
         (inputs == 1 ? " input is an archive or compressed; -z scans its members\n"
                      : " inputs are archives or compressed; -z scans their members\n");
}

}  // namespace tabscout::front
