// Deflate (RFC 1951): the length and distance tables a deflate implementation holds, in the
// entry widths in which implementations store them. All are built here from the format's rules.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

constexpr std::size_t LENGTH_CODES = 29;    // codes 257 ... 285
constexpr std::size_t DISTANCE_CODES = 30;  // codes 0 ... 29

// Length codes 257-264 carry no extra bits, then each group of four codes one more bit,
// up to 5; code 285 (the single length 258) carries none.
constexpr std::array<std::uint32_t, LENGTH_CODES> make_length_extra() {
  std::array<std::uint32_t, LENGTH_CODES> e{};
  for (std::size_t c = 8; c < LENGTH_CODES - 1; ++c) e[c] = static_cast<std::uint32_t>((c - 4) / 4);
  return e;
}

// Distance codes 0-3 carry no extra bits, then each pair of codes one more bit, up to 13.
constexpr std::array<std::uint32_t, DISTANCE_CODES> make_distance_extra() {
  std::array<std::uint32_t, DISTANCE_CODES> e{};
  for (std::size_t c = 4; c < DISTANCE_CODES; ++c) e[c] = static_cast<std::uint32_t>(c / 2 - 1);
  return e;
}

// Each code starts where the lengths (distances) of the code before it end.
template <std::size_t N>
constexpr std::array<std::uint32_t, N> make_starts(const std::array<std::uint32_t, N>& extra,
                                                   std::uint32_t first) {
  std::array<std::uint32_t, N> s{};
  s[0] = first;
  for (std::size_t c = 1; c < N; ++c) s[c] = s[c - 1] + (1U << extra[c - 1]);
  return s;
}

constexpr auto length_extra = make_length_extra();
constexpr auto distance_extra = make_distance_extra();

constexpr std::array<std::uint32_t, LENGTH_CODES> make_length_starts() {
  auto s = make_starts(length_extra, 3);
  s[LENGTH_CODES - 1] = 258;  // code 285 is the single length 258, not 227 + 32
  return s;
}

constexpr auto length_starts = make_length_starts();
constexpr auto distance_starts = make_starts(distance_extra, 1);

// Entry i is the length code of the match length 3 + i. Code 284's range would reach 258;
// code 285, written last, takes that length.
constexpr std::array<std::uint16_t, 256> make_length_codes() {
  std::array<std::uint16_t, 256> m{};
  for (std::size_t c = 0; c < LENGTH_CODES; ++c)
    for (std::uint32_t len = length_starts[c];
         len < length_starts[c] + (1U << length_extra[c]) && len <= 258; ++len)
      m[len - 3] = static_cast<std::uint16_t>(257 + c);
  return m;
}

constexpr auto length_codes = make_length_codes();

constexpr auto zinflate_lengthStarts = le_bytes<4>(length_starts);
constexpr auto zinflate_lengthExtraBits = le_bytes<4>(length_extra);
constexpr auto zinflate_lengthExtraBitsChar = le_bytes<1>(length_extra);
constexpr auto zinflate_distanceStarts = le_bytes<4>(distance_starts);
constexpr auto zinflate_distanceExtraBits = le_bytes<4>(distance_extra);
constexpr auto zinflate_distanceExtraBitsChar = le_bytes<1>(distance_extra);
constexpr auto zdeflate_lengthCodes = le_bytes<4>(length_codes);
constexpr auto zdeflate_lengthCodesU16 = le_bytes<2>(length_codes);

// The twins of the tables of 16- and 32-bit entries; bytes have none.
constexpr auto zinflate_lengthStarts_be = swap_entries<4>(zinflate_lengthStarts);
constexpr auto zinflate_lengthExtraBits_be = swap_entries<4>(zinflate_lengthExtraBits);
constexpr auto zinflate_distanceStarts_be = swap_entries<4>(zinflate_distanceStarts);
constexpr auto zinflate_distanceExtraBits_be = swap_entries<4>(zinflate_distanceExtraBits);
constexpr auto zdeflate_lengthCodes_be = swap_entries<4>(zdeflate_lengthCodes);
constexpr auto zdeflate_lengthCodesU16_be = swap_entries<2>(zdeflate_lengthCodesU16);

static_assert(length_starts[27] == 227 && distance_starts[29] == 24577 && distance_extra[29] == 13);
static_assert(length_codes[0] == 257 && length_codes[9] == 265 && length_codes[254] == 284 &&
              length_codes[255] == 285);

// Every pair differs within its first 17 bytes, so the order of trials changes no output.
constexpr std::array<TableTrial, 8> ZLIB_TABLES{{
    {"zlib compress len", zinflate_lengthStarts, length_starts[0], zinflate_lengthStarts_be},
    {"zlib compress eb", zinflate_lengthExtraBits, length_extra[0], zinflate_lengthExtraBits_be},
    {"zlib compress ebc", zinflate_lengthExtraBitsChar,
     bytearr_to_int32be(zinflate_lengthExtraBitsChar)},
    {"zlib compress dst", zinflate_distanceStarts, distance_starts[0], zinflate_distanceStarts_be},
    {"zlib compress deb", zinflate_distanceExtraBits, distance_extra[0], zinflate_distanceExtraBits_be},
    {"zlib compress de8", zinflate_distanceExtraBitsChar,
     bytearr_to_int32be(zinflate_distanceExtraBitsChar)},
    {"zlib decompr lc32", zdeflate_lengthCodes, length_codes[0], zdeflate_lengthCodes_be},
    {"zlib decompr lc16", zdeflate_lengthCodesU16, uint16arr_to_int32be(length_codes), zdeflate_lengthCodesU16_be},
}};

}  // namespace

std::int32_t find_zlib(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, ZLIB_TABLES);
}

void zlib_patterns(PatternList& out) { add_table_patterns(out, ZLIB_TABLES); }

}  // namespace tabscout
