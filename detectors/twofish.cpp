// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_twofish(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void twofish_patterns(PatternList&) {}
}  // namespace tabscout
