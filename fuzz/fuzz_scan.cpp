// Fuzz target: scans arbitrary bytes through the real scan path, in an exactly sized heap
// buffer so that any read past the scan buffer is caught, and requires the filtered scan and
// the plain pass to print the same lines, whole and cut into stretches.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/registry.h"
#include "scan/scan_loop.h"

namespace {

std::string scan(const std::vector<std::uint8_t>& buffer, std::uint64_t size, std::uint64_t stretches,
                 tabscout::ScanMode mode) {
  using namespace tabscout;
  reset_found_sets();
  std::string out;
  for (std::uint64_t t = 0; t < stretches; ++t) {
    std::array<char, MESSAGE_SIZE> msg{};
    auto head = init();
    const auto s = stretch_of(size, stretches, t);
    scan_stretch({buffer, size}, s.begin, s.end, msg, head.get(), mode);
    for (const ReportNode* n = head->next.get(); n != nullptr; n = n->next.get())
      out.append(n->text.data(), strnlen(n->text.data(), n->text.size()));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how many stretches the file is cut into, as 1 to 16 threads would.
  const std::uint64_t stretches = 1 + data[0] % 16;
  const std::uint64_t file_size = size - 1;
  std::vector<std::uint8_t> buffer(data + 1, data + size);
  buffer.resize(file_size + tabscout::SCAN_PADDING, 0);
  buffer.shrink_to_fit();
  const std::string filtered = scan(buffer, file_size, stretches, tabscout::ScanMode::filtered);
  const std::string plain = scan(buffer, file_size, stretches, tabscout::ScanMode::plain);
  if (filtered != plain) {
    std::fprintf(stderr, "filtered scan differs from the plain pass\n--- filtered\n%s--- plain\n%s",
                 filtered.c_str(), plain.c_str());
    std::abort();
  }
  return 0;
}
