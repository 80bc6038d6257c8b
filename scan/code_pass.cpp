#include "scan/code_pass.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "scan/evidence.h"

namespace tabscout {

static_assert(static_cast<unsigned>(code::Isa::x86) + 1 == static_cast<unsigned>(Architecture::x86) &&
                  static_cast<unsigned>(code::Isa::s390x) + 1 == static_cast<unsigned>(Architecture::s390x),
              "architectures follow the decoders' instruction sets");

namespace {

constexpr code::IsaMask BIG_ENDIAN_ISAS =
    code::isa_bit(code::Isa::mips_be) | code::isa_bit(code::Isa::ppc_be) | code::isa_bit(code::Isa::s390x);

// How far behind the scan a code find can close: a window and a span; table finds older than
// this cannot cover one any more.
constexpr std::uint64_t TABLES_KEPT = std::uint64_t{16} << 20;

constexpr code::IsaMask ARM_ISAS = code::isa_bit(code::Isa::arm32) | code::isa_bit(code::Isa::thumb2);

}  // namespace

CodePass::CodePass(const Catalogue::Compiled& catalogue, const FamilySelection& families, OrderSelection orders,
                   Architecture forced)
    : catalogue_(catalogue), families_(families),
      orders_(orders == OrderSelection::both     ? code::all_isas
              : orders == OrderSelection::little ? static_cast<code::IsaMask>(code::all_isas & ~BIG_ENDIAN_ISAS)
                                                 : BIG_ENDIAN_ISAS),
      forced_(forced) {
  if (catalogue.code == nullptr) return;
  const bool any = std::any_of(catalogue.code_tables.begin(), catalogue.code_tables.end(),
                               [&](const CodeTable& t) { return families.contains(t.family); });
  if (any) scan_ = std::make_unique<code::CodeScan>(*catalogue.code);
}

void CodePass::start(std::span<const std::uint8_t> first_bytes) {
  if (!scan_) return;
  constexpr auto x86 = code::isa_bit(code::Isa::x86);
  code::IsaMask named = 0;
  if (forced_ != Architecture::none) {
    named = code::isa_bit(static_cast<code::Isa>(static_cast<unsigned>(forced_) - 1));
  } else {
    named = code::isas_of_header(first_bytes);
    if (named == code::all_isas) {
      const code::IsaMask judged =
          code::plausible_isas(first_bytes.first(std::min<std::uint64_t>(first_bytes.size(), judged_bytes)));
      named = (judged & ~x86) != 0 ? judged : static_cast<code::IsaMask>(judged | x86);
    }
  }
  named &= orders_;
  x86_ = (named & code::isa_bit(code::Isa::x86)) != 0;
  isas_ = static_cast<code::IsaMask>(named & ~code::isa_bit(code::Isa::x86));
}

void CodePass::feed(std::span<const std::uint8_t> window, std::uint64_t base, std::uint64_t upto) {
  if (!scan_ || upto <= fed_) return;
  done_.clear();
  const auto piece = window.subspan(fed_ - base, upto - fed_);
  scan_->feed(piece, fed_, isas_, done_);
  if ((isas_ & ARM_ISAS) == ARM_ISAS) count_arm_chunks(piece);
  fed_ = upto;
  hold(done_);
}

void CodePass::finish(FindSink& sink) {
  if (!scan_) return;
  if ((isas_ & ARM_ISAS) == ARM_ISAS) count_arm_chunks({}, true);
  done_.clear();
  scan_->finish(done_);
  hold(done_);
  release(std::numeric_limits<std::uint64_t>::max(), sink);
}

void CodePass::hold(const std::vector<code::CodeFind>& finds) {
  const auto& sets = catalogue_.code->sets();
  for (const auto& f : finds) pending_.push_back({f.last_offset + sets[f.set].span + code::CodeScan::seam, f});
}

void CodePass::release(std::uint64_t offset, FindSink& sink) {
  const auto due = std::partition(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.due >= offset; });
  if (due == pending_.end()) return;
  std::sort(due, pending_.end(), [](const Pending& a, const Pending& b) {
    return std::tie(a.due, a.find.first_offset, a.find.set, a.find.isa) <
           std::tie(b.due, b.find.first_offset, b.find.set, b.find.isa);
  });
  done_.clear();
  for (auto p = due; p != pending_.end(); ++p) done_.push_back(p->find);
  pending_.erase(due, pending_.end());
  deliver(done_, sink);
}

// Table finds come in increasing offsets. One that ends no later than a table kept already
// lies inside it and covers nothing more; the others are kept, so that both the starts and
// the ends of those kept increase, and a run of dense finds (an input of one table repeated)
// costs each find a constant time, not a pass over the finds of the last 16 MiB.
void CodePass::table_found(std::uint64_t begin, std::uint64_t end) {
  if (!scan_) return;
  while (!tables_.empty() && tables_.front().second + TABLES_KEPT < begin) tables_.pop_front();
  if (!tables_.empty() && end <= tables_.back().second) return;
  tables_.emplace_back(begin, end);
}

