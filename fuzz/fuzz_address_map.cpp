// Fuzz target: reads arbitrary bytes as executable headers. Whatever the headers claim, the map
// must hold together: every section inside the input without wrapping, and locate() agreeing
// with a plain search of the sections (the first in file order that holds the offset) at and
// around each section's ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "executables/executables.h"

namespace {

[[noreturn]] void fail(const char* what, std::uint64_t offset) {
  std::fprintf(stderr, "address map: %s (offset 0x%llx)\n", what, static_cast<unsigned long long>(offset));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabscout::front;
  const SpanAccess input(std::span<const std::uint8_t>(data, size));
  const auto map = read_address_map(input);
  if (!map) return 0;
  const auto sections = map->sections();
  std::vector<std::uint64_t> offsets{0, size / 2, size - 1, size, UINT64_MAX};
  for (const Section& s : sections) {
    if (s.size == 0 || s.file_offset > size || s.size > size - s.file_offset) fail("section outside the input", s.file_offset);
    if (s.size - 1 > UINT64_MAX - s.address) fail("section addresses wrap", s.file_offset);
    offsets.insert(offsets.end(), {s.file_offset - 1, s.file_offset, s.file_offset + s.size / 2,
                                   s.file_offset + s.size - 1, s.file_offset + s.size});
  }
  for (std::size_t k = 1; k < sections.size(); ++k)
    if (sections[k].file_offset < sections[k - 1].file_offset) fail("sections out of file order", sections[k].file_offset);
  for (const std::uint64_t offset : offsets) {
    const Section* holder = nullptr;
    for (const Section& s : sections)
      if (offset >= s.file_offset && offset - s.file_offset < s.size) {
        holder = &s;
        break;
      }
    const auto placed = map->locate(offset);
    if (placed.has_value() != (holder != nullptr)) fail("placed where no section holds the offset, or not placed", offset);
    if (placed && (placed->address != holder->address + (offset - holder->file_offset) ||
                   placed->section != holder->name))
      fail("placed at another address or section than the one holding it", offset);
  }
  return 0;
}
