// The cryptographic inventory: which algorithms each scanned file (or archive member) holds,
// as a summary line per file (-S) or as one CycloneDX 1.6 cryptography bill of materials for
// the whole run (--format cbom). What it says of an algorithm (kind, primitive, security,
// OID, curve) comes from the catalogue's definitions; nothing of it is written here.
//
//   UnitFinds unit("fw.zip", "lib/x.so");       // one file or member
//   unit.add(catalogue, find, address, section);  // each reported find
//   lines.out(summary_line(catalogue, unit));     // -S
//   inventory.add(std::move(unit), sha256);       // --format cbom, from any thread
//   out.write(inventory.document(catalogue, when));
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabscout/engine.h"

namespace tabscout::front {

// Where one reported find was made, kept compactly: the catalogue knows the rest.
struct Occurrence {
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> address;
  std::string section;
  std::string label;
  std::uint16_t family = 0;
  std::uint16_t table = 0;
  Confidence confidence = Confidence::low;
  ByteOrder order = ByteOrder::little;
  Architecture architecture = Architecture::none;  // constants in code: the set decoded
};

// The finds of one file or member.
class UnitFinds {
 public:
  UnitFinds(std::string_view path, std::optional<std::string_view> member)
      : path_(path), member_(member ? std::optional<std::string>(*member) : std::nullopt) {}

  void add(const Catalogue& catalogue, const Find& find, std::optional<std::uint64_t> address,
           std::string_view section);
  bool empty() const noexcept { return occurrences_.empty(); }

  const std::string& path() const noexcept { return path_; }
  const std::optional<std::string>& member() const noexcept { return member_; }
  // "PATH" or "PATH!MEMBER": where an occurrence is, as the document names it.
  std::string location() const;
  const std::vector<Occurrence>& occurrences() const noexcept { return occurrences_; }

 private:
  std::string path_;
  std::optional<std::string> member_;
  std::vector<Occurrence> occurrences_;
};

// An algorithm a unit holds: its name and facts, from the first table found of it.
struct AlgorithmCount {
  std::string_view name;
  Kind kind = Kind::block_cipher;
  const AlgorithmFacts* facts = nullptr;
  std::uint64_t finds = 0;
  // Every find of it was of a table other algorithms hold too (`shared_with`): it may be
  // one of them.
  bool shared_only = true;
};

// The algorithms of a unit, each once: by kind (the catalogue's order of kinds), then name.
std::vector<AlgorithmCount> algorithms_of(const Catalogue& catalogue, const UnitFinds& unit);

// -S: "PATH[:MEMBER]: AES, MD5*, SHA-256, P-256 [quantum-vulnerable: P-256; below 128 bits:
// MD5]\n" ("*": only tables shared with other algorithms were found); nothing for a unit
// without finds. In JSON, one object of type "inventory".
std::string summary_line(const Catalogue& catalogue, const UnitFinds& unit);
std::string summary_json(const Catalogue& catalogue, const UnitFinds& unit);

// The whole run's units, for one CycloneDX document. Units come from any thread; the
// document does not depend on their order. Memory: one Occurrence per reported find.
class Inventory {
 public:
  // `sha256`: the hexadecimal digest of the unit's bytes, when all of them were read.
  void add(UnitFinds unit, std::optional<std::string> sha256);

  struct Moment {
    std::int64_t unix_seconds;
    bool reproducible;  // from SOURCE_DATE_EPOCH: the serial number follows from the content
  };
  // The CycloneDX 1.6 JSON document, with a line break at its end.
  std::string document(const Catalogue& catalogue, Moment when, std::string_view version) const;

 private:
  struct Unit {
    UnitFinds finds;
    std::optional<std::string> sha256;
  };
  mutable std::mutex mutex_;
  std::vector<Unit> units_;
};

// The moment SOURCE_DATE_EPOCH names, for reproducible documents (`value`: the variable, or
// null): nothing when it is unset or empty; nothing, and `error` says why, when it is not
// what the reproducible-builds convention allows (decimal digits, seconds since 1970) or
// lies past what a timestamp can hold (9999).
std::optional<Inventory::Moment> source_date_epoch(const char* value, std::string& error);
// Now, for a document that need not be reproduced.
Inventory::Moment moment_now();

// The SHA-256 of a stream of bytes, as hexadecimal.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  // Readies the library that computes it, before any thread needs it: false when it could not
  // be (out of memory), in which case no Sha256 may be made. Calling it again is cheap.
  static bool prepare() noexcept;
  void update(std::span<const std::uint8_t> bytes) noexcept;
  std::string hex();  // once, at the end

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tabscout::front
