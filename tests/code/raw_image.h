// Raw images of the compiled fixtures: their code without the ELF header that names its
// instruction set, as firmware holds code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tabscout::code::testing {

inline std::vector<std::uint8_t> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The .text section of a relocatable ELF object (either class, either byte order).
inline std::vector<std::uint8_t> text_section(const std::vector<std::uint8_t>& elf) {
  const bool wide = elf.at(4) == 2, big = elf.at(5) == 2;
  const auto get = [&](std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= std::uint64_t{elf.at(at + (big ? n - 1 - k : k))} << (8 * k);
    return v;
  };
  const std::uint64_t shoff = wide ? get(0x28, 8) : get(0x20, 4);
  const std::size_t shentsize = get(wide ? 0x3A : 0x2E, 2), shnum = get(wide ? 0x3C : 0x30, 2);
  const std::size_t shstrndx = get(wide ? 0x3E : 0x32, 2);
  const auto field = [&](std::size_t index, std::size_t off32, std::size_t off64) {
    const std::size_t at = shoff + index * shentsize;
    return wide ? get(at + off64, 8) : get(at + off32, 4);
  };
  const std::uint64_t names = field(shstrndx, 0x10, 0x18);
  for (std::size_t i = 0; i < shnum; ++i) {
    const char* name = reinterpret_cast<const char*>(elf.data() + names + get(shoff + i * shentsize, 4));
    if (std::strcmp(name, ".text") != 0) continue;
    const std::uint64_t off = field(i, 0x10, 0x18), size = field(i, 0x14, 0x20);
    return {elf.begin() + static_cast<std::ptrdiff_t>(off), elf.begin() + static_cast<std::ptrdiff_t>(off + size)};
  }
  return {};
}

// Every fixture of a target's code (`prefix`, gcc's and clang's) in name order, each
// section at a 4-byte boundary, as a raw image holds it.
inline std::vector<std::uint8_t> raw_image(const std::string& fixtures, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix + "-", 0) == 0 || name.rfind("clang-" + prefix + "-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::uint8_t> image;
  for (const std::string& name : names) {
    const auto text = text_section(read_whole(fixtures + "/" + name));
    image.insert(image.end(), text.begin(), text.end());
    image.resize((image.size() + 3) & ~std::size_t{3}, 0);
  }
  return image;
}

}  // namespace tabscout::code::testing
