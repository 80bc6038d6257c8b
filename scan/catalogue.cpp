// Building the catalogue from definitions, and the data trial that finds defined tables.
#include "scan/catalogue.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "code/code.h"
#include "scan/builtin_definitions.h"
#include "scan/code_pass.h"
#include "scan/definition.h"
#include "scan/evidence.h"
#include "scan/helper.h"
#include "scan/prefilter.h"
#include "scan/prepared_definitions.h"
#include "scan/probe.h"
#include "scan/registry.h"

namespace tabscout {
namespace {

constexpr std::array<std::string_view, 10> KIND_NAMES{
    "block-cipher", "hash", "stream-cipher", "mac", "kdf", "prng", "public-key", "checksum", "compression", "encoding",
};
constexpr std::array<std::string_view, 3> CONFIDENCE_NAMES{"low", "medium", "high"};

std::uint32_t load32(const std::uint8_t* p) noexcept {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

std::vector<std::uint8_t> twin_of(const std::vector<std::uint8_t>& image, std::size_t width) {
  std::vector<std::uint8_t> twin(image.size());
  for (std::size_t i = 0; i < image.size(); i += width)
    for (std::size_t k = 0; k < width; ++k) twin[i + k] = image[i + width - 1 - k];
  return twin;
}

// The value a report line shows for a defined table: its first word for 32-bit entries, the
// upper half of its first for 64-bit ones, else its first four bytes read big-endian.
std::uint32_t default_value(const std::vector<std::uint8_t>& image, std::size_t width) noexcept {
  if (width == 4) return le32(image);
  if (width == 8) return le32(std::span(image).subspan(4));
  return bytearr_to_int32be(image);
}

}  // namespace

// The built-in definition files as parsed at build time, or parsed now in the program that
// prepares them: read once, never changed.
const std::vector<FamilyDefinition>& builtin_definitions() {
  static const std::vector<FamilyDefinition> parsed = [] {
    if (const auto prepared = prepared_definitions(); !prepared.empty()) return definitions_of(prepared);
    return parsed_builtin_definitions();
  }();
  return parsed;
}

std::vector<FamilyDefinition> parsed_builtin_definitions() {
  std::vector<FamilyDefinition> all;
  for (const auto& file : builtin_definition_files()) {
    auto families = parse_definitions(file.text, file.path, true);
    std::move(families.begin(), families.end(), std::back_inserter(all));
  }
  return all;
}

namespace {

class Builder {
 public:
  explicit Builder(Catalogue::Compiled& c) : c_(c) {}

  std::string_view keep(std::string_view text) { return c_.strings.emplace_back(text); }

  void build(std::vector<const FamilyDefinition*> families) {
    // Families with detectors of their own first, in their definition order.
    std::stable_partition(families.begin(), families.end(),
                          [](const FamilyDefinition* f) { return !f->detector.empty(); });
    std::map<std::string_view, const FamilyDefinition*> names;
    for (const auto* f : families) {
      const auto [it, fresh] = names.emplace(f->name, f);
      if (!fresh)
        throw CatalogueError(f->origin + ":" + std::to_string(f->line) + ":1: family '" + f->name +
                             "' is already defined in " + it->second->origin + ":" + std::to_string(it->second->line));
    }
    if (families.size() > 65535)
      throw CatalogueError(where(*families[65535], families[65535]->line) + "too many families: at most 65535");
    for (const auto* f : families) family(*f);
    check_detectors(families);
    index();
  }

 private:
  static std::string where(const FamilyDefinition& f, int line) {
    return f.origin + ":" + std::to_string(line) + ":1: ";
  }

