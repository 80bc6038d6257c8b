// Constants held in code: the immediates that compilers put into instructions, decoded for
// every common instruction set, and the matcher of code families (groups of such constants that
// identify an algorithm together).
//
// Two layers:
//  * decode_immediates(): every 32-bit (and, where the instruction set builds them, 64-bit)
//    value that the bytes could load, at every plausible instruction boundary. It knows nothing
//    of cryptography and reports everything; it is the plain path that tests and tools use.
//  * CodeMatcher + CodeScan: the same decoders, but each candidate value goes through a bit
//    filter and a small open-addressing hash of member values first, so the scan does real work
//    only on the rare candidate that equals a member. This is the path for whole files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabscout::code {

enum class Isa : std::uint8_t { x86, aarch64, arm32, thumb2, riscv, mips_be, mips_le, ppc_be, ppc_le, s390x };
inline constexpr std::size_t isa_count = 10;

// "x86", "aarch64", "arm32", "thumb2", "riscv", "mips", "mipsel", "ppc", "ppc64le", "s390x".
std::string_view isa_name(Isa isa);

using IsaMask = std::uint16_t;  // one bit per Isa, bit i for Isa(i)
constexpr IsaMask isa_bit(Isa isa) { return static_cast<IsaMask>(1U << static_cast<unsigned>(isa)); }
inline constexpr IsaMask all_isas = (1U << isa_count) - 1U;

// The instruction sets an executable's header names: ELF (e_machine with EI_DATA for the byte
// order), PE (COFF machine), Mach-O (cputype, also each slice of a fat binary). An ARM header
// gives arm32 and thumb2 (one program mixes both). Anything else, or a header too short to read,
// gives all_isas: raw firmware images carry no header, and trying every decoder there is what a
// user asking "which architecture is this?" needs.
IsaMask isas_of_header(std::span<const std::uint8_t> first_bytes);

// The instruction sets that bytes without a header plausibly hold, judged block by block
// (`plausibility_block` bytes, counted from the input's start; `base` is the input offset of
// bytes[0]): a set is plausible where a block holds as many of its function returns,
// prologues, epilogues and padding instructions as code does (16 in a block of 64 KiB, at
// least 6 in a shorter one). Random bytes, text and compressed data name none; x86 is judged
// like the others (its markers are weaker: a caller may keep it on when nothing else is
// plausible). An ARM set names both arm32 and thumb2.
inline constexpr std::size_t plausibility_block = std::size_t{64} << 10;
IsaMask plausible_isas(std::span<const std::uint8_t> bytes, std::uint64_t base = 0);
// The markers plausible_isas() counts, per set (Isa order), in bytes at input offset `base`.
std::array<std::uint32_t, isa_count> isa_markers(std::span<const std::uint8_t> bytes, std::uint64_t base = 0);

// One loaded constant. `offset` is the input offset of the first instruction that builds it (on
// x86, of the operand itself: every x86 value is a window of the bytes);
// `bits` is 32 or 64 (64 for movabs, a 64-bit movz/movk chain, an s390x iihf+iilf pair, an
// aligned 64-bit pool word).
struct Immediate {
  std::uint64_t offset;
  std::uint64_t value;
  std::uint8_t bits;
  Isa isa;
};

