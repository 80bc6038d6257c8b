// The built-in definition files, parsed at build time: the program that prepares the probe's
// plans also writes what the parser made of them as constant data, so that a process starts
// without reading 700 KB of definition text. A user's catalogue is parsed at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/definition.h"

namespace tabscout {

// FactsDefinition, TableDefinition and FamilyDefinition as constants: texts and byte images
// are string_views into the program's read-only data.
struct PreparedFacts {
  std::string_view primitive;
  std::span<const std::string_view> functions;
  bool has_classical_security;
  int classical_security;
  bool has_quantum_level;
  int quantum_level;
  std::string_view oid;
  std::string_view curve;
  std::string_view parameter_set;
};

struct PreparedTable {
  std::string_view label;
  bool set;
  std::size_t width;
  std::span<const std::string_view> images;
  std::size_t min_bytes;
  bool has_value;
  std::uint32_t value;
  std::string_view algorithm;
  std::span<const std::string_view> shared_with;
  std::size_t need;
  std::uint64_t span;
  std::span<const std::string_view> telling;
  bool code;
  PreparedFacts facts;
  int line;
};

struct PreparedFamily {
  std::string_view name;
  std::string_view title;
  std::string_view algorithm;
  Kind kind;
  std::string_view standard;
  std::string_view source;
  std::string_view detector;
  PreparedFacts facts;
  std::span<const PreparedTable> tables;
  std::string_view origin;
  int line;
};

// The built-in definition files: prepared where the program has them, else parsed now.
const std::vector<FamilyDefinition>& builtin_definitions();
// The built-in definition files, parsed now.
std::vector<FamilyDefinition> parsed_builtin_definitions();

// The built-in families in definition order; empty in the program that prepares them.
std::span<const PreparedFamily> prepared_definitions() noexcept;

// The definitions the prepared constants stand for.
std::vector<FamilyDefinition> definitions_of(std::span<const PreparedFamily> prepared);

// The C++ source of prepared_definitions() for these definitions.
std::string prepared_definitions_source(const std::vector<FamilyDefinition>& families);

}  // namespace tabscout