  void check_detectors(const std::vector<const FamilyDefinition*>& families) {
    const auto detectors = code_detectors();
    std::vector<int> uses(detectors.size(), 0);
    for (const auto* f : families) {
      if (f->detector.empty()) continue;
      const auto it = std::find_if(detectors.begin(), detectors.end(),
                                   [&](const CodeDetector& d) { return d.name == f->detector; });
      if (it == detectors.end())
        throw CatalogueError(f->origin + ":" + std::to_string(f->line) + ":1: no detector '" + f->detector + "'");
      ++uses[static_cast<std::size_t>(it - detectors.begin())];
    }
    // Either every detector is named once (the whole catalogue) or none is left twice.
    for (std::size_t d = 0; d < detectors.size(); ++d)
      if (uses[d] > 1) throw CatalogueError("detector '" + std::string(detectors[d].name) + "' is named by two families");
  }

  void family(const FamilyDefinition& f) {
    const auto index = static_cast<std::uint16_t>(c_.families.size());
    FamilyInfo info;
    info.name = keep(f.name);
    info.title = keep(f.title);
    info.algorithm = keep(f.algorithm);
    info.kind = f.kind;
    info.standard = keep(f.standard);
    info.origin = keep(f.origin);
    info.detector = !f.detector.empty();
    auto& tables = c_.table_lists.emplace_back();
    for (const auto& t : f.tables) {
      auto& shared = c_.name_lists.emplace_back();
      for (const auto& s : t.shared_with) shared.push_back(keep(s));
      tables.push_back({keep(t.label), t.algorithm.empty() ? info.algorithm : keep(t.algorithm), shared,
                        facts(f, t.facts)});
    }
    if (tables.empty())
      throw CatalogueError(f.origin + ":" + std::to_string(f.line) + ":1: family '" + f.name + "' has no table or set");
    info.tables = tables;
    if (info.detector) {
      const auto d = std::find_if(code_detectors().begin(), code_detectors().end(),
                                  [&](const CodeDetector& x) { return x.name == f.detector; });
      if (d == code_detectors().end() || c_.detectors.size() >= MAX_DETECTORS)
        throw CatalogueError(f.origin + ":" + std::to_string(f.line) + ":1: no detector '" + f.detector + "'");
      c_.detectors.push_back(d->find);
      c_.detector_patterns.push_back(d->patterns);
    } else {
      for (std::size_t k = 0; k < f.tables.size(); ++k) table(f, f.tables[k], index, static_cast<std::uint16_t>(k));
    }
    c_.families.push_back(info);
  }

  // A table's facts over its family's, over what the family's kind implies.
  AlgorithmFacts facts(const FamilyDefinition& f, const FactsDefinition& table) {
    const FactsDefinition& family = f.facts;
    const auto text = [&](const std::string FactsDefinition::*field, std::string_view implied = {}) {
      const std::string& own = table.*field;
      return own.empty() ? ((family.*field).empty() ? implied : keep(family.*field)) : keep(own);
    };
    AlgorithmFacts out;
    out.primitive = text(&FactsDefinition::primitive, implied_primitive(f.kind));
    const auto& functions = !table.functions.empty() ? table.functions : family.functions;
    auto& list = c_.name_lists.emplace_back();
    if (functions.empty()) {
      for (const auto name : implied_functions(f.kind)) list.push_back(name);
    } else {
      for (const auto& name : functions) list.push_back(keep(name));
    }
    out.functions = list;
    out.classical_security = table.classical_security.value_or(family.classical_security.value_or(-1));
    // Public-key schemes of a family are broken by a quantum computer unless it says otherwise.
    out.quantum_level = table.quantum_level.value_or(family.quantum_level.value_or(f.kind == Kind::public_key ? 0 : -1));
    out.oid = text(&FactsDefinition::oid);
    out.curve = text(&FactsDefinition::curve);
    out.parameter_set = text(&FactsDefinition::parameter_set);
    return out;
  }

  static std::string_view implied_primitive(Kind kind) noexcept {
    switch (kind) {
      case Kind::block_cipher: return "block-cipher";
      case Kind::hash: return "hash";
      case Kind::stream_cipher: return "stream-cipher";
      case Kind::mac: return "mac";
      case Kind::kdf: return "kdf";
      case Kind::prng: return "drbg";
      case Kind::public_key: return "other";
      case Kind::checksum:
      case Kind::compression:
      case Kind::encoding: break;
    }
    return {};
  }

