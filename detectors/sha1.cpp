// SHA-1: the initial hash value H0 ... H4. Its first four words are MD5's initial values;
// this detector runs before MD5's, so the 20 bytes are reported once, as SHA-1.
#include <array>

#include "detectors/catalogue.h"

namespace tabscout {
namespace {

constexpr std::array<std::uint32_t, 5> SHA1_INIT_WORDS{0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                       0x10325476, 0xC3D2E1F0};

template <std::size_t N>
constexpr std::array<std::uint8_t, 4 * N> le_image(const std::array<std::uint32_t, N>& words) {
  std::array<std::uint8_t, 4 * N> out{};
  for (std::size_t i = 0; i < 4 * N; ++i)
    out[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return out;
}

constexpr auto SHA1_INIT = le_image(SHA1_INIT_WORDS);
constexpr std::int32_t SHA1_INIT_SIZE = SHA1_INIT.size();

}  // namespace

std::int32_t find_sha1(MessageBuffer msg, ScanBytes at, std::uint64_t offset) {
  if (!table_at(at, SHA1_INIT)) return 0;
  write_report(msg, "SHA-1 Init", SHA1_INIT_WORDS[0], SHA1_INIT_SIZE, offset);
  return SHA1_INIT_SIZE;
}

void sha1_patterns(PatternList& out) { out.push_back({SHA1_INIT}); }

}  // namespace tabscout