// Every constant the bytes could load, for each ISA in `isas` (in Isa order), in increasing
// offset order per ISA. `base` is the input offset of bytes[0]; instruction alignment (4 bytes
// for aarch64, arm32, mips, ppc; 2 for thumb2, riscv, s390x; 1 for x86) is taken relative to the
// input, as code sections of object files and executables are aligned in the file.
//  - x86: every little-endian 32-bit window (an imm32 or disp32 can start anywhere) and the
//    64-bit operand of movabs (REX.W B8+r), each at the operand's offset.
//  - aarch64: movz/movn followed by movk into the same register within a few instructions;
//    each movk reports the value built so far (32 bits for w registers, 64 for x registers).
//  - arm32: movw + movt of one register (A1 encodings); thumb2: the same pair in T3/T1.
//  - riscv: lui + addi/addiw on the lui's register, with the sign carry of the low 12 bits;
//    32-bit instructions at every 2-byte boundary (compressed code interleaves them).
//  - mips/mipsel: lui + ori/addiu/daddiu on the lui's register.
//  - ppc/ppc64le: lis (addis) + ori/addi on its register, oris + ori (the upper word of a 64-bit
//    constant) and xoris + xori (a value xored with a constant).
//  - s390x: the RIL-a instructions with a 32-bit immediate (lgfi, iilf, llilf, iihf, llihf,
//    xilf, nilf, oilf, afi, agfi, alfi, slfi, msfi, cfi, clfi, ...), and iihf/llihf + iilf/oilf
//    pairs as one 64-bit value. slfi and slgfi subtract: they report the value they add, the
//    operand's negation.
//  - every ISA but x86 (which sees all windows anyway): each aligned 32-bit and 64-bit word in the
//    ISA's byte order, for literal pools, TOC entries and the .rodata vectors and small tables
//    that optimised code loads constants from.
void decode_immediates(std::span<const std::uint8_t> bytes, std::uint64_t base, IsaMask isas,
                       const std::function<void(const Immediate&)>& out);

// A code family's rule: `need` distinct members, all within `span` bytes (the first sighting of
// the window to the last), and every `telling` member among them (the constants that tell it from
// related algorithms sharing the others). `bits` is 32 or 64. A 32-bit member is also met as its
// negation (compilers subtract -k to add k, and add -k to subtract it), unless the set needs one
// member only, the negation is another member, or it is a small number (top byte 00 or ff). Not
// as its complement: subtracting ~k adds ~(~k) + 1 = k + 1, another constant. A 64-bit member is met as a
// 64-bit immediate, or as its two 32-bit halves within the span (32-bit code builds it in
// halves); halves that are too plain to mean anything (fewer than 6 or more than 26 bits set)
// are not looked for.
struct CodeSet {
  std::string label;
  std::string algorithm;
  std::vector<std::uint64_t> members;
  std::uint8_t bits = 32;
  std::size_t need = 0;
  std::uint64_t span = 4096;
  std::vector<std::uint64_t> telling;
};

// A completed code set: reported once per input and ISA, with the window where it completed
// grown over the members met within `span` after it.
struct CodeFind {
  std::size_t set;  // index into the matcher's sets
  Isa isa;
  std::uint64_t first_offset, last_offset;  // first and last member sighting of the window
  std::uint64_t end_offset;                 // just past the last byte of the values sighted
  std::size_t members_seen;                 // distinct members in the window
};

// What a value lookup yields: which member of which set, and which part of it (the whole value,
// or the low or high half of a 64-bit member).
struct MemberRef {
  std::uint32_t set;
  std::uint16_t member;
  std::uint8_t part;  // 0 whole, 1 low half, 2 high half
  std::uint8_t form;  // 0 the member itself, 1 its negation
};

// Built once from the sets; read-only afterwards, so any number of scans may share it.
// Throws std::invalid_argument on a malformed set (no members, more than 256 members, need of 0 or
// above the member count, a telling value that is no member, bits other than 32 or 64).
class CodeMatcher {
 public:
  explicit CodeMatcher(std::vector<CodeSet> sets);

  [[nodiscard]] const std::vector<CodeSet>& sets() const { return sets_; }
  // The sets whose members all belong to another set too (MD4's constants are all SHA-1's): such
  // a set is reported only where no larger set completed near it.
  [[nodiscard]] const std::vector<std::vector<std::size_t>>& supersets() const { return supersets_; }

