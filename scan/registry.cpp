#include "scan/registry.h"

#include "detectors/catalogue.h"

namespace tabscout {

// Calling order: earlier detectors win where two could match at one position.
const std::array<DetectorEntry, DETECTOR_COUNT> detector_table{{
    /*  0 */ {"generics", find_generics, generics_patterns, generics_reset},
    /*  1 */ {"lzma", find_lzma, lzma_patterns, nullptr},
    /*  2 */ {"zlib", find_zlib, zlib_patterns, nullptr},
    /*  3 */ {"base64", find_base64, base64_patterns, nullptr},
    /*  4 */ {"crc32", find_crc32, crc32_patterns, nullptr},
    /*  5 */ {"sha1", find_sha1, sha1_patterns, nullptr},
    /*  6 */ {"sha256", find_sha256, sha256_patterns, nullptr},
    /*  7 */ {"md5", find_md5, md5_patterns, nullptr},
    /*  8 */ {"whirlpool", find_whirlpool, whirlpool_patterns, nullptr},
    /*  9 */ {"tiger", find_tiger, tiger_patterns, nullptr},
    /* 10 */ {"aacs", find_aacs, aacs_patterns, nullptr},
    /* 11 */ {"aes", find_aes, aes_patterns, nullptr},
    /* 12 */ {"blowfish", find_blowfish, blowfish_patterns, nullptr},
    /* 13 */ {"cast", find_cast, cast_patterns, nullptr},
    /* 14 */ {"css", find_css, css_patterns, nullptr},
    /* 15 */ {"des", find_des, des_patterns, nullptr},
    /* 16 */ {"cryptomeria", find_cryptomeria, cryptomeria_patterns, nullptr},
    /* 17 */ {"gost", find_gost, gost_patterns, nullptr},
    /* 18 */ {"safer", find_safer, safer_patterns, nullptr},
    /* 19 */ {"twofish", find_twofish, twofish_patterns, nullptr},
    /* 20 */ {"camellia", find_camellia, camellia_patterns, nullptr},
    /* 21 */ {"square", find_square, square_patterns, nullptr},
    /* 22 */ {"skipjack", find_skipjack, skipjack_patterns, nullptr},
    /* 23 */ {"kasumi", find_kasumi, kasumi_patterns, nullptr},
    /* 24 */ {"a51", find_a51, a51_patterns, a51_reset},
    /* 25 */ {"wake", find_wake, wake_patterns, nullptr},
    /* 26 */ {"mt19937_64", find_mt19937_64, mt19937_64_patterns, mt19937_64_reset},
    /* 27 */ {"mt19937_32", find_mt19937_32, mt19937_32_patterns, mt19937_32_reset},
    /* 28 */ {"eccgfp", find_eccgfp, eccgfp_patterns, eccgfp_reset},
}};

void reset_found_sets() {
  for (const auto& entry : detector_table)
    if (entry.reset != nullptr) entry.reset();
}

}  // namespace tabscout