  static std::vector<std::string_view> implied_functions(Kind kind) {
    switch (kind) {
      case Kind::block_cipher:
      case Kind::stream_cipher: return {"encrypt", "decrypt"};
      case Kind::hash: return {"digest"};
      case Kind::mac: return {"tag"};
      case Kind::kdf: return {"keyderive"};
      case Kind::prng: return {"generate"};
      default: return {};
    }
  }

  std::span<const std::uint8_t> image(std::vector<std::uint8_t> bytes) {
    return c_.images.emplace_back(std::move(bytes));
  }

  void table(const FamilyDefinition& f, const TableDefinition& t, std::uint16_t family, std::uint16_t table_index) {
    table_entries(f, t, family, table_index);
    entry_tables_.resize(c_.entries.size(), {&f, &t});
  }

  void table_entries(const FamilyDefinition& f, const TableDefinition& t, std::uint16_t family, std::uint16_t table_index) {
    if (t.code) {
      code::CodeSet set;
      set.label = t.label;
      set.bits = static_cast<std::uint8_t>(8 * t.width);
      for (const auto& m : t.images) set.members.push_back(little_number(m));
      for (const auto& m : t.telling) set.telling.push_back(little_number(m));
      set.need = t.need;
      set.span = t.span;
      code_sets_.push_back(std::move(set));
      code_set_tables_.push_back({&f, &t});
      // Every member weighs what a number of its width does.
      c_.code_tables.push_back({family, table_index, static_cast<std::uint32_t>(8 * t.width),
                                static_cast<std::uint32_t>(t.width)});
      return;
    }
    c_.has_data = true;
    if (!t.set) {
      const auto& little = t.images.front();
      const std::uint32_t value = t.value.value_or(default_value(little, t.width));
      const std::size_t min = t.min_bytes != 0 ? t.min_bytes : little.size();
      auto twin = t.width > 1 ? twin_of(little, t.width) : little;
      const bool twinned = twin != little;
      c_.entries.push_back({image(little), min, t.width, family, table_index, value, -1, 0,
                            twinned ? PatternOrder::little : PatternOrder::shared});
      if (twinned)
        c_.entries.push_back({image(std::move(twin)), min, t.width, family, table_index, value, -1, 0, PatternOrder::big});
      return;
    }
    if (c_.flag_slots + 1 >= 32768)
      throw CatalogueError(where(f, t.line) + "too many sets: at most " + std::to_string(32767 - FLAG_SLOTS));
    DataSet set{c_.seen_slots, t.images.size(), t.need, t.span, c_.flag_slots++, {}, {}, {}, {}, t.code,
                c_.counter_slots++};
    if (!t.telling.empty())
      for (const auto& m : t.images)
        set.telling.push_back(std::find(t.telling.begin(), t.telling.end(), m) != t.telling.end());
    c_.seen_slots += t.images.size();
    bool twinned = false;
    for (const auto& m : t.images) twinned = twinned || (t.width > 1 && twin_of(m, t.width) != m);
    const auto set_index = static_cast<std::int32_t>(c_.sets.size());
    for (std::size_t k = 0; k < t.images.size(); ++k) {
      const auto& m = t.images[k];
      const Evidence weight = weigh(m);
      set.member_bits.push_back(weight.bits);
      set.member_distinctive.push_back(weight.distinctive);
      set.member_sizes.push_back(static_cast<std::uint32_t>(m.size()));
      const std::uint32_t value = t.value.value_or(default_value(m, t.width));
      const auto member = static_cast<std::uint32_t>(k);
      if (!twinned) {
        c_.entries.push_back({image(m), m.size(), t.width, family, table_index, value, set_index, member, PatternOrder::shared});
        continue;
      }
      c_.entries.push_back({image(m), m.size(), t.width, family, table_index, value, set_index, member, PatternOrder::little});
      c_.entries.push_back({image(twin_of(m, t.width)), m.size(), t.width, family, table_index, value, set_index, member,
                            PatternOrder::big});
    }
    c_.sets.push_back(std::move(set));
  }

