/*
 * Collects, per scanned unit, the cryptographic algorithms found in it, and turns them into text
 * lines, JSON lines and a CycloneDX document. UnitFinds::add reduces each Find to an Occurrence,
 * which keeps its table as an index into the family. algorithms_of groups occurrences by algorithm
 * for summary_line and summary_json. Inventory::add gathers units from any thread under a mutex.
 * document then sorts them, merges repeats, groups assets by algorithm name and serialises
 * everything. SHA-256 comes from libcrypto, which is opened at run time on first use; document
 * uses it to derive a reproducible serial number.
 */
#include "records/inventory.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include "records/output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "records/output.h"

namespace tabscout::front {
namespace {

// Rebuilds a Find from the stored family, table and label, so the same catalogue lookup can be run
// on an occurrence long after the original Find is gone.
const TableInfo& table_of(const Catalogue& catalogue, const Occurrence& o) {
  Find find;
  find.family = o.family;
  find.table = o.table;
  find.set_label(o.label);
  return catalogue.table_of(find);
}

// Two lowercase hex digits per byte, high nibble first: {0x0f, 0xa0} gives "0fa0".
std::string hex_of(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A JSON name for a location that is not UTF-8: its bytes in base64.
std::string printable(std::string_view text) { return is_valid_utf8(text) ? std::string(text) : "base64:" + base64(text); }

// A name as a part of a bom-ref: as it is, but for '%', '#', '!' (where `bang`) and, in a name
// that is not UTF-8, every byte outside printable ASCII, written %XX. Different names give
// different texts, and the text holds none of the characters the reference is built with.
std::string ref_text(std::string_view name, bool bang) {
  // Validity is judged once for the whole name, so non-ASCII bytes pass through in a UTF-8 name
  // but are each escaped in an invalid one; "a#b" gives "a%23b".
  const bool utf8 = is_valid_utf8(name);
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '%' || c == '#' || (bang && c == '!') || (!utf8 && (b < 0x20 || b > 0x7e))) {
      std::array<char, 4> escaped{};
      // Four chars hold '%', two hex digits and the terminator, so every byte fits.
      std::snprintf(escaped.data(), escaped.size(), "%%%02X", b);
      out += escaped.data();
    } else {
      out += c;
    }
  }
  return out;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

// 9999-12-31T23:59:59Z: a document's timestamp has four digits of year.
constexpr std::uint64_t LAST_TIMESTAMP = 253402300799;

// gmtime_r fills tm in UTC without shared static state, so threads may call this; 0 gives
// "1970-01-01T00:00:00Z".
std::string utc_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text.data();
}

// A version 4 UUID from 16 bytes (random, or a digest for reproducible documents).
std::string uuid_of(std::array<std::uint8_t, 16> b) {
  // Forces the version nibble to 4 and the top two bits of byte 8 to binary 10, as a version 4
  // UUID requires; the other bits come from b unchanged.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  // The 32 hex digits are split 8-4-4-4-12 and prefixed with "urn:uuid:".
  const std::string h = hex_of(b);
  return "urn:uuid:" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20);
}

}  // namespace

// --- SHA-256 ---------------------------------------------------------------------------------

