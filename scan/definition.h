// The catalogue's definition format (catalogue/README.md): text in, family definitions out.
// The built-in definition files and the user's --catalogue files go through this one parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabscout/engine.h"

namespace tabscout {

// What an inventory says of an algorithm, where its definition tells it (a table's facts
// override its family's).
struct FactsDefinition {
  std::string primitive;
  std::vector<std::string> functions;
  std::optional<int> classical_security;
  std::optional<int> quantum_level;
  std::string oid;
  std::string curve;
  std::string parameter_set;
  bool operator==(const FactsDefinition&) const = default;
};

// A table, or a set of short members, as its definition gives it.
struct TableDefinition {
  std::string label;
  bool set = false;
  // Bytes per entry: 1 for `bytes`, `text` and width 8; 2, 4 or 8 for wider numbers, whose
  // big-endian twin reverses each entry.
  std::size_t width = 1;
  // A table: one image, as a little-endian program holds it. A set: one image per member.
  std::vector<std::vector<std::uint8_t>> images;
  std::size_t min_bytes = 0;  // tables: the shortest prefix that matches; the whole table by default
  std::optional<std::uint32_t> value;
  std::string algorithm;  // empty: the family's
  std::vector<std::string> shared_with;
  std::size_t need = 0;     // sets: members to meet (all by default)
  std::uint64_t span = 0;   // sets: 0 is anywhere in the input (code: 4096 by default)
  // Sets: the members that must all be among those met (`telling`).
  std::vector<std::vector<std::uint8_t>> telling;
  // A set of constants held in instructions ([code "LABEL"]): numbers the code loads.
  bool code = false;
  FactsDefinition facts;
  int line = 0;
  bool operator==(const TableDefinition&) const = default;
};

struct FamilyDefinition {
  std::string name;
  std::string title;
  std::string algorithm;
  Kind kind = Kind::block_cipher;
  std::string standard;
  std::string source;
  // Built-in families only: the detector of its own that finds its tables (its tables then
  // carry labels and facts only).
  std::string detector;
  FactsDefinition facts;
  std::vector<TableDefinition> tables;
  std::string origin;  // the file it came from
  int line = 0;
  bool operator==(const FamilyDefinition&) const = default;
};

// The longest table a definition may give: the scan keeps this many bytes after every position.
inline constexpr std::size_t LONGEST_DEFINED_TABLE = 8192;
// The longest label a find can carry.
inline constexpr std::size_t LONGEST_LABEL = 47;
// What a definition file may hold: its size, a line's length, a value's text over all its
// lines, and the members of a set. Past these a file is refused where the input shows it,
// so that reading, parsing and scanning stay bounded whatever a user's file holds.
inline constexpr std::size_t LONGEST_DEFINITION_FILE = std::size_t{64} << 20;
inline constexpr std::size_t LONGEST_DEFINITION_LINE = std::size_t{64} << 10;
inline constexpr std::size_t LONGEST_DEFINITION_VALUE = std::size_t{4} << 20;
inline constexpr std::size_t MOST_SET_MEMBERS = 256;

// A section of a definition file as written: its kind ("family", "table", "set" or "code"), its
// name or label, its line, and each key with its value's text (comments removed, continuation
// lines joined by a space), for checks of the catalogue's own files against their rules.
struct WrittenSection {
  std::string kind;
  std::string name;
  int line = 0;
  std::vector<std::pair<std::string, std::string>> keys;
};

// Parses one definition file. Throws CatalogueError ("ORIGIN:LINE:COLUMN: what is wrong") on
// the first fault. `allow_detectors`: the `detector` key is for built-in files only.
std::vector<FamilyDefinition> parse_definitions(std::string_view text, std::string_view origin,
                                                bool allow_detectors = false);
// The same, with the sections as written, in the file's order, into `written`.
std::vector<FamilyDefinition> parse_definitions(std::string_view text, std::string_view origin, bool allow_detectors,
                                                std::vector<WrittenSection>& written);

}  // namespace tabscout
