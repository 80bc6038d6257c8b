// Writes the address-map seed corpus: small, well-formed headers of each format the map reads,
// for the fuzzer to start its mutations from, and some of them cut short: inside the file
// header, and halfway, inside the tables it points to.
#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/front/executable_images.h"

namespace img = tabscout::testing::images;

// Takes exactly one argument, the directory the seeds are written into; with any other argument
// count it returns 1 and writes nothing.
int main(int argc, char** argv) {
  if (argc != 2) return 1;
  // Both Mach-O slices are named here so that the two fat seeds below can embed the same images.
  const img::Macho x86_64_slice{.size = 0x300, .sections = {{"__TEXT", "__text", 0x200, 0x80, 0x100000200}}};
  // The arm64 slice's two sections sit back to back: __text covers 0x200 to 0x240 and __cstring
  // starts at 0x240, so a shared boundary is in the corpus.
  const img::Macho arm64_slice{.cpu = img::CPU_ARM64,
                               .size = 0x300,
                               .sections = {{"__TEXT", "__text", 0x200, 0x40, 0x100000200},
                                            {"__TEXT", "__cstring", 0x240, 0x40, 0x100000240}}};
  // Each pair is a seed file's name and its bytes; the names matter below, where they pick which
  // seeds also get cut-short copies.
  const std::vector<std::pair<std::string, img::Bytes>> seeds{
      {"elf32-be", img::elf_image({.wide = false,
                                   .big = true,
                                   .contents_size = 0x200,
                                   .sections = {{".text", 0x100, 0x80, 0x10000100},
                                                {".bss", 0x180, 0x40, 0x10000180, img::SHT_NOBITS}},
                                   .segments = {{0, 0x180, 0x10000000}}})},
      {"elf64-le", img::elf_image({.contents_size = 0x200,
                                   .sections = {{".text", 0x100, 0x80, 0x401100}, {".rodata", 0x180, 0x40, 0x402180}},
                                   .segments = {}})},
      {"elf64-be-segments-only",
       [] {
         // A big-endian 64-bit ELF with one segment and no sections; the three writes below then
         // clear its section-table fields.
         img::Bytes b = img::elf_image(
             {.big = true, .contents_size = 0x200, .sections = {}, .segments = {{0x100, 0x100, 0x10100}}});
         // Writes zero, big-endian like the image, into the header's section-table field, so the
         // header names no section table and leaves only the segment.
         img::put(b, img::ELF64_FIELDS.section_table, 0, 8, true);
         img::put(b, img::ELF64_FIELDS.section_count, 0, 2, true);
         img::put(b, img::ELF64_FIELDS.name_table_index, 0, 2, true);
         return b;
       }()},
      {"pe32", img::pe_image({.size = 0x400, .sections = {{".text", 0x200, 0x200, 0x1000, 0x180}}})},
      {"pe32plus-long-name", img::pe_image({.plus = true,
                                            .image_base = 0x140000000,
                                            .size = 0x400,
                                            .sections = {{".text", 0x200, 0x100, 0x1000, 0x100},
                                                         {".rodata_long_name", 0x300, 0x100, 0x2000, 0xf0}}})},
      {"macho64-le", img::macho_image({.size = 0x300,
                                       .sections = {{"__TEXT", "__text", 0x200, 0x80, 0x100000200},
                                                    {"__DATA", "__bss", 0, 0x100, 0x100001000, img::S_ZEROFILL}}})},
      {"macho32-be", img::macho_image({.wide = false,
                                       .big = true,
                                       .cpu = img::CPU_PPC,
                                       .size = 0x200,
                                       .sections = {{"__TEXT", "__text", 0x100, 0x100, 0x2100}}})},
      {"fat", img::fat_image({{img::CPU_X86_64, 0x100, img::macho_image(x86_64_slice)},
                              {img::CPU_ARM64, 0x400, img::macho_image(arm64_slice)}})},
      {"fat64", img::fat_image({{img::CPU_ARM64, 0x100, img::macho_image(arm64_slice)}}, true)},
  };
  // Writes the first `size` bytes of the image, or all of them if it is shorter, to the directory
  // argument joined with the name.
  const auto write = [&](const std::string& name, const img::Bytes& bytes, std::size_t size) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(std::min(size, bytes.size())));
  };
  for (const auto& [name, bytes] : seeds) {
    write(name, bytes, bytes.size());
    // Only these four seeds get cut copies; matching by name means a renamed seed silently loses
    // them.
    if (name == "elf64-le" || name == "pe32" || name == "macho64-le" || name == "fat") {
      // Keeps 40 bytes, which for these formats stops inside the file header.
      write(name + "-cut-in-header", bytes, 40);
      write(name + "-cut-halfway", bytes, bytes.size() / 2);
    }
  }
  return 0;
}
