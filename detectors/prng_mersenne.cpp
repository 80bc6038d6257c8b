// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_mt19937_64(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void mt19937_64_patterns(PatternList&) {}
void mt19937_64_reset() {}
std::int32_t find_mt19937_32(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void mt19937_32_patterns(PatternList&) {}
void mt19937_32_reset() {}
}  // namespace tabscout
