// SHA-256: the initial hash value and the 64 round constants.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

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

constexpr auto SHA256_INIT = le_bytes<4>(SHA256_INIT_WORDS);
constexpr auto SHA256_CONSTANTS = le_bytes<4>(SHA256_CONSTANTS_WORDS);
constexpr auto SHA256_INIT_BE = swap_entries<4>(SHA256_INIT);
constexpr auto SHA256_CONSTANTS_BE = swap_entries<4>(SHA256_CONSTANTS);

// The value of each is the table's first word. The short table first: most positions fail
// on its first byte as well.
constexpr std::array<TableTrial, 2> SHA256_TABLES{{
    {"SHA256 Init", SHA256_INIT, SHA256_INIT_WORDS[0], SHA256_INIT_BE},
    {"SHA256 Constants", SHA256_CONSTANTS, SHA256_CONSTANTS_WORDS[0], SHA256_CONSTANTS_BE},
}};

}  // namespace

std::int32_t find_sha256(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, SHA256_TABLES);
}

void sha256_patterns(PatternList& out) { add_table_patterns(out, SHA256_TABLES); }

}  // namespace tabscout
