// The Mersenne Twister generators MT19937 (32-bit words) and MT19937-64: the twist-matrix
// coefficient a and the tempering masks d, b and c. Each alone is too plain to report; the
// set of a generator's parameters is reported once, when its last missing member is met.
#include <array>

#include "detectors/catalogue.h"
#include "scan/found_set.h"
#include "scan/helper.h"

namespace tabscout {
namespace {

// a, a, d, b, c of MT19937-64. The coefficient a is a member twice: the set is complete
// only when a has been met at two places in the file.
constexpr std::array<std::uint64_t, 5> mt_64_bit_words{
    0xb5026f5aa96619e9, 0xb5026f5aa96619e9, 0x5555555555555555, 0x71d67fffeda60000,
    0xfff7eee000000000};
// a, d, b, c of MT19937.
constexpr std::array<std::uint64_t, 4> mt_32_bit_words{0x9908b0df, 0xffffffff, 0x9d2c5680,
                                                       0xefc60000};

constexpr auto mt_64_bit_const = le_bytes<8>(mt_64_bit_words);
constexpr auto mt_32_bit_const = le_bytes<4>(mt_32_bit_words);

constexpr auto mt_64_bit_const_be = swap_entries<8>(mt_64_bit_const);
constexpr auto mt_32_bit_const_be = swap_entries<4>(mt_32_bit_const);

// d reads the same in both byte orders in either generator: it counts in both orders' sets.
constexpr MemberTable MT19937_64{found_set(SetKind::mt19937_64), mt_64_bit_const, mt_64_bit_const_be, 8};
constexpr MemberTable MT19937_32{found_set(SetKind::mt19937_32), mt_32_bit_const, mt_32_bit_const_be, 4};

}  // namespace

std::int32_t find_mt19937_64(Report& out, ScanBytes at, std::uint64_t offset) {
  const auto claim = claim_member_at(out, MT19937_64, at);
  if (!claim) return 0;
  // The member's upper 32 bits.
  const auto value = le32(std::span(mt_64_bit_const).subspan(claim->index * 8 + 4));
  write_completions(out, *claim, "Mersenne Twist.64", value, 8, offset,
                    static_cast<std::int32_t>(mt_64_bit_const.size()));
  return 8;
}

void mt19937_64_patterns(PatternList& out) {
  add_member_patterns(out, MT19937_64);
}

std::int32_t find_mt19937_32(Report& out, ScanBytes at, std::uint64_t offset) {
  const auto claim = claim_member_at(out, MT19937_32, at);
  if (!claim) return 0;
  const auto value = le32(std::span(mt_32_bit_const).subspan(claim->index * 4));
  write_completions(out, *claim, "Mersenne Twist.32", value, 4, offset,
                    static_cast<std::int32_t>(mt_32_bit_const.size()));
  return 4;
}

void mt19937_32_patterns(PatternList& out) {
  add_member_patterns(out, MT19937_32);
}

}  // namespace tabscout
