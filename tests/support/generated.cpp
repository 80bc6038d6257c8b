/*
 * Builds a scan input from a seeded Mersenne Twister, so one seed always gives the same bytes. It
 * appends segments until the output reaches the requested size. Each segment is a copy of a
 * registered detector pattern's head, a corrupted copy of one, a run of one repeated byte, random
 * bytes, or hexadecimal text.
 */
#include "tests/support/generated.h"

#include <random>

#include "scan/registry.h"

namespace tabscout::testing {

std::vector<std::uint8_t> generated_input(std::uint64_t seed, std::size_t approximate_size) {
  std::mt19937_64 rng(seed);
  PatternList patterns;
  // Every code detector adds its patterns to one list, so heads are drawn from all of them alike.
  for (const auto& entry : code_detectors()) entry.patterns(patterns);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::uint8_t run_bytes[] = {0x00, 0xff, 0x55, 0xaa, 0x30, 0x46, 0x66, 0x33};

  std::vector<std::uint8_t> out;
  // The last segment can carry the output past approximate_size, so the result is usually somewhat
  // longer.
  while (out.size() < approximate_size) {
    // Cases 0 and 1 share one branch, so whole heads come up twice as often as each other kind.
    switch (pick(6)) {
      case 0:
      case 1: {  // a whole table or member, sometimes twice
        const auto& head = patterns[pick(patterns.size())].head;
        for (std::size_t copies = 1 + pick(2); copies-- > 0;) out.insert(out.end(), head.begin(), head.end());
        break;
      }
      case 2: {  // a near miss: one byte changed, or cut short
        const auto& head = patterns[pick(patterns.size())].head;
        std::vector<std::uint8_t> near(head.begin(), head.end());
        if (pick(2) == 0) {
          // Flips exactly one bit at one random position, so the copy differs from the head in a
          // single byte.
          near[pick(near.size())] ^= static_cast<std::uint8_t>(1U << pick(8));
        } else {
          // The new length is below the full head length and can be zero, which adds nothing.
          near.resize(pick(near.size()));
        }
        out.insert(out.end(), near.begin(), near.end());
        break;
      }
      case 3: {  // a run of one byte value, of any length
        // One time in four the run is 0 to 299 bytes long, otherwise 0 to 19.
        const std::size_t length = pick(4) == 0 ? pick(300) : pick(20);
        out.insert(out.end(), length, run_bytes[pick(sizeof run_bytes)]);
        break;
      }
      case 4: {  // random bytes
        for (std::size_t n = pick(64); n-- > 0;) out.push_back(static_cast<std::uint8_t>(rng()));
        break;
      }
      default: {  // hexadecimal text, upper or lower case
        const char* digits = pick(2) == 0 ? "0123456789ABCDEF" : "0123456789abcdef";
        for (std::size_t n = pick(80); n-- > 0;) out.push_back(static_cast<std::uint8_t>(digits[pick(16)]));
        if (pick(2) == 0) out.push_back(0);
        break;
      }
    }
  }
  return out;
}

}  // namespace tabscout::testing
