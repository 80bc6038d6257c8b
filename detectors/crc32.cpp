// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_crc32(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void crc32_patterns(PatternList&) {}
}  // namespace tabscout