// libcrypto (with the processor's SHA instructions) is opened when a first digest is asked
// for, not at start-up: most runs write no digest, and loading it costs a run on a small file
// more than its scan.
namespace {

// The libcrypto functions used here, filled in by dlsym; any that cannot be found makes the whole
// load fail.
struct Crypto {
  int (*init)(std::uint64_t, const void*) = nullptr;
  EVP_MD_CTX* (*context_new)() = nullptr;
  void (*context_free)(EVP_MD_CTX*) = nullptr;
  const EVP_MD* (*sha256)() = nullptr;
  int (*digest_init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*) = nullptr;
  int (*digest_update)(EVP_MD_CTX*, const void*, std::size_t) = nullptr;
  int (*digest_final)(EVP_MD_CTX*, unsigned char*, unsigned*) = nullptr;
};

template <class Function>
bool bind(void* library, const char* name, Function*& out) {
  // dlsym returns an untyped pointer, which is cast to the exact function type of the field being
  // filled.
  out = reinterpret_cast<Function*>(dlsym(library, name));
  return out != nullptr;
}

// The library's functions once it is open and set up, else null.
const Crypto* crypto() noexcept {
  // A function-local static is initialised once, even when several threads ask at the same time.
  // The library is therefore opened and checked only on the first call, and a failure is
  // remembered: later calls return null without retrying.
  static const std::optional<Crypto> loaded = []() -> std::optional<Crypto> {
    // RTLD_NOW resolves every symbol at open, so an unusable library fails here rather than at a
    // later call; RTLD_LOCAL keeps its symbols away from other loaded objects.
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Crypto c;
    if (!bind(library, "OPENSSL_init_crypto", c.init) || !bind(library, "EVP_MD_CTX_new", c.context_new) ||
        !bind(library, "EVP_MD_CTX_free", c.context_free) || !bind(library, "EVP_sha256", c.sha256) ||
        !bind(library, "EVP_DigestInit_ex", c.digest_init) || !bind(library, "EVP_DigestUpdate", c.digest_update) ||
        !bind(library, "EVP_DigestFinal_ex", c.digest_final))
      return std::nullopt;
    // The lazy set-up, when it runs short of memory inside a thread, leaves a null lock that
    // the next digest crashes on; done once here, its failure is seen and told.
    if (c.init(0, nullptr) != 1) return std::nullopt;
    // A trial context proves that SHA-256 can actually be initialised before the library is
    // reported usable.
    EVP_MD_CTX* context = c.context_new();
    const bool ok = context != nullptr && c.digest_init(context, c.sha256(), nullptr) == 1;
    if (context != nullptr) c.context_free(context);
    if (!ok) return std::nullopt;
    return c;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

// Keeps the context together with the function table that frees it; copying is deleted so that
// each context is freed exactly once.
struct Sha256::State {
  explicit State(const Crypto& crypto) : c(crypto), context(c.context_new()) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (context != nullptr) c.context_free(context);
  }
  const Crypto& c;
  EVP_MD_CTX* context;
};

Sha256::Sha256() {
  const Crypto* c = crypto();
  // A missing or broken libcrypto is reported as bad_alloc, the same as a failed context
  // allocation; callers can ask prepare() first to avoid the throw.
  if (c == nullptr) throw std::bad_alloc();
  state_ = std::make_unique<State>(*c);
  if (state_->context == nullptr || c->digest_init(state_->context, c->sha256(), nullptr) != 1) throw std::bad_alloc();
}
Sha256::~Sha256() = default;

// Also triggers the load, so a caller learns up front whether digests are available.
bool Sha256::prepare() noexcept { return crypto() != nullptr; }

// Feeds more bytes into the running digest; it may be called any number of times before hex.
void Sha256::update(std::span<const std::uint8_t> bytes) noexcept {
  state_->c.digest_update(state_->context, bytes.data(), bytes.size());
}

std::string Sha256::hex() {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  // The library reports how many bytes it wrote (32 for SHA-256), and only those are turned into
  // hex, giving 64 digits.
  state_->c.digest_final(state_->context, digest.data(), &size);
  return hex_of(std::span(digest).first(size));
}

// --- units -------------------------------------------------------------------------------------

void UnitFinds::add(const Catalogue& catalogue, const Find& find, std::optional<std::uint64_t> address,
                    std::string_view section) {
  // Copies what later output needs out of the find, since the Find itself is not kept.
  Occurrence o;
  o.offset = find.offset;
  o.address = address;
  o.section = section;
  // Trailing blanks are dropped from the label just below, so every text later built from it
  // carries none.
  o.label = find.label();
  while (!o.label.empty() && o.label.back() == ' ') o.label.pop_back();
  o.family = find.family;
  // The table as the catalogue names it, also for a detector's find.
  const TableInfo& table = catalogue.table_of(find);
  const auto tables = catalogue.families()[find.family].tables;
  // The table is stored as its index in the family's table span, by pointer difference: the third
  // table gives 2. This relies on table_of returning a reference into that same span.
  o.table = static_cast<std::uint16_t>(&table - tables.data());
  o.confidence = find.confidence;
  o.order = find.order;
  o.architecture = find.architecture;
  occurrences_.push_back(std::move(o));
}

// "!" joins container and member, so "a.zip" with member "b" gives "a.zip!b".
std::string UnitFinds::location() const { return member_ ? path_ + "!" + *member_ : path_; }

std::vector<AlgorithmCount> algorithms_of(const Catalogue& catalogue, const UnitFinds& unit) {
  std::vector<AlgorithmCount> out;
  for (const Occurrence& o : unit.occurrences()) {
    const TableInfo& table = table_of(catalogue, o);
    auto it = std::find_if(out.begin(), out.end(), [&](const AlgorithmCount& a) { return a.name == table.algorithm; });
    if (it == out.end()) {
      // A new entry starts with zero finds and shared_only true; it stays true only while every
      // table it meets is shared with another algorithm.
      out.push_back({table.algorithm, catalogue.families()[o.family].kind, &table.facts, 0, true});
      it = out.end() - 1;
    }
    ++it->finds;
    it->shared_only = it->shared_only && !table.shared_with.empty();
    // A negative classical_security means the strength is unknown. The first table with a known
    // level replaces the facts, so the entry reports the most informative ones.
    if (it->facts->classical_security < 0 && table.facts.classical_security >= 0) it->facts = &table.facts;
  }
  // Ordered by kind, then name, so the output does not depend on the order of the finds.
  std::stable_sort(out.begin(), out.end(), [](const AlgorithmCount& a, const AlgorithmCount& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.name < b.name;
  });
  return out;
}

std::string summary_line(const Catalogue& catalogue, const UnitFinds& unit) {
  // A unit without occurrences yields an empty string, so nothing is written for it.
  if (unit.empty()) return {};
  std::string out = unit.path();
  // Shape of the result: algorithms X, flagged quantum-vulnerable, and Y give "p:m: X, Y
  // [quantum-vulnerable: X]".
  if (unit.member()) out += ":" + *unit.member();
  out += ':';
  std::vector<std::string_view> vulnerable;
  std::vector<std::string_view> weak;
  const auto algorithms = algorithms_of(catalogue, unit);
  for (std::size_t i = 0; i < algorithms.size(); ++i) {
    const AlgorithmCount& a = algorithms[i];
    out += i == 0 ? " " : ", ";
    out.append(a.name);
    // A star marks an algorithm seen only through tables it shares with others.
    if (a.shared_only) out += '*';
    if (a.facts->quantum_vulnerable()) vulnerable.push_back(a.name);
    if (a.facts->below_128_bits()) weak.push_back(a.name);
  }
  const auto list = [](const std::vector<std::string_view>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) (text += i == 0 ? "" : ", ").append(names[i]);
    return text;
  };
  // The bracket appears only when some algorithm is flagged, and "; " only when both lists are
  // non-empty.
  if (!vulnerable.empty() || !weak.empty()) {
    out += " [";
    if (!vulnerable.empty()) out += "quantum-vulnerable: " + list(vulnerable);
    if (!vulnerable.empty() && !weak.empty()) out += "; ";
    if (!weak.empty()) out += "below 128 bits: " + list(weak);
    out += ']';
  }
  return out + "\n";
}

std::string summary_json(const Catalogue& catalogue, const UnitFinds& unit) {
  if (unit.empty()) return {};
  // The totals at the end of this line count algorithms. The document's totals count occurrences
  // instead.
  std::string out = "{\"type\":\"inventory\",\"path\":" + json_name(unit.path());
  if (unit.member()) out += ",\"member\":" + json_name(*unit.member());
  out += ",\"algorithms\":[";
  std::uint64_t vulnerable = 0;
  std::uint64_t weak = 0;
  const auto algorithms = algorithms_of(catalogue, unit);
  for (std::size_t i = 0; i < algorithms.size(); ++i) {
    const AlgorithmCount& a = algorithms[i];
    if (i != 0) out += ',';
    out += "{\"algorithm\":" + json_string(a.name) + ",\"kind\":" + json_string(kind_name(a.kind)) +
           ",\"finds\":" + number(a.finds) + ",\"shared_only\":" + (a.shared_only ? "true" : "false") +
           ",\"quantum_vulnerable\":" + (a.facts->quantum_vulnerable() ? "true" : "false") +
           ",\"below_128_bits\":" + (a.facts->below_128_bits() ? "true" : "false") + "}";
    vulnerable += a.facts->quantum_vulnerable() ? 1U : 0U;
    weak += a.facts->below_128_bits() ? 1U : 0U;
  }
  out += "],\"quantum_vulnerable\":" + number(vulnerable) + ",\"below_128_bits\":" + number(weak) + "}\n";
  return out;
}

// --- the document --------------------------------------------------------------------------------

void Inventory::add(UnitFinds unit, std::optional<std::string> sha256) {
  // The lock lets scanning threads add units concurrently; their order of arrival does not matter,
  // because document sorts them.
  const std::lock_guard lock(mutex_);
  units_.push_back({std::move(unit), std::move(sha256)});
}

// An unset or empty variable is no error and gives no moment, so the caller can fall back to
// moment_now. error is set only when a value is given and rejected.
std::optional<Inventory::Moment> source_date_epoch(const char* value, std::string& error) {
  error.clear();
  if (value == nullptr || *value == '\0') return std::nullopt;
  const std::string_view text(value);
  // The reproducible-builds convention: ASCII decimal digits, as `date +%s` prints them; no
  // sign, blank or fraction.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    error = "SOURCE_DATE_EPOCH='" + std::string(text) +
            "' is not a number of seconds since 1970-01-01 00:00 UTC (decimal digits only)";
    return std::nullopt;
  }
  std::uint64_t seconds = 0;
  // from_chars fails on values beyond 64 bits, and the cap keeps the year at four digits; both
  // give the same message, so "99999999999999999999" is reported as too late.
  if (std::from_chars(text.data(), text.data() + text.size(), seconds).ec != std::errc() || seconds > LAST_TIMESTAMP) {
    error = "SOURCE_DATE_EPOCH='" + std::string(text) + "' is later than " +
            utc_time(static_cast<std::int64_t>(LAST_TIMESTAMP)) + ", the last moment a document's timestamp can hold";
    return std::nullopt;
  }
  // true marks the moment as reproducible, which later makes the serial number a digest instead of
  // random.
  return Inventory::Moment{static_cast<std::int64_t>(seconds), true};
}

