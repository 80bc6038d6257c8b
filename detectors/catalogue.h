// Declarations of the catalogue: one detector per family, with the patterns it publishes
// for the prefilter.
#pragma once

#include "scan/detector.h"

namespace tabscout {

// detectors/generic.cpp
std::int32_t find_generics(Report& out, ScanBytes at, std::uint64_t offset);
void generics_patterns(PatternList& out);

// detectors/lzma.cpp
std::int32_t find_lzma(Report& out, ScanBytes at, std::uint64_t offset);
void lzma_patterns(PatternList& out);

// detectors/zcompress.cpp
std::int32_t find_zlib(Report& out, ScanBytes at, std::uint64_t offset);
void zlib_patterns(PatternList& out);

// detectors/base64.cpp
std::int32_t find_base64(Report& out, ScanBytes at, std::uint64_t offset);
// Appends a single pattern: the 64 alphabet characters plus the terminating zero, 65 bytes in all.
// It carries no byte-order tag, since find_base64 reports the text as shared by both orders.
void base64_patterns(PatternList& out);

// detectors/crc32.cpp
std::int32_t find_crc32(Report& out, ScanBytes at, std::uint64_t offset);
// The first row of the CRC table whose polynomial, stored in `order`, stands at the position,
// or -1.
std::int32_t find_crc32_poly(ScanBytes at, ByteOrder order = ByteOrder::little) noexcept;
// Appends two patterns for each of the eight rows, 16 in all. One is the polynomial's
// little-endian bytes tagged little; the other is the swapped form tagged big. These are the same
// two arrays find_crc32_poly chooses between by order. For example, 0x04C11DB7 gives B7 1D C1 04
// for little and 04 C1 1D B7 for big.
void crc32_patterns(PatternList& out);

// detectors/sha1.cpp
std::int32_t find_sha1(Report& out, ScanBytes at, std::uint64_t offset);
void sha1_patterns(PatternList& out);

// detectors/sha256.cpp
std::int32_t find_sha256(Report& out, ScanBytes at, std::uint64_t offset);
void sha256_patterns(PatternList& out);

// detectors/md5.cpp
std::int32_t find_md5(Report& out, ScanBytes at, std::uint64_t offset);
void md5_patterns(PatternList& out);

// detectors/whirlpool.cpp
std::int32_t find_whirlpool(Report& out, ScanBytes at, std::uint64_t offset);
void whirlpool_patterns(PatternList& out);

// detectors/tiger.cpp
std::int32_t find_tiger(Report& out, ScanBytes at, std::uint64_t offset);
void tiger_patterns(PatternList& out);

// detectors/aacs.cpp
std::int32_t find_aacs(Report& out, ScanBytes at, std::uint64_t offset);
// Publishes the three AACS byte strings through add_table_patterns: the 16-byte seed and the two
// 20-byte key coordinates. find_aacs then reports only the first of these tables that stands at
// the position.
void aacs_patterns(PatternList& out);

// detectors/aes.cpp
std::int32_t find_aes(Report& out, ScanBytes at, std::uint64_t offset);
// aes_patterns appends nothing, so the prefilter holds no pattern for this family.
void aes_patterns(PatternList& out);

// detectors/blowfish.cpp
std::int32_t find_blowfish(Report& out, ScanBytes at, std::uint64_t offset);
void blowfish_patterns(PatternList& out);

// detectors/cast.cpp
std::int32_t find_cast(Report& out, ScanBytes at, std::uint64_t offset);
// cast_patterns appends nothing, so the prefilter holds no pattern for this family.
void cast_patterns(PatternList& out);

// detectors/css.cpp
std::int32_t find_css(Report& out, ScanBytes at, std::uint64_t offset);
void css_patterns(PatternList& out);

// detectors/des.cpp
std::int32_t find_des(Report& out, ScanBytes at, std::uint64_t offset);
void des_patterns(PatternList& out);

// detectors/cryptomeria.cpp
std::int32_t find_cryptomeria(Report& out, ScanBytes at, std::uint64_t offset);
void cryptomeria_patterns(PatternList& out);

// detectors/gost.cpp
std::int32_t find_gost(Report& out, ScanBytes at, std::uint64_t offset);
void gost_patterns(PatternList& out);

// detectors/safer.cpp
std::int32_t find_safer(Report& out, ScanBytes at, std::uint64_t offset);
void safer_patterns(PatternList& out);

// detectors/twofish.cpp
std::int32_t find_twofish(Report& out, ScanBytes at, std::uint64_t offset);
void twofish_patterns(PatternList& out);

// detectors/camellia.cpp
std::int32_t find_camellia(Report& out, ScanBytes at, std::uint64_t offset);
void camellia_patterns(PatternList& out);

// detectors/square.cpp
std::int32_t find_square(Report& out, ScanBytes at, std::uint64_t offset);
void square_patterns(PatternList& out);

// detectors/skipjack.cpp
std::int32_t find_skipjack(Report& out, ScanBytes at, std::uint64_t offset);
void skipjack_patterns(PatternList& out);

// detectors/kasumi.cpp
std::int32_t find_kasumi(Report& out, ScanBytes at, std::uint64_t offset);
void kasumi_patterns(PatternList& out);

// detectors/a51.cpp
std::int32_t find_a51(Report& out, ScanBytes at, std::uint64_t offset);
// Publishes A51_MASKS through add_member_patterns: four 4-byte tap masks, each in little-endian
// and byte-swapped form. On a hit, find_a51 claims the member, writes completions labelled by the
// member's index, and advances 4 bytes.
void a51_patterns(PatternList& out);

// detectors/wake.cpp
std::int32_t find_wake(Report& out, ScanBytes at, std::uint64_t offset);
void wake_patterns(PatternList& out);

// detectors/prng_mersenne.cpp
std::int32_t find_mt19937_64(Report& out, ScanBytes at, std::uint64_t offset);
void mt19937_64_patterns(PatternList& out);

// detectors/prng_mersenne.cpp
std::int32_t find_mt19937_32(Report& out, ScanBytes at, std::uint64_t offset);
void mt19937_32_patterns(PatternList& out);

// detectors/eccgfp.cpp
std::int32_t find_eccgfp(Report& out, ScanBytes at, std::uint64_t offset);
void eccgfp_patterns(PatternList& out);

}  // namespace tabscout