  static std::uint64_t little_number(const std::vector<std::uint8_t>& image) noexcept {
    std::uint64_t v = 0;
    for (std::size_t k = image.size(); k-- > 0;) v = v << 8 | image[k];
    return v;
  }

  void index() {
    if (!code_sets_.empty()) {
      try {
        c_.code = std::make_unique<code::CodeMatcher>(std::move(code_sets_));
      } catch (const std::invalid_argument& e) {
        // The parser refuses what the matcher would; this names the file should they differ.
        const auto& [f, t] = code_set_tables_.front();
        throw CatalogueError(where(*f, t->line) + "a code section cannot be used: " + e.what());
      }
      // x86 code holds its immediates as little-endian words anywhere: the scan's own
      // prefilter finds them, at no cost of a decoder.
      const auto add = [&](std::uint64_t value, const code::MemberRef& ref, std::size_t width) {
        std::vector<std::uint8_t> bytes(width);
        for (std::size_t k = 0; k < width; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
        const CodeTable& where = c_.code_tables[ref.set];
        c_.entries.push_back({image(std::move(bytes)), width, width, where.family, where.table,
                              static_cast<std::uint32_t>(value), CODE_VALUE,
                              static_cast<std::uint32_t>(c_.code_values.size()), PatternOrder::little});
        c_.code_values.push_back(ref);
        entry_tables_.push_back(code_set_tables_[ref.set]);
      };
      // Every value the decoders look for (members, their negations as `sub` and `add` of -k
      // hold them, the halves of 64-bit members), but the lone 32-bit polynomials the crc32
      // detector already finds as tables.
      const auto& sets = c_.code->sets();
      for (const auto& [value, ref] : c_.code->keys32())
        if (sets[ref.set].need > 1 || ref.part != 0) add(value, ref, 4);
      for (const auto& [value, ref] : c_.code->keys64()) add(value, ref, 8);
    }
    for (std::size_t e = 0; e < c_.entries.size(); ++e) {
      const auto& entry = c_.entries[e];
      c_.index[static_cast<std::size_t>(entry.order)].keyed.emplace_back(load32(entry.bytes.data()),
                                                                         static_cast<std::uint32_t>(e));
    }
    for (auto& i : c_.index) {
      std::sort(i.keyed.begin(), i.keyed.end());
      check_shared_starts(i);
    }
  }

  // Every entry starting with the four bytes at a position is tried there: how many share
  // their first four bytes, and how many bytes they compare, bound the trial's work per
  // position, whatever the input.
  void check_shared_starts(const DataIndex& index) const {
    const auto& keyed = index.keyed;
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < keyed.size(); ++k) {
      if (k == 0 || keyed[k].first != keyed[k - 1].first) count = bytes = 0;
      const DataEntry& e = c_.entries[keyed[k].second];
      ++count;
      bytes += e.min_bytes;
      if (count <= MOST_SHARED_STARTS && bytes <= MOST_SHARED_START_BYTES) continue;
      const auto& [f, t] = entry_tables_[keyed[k].second];
      std::string start;
      for (std::size_t b = 0; b < 4; ++b) {
        constexpr std::string_view digits = "0123456789abcdef";
        if (b != 0) start.push_back(' ');
        start.push_back(digits[e.bytes[b] >> 4]);
        start.push_back(digits[e.bytes[b] & 15]);
      }
      const std::string what =
          count > MOST_SHARED_STARTS
              ? "more than " + std::to_string(MOST_SHARED_STARTS) + " tables and set members start with the bytes " + start +
                    " (in one byte order)"
              : "the tables and set members starting with the bytes " + start + " (in one byte order) hold more than " +
                    std::to_string(MOST_SHARED_START_BYTES) + " bytes between them";
      throw CatalogueError(where(*f, t->line) + "\"" + t->label + "\": " + what +
                           ": each would be compared wherever those bytes stand");
    }
  }

