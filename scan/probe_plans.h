// Bucket plans of the pair probe prepared at build time for the built-in catalogues, so that
// start-up does not pay for planning them (most of a small scan's time) nor grow with the
// catalogue. A probe whose pairs and follow bytes are those of a prepared plan takes it;
// any other (a user's catalogue) plans at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tabscout {

class Prefilter;

struct PreparedPlan {
  std::uint64_t fingerprint;  // of the pairs, their follow bytes, the model and the bucket count
  std::span<const std::uint8_t> bucket_of;  // by marked pair, in increasing pair order
};

// The plans compiled in (none in the program that prepares them).
std::span<const PreparedPlan> prepared_plans() noexcept;

// Whether the probe of this prefilter finds its plans prepared, in both models.
bool plans_prepared(const Prefilter& filter);

// The C++ source of the plans for these prefilters, in both models (byte and nibble tables).
std::string prepared_plans_source(std::span<const Prefilter* const> filters);

}  // namespace tabscout
