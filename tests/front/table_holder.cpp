// A process for the --pid tests: it builds the bit-reversal table in memory of its own (no
// copy of it lies in its file), prints the table's address, and waits to be ended.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

int main() {
  auto table = std::make_unique<std::uint8_t[]>(256);
  for (unsigned i = 0; i < 256; ++i) {
    unsigned reversed = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((i >> bit & 1U) != 0) reversed |= 0x80U >> bit;
    table[i] = static_cast<std::uint8_t>(reversed);
  }
  std::printf("%p\n", static_cast<void*>(table.get()));
  std::fflush(stdout);
  pause();
}