  Catalogue::Compiled& c_;
  std::vector<code::CodeSet> code_sets_;
  // Where each entry and code set was defined, for messages.
  using Origin = std::pair<const FamilyDefinition*, const TableDefinition*>;
  std::vector<Origin> entry_tables_;
  std::vector<Origin> code_set_tables_;
};

// Reads a definition file, in pieces: a file that cannot be one (binary data such as
// /dev/zero's, a line or a whole longer than any definition needs) stops the reading as soon
// as it shows, and the parser names the fault in what was read. Memory stays bounded.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CatalogueError(path + ": cannot be read: " + std::strerror(errno));
  std::string text;
  std::size_t line_start = 0;
  std::array<char, 1 << 16> piece{};
  while (in) {
    in.read(piece.data(), piece.size());
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    const std::size_t from = text.size();
    text.append(piece.data(), n);
    if (const auto newline = text.rfind('\n'); newline != std::string::npos && newline >= from) line_start = newline + 1;
    if (text.size() > LONGEST_DEFINITION_FILE || text.find('\0', from) != std::string::npos ||
        text.size() - line_start > LONGEST_DEFINITION_LINE)
      return text;
  }
  if (in.bad()) throw CatalogueError(path + ": cannot be read: " + std::strerror(errno));
  return text;
}

}  // namespace

std::string_view architecture_name(Architecture architecture) noexcept {
  if (architecture == Architecture::none) return "none";
  return code::isa_name(static_cast<code::Isa>(static_cast<unsigned>(architecture) - 1));
}

std::string_view kind_name(Kind kind) noexcept { return KIND_NAMES[static_cast<std::size_t>(kind)]; }

std::optional<Kind> parse_kind(std::string_view name) noexcept {
  for (std::size_t k = 0; k < KIND_NAMES.size(); ++k)
    if (KIND_NAMES[k] == name) return static_cast<Kind>(k);
  return std::nullopt;
}

std::string_view confidence_name(Confidence confidence) noexcept {
  return CONFIDENCE_NAMES[static_cast<std::size_t>(confidence)];
}

std::optional<Confidence> parse_confidence(std::string_view name) noexcept {
  for (std::size_t k = 0; k < CONFIDENCE_NAMES.size(); ++k)
    if (CONFIDENCE_NAMES[k] == name) return static_cast<Confidence>(k);
  return std::nullopt;
}

// --- family selections --------------------------------------------------------------------

FamilySelection FamilySelection::all(std::size_t families) {
  FamilySelection s;
  s.bits_.assign(families, true);
  return s;
}

void FamilySelection::add(std::size_t family) {
  if (family >= bits_.size()) bits_.resize(family + 1, false);
  bits_[family] = true;
}

void FamilySelection::remove(std::size_t family) noexcept {
  if (family < bits_.size()) bits_[family] = false;
}

bool FamilySelection::empty() const noexcept { return std::find(bits_.begin(), bits_.end(), true) == bits_.end(); }

bool FamilySelection::operator==(const FamilySelection& other) const noexcept {
  const std::size_t n = std::max(bits_.size(), other.bits_.size());
  for (std::size_t k = 0; k < n; ++k)
    if (contains(k) != other.contains(k)) return false;
  return true;
}

// --- the catalogue ---------------------------------------------------------------------------

Catalogue::Compiled::Compiled() = default;
Catalogue::Compiled::~Compiled() = default;

const Prefilter& Catalogue::Compiled::prefilter(OrderSelection orders) const {
  const auto k = static_cast<std::size_t>(orders);
  std::call_once(prefilter_once_[k], [&] { prefilters_[k] = std::make_unique<Prefilter>(*this, orders); });
  return *prefilters_[k];
}

const PairProbe& Catalogue::Compiled::probe(OrderSelection orders) const {
  const auto k = static_cast<std::size_t>(orders);
  std::call_once(probe_once_[k], [&] { probes_[k] = std::make_unique<PairProbe>(prefilter(orders)); });
  return *probes_[k];
}

Catalogue::Catalogue(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}

const Catalogue::Compiled& compiled_of(const Catalogue& catalogue) noexcept { return *catalogue.compiled_; }

std::shared_ptr<const Catalogue> Catalogue::builtin() {
  // Shares ownership with nobody: the built-in catalogue lives as long as the program.
  return {std::shared_ptr<const Catalogue>{}, &instance()};
}
Catalogue::~Catalogue() = default;

namespace {

std::unique_ptr<Catalogue::Compiled> compile(std::vector<const FamilyDefinition*> families) {
  auto compiled = std::make_unique<Catalogue::Compiled>();
  Builder(*compiled).build(std::move(families));
  return compiled;
}

std::vector<const FamilyDefinition*> builtin_families(bool detectors_only) {
  std::vector<const FamilyDefinition*> out;
  for (const auto& f : builtin_definitions())
    if (!detectors_only || !f.detector.empty()) out.push_back(&f);
  return out;
}

}  // namespace

// Built on first use, never written afterwards. Every detector must be named by a built-in
// definition: a detector left out would never be called.
const Catalogue& Catalogue::instance() {
  static const Catalogue catalogue(compile(builtin_families(false)));
  return catalogue;
}

const Catalogue& Catalogue::detectors() {
  static const Catalogue catalogue(compile(builtin_families(true)));
  return catalogue;
}

std::unique_ptr<const Catalogue> Catalogue::with_texts(std::span<const std::pair<std::string, std::string>> texts) {
  std::vector<std::vector<FamilyDefinition>> parsed;
  for (const auto& [name, text] : texts) parsed.push_back(parse_definitions(text, name));
  auto families = builtin_families(false);
  for (const auto& file : parsed)
    for (const auto& f : file) families.push_back(&f);
  return std::unique_ptr<const Catalogue>(new Catalogue(compile(std::move(families))));
}

std::unique_ptr<const Catalogue> Catalogue::with_files(std::span<const std::string> paths) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& path : paths) texts.emplace_back(path, read_file(path));
  return with_texts(texts);
}