// The current time is not reproducible, so a document made with it gets a random serial number.
Inventory::Moment moment_now() {
  return {std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count(),
          false};
}

std::string Inventory::document(const Catalogue& catalogue, Moment when, std::string_view version) const {
  // The lock is held for the whole build because pointers into units_ are kept, and an add would
  // move its elements.
  const std::lock_guard lock(mutex_);
  // Everything in a stable order: files by location, algorithms by name, occurrences by
  // location and offset.
  // Units of one name (a file named twice, a folder and a file in it, members of one name)
  // are told apart by their content, so that the order does not depend on the threads.
  struct Sorted {
    const Unit* unit;
    std::string location;
    std::string ref;  // the bom-ref but for its "#N" among units of the same name
  };
  std::vector<Sorted> units;
  for (const auto& u : units_) {
    // '!' is escaped in the path, so the "!" before a member is unambiguous: path "a!b" becomes
    // "file:a%21b", while path "a" with member "b" becomes "file:a!b".
    std::string ref = "file:" + ref_text(u.finds.path(), true);
    if (u.finds.member()) ref += "!" + ref_text(*u.finds.member(), false);
    units.push_back({&u, u.finds.location(), std::move(ref)});
  }
  // Occurrences are compared by offset, family, table and byte order only; label, confidence,
  // address and section play no part.
  const auto occurrence_key = [](const Occurrence& o) { return std::tuple(o.offset, o.family, o.table, o.order); };
  const auto same_finds = [&](const Unit& a, const Unit& b) {
    return std::equal(a.finds.occurrences().begin(), a.finds.occurrences().end(), b.finds.occurrences().begin(),
                      b.finds.occurrences().end(),
                      [&](const Occurrence& x, const Occurrence& y) { return occurrence_key(x) == occurrence_key(y); });
  };
  // Ties in location and ref fall back to the digest, where a unit without one sorts first, and
  // then to the occurrence lists. Units of one name therefore sort the same whichever thread added
  // them.
  std::sort(units.begin(), units.end(), [&](const Sorted& a, const Sorted& b) {
    if (a.location != b.location) return a.location < b.location;
    if (a.ref != b.ref) return a.ref < b.ref;
    if (a.unit->sha256 != b.unit->sha256) return a.unit->sha256 < b.unit->sha256;
    return std::lexicographical_compare(
        a.unit->finds.occurrences().begin(), a.unit->finds.occurrences().end(), b.unit->finds.occurrences().begin(),
        b.unit->finds.occurrences().end(),
        [&](const Occurrence& x, const Occurrence& y) { return occurrence_key(x) < occurrence_key(y); });
  });

  // One asset per algorithm name across all units; each occurrence pairs the unit's location with
  // a pointer into units_, valid while the lock is held.
  struct Asset {
    const AlgorithmFacts* facts = nullptr;
    Kind kind = Kind::block_cipher;
    std::vector<std::pair<std::string, const Occurrence*>> occurrences;  // location, occurrence
  };
  // A map keeps the assets ordered by name, giving a stable component order.
  std::map<std::string, Asset> assets;
  std::uint64_t vulnerable = 0;
  std::uint64_t weak = 0;
  std::string components;
  std::string dependencies;
  // Every bom-ref once: the same file read twice is one component; other units of one name
  // are numbered ("#2", "#3", ...), which no name's text holds.
  std::uint64_t same_name = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Unit* u = units[i].unit;
    const std::string& location = units[i].location;
    // Only neighbours are compared: sorting makes each run of one ref contiguous.
    if (i != 0 && units[i - 1].ref == units[i].ref) {
      const Unit& before = *units[i - 1].unit;
      // A repeat with the same digest and the same occurrences is the same file read twice. It is
      // skipped entirely, adding no component and no finds. A unit without a digest is never
      // merged.
      if (u->sha256 && before.sha256 == u->sha256 && same_finds(before, *u)) continue;
      ++same_name;
    } else {
      // A new ref restarts the numbering, so two different files both named "x" give "file:x" and
      // "file:x#2". Skipped repeats do not advance the count.
      same_name = 1;
    }
    const std::string file_ref =
        json_string(same_name == 1 ? units[i].ref : units[i].ref + "#" + number(same_name));
    if (!components.empty()) components += ',';
    // The name shown is the member's for a member and the path otherwise; for a member, the
    // container path goes into a property.
    components += "{\"type\":\"file\",\"bom-ref\":" + file_ref + ",\"name\":" +
                  json_string(printable(u->finds.member() ? *u->finds.member() : u->finds.path()));
    if (u->sha256) components += ",\"hashes\":[{\"alg\":\"SHA-256\",\"content\":\"" + *u->sha256 + "\"}]";
    if (u->finds.member())
      components += ",\"properties\":[{\"name\":\"tabscout:container\",\"value\":" +
                    json_string(printable(u->finds.path())) + "}]";
    components += '}';
    // Collects each algorithm once per unit, sorted, for the unit's dependsOn list.
    std::set<std::string> held;
    for (const Occurrence& o : u->finds.occurrences()) {
      const TableInfo& table = table_of(catalogue, o);
      // Checksums, compression and encodings are no cryptographic assets.
      if (table.facts.primitive.empty()) continue;
      Asset& asset = assets[std::string(table.algorithm)];
      // The facts of the table that says most: a code family may state fewer than a table's.
      if (asset.facts == nullptr || (asset.facts->classical_security < 0 && table.facts.classical_security >= 0)) {
        asset.facts = &table.facts;
        // The kind follows whichever table supplied the facts.
        asset.kind = catalogue.families()[o.family].kind;
      }
      asset.occurrences.emplace_back(location, &o);
      held.insert(std::string(table.algorithm));
    }
    // Every unit that is kept gets a dependencies entry, with an empty dependsOn when it has no
    // assets.
    if (!dependencies.empty()) dependencies += ',';
    dependencies += "{\"ref\":" + file_ref + ",\"dependsOn\":[";
    bool first = true;
    for (const auto& name : held) {
      dependencies += (first ? "" : ",") + json_string("crypto:" + name);
      first = false;
    }
    dependencies += "]}";
  }
  // An algorithm's finds count as its facts say.
  for (const auto& [name, asset] : assets) {
    const AlgorithmFacts& f = *asset.facts;
    // Totals count occurrences, not algorithms: a quantum-vulnerable algorithm found five times
    // adds five.
    vulnerable += f.quantum_vulnerable() ? asset.occurrences.size() : 0U;
    weak += f.below_128_bits() ? asset.occurrences.size() : 0U;
    // The assets follow all the file components, in name order.
    components += std::string(components.empty() ? "" : ",") + "{\"type\":\"cryptographic-asset\",\"bom-ref\":" + json_string("crypto:" + name) +
                  ",\"name\":" + json_string(name) + ",\"cryptoProperties\":{\"assetType\":\"algorithm\"," +
                  "\"algorithmProperties\":{\"primitive\":" + json_string(f.primitive);
    if (!f.parameter_set.empty()) components += ",\"parameterSetIdentifier\":" + json_string(f.parameter_set);
    if (!f.curve.empty()) components += ",\"curve\":" + json_string(f.curve);
    if (!f.functions.empty()) components += ",\"cryptoFunctions\":" + json_string_list(f.functions);
    // Negative levels mean unknown and are left out, so the casts only ever see non-negative
    // values.
    if (f.classical_security >= 0) components += ",\"classicalSecurityLevel\":" + number(static_cast<std::uint64_t>(f.classical_security));
    if (f.quantum_level >= 0) components += ",\"nistQuantumSecurityLevel\":" + number(static_cast<std::uint64_t>(f.quantum_level));
    components += "}";
    if (!f.oid.empty()) components += ",\"oid\":" + json_string(f.oid);
    components += "},\"evidence\":{\"occurrences\":[";
    // asset is const here, so a copy is sorted, by location and then by offset.
    auto occurrences = asset.occurrences;
    std::sort(occurrences.begin(), occurrences.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second->offset < b.second->offset;
    });
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
      const auto& [location, o] = occurrences[i];
      // Every detail of the occurrence goes into one text. Only the big byte order prints "be";
      // any other order prints "le".
      std::string context = "label: " + o->label + "; confidence: " + std::string(confidence_name(o->confidence)) +
                            "; byte order: " + (o->order == ByteOrder::big ? "be" : "le") + "; form: " +
                            std::string(evidence_form(o->architecture)) +
                            (o->architecture != Architecture::none
                                 ? "; architecture: " + std::string(architecture_name(o->architecture))
                                 : std::string());
      if (o->address) {
        std::array<char, 32> va{};
        // The address is printed in lowercase hex after "0x", so 4096 gives "0x1000".
        std::snprintf(va.data(), va.size(), "0x%llx", static_cast<unsigned long long>(*o->address));
        context += "; address: " + std::string(va.data());
      }
      if (!o->section.empty()) context += "; section: " + o->section;
      // The very same table is another algorithm's too: the find may be of any of them.
      const auto shared = table_of(catalogue, *o).shared_with;
      // The other algorithms sharing the table are listed, separated by commas, after "; shared
      // with: ".
      for (std::size_t k = 0; k < shared.size(); ++k) (context += k == 0 ? "; shared with: " : ", ").append(shared[k]);
      components += (i == 0 ? "" : ",");
      components += "{\"location\":" + json_string(printable(location)) + ",\"offset\":" + number(o->offset) +
                    ",\"additionalContext\":" + json_string(context) + "}";
    }
    components += "]}}";
  }

  // The body is built without the serial number so that its digest can become the serial. It
  // already ends with the brace that closes the whole document.
  std::string body = "\"metadata\":{\"timestamp\":\"" + utc_time(when.unix_seconds) +
                     "\",\"tools\":{\"components\":[{\"type\":\"application\",\"name\":\"tabscout\",\"version\":" +
                     json_string(version) + "}]},\"properties\":[" +
                     "{\"name\":\"tabscout:quantum-vulnerable-finds\",\"value\":\"" + number(vulnerable) + "\"}," +
                     "{\"name\":\"tabscout:below-128-bits-finds\",\"value\":\"" + number(weak) + "\"}]}," +
                     "\"components\":[" + components + "],\"dependencies\":[" + dependencies + "]}";
  std::array<std::uint8_t, 16> serial{};
  if (when.reproducible) {
    // Throws bad_alloc when libcrypto cannot be used, so a reproducible document needs the
    // library.
    Sha256 digest;
    digest.update({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    const std::string hex = digest.hex();
    // The first 16 of the 32 digest bytes, read back from hex pairs, become the UUID bytes. The
    // same units, catalogue, moment and version therefore give the same serial.
    for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  } else {
    std::random_device random;
    // Each draw of random_device gives an unsigned int, of which only the low byte is kept.
    for (auto& b : serial) b = static_cast<std::uint8_t>(random());
  }
  // The fields before the body come first, and the final newline ends the document as one line.
  return "{\"bomFormat\":\"CycloneDX\",\"specVersion\":\"1.6\",\"serialNumber\":\"" + uuid_of(serial) +
         "\",\"version\":1," + body + "\n";
}

}  // namespace tabscout::front
