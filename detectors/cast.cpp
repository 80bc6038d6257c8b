// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_cast(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void cast_patterns(PatternList&) {}
}  // namespace tabscout