std::span<const FamilyInfo> Catalogue::families() const noexcept { return compiled_->families; }

std::optional<std::size_t> Catalogue::family_index(std::string_view name) const noexcept {
  const auto all = families();
  const auto it = std::find_if(all.begin(), all.end(), [&](const FamilyInfo& f) { return f.name == name; });
  if (it == all.end()) return std::nullopt;
  return static_cast<std::size_t>(it - all.begin());
}

const TableInfo& Catalogue::table_of(const Find& find) const noexcept {
  const FamilyInfo& family = compiled_->families[find.family];
  // A detector's find names its table by its label alone.
  const std::size_t k = family.detector ? table_of_label(family, find.label()) : find.table;
  return family.tables[std::min<std::size_t>(k, family.tables.size() - 1)];
}

std::uint16_t table_of_label(const FamilyInfo& family, std::string_view label) noexcept {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  const auto& tables = family.tables;
  for (std::size_t k = 0; k < tables.size(); ++k)
    if (tables[k].label == label) return static_cast<std::uint16_t>(k);
  // "PREFIX[i]SUFFIX" or "PREFIX[0..7]SUFFIX": the label with digits in the brackets.
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const auto pattern = tables[k].label;
    const auto open = pattern.find('[');
    const auto close = pattern.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) continue;
    const auto prefix = pattern.substr(0, open + 1);
    const auto suffix = pattern.substr(close);
    if (label.size() < prefix.size() + suffix.size() || !label.starts_with(prefix) || !label.ends_with(suffix)) continue;
    const auto inside = label.substr(prefix.size(), label.size() - prefix.size() - suffix.size());
    if (!inside.empty() && std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return static_cast<std::uint16_t>(k);
  }
  return 0;  // a family of one table, such as the curves, whose labels name the curve
}

// --- the data trial ----------------------------------------------------------------------------

