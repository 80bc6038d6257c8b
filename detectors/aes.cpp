// Not yet in the catalogue: matches nothing.
#include "detectors/catalogue.h"

namespace tabscout {

std::int32_t find_aes(MessageBuffer, ScanBytes, std::uint64_t) { return 0; }
void aes_patterns(PatternList&) {}
}  // namespace tabscout