  // Cheap first test: false means the value is no member (or member half) of any set. One byte
  // per possible upper half: a single load, no hashing, and about 1 % of random words pass.
  [[nodiscard]] bool maybe32(std::uint32_t v) const { return high_[v >> 16] != 0 && maybe_low(v); }
  // Second test, for the values that passed the first: a bit per possible lower half.
  [[nodiscard]] bool maybe_low(std::uint32_t v) const { return ((low_[(v & 0xFFFFU) >> 6] >> (v & 63U)) & 1U) != 0; }
  [[nodiscard]] bool maybe64(std::uint64_t v) const {
    const auto h = static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - filter_bits));
    return ((filter64_[h >> 6] >> (h & 63U)) & 1U) != 0;
  }
  [[nodiscard]] const std::uint8_t* high_table() const { return high_.data(); }
  // Every value looked up, with the member it stands for: 32-bit values (members, their
  // negations, halves of 64-bit members) and whole 64-bit members. A caller
  // that finds x86 immediates by their bytes (they are plain little-endian words) reports
  // them through CodeScan::sight.
  [[nodiscard]] std::span<const std::pair<std::uint64_t, MemberRef>> keys32() const { return keys32_; }
  [[nodiscard]] std::span<const std::pair<std::uint64_t, MemberRef>> keys64() const { return keys64_; }
  // Whether some 64-bit member can only be met whole (its halves are too plain to look for):
  // then x86 movabs operands must be looked up as 64-bit values too.
  [[nodiscard]] bool needs_whole64() const { return whole64_; }
  // The members equal to a 32-bit value (also negated members, and 64-bit
  // members' halves).
  [[nodiscard]] std::span<const MemberRef> lookup32(std::uint32_t v) const;
  // The 64-bit members equal to a 64-bit value.
  [[nodiscard]] std::span<const MemberRef> lookup64(std::uint64_t v) const;

  static constexpr unsigned filter_bits = 16;

 private:
  struct Slot {
    std::uint64_t key;
    std::uint32_t first;  // into refs_
    std::uint32_t count;
  };
  struct Table {
    std::vector<Slot> slots;  // power of two, count 0 = empty
    std::uint64_t mask = 0;
  };
  static Table build(const std::vector<std::pair<std::uint64_t, MemberRef>>& pairs,
                     std::vector<MemberRef>& refs);
  [[nodiscard]] std::span<const MemberRef> find(const Table& t, std::uint64_t key) const;

  std::vector<CodeSet> sets_;
  std::vector<std::vector<std::size_t>> supersets_;
  std::vector<std::uint8_t> high_;  // 65536 entries
  std::vector<std::uint64_t> low_;  // 65536 bits
  std::vector<std::uint64_t> filter64_;
  bool whole64_ = false;
  Table table32_, table64_;
  std::vector<MemberRef> refs_;
  std::vector<std::pair<std::uint64_t, MemberRef>> keys32_, keys64_;
};

// Per input: remembers sightings per ISA and set. Feed it the input's windows in increasing
// offset order (adjacent or overlapping; the last bytes of one window are decoded again with the
// next so that an instruction pair across the seam is seen), then call finish().
class CodeScan {
 public:
  explicit CodeScan(const CodeMatcher& matcher);
  ~CodeScan();
  CodeScan(const CodeScan&) = delete;
  CodeScan& operator=(const CodeScan&) = delete;
  CodeScan(CodeScan&&) noexcept;
  CodeScan& operator=(CodeScan&&) = delete;

  // Decodes the window for each ISA in `isas` and appends the code sets whose windows closed
  // (the input moved more than `span` past their last member) to `completed`.
  void feed(std::span<const std::uint8_t> bytes, std::uint64_t base, IsaMask isas,
            std::vector<CodeFind>& completed);
  // Appends the finds still open, and those of sets that stood in a larger set's shadow and had
  // to wait for the end of the input. Call once, after the last feed.
  void finish(std::vector<CodeFind>& completed);

  // One member sighting: a value of `bytes` bytes at `offset` (used by the decoders' sink, and by
  // callers that find x86 immediates themselves).
  void sight(Isa isa, std::uint64_t offset, const MemberRef& ref, std::uint8_t bytes);

  // The bytes before a window's end that feed() decodes again with the next window. A find
  // whose last member stands at `last` is closed by the first feed() whose bytes end past
  // last + span + seam, if not before.
  static constexpr std::size_t seam = 48 * 6 + 32;

 private:
  struct State;
  void close(Isa isa, std::size_t set);
  const CodeMatcher& matcher_;
  std::unique_ptr<State> state_;
};

// Convenience: every find of `matcher`'s sets in one buffer (base 0), after isas_of_header.
std::vector<CodeFind> scan_code(const CodeMatcher& matcher, std::span<const std::uint8_t> bytes,
                                IsaMask isas);

}  // namespace tabscout::code
