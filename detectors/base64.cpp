// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_base64(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void base64_patterns(PatternList&) {}
}  // namespace tabscout
