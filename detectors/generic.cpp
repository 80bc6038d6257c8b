// Bit manipulation building blocks: the byte bit-reversal table and the masks that reverse
// the bits of 64-bit and 32-bit words by swapping neighbouring bits, pairs and nibbles.
#include <array>

#include "detectors/catalogue.h"
#include "scan/found_set.h"
#include "scan/helper.h"
#include "scan/table_trial.h"

namespace tabscout {
namespace {

constexpr std::array<std::uint8_t, 256> make_bytereverse() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = reverse_bits(static_cast<std::uint8_t>(i));
  return t;
}

// Every mask is one byte value repeated, so it reads the same in either byte order: the sets
// have no big-endian twin and are found once.
constexpr std::array<std::uint8_t, 6> MASK_BYTES{0xaa, 0x55, 0xcc, 0x33, 0xf0, 0x0f};

template <std::size_t Width>
constexpr std::array<std::uint8_t, 6 * Width> make_masks() {
  std::array<std::uint8_t, 6 * Width> t{};
  for (std::size_t k = 0; k < t.size(); ++k) t[k] = MASK_BYTES[k / Width];
  return t;
}

constexpr auto bytereverse = make_bytereverse();
constexpr std::array<TableTrial, 1> BYTEREVERSE_TABLES{{
    {"LUT: byte revers.", bytereverse, bytearr_to_int32be(bytereverse)},
}};
constexpr auto qwordreverse = make_masks<8>();
constexpr auto dwordreverse = make_masks<4>();

constexpr MemberTable QWORD_MASKS{found_set(SetKind::qword_reverse), qwordreverse, {}, 8};
constexpr MemberTable DWORD_MASKS{found_set(SetKind::dword_reverse), dwordreverse, {}, 4};

}  // namespace

std::int32_t find_generics(Report& out, ScanBytes at, std::uint64_t offset) {
  if (const std::int32_t n = report_first_table(out, at, offset, BYTEREVERSE_TABLES)) return n;
  if (auto claim = claim_member_at(out, QWORD_MASKS, at)) {
    // The upper half of the member, which equals its lower half.
    const auto value = le32(std::span(qwordreverse).subspan(claim->index * 8 + 4));
    write_completions(out, *claim, IndexedLabel("64bit reverse[", claim->index), value, 8, offset, 48,
                      ", e.g. used in IDEA");
    report_as_shared(out);  // every mask is a palindrome: one set for both orders
    return 8;
  }
  if (auto claim = claim_member_at(out, DWORD_MASKS, at)) {
    const auto value = le32(std::span(dwordreverse).subspan(claim->index * 4));
    write_completions(out, *claim, IndexedLabel("32bit reverse[", claim->index), value, 4, offset, 24,
                      ", e.g. used in 3way and IDEA");
    report_as_shared(out);
    return 4;
  }
  return 0;
}

void generics_patterns(PatternList& out) {
  add_table_patterns(out, BYTEREVERSE_TABLES);
  add_member_patterns(out, QWORD_MASKS);
  add_member_patterns(out, DWORD_MASKS);
}

}  // namespace tabscout
