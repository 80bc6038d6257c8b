// SHA-256: the initial hash value and the 64 round constants.
#include <array>

#include "detectors/catalogue.h"

namespace tabscout {
namespace {

// H0 ... H7: the first 32 bits of the fractional parts of the square roots of the first
// eight primes (generated once with exact integer square roots).
constexpr std::array<std::uint32_t, 8> SHA256_INIT_WORDS{
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
    0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};

// K0 ... K63: the first 32 bits of the fractional parts of the cube roots of the first 64
// primes (generated once with exact integer cube roots).
constexpr std::array<std::uint32_t, 64> SHA256_CONSTANTS_WORDS{
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5,
    0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3,
    0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC,
    0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7,
    0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13,
    0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3,
    0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5,
    0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208,
    0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

template <std::size_t N>
constexpr std::array<std::uint8_t, 4 * N> le_image(const std::array<std::uint32_t, N>& words) {
  std::array<std::uint8_t, 4 * N> out{};
  for (std::size_t i = 0; i < 4 * N; ++i)
    out[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return out;
}

constexpr auto SHA256_INIT = le_image(SHA256_INIT_WORDS);
constexpr auto SHA256_CONSTANTS = le_image(SHA256_CONSTANTS_WORDS);

struct HashTable {
  const char* label;
  std::span<const std::uint8_t> bytes;
  std::uint32_t value;  // the table's first word
};

// The short table first: most positions fail on its first byte as well.
constexpr std::array<HashTable, 2> SHA256_TABLES{{
    {"SHA256 Init", SHA256_INIT, SHA256_INIT_WORDS[0]},
    {"SHA256 Constants", SHA256_CONSTANTS, SHA256_CONSTANTS_WORDS[0]},
}};

}  // namespace

std::int32_t find_sha256(MessageBuffer msg, ScanBytes at, std::uint64_t offset) {
  for (const auto& t : SHA256_TABLES) {
    if (table_at(at, t.bytes)) {
      const auto n = static_cast<std::int32_t>(t.bytes.size());
      write_report(msg, t.label, t.value, n, offset);
      return n;
    }
  }
  return 0;
}

void sha256_patterns(PatternList& out) {
  for (const auto& t : SHA256_TABLES) out.push_back({t.bytes});
}

}  // namespace tabscout
