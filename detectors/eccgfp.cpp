// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_eccgfp(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void eccgfp_patterns(PatternList&) {}
void eccgfp_reset() {}
}  // namespace tabscout
