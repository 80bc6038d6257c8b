// The code pass: a catalogue's code sets ([code] sections: constants compilers keep in
// instructions) run over an input beside the table scan, by the decoders of every instruction
// set the input may hold, and their finds delivered as the input moves past them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "code/code.h"
#include "scan/catalogue.h"

namespace tabscout {

class CodePass {
 public:
  // Inactive where the catalogue has no code set of a selected family. The byte orders choose
  // the instruction sets: those of that order (both: all).
  // `forced`, unless none, is the instruction set every input is decoded as.
  CodePass(const Catalogue::Compiled& catalogue, const FamilySelection& families, OrderSelection orders,
           Architecture forced = Architecture::none);

  bool active() const noexcept { return scan_ != nullptr; }

  // Before the first byte: the input's start, which may be an executable header naming the
  // instruction sets. Without one, the sets its first bytes (up to `judged_bytes`) plausibly
  // hold are decoded, x86 among them unless another set is plausible and x86 is not: the
  // decoders cost a scan several times over, and a raw image is as often data as code, so
  // none runs on bytes that show no function edges of its set.
  void start(std::span<const std::uint8_t> first_bytes);
  static constexpr std::uint64_t judged_bytes = std::uint64_t{4} << 20;
  // A value of a code set met as an x86 immediate (`bytes` long) by the table scan, in
  // increasing offsets.
  void sight_x86(std::uint64_t offset, const code::MemberRef& ref, std::uint8_t bytes) {
    if (x86_) scan_->sight(code::Isa::x86, offset, ref, bytes);
  }

  // The tables found in data: constants that stand inside one (a table of round constants
  // read as pool words or x86 immediates) are that table, not code. Table finds come in
  // increasing offsets.
  void table_found(std::uint64_t begin, std::uint64_t end);
  // The input's bytes from fed() up to `upto`, out of `window`, which holds the input's bytes
  // from `base` on (and at least up to `upto`).
  void feed(std::span<const std::uint8_t> window, std::uint64_t base, std::uint64_t upto);
  std::uint64_t fed() const noexcept { return fed_; }
  // Delivers the finds due before a table find at `offset`: those whose last constant
  // the bytes fed have passed by more than the set's span and CodeScan::seam, in that order.
  // Where a find stands among the table finds thus follows from the bytes alone, whatever
  // windows the input was scanned in. Call it with fed() once the bytes have been fed.
  void release(std::uint64_t offset, FindSink& sink);
  // The finds still open at the input's end, after everything fed.
  void finish(FindSink& sink);

 private:
  // A find closed by the code scan, and the offset before which no table find is delivered
  // ahead of it.
  struct Pending {
    std::uint64_t due;
    code::CodeFind find;
  };
  void hold(const std::vector<code::CodeFind>& finds);
  void deliver(const std::vector<code::CodeFind>& finds, FindSink& sink);

  bool inside_table(std::uint64_t begin, std::uint64_t end) const noexcept;
  // ARM code: A32 and T32 read a literal pool alike. Which of them the code around `offset`
  // is, from the function edges of each counted per chunk as the bytes are fed (`last`: the
  // input's end, counted though it is no whole chunk).
  void count_arm_chunks(std::span<const std::uint8_t> piece, bool last = false);
  code::Isa arm_set_near(std::uint64_t offset) const;
  static constexpr std::uint64_t arm_chunk = 256;

  const Catalogue::Compiled& catalogue_;
  const FamilySelection& families_;
  std::unique_ptr<code::CodeScan> scan_;
  code::IsaMask orders_ = code::all_isas;  // the instruction sets of the selected byte orders
  Architecture forced_ = Architecture::none;
  code::IsaMask isas_ = 0;  // those run by their decoders
  bool x86_ = false;         // x86 immediates, met by the table scan
  std::vector<code::CodeFind> done_;
  std::vector<Pending> pending_;
  std::uint64_t fed_ = 0;
  std::deque<std::pair<std::uint64_t, std::uint64_t>> tables_;  // recent table finds, none inside another
  std::vector<std::pair<std::size_t, std::uint64_t>> delivered_;  // (set, first offset)
  std::vector<std::uint8_t> arm_carry_;  // the bytes fed after the last whole chunk
  // (A32, T32) function edges in the chunks before each chunk: a prefix sum.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> arm_before_{{0, 0}};
};

}  // namespace tabscout
