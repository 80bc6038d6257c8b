// The program that prepares the bucket plans and the built-in definitions is built without
// either.
#include "scan/prepared_definitions.h"
#include "scan/probe_plans.h"

namespace tabscout {

std::span<const PreparedPlan> prepared_plans() noexcept { return {}; }
std::span<const PreparedFamily> prepared_definitions() noexcept { return {}; }

}  // namespace tabscout