// The kept table starting last at or before `begin` ends last among those: it alone decides.
bool CodePass::inside_table(std::uint64_t begin, std::uint64_t end) const noexcept {
  const auto after = std::upper_bound(tables_.begin(), tables_.end(), begin,
                                      [](std::uint64_t b, const auto& t) { return b < t.first; });
  return after != tables_.begin() && end <= std::prev(after)->second;
}

void CodePass::count_arm_chunks(std::span<const std::uint8_t> piece, bool last) {
  while (!piece.empty() || (last && !arm_carry_.empty())) {
    const std::size_t take = std::min<std::size_t>(piece.size(), arm_chunk - arm_carry_.size());
    arm_carry_.insert(arm_carry_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    piece = piece.subspan(take);
    if (arm_carry_.size() < arm_chunk && !last) break;
    const auto counts = code::isa_markers(arm_carry_, (arm_before_.size() - 1) * arm_chunk);
    auto sums = arm_before_.back();
    sums.first += counts[static_cast<std::size_t>(code::Isa::arm32)];
    sums.second += counts[static_cast<std::size_t>(code::Isa::thumb2)];
    arm_before_.push_back(sums);
    arm_carry_.clear();
  }
}

// The pool follows the function that loads from it, or stands between its parts: the 4 KiB
// up to 512 bytes past it decide (fed before any find there is delivered), and failing
// those, all the code before.
code::Isa CodePass::arm_set_near(std::uint64_t offset) const {
  const std::uint64_t to = std::min<std::uint64_t>((offset + 512) / arm_chunk, arm_before_.size() - 1);
  const std::uint64_t from = to >= 16 ? to - 16 : 0;
  const auto& [a_to, t_to] = arm_before_[to];
  const auto& [a_from, t_from] = arm_before_[from];
  const std::uint32_t a32 = a_to - a_from, t32 = t_to - t_from;
  if (a32 != t32) return t32 > a32 ? code::Isa::thumb2 : code::Isa::arm32;
  return t_to > a_to ? code::Isa::thumb2 : code::Isa::arm32;
}

void CodePass::deliver(const std::vector<code::CodeFind>& finds, FindSink& sink) {
  const auto& sets = catalogue_.code->sets();
  for (const auto& f : finds) {
    const CodeTable& where = catalogue_.code_tables[f.set];
    if (!families_.contains(where.family)) continue;
    if (inside_table(f.first_offset, f.end_offset)) continue;
    // The same constants read as A32 and as T32 (a literal pool): reported as the set the
    // code around them is.
    if ((code::isa_bit(f.isa) & ARM_ISAS) != 0) {
      const code::Isa twin = f.isa == code::Isa::arm32 ? code::Isa::thumb2 : code::Isa::arm32;
      const bool both = std::any_of(finds.begin(), finds.end(), [&](const code::CodeFind& g) {
        return g.isa == twin && g.set == f.set && g.first_offset == f.first_offset && g.end_offset == f.end_offset;
      });
      if (both && arm_set_near(f.first_offset) != f.isa) continue;
    }
    // Bytes without a header are read by every decoder: aligned words in data come out of
    // several alike. One find of a set at one place is enough.
    const std::pair<std::size_t, std::uint64_t> key{f.set, f.first_offset};
    if (std::find(delivered_.begin(), delivered_.end(), key) != delivered_.end()) continue;
    delivered_.push_back(key);
    const code::CodeSet& set = sets[f.set];
    Find find;
    find.family = where.family;
    find.table = where.table;
    find.set_label(catalogue_.families[where.family].tables[where.table].label);
    find.offset = f.first_offset;
    find.size = static_cast<std::int32_t>(std::min<std::uint64_t>(f.end_offset - f.first_offset, 1U << 30));
    find.value = static_cast<std::uint32_t>(set.bits == 64 ? set.members.front() >> 32 : set.members.front());
    find.architecture = static_cast<Architecture>(static_cast<unsigned>(f.isa) + 1);
    find.order = f.isa == code::Isa::mips_be || f.isa == code::Isa::ppc_be || f.isa == code::Isa::s390x
                     ? ByteOrder::big
                     : ByteOrder::little;
    find.members = static_cast<std::uint16_t>(std::min<std::size_t>(f.members_seen, 65535));
    // The first member may stand anywhere; the others within the span of it.
    const std::uint32_t bits = beyond_chance(where.member_bits) +
                               static_cast<std::uint32_t>(f.members_seen > 0 ? f.members_seen - 1 : 0) *
                                   beyond_chance(where.member_bits, span_bits(set.span));
    set_evidence(find, static_cast<std::uint32_t>(f.members_seen) * where.width, bits);
    sink.on_find(find);
  }
}

}  // namespace tabscout
