// The program that prepares the bucket plans is built without any.
#include "scan/probe_plans.h"

namespace tabscout {

std::span<const PreparedPlan> prepared_plans() noexcept { return {}; }

}  // namespace tabscout
