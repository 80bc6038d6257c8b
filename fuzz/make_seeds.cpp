// Writes the seed corpus: small inputs full of the catalogue's tables, near misses, found-set
// members and runs (the same generator as the differential tests).
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/generated.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  for (std::uint64_t seed = 1; seed <= 48; ++seed) {
    auto bytes = tabscout::testing::generated_input(seed * 7919, 600 + 150 * (seed % 20));
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(seed));  // the stretch count byte
    std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(seed), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
