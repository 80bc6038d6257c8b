// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_a51(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void a51_patterns(PatternList&) {}
void a51_reset() {}
}  // namespace tabscout
