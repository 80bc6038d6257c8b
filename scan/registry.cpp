#include "scan/registry.h"

#include <algorithm>

#include "detectors/catalogue.h"

namespace tabscout {
namespace {

// The labels each family's lines carry; "[i]" and "[0..7]" stand for an index.
constexpr std::array<std::string_view, 3> GENERICS_LABELS{"LUT: byte revers.", "64bit reverse[i]", "32bit reverse[i]"};
constexpr std::array<std::string_view, 5> LZMA_LABELS{"LZMA compression", "LZMA uncompress", "LZMA uncompressBE", "LZMA uncompressLE", "LZMA decoder strm"};
constexpr std::array<std::string_view, 8> ZLIB_LABELS{"zlib compress len", "zlib compress eb", "zlib compress ebc", "zlib compress dst", "zlib compress deb", "zlib compress de8", "zlib decompr lc32", "zlib decompr lc16"};
constexpr std::array<std::string_view, 1> BASE64_LABELS{"base64_charset"};
constexpr std::array<std::string_view, 8> CRC32_LABELS{"CRC-32-IEEE 802.3", "CRC-32 (reversed)", "CRC-32C (Castag.)", "CRC-32C (revers.)", "CRC-32K (Koopman)", "CRC-32K (revers.)", "CRC-32Q", "CRC-32Q (revers.)"};
constexpr std::array<std::string_view, 1> SHA1_LABELS{"SHA-1 Init"};
constexpr std::array<std::string_view, 2> SHA256_LABELS{"SHA256 Init", "SHA256 Constants"};
constexpr std::array<std::string_view, 2> MD5_LABELS{"MD5 Digest", "MD5 Constants"};
constexpr std::array<std::string_view, 2> WHIRLPOOL_LABELS{"Whirlpool hashC[0..3]", "Whirlpool rc"};
constexpr std::array<std::string_view, 1> TIGER_LABELS{"Tiger hashtable"};
constexpr std::array<std::string_view, 3> AACS_LABELS{"AACS AESg3seed", "AACS ec160pub_x", "AACS ec160pub_y"};
constexpr std::array<std::string_view, 2> AES_LABELS{"AES S-box", "AES inverse S-box"};
constexpr std::array<std::string_view, 2> BLOWFISH_LABELS{"Blowfish P-array", "Blowfish S-box[0..3]"};
constexpr std::array<std::string_view, 2> CAST_LABELS{"CAST S-box[0..7]", "CAST S-box[0..7] le"};
constexpr std::array<std::string_view, 5> CSS_LABELS{"CSS table0", "CSS table1", "CSS table2", "CSS table3", "CSS table5"};
constexpr std::array<std::string_view, 2> DES_LABELS{"DES Keyswap", "DES S-box[0..7]"};
constexpr std::array<std::string_view, 1> CRYPTOMERIA_LABELS{"Cryptomeria/C2 rc"};
constexpr std::array<std::string_view, 1> GOST_LABELS{"GOST S-box[0..7]"};
constexpr std::array<std::string_view, 2> SAFER_LABELS{"Safer S-box", "Safer inv S-box"};
constexpr std::array<std::string_view, 5> TWOFISH_LABELS{"Twofish S-box 1", "Twofish S-box 2", "Twofish LinearT", "Twofish Qboxes", "Twofish MDS"};
constexpr std::array<std::string_view, 5> CAMELLIA_LABELS{"Camellia SP1110", "Camellia SP0222", "Camellia SP3033", "Camellia SP4404", "Camellia sigma"};
constexpr std::array<std::string_view, 2> SQUARE_LABELS{"square enctable", "square dectable"};
constexpr std::array<std::string_view, 1> SKIPJACK_LABELS{"skipjack S-box"};
constexpr std::array<std::string_view, 2> KASUMI_LABELS{"KASUMI S7", "KASUMI S9"};
constexpr std::array<std::string_view, 1> A51_LABELS{"GMR-1 A5/1 R[i]"};
constexpr std::array<std::string_view, 1> WAKE_LABELS{"WAKE streamcipher"};
constexpr std::array<std::string_view, 1> MT19937_64_LABELS{"Mersenne Twist.64"};
constexpr std::array<std::string_view, 1> MT19937_32_LABELS{"Mersenne Twist.32"};
constexpr std::array<std::string_view, 1> ECCGFP_LABELS{"EC NAME[i]"};

}  // namespace

// Calling order: earlier detectors win where two could match at one position.
const std::array<DetectorEntry, DETECTOR_COUNT> detector_table{{
    /*  0 */ {{"generics", "bit manipulation", GENERICS_LABELS}, find_generics, generics_patterns},
    /*  1 */ {{"lzma", "LZMA", LZMA_LABELS}, find_lzma, lzma_patterns},
    /*  2 */ {{"zlib", "deflate (RFC 1951)", ZLIB_LABELS}, find_zlib, zlib_patterns},
    /*  3 */ {{"base64", "base64 (RFC 4648)", BASE64_LABELS}, find_base64, base64_patterns},
    /*  4 */ {{"crc32", "CRC-32 polynomials", CRC32_LABELS}, find_crc32, crc32_patterns},
    /*  5 */ {{"sha1", "SHA-1", SHA1_LABELS}, find_sha1, sha1_patterns},
    /*  6 */ {{"sha256", "SHA-256", SHA256_LABELS}, find_sha256, sha256_patterns},
    /*  7 */ {{"md5", "MD5", MD5_LABELS}, find_md5, md5_patterns},
    /*  8 */ {{"whirlpool", "Whirlpool (2001)", WHIRLPOOL_LABELS}, find_whirlpool, whirlpool_patterns},
    /*  9 */ {{"tiger", "Tiger", TIGER_LABELS}, find_tiger, tiger_patterns},
    /* 10 */ {{"aacs", "AACS", AACS_LABELS}, find_aacs, aacs_patterns},
    /* 11 */ {{"aes", "AES", AES_LABELS}, find_aes, aes_patterns},
    /* 12 */ {{"blowfish", "Blowfish", BLOWFISH_LABELS}, find_blowfish, blowfish_patterns},
    /* 13 */ {{"cast", "CAST-128", CAST_LABELS}, find_cast, cast_patterns},
    /* 14 */ {{"css", "CSS", CSS_LABELS}, find_css, css_patterns},
    /* 15 */ {{"des", "DES", DES_LABELS}, find_des, des_patterns},
    /* 16 */ {{"cryptomeria", "Cryptomeria (C2)", CRYPTOMERIA_LABELS}, find_cryptomeria, cryptomeria_patterns},
    /* 17 */ {{"gost", "GOST 28147-89", GOST_LABELS}, find_gost, gost_patterns},
    /* 18 */ {{"safer", "SAFER", SAFER_LABELS}, find_safer, safer_patterns},
    /* 19 */ {{"twofish", "Twofish", TWOFISH_LABELS}, find_twofish, twofish_patterns},
    /* 20 */ {{"camellia", "Camellia", CAMELLIA_LABELS}, find_camellia, camellia_patterns},
    /* 21 */ {{"square", "Square", SQUARE_LABELS}, find_square, square_patterns},
    /* 22 */ {{"skipjack", "Skipjack", SKIPJACK_LABELS}, find_skipjack, skipjack_patterns},
    /* 23 */ {{"kasumi", "KASUMI", KASUMI_LABELS}, find_kasumi, kasumi_patterns},
    /* 24 */ {{"a51", "GMR-1 A5/1", A51_LABELS}, find_a51, a51_patterns},
    /* 25 */ {{"wake", "WAKE", WAKE_LABELS}, find_wake, wake_patterns},
    /* 26 */ {{"mt19937_64", "MT19937-64", MT19937_64_LABELS}, find_mt19937_64, mt19937_64_patterns},
    /* 27 */ {{"mt19937_32", "MT19937", MT19937_32_LABELS}, find_mt19937_32, mt19937_32_patterns},
    /* 28 */ {{"eccgfp", "elliptic curves (NIST, SEC 2, Brainpool) as zero-terminated hexadecimal text", ECCGFP_LABELS}, find_eccgfp, eccgfp_patterns},
}};

namespace {
constexpr std::array<FamilyInfo, DETECTOR_COUNT> family_infos() {
  std::array<FamilyInfo, DETECTOR_COUNT> infos{};
  for (std::size_t j = 0; j < DETECTOR_COUNT; ++j) infos[j] = detector_table[j].family;
  return infos;
}
}  // namespace

Catalogue::Catalogue() = default;

const Catalogue& Catalogue::instance() {
  static const Catalogue catalogue;
  return catalogue;
}

std::span<const FamilyInfo> Catalogue::families() const noexcept {
  static const std::array<FamilyInfo, DETECTOR_COUNT> infos = family_infos();
  return infos;
}

std::optional<std::size_t> Catalogue::family_index(std::string_view name) const noexcept {
  const auto all = families();
  const auto it = std::find_if(all.begin(), all.end(), [&](const FamilyInfo& f) { return f.name == name; });
  if (it == all.end()) return std::nullopt;
  return static_cast<std::size_t>(it - all.begin());
}

}  // namespace tabscout
