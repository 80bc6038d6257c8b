/*
 * Keeps the detectors that have code of their own in one compile-time array, each row a name, its
 * find function and the function that lists its leading patterns for the prefilter. Callers reach
 * the rows only through code_detectors(), which hands out a span over that array.
 */
#include "scan/registry.h"

#include <array>

#include "detectors/catalogue.h"

namespace tabscout {
namespace {

// The element count must match the rows: more rows fail to compile, fewer leave value-initialised
// rows with empty names and null functions at the end.
constexpr std::array<CodeDetector, 29> CODE_DETECTORS{{
    {"generics", find_generics, generics_patterns},
    {"lzma", find_lzma, lzma_patterns},
    {"zlib", find_zlib, zlib_patterns},
    {"base64", find_base64, base64_patterns},
    {"crc32", find_crc32, crc32_patterns},
    {"sha1", find_sha1, sha1_patterns},
    {"sha256", find_sha256, sha256_patterns},
    {"md5", find_md5, md5_patterns},
    {"whirlpool", find_whirlpool, whirlpool_patterns},
    {"tiger", find_tiger, tiger_patterns},
    {"aacs", find_aacs, aacs_patterns},
    {"aes", find_aes, aes_patterns},
    {"blowfish", find_blowfish, blowfish_patterns},
    {"cast", find_cast, cast_patterns},
    {"css", find_css, css_patterns},
    {"des", find_des, des_patterns},
    {"cryptomeria", find_cryptomeria, cryptomeria_patterns},
    {"gost", find_gost, gost_patterns},
    {"safer", find_safer, safer_patterns},
    {"twofish", find_twofish, twofish_patterns},
    {"camellia", find_camellia, camellia_patterns},
    {"square", find_square, square_patterns},
    {"skipjack", find_skipjack, skipjack_patterns},
    {"kasumi", find_kasumi, kasumi_patterns},
    {"a51", find_a51, a51_patterns},
    {"wake", find_wake, wake_patterns},
    {"mt19937_64", find_mt19937_64, mt19937_64_patterns},
    {"mt19937_32", find_mt19937_32, mt19937_32_patterns},
    {"eccgfp", find_eccgfp, eccgfp_patterns},
}};

}  // namespace

// The span views static storage, so it stays valid for the program's whole run.
std::span<const CodeDetector> code_detectors() noexcept { return CODE_DETECTORS; }

}  // namespace tabscout
