// SHA-1: the initial hash value H0 ... H4. Its first four words are MD5's initial values;
// this detector runs before MD5's, so the 20 bytes are reported once, as SHA-1.
#include <array>

#include "detectors/catalogue.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

constexpr std::array<std::uint32_t, 5> SHA1_INIT_WORDS{0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                       0x10325476, 0xC3D2E1F0};

constexpr auto SHA1_INIT = le_bytes<4>(SHA1_INIT_WORDS);
constexpr auto SHA1_INIT_BE = swap_entries<4>(SHA1_INIT);

constexpr std::array<TableTrial, 1> SHA1_TABLES{{
    {"SHA-1 Init", SHA1_INIT, SHA1_INIT_WORDS[0], SHA1_INIT_BE},
}};

}  // namespace

std::int32_t find_sha1(Report& out, ScanBytes at, std::uint64_t offset) {
  return report_first_table(out, at, offset, SHA1_TABLES);
}

void sha1_patterns(PatternList& out) { add_table_patterns(out, SHA1_TABLES); }

}  // namespace tabscout
