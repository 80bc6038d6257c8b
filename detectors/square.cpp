// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_square(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void square_patterns(PatternList&) {}
}  // namespace tabscout
