// MD5: the initial chaining values and the 64 sine constants.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

// A, B, C, D: the bytes 01 23 45 ... 32 10 in memory.
constexpr std::array<std::uint32_t, 4> MD5_DIGEST_WORDS{0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                        0x10325476};

// T[1] ... T[64], T[i] = floor(2^32 * |sin i|), i in radians (generated once with 60-digit
// arithmetic; no value lies within 0.015 of an integer, so the floor is unambiguous).
constexpr std::array<std::uint32_t, 64> MD5_CONSTANTS_WORDS{
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE,
    0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE,
    0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA,
    0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED,
    0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C,
    0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05,
    0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039,
    0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1,
    0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

constexpr auto MD5_DIGEST = le_bytes<4>(MD5_DIGEST_WORDS);
constexpr auto MD5_CONSTANTS = le_bytes<4>(MD5_CONSTANTS_WORDS);
constexpr auto MD5_DIGEST_BE = swap_entries<4>(MD5_DIGEST);
constexpr auto MD5_CONSTANTS_BE = swap_entries<4>(MD5_CONSTANTS);

// The value of each is the table's first word. The short table first. Where SHA-1's initial
// value stands, the SHA-1 detector has already taken all 20 bytes, so the digest is reported
// here only when it stands alone.
constexpr std::array<TableTrial, 2> MD5_TABLES{{
    {"MD5 Digest", MD5_DIGEST, MD5_DIGEST_WORDS[0], MD5_DIGEST_BE},
    {"MD5 Constants", MD5_CONSTANTS, MD5_CONSTANTS_WORDS[0], MD5_CONSTANTS_BE},
}};

}  // namespace

std::int32_t find_md5(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, MD5_TABLES);
}

void md5_patterns(PatternList& out) { add_table_patterns(out, MD5_TABLES); }

}  // namespace tabscout