std::span<const std::pair<std::uint32_t, std::uint32_t>> DataIndex::lookup(std::uint32_t key) const noexcept {
  const auto lo = std::lower_bound(keyed.begin(), keyed.end(), std::pair<std::uint32_t, std::uint32_t>{key, 0});
  auto hi = lo;
  while (hi != keyed.end() && hi->first == key) ++hi;
  return {lo, hi};
}

namespace {

// A member of a defined set stands at the position: it counts where it was met; the set is
// reported when `need` of its members stand within its span.
std::int32_t meet_member(Report& out, const DataEntry& e, const Catalogue::Compiled& c, std::uint64_t offset) {
  SetFlags& sets = out.sets;
  const DataSet& set = c.sets[static_cast<std::size_t>(e.set)];
  if (sets.flagged(set.flag)) return 0;
  const std::uint64_t here = offset + 1;
  // Members met at all, counted once each: while fewer than `need`, none of the set's
  // members needs weighing.
  auto& met_once = sets.counters[set.counter];
  if (sets.seen[set.first_seen + e.member].exchange(here, std::memory_order_relaxed) == 0)
    met_once.fetch_add(1, std::memory_order_relaxed);
  if (static_cast<std::size_t>(met_once.load(std::memory_order_relaxed)) < set.need) return 0;
  std::size_t met = 0;
  std::size_t told = 0;  // telling members met
  std::uint32_t bits = 0;
  std::uint32_t distinctive = 0;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < set.members; ++k) {
    const std::uint64_t at = sets.seen[set.first_seen + k].load(std::memory_order_relaxed);
    if (at == 0) continue;
    const std::uint64_t distance = at > here ? at - here : here - at;
    if (set.span != 0 && distance > set.span) continue;
    ++met;
    told += !set.telling.empty() && set.telling[k] ? 1U : 0U;
    // The member met here pays for standing anywhere; the others for standing near it.
    const std::uint32_t price = k == e.member || set.span == 0 ? CHANCE_BITS : span_bits(set.span);
    bits += beyond_chance(set.member_bits[k], price);
    total += set.member_sizes[k];
    distinctive += set.member_distinctive[k];
  }
  const auto telling = static_cast<std::size_t>(std::count(set.telling.begin(), set.telling.end(), true));
  if (met < set.need || told < telling) return 0;
  if (sets.flags[set.flag].exchange(1, std::memory_order_acq_rel) != 0) return 0;
  const auto& info = c.families[e.family].tables[e.table];
  const auto size = static_cast<std::int32_t>(e.bytes.size());
  write_completion(out, info.label, e.value, size, offset, static_cast<std::int32_t>(total));
  if (e.order == PatternOrder::shared) report_as_shared(out);
  out.find.family = e.family;
  out.find.table = e.table;
  set_evidence(out.find, distinctive, bits);
  out.scored = true;
  out.member = true;
  return size;
}

}  // namespace

// Whether a little-endian (or order-free) defined table of the selection stands at `at`.
bool little_table_at(ScanBytes at, const Catalogue::Compiled& c, const FamilySelection& selected) noexcept {
  if (at.size() < 4) return false;
  const std::uint32_t key = load32(at.data());
  for (const std::size_t list : {0U, 1U})
    for (const auto& [k, index] : c.index[list].lookup(key)) {
      const DataEntry& e = c.entries[index];
      if (e.set == -1 && selected.contains(e.family) && at.size() >= e.min_bytes &&
          std::memcmp(at.data(), e.bytes.data(), e.min_bytes) == 0)
        return true;
    }
  return false;
}

