// LZMA: the compressor's and decoder's default settings, the range decoder's constants in
// both byte orders, and the stream identifier of the Snappy framing format.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

// Seven 32-bit words 5, 2^24, 3, 0, 2, 32, 2: level, dictionary size, literal context bits,
// literal position bits, position bits, fast bytes, threads.
constexpr auto LzmaCompressDefaultProperties =
    le_bytes<4>(std::array<std::uint32_t, 7>{5, 1U << 24, 3, 0, 2, 32, 2});

// The decoder's property record, four 32-bit words: literal context bits 3, literal
// position bits 0, position bits 2, dictionary size 2^24.
constexpr auto LzmaUncompressDefaultProperties =
    le_bytes<4>(std::array<std::uint32_t, 4>{3, 0, 2, 1U << 24});

// Range decoder: top bits 24, top value 2^24, probability bits 11, total 2^11, move bits 5, 5.
constexpr std::array<std::uint8_t, 10> LzmaDecoderDefinesBE{0x18, 0x01, 0x00, 0x00, 0x00,
                                                            0x0B, 0x08, 0x00, 0x05, 0x05};
constexpr std::array<std::uint8_t, 10> LzmaDecoderDefinesLE{0x18, 0x00, 0x00, 0x00, 0x01,
                                                            0x0B, 0x00, 0x08, 0x05, 0x05};

// Chunk type FF, length 6, "sNaPpY".
constexpr std::array<std::uint8_t, 10> LzmaDecoderStream{0xFF, 0x06, 0x00, 0x00, 0x73,
                                                         0x4E, 0x61, 0x50, 0x70, 0x59};

constexpr auto LzmaCompressDefaultPropertiesBE = swap_entries<4>(LzmaCompressDefaultProperties);
constexpr auto LzmaUncompressDefaultPropertiesBE = swap_entries<4>(LzmaUncompressDefaultProperties);

// The range decoder's two records are each other's twin, and the stream identifier is bytes
// in a fixed order: none of the three has a twin of its own.
// No two of them agree in their first bytes, so the order of trials changes no output.
constexpr std::array<TableTrial, 5> LZMA_TABLES{{
    {"LZMA compression", LzmaCompressDefaultProperties, 5, LzmaCompressDefaultPropertiesBE},
    {"LZMA uncompress", LzmaUncompressDefaultProperties, 3, LzmaUncompressDefaultPropertiesBE},
    {"LZMA uncompressBE", LzmaDecoderDefinesBE, bytearr_to_int32be(LzmaDecoderDefinesBE)},
    {"LZMA uncompressLE", LzmaDecoderDefinesLE, bytearr_to_int32be(LzmaDecoderDefinesLE)},
    {"LZMA decoder strm", LzmaDecoderStream, bytearr_to_int32be(LzmaDecoderStream)},
}};

}  // namespace

std::int32_t find_lzma(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, LZMA_TABLES);
}

void lzma_patterns(PatternList& out) { add_table_patterns(out, LZMA_TABLES); }

}  // namespace tabscout
