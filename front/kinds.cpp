/*
 * Sorts a file into one of the kinds that -t and -T name by comparing its first bytes with known
 * magic numbers, in a fixed order where the first match wins. input_kinds exposes the table that
 * --type-list prints and that the option parser checks names against. Archives are recognised
 * through looks_like_archive, so kind_of agrees with the archive hint about which inputs are
 * archives. That test runs last, after the compressed magics, so gzip, xz and the like come out as
 * "compressed" even though looks_like_archive accepts them too.
 */
#include "front/kinds.h"

#include <array>

#include "front/hints.h"

namespace tabscout::front {
namespace {

using namespace std::string_view_literals;

// Fails whenever the magic would run past the end of head, so a file shorter than the magic never
// matches and no byte outside the span is read.
bool has(std::span<const std::uint8_t> head, std::size_t at, std::string_view magic) noexcept {
  if (head.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (head[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

// Returns 0 when fewer than four bytes remain, so a cut-off 0xcafebabe file counts as Mach-O. For
// the bytes 00 00 00 34 the result is 52, which is at least 45, so the file is "java".
std::uint32_t big_endian32(std::span<const std::uint8_t> head, std::size_t at) noexcept {
  return head.size() < at + 4 ? 0
                              : std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
                                    std::uint32_t{head[at + 2]} << 8 | head[at + 3];
}

// The order here is the order --type-list prints, and each name is what add_kind accepts. Every
// string kind_of returns is one of these names, so any result can be selected with -t.
constexpr std::array KINDS{
    InputKind{"elf", "ELF executables, shared libraries, objects and core files"},
    InputKind{"pe", "PE and MS-DOS executables (exe, dll, sys, efi)"},
    InputKind{"macho", "Mach-O executables and libraries, thin or universal"},
    InputKind{"java", "Java class files"},
    InputKind{"wasm", "WebAssembly modules"},
    InputKind{"archive", "zip (jar, apk), ar (deb, static libraries), tar, 7z, rar, cab, xar, cpio, ISO 9660"},
    InputKind{"compressed", "gzip, bzip2, xz, lzip, zstd, lz4, compress"},
    InputKind{"firmware", "U-Boot images, flattened device trees (FIT), Android boot images, SquashFS,\n"
                          "CramFS, UBI, TRX and UEFI firmware volumes"},
    InputKind{"other", "anything else"},
};

}  // namespace

std::span<const InputKind> input_kinds() noexcept { return KINDS; }

std::string_view kind_of(std::span<const std::uint8_t> head) noexcept {
  // Magic numbers as each format's own documentation gives them.
  if (has(head, 0, "\x7f" "ELF"sv)) return "elf";
  // Only the two bytes are compared, so any file starting with them is "pe", whether or not a PE
  // header follows.
  if (has(head, 0, "MZ"sv)) return "pe";
  for (const std::string_view magic : {"\xfe\xed\xfa\xce"sv, "\xfe\xed\xfa\xcf"sv, "\xce\xfa\xed\xfe"sv,
                                       "\xcf\xfa\xed\xfe"sv})
    if (has(head, 0, magic)) return "macho";
  // 0xcafebabe starts both a universal Mach-O (a count of architectures follows) and a Java
  // class (its version follows, 45 or more).
  if (has(head, 0, "\xca\xfe\xba\xbe"sv)) return big_endian32(head, 4) < 45 ? "macho" : "java";
  if (has(head, 0, "\0asm"sv)) return "wasm";
  for (const std::string_view magic : {"\x27\x05\x19\x56"sv, "\xd0\x0d\xfe\xed"sv, "ANDROID!"sv, "hsqs"sv, "sqsh"sv,
                                       "\x45\x3d\xcd\x28"sv, "\x28\xcd\x3d\x45"sv, "UBI#"sv, "HDR0"sv})
    if (has(head, 0, magic)) return "firmware";
  // This magic sits at byte 40 rather than at the start, so has refuses heads shorter than 44
  // bytes.
  if (has(head, 40, "_FVH"sv)) return "firmware";
  for (const std::string_view magic : {"\x1f\x8b"sv, "BZh"sv, "\xfd" "7zXZ\x00"sv, "LZIP"sv, "\x28\xb5\x2f\xfd"sv,
                                       "\x04\x22\x4d\x18"sv, "\x1f\x9d"sv})
    if (has(head, 0, magic)) return "compressed";
  // Reached only after the compressed magics, so this catches zip, ar, 7-Zip, rar, cab, xar and
  // cpio, plus the tar and ISO 9660 marks at 257 and 32769. The latter needs 32774 bytes, which
  // KIND_HEAD (32776) covers.
  if (looks_like_archive(head)) return "archive";
  return "other";
}

}  // namespace tabscout::front
