// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_sha256(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void sha256_patterns(PatternList&) {}
}  // namespace tabscout
