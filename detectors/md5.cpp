// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_md5(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void md5_patterns(PatternList&) {}
}  // namespace tabscout