std::int32_t find_defined(Report& out, ScanBytes at, std::uint64_t offset, const Catalogue::Compiled& c,
                          const FamilySelection& selected) {
  if (at.size() < 4) return 0;
  const std::uint32_t key = load32(at.data());
  const auto own = c.index[out.order == ByteOrder::little ? 1 : 2].lookup(key);
  const auto shared = out.tries_shared() ? c.index[0].lookup(key) : decltype(own){};
  // Both lists in calling order.
  auto a = own.begin();
  auto b = shared.begin();
  std::int32_t completed = 0;  // the size of the member that completed a set here
  while (a != own.end() || b != shared.end()) {
    const bool take_a = b == shared.end() || (a != own.end() && a->second < b->second);
    const DataEntry& e = c.entries[(take_a ? a++ : b++)->second];
    if (!selected.contains(e.family)) continue;
    if (at.size() < e.min_bytes || std::memcmp(at.data(), e.bytes.data(), e.min_bytes) != 0) continue;
    if (e.set == CODE_VALUE) {
      if (out.code != nullptr) out.code->sight_x86(offset, c.code_values[e.member], static_cast<std::uint8_t>(e.bytes.size()));
      continue;
    }
    // A member that completes its set is reported, and a table that starts with it is still
    // looked for; further members here wait for the next call (one set's find per call).
    if (e.set >= 0) {
      if (completed == 0) completed = meet_member(out, e, c, offset);
      continue;
    }
    // Small entries beside zero bytes read as both orders: an entry's high bytes run into
    // the next one's low byte, so a big-endian reading stands a few bytes before a
    // little-endian table. Where both fit, the one at an offset aligned to its entries wins
    // (compilers align tables), else the little-endian one, most programs' order.
    if (e.order == PatternOrder::big && out.orders == OrderSelection::both && offset % e.width != 0 && e.set < 0) {
      bool shifted = false;
      for (std::size_t shift = 1; shift < e.width && !shifted; ++shift)
        shifted = little_table_at(at.subspan(std::min(shift, at.size())), c, selected);
      if (shifted) continue;
    }
    std::size_t n = e.min_bytes;
    while (n + e.width <= e.bytes.size() && n + e.width <= at.size() &&
           std::memcmp(at.data() + n, e.bytes.data() + n, e.width) == 0)
      n += e.width;
    Find set_find;
    if (completed != 0) set_find = std::exchange(out.find, Find{});
    write_report(out, c.families[e.family].tables[e.table].label, e.value, static_cast<std::int32_t>(n), offset);
    if (e.order == PatternOrder::shared) report_as_shared(out);
    out.find.family = e.family;
    out.find.table = e.table;
    out.entry_width = static_cast<std::uint8_t>(e.width);
    score_detector_find(out.find, at.first(n));
    out.scored = true;
    if (completed != 0) {  // the set's find first, then the table's
      out.other_find = std::exchange(out.find, set_find);
      out.other_made = true;
      out.member = false;
    }
    return static_cast<std::int32_t>(n);
  }
  return completed;
}

void defined_patterns(const Catalogue::Compiled& c, PatternList& out) {
  for (const auto& e : c.entries) {
    const std::int32_t flag = e.set >= 0 ? static_cast<std::int32_t>(c.sets[static_cast<std::size_t>(e.set)].flag) : NO_FLAG;
    out.push_back({e.bytes.first(e.min_bytes), flag, e.order});
  }
}

// --- evidence ----------------------------------------------------------------------------------

void set_evidence(Find& find, std::uint32_t distinctive, std::uint32_t bits_beyond_chance) noexcept {
  find.distinctive = static_cast<std::uint16_t>(std::min<std::uint32_t>(distinctive, 65535));
  find.evidence_bits = static_cast<std::uint16_t>(std::min<std::uint32_t>(bits_beyond_chance, 65535));
  find.confidence = confidence_of(bits_beyond_chance);
}

void score_detector_find(Find& find, std::span<const std::uint8_t> matched) noexcept {
  const Evidence e = weigh(matched);
  if (find.total == 0 || find.size <= 0) {
    set_evidence(find, e.distinctive, beyond_chance(e.bits));
    return;
  }
  const auto members = static_cast<std::uint32_t>(std::max(1, (find.total + find.size / 2) / find.size));
  set_evidence(find, e.distinctive * members, beyond_chance(e.bits) * members);
}

}  // namespace tabscout
