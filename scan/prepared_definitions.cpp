/*
 * Converts the built-in definitions between two forms: definitions_of rebuilds owned
 * FamilyDefinition values from the constant PreparedFamily data, and prepared_definitions_source
 * writes those constants back out as C++ source. SourceWriter turns each family into one braced
 * initializer. Every nested list it meets becomes a separately named constant array, collected in
 * a shared stream. The generated file therefore puts all arrays first and the FAMILIES table that
 * refers to them after, so every family must be written before the arrays are read.
 */
#include "scan/prepared_definitions.h"

#include <initializer_list>
#include <sstream>

namespace tabscout {
namespace {

// Copies each view into an owned string, so the result no longer refers to the constant data.
std::vector<std::string> strings_of(std::span<const std::string_view> texts) {
  return {texts.begin(), texts.end()};
}

std::vector<std::vector<std::uint8_t>> images_of(std::span<const std::string_view> images) {
  std::vector<std::vector<std::uint8_t>> out;
  out.reserve(images.size());
  for (const auto image : images) out.emplace_back(image.begin(), image.end());
  return out;
}

// The two numbers are set only when their has_ flag is true; otherwise the optionals stay empty,
// matching facts(), which writes false with a 0.
FactsDefinition facts_of(const PreparedFacts& p) {
  FactsDefinition f;
  f.primitive = p.primitive;
  f.functions = strings_of(p.functions);
  if (p.has_classical_security) f.classical_security = p.classical_security;
  if (p.has_quantum_level) f.quantum_level = p.quantum_level;
  f.oid = p.oid;
  f.curve = p.curve;
  f.parameter_set = p.parameter_set;
  return f;
}

// The fields of an aggregate's initializer, braced.
std::string braced(std::initializer_list<std::string> fields) {
  // Joins the fields with ", "; an empty list gives "{}".
  std::ostringstream out;
  out << '{';
  const char* comma = "";
  for (const auto& field : fields) {
    out << comma << field;
    comma = ", ";
  }
  out << '}';
  return out.str();
}

std::string flag(bool b) { return b ? "true" : "false"; }

// Views the bytes as characters for literal(); zero bytes survive because literal() writes the
// length explicitly.
std::string bytes_view(const std::vector<std::uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes the constants of one family; each array gets a name of its own.
class SourceWriter {
 public:
  // The table literals are built first, because each table() call appends its own arrays. The
  // fields must follow PreparedFamily's member order, since the output is aggregate
  // initialization.
  std::string family(const FamilyDefinition& f) {
    std::vector<std::string> tables;
    for (const auto& t : f.tables) tables.push_back(table(t));
    const std::string tables_name = array("PreparedTable", tables);
    std::ostringstream kind;
    // Kind is written as its integer value, cast back in the generated code.
    kind << "static_cast<Kind>(" << static_cast<int>(f.kind) << ")";
    return braced({literal(f.name), literal(f.title), literal(f.algorithm), kind.str(), literal(f.standard),
                   literal(f.source), literal(f.detector), facts(f.facts), tables_name, literal(f.origin),
                   std::to_string(f.line)});
  }

  std::string arrays() const { return arrays_.str(); }

  // A string_view constant of any bytes: octal escapes outside printable ASCII, with its
  // length given, since it may hold zero bytes.
  static std::string literal(std::string_view bytes) {
    std::ostringstream out;
    out << "std::string_view{\"";
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      // '?' is escaped as well, so no two of them can form a trigraph.
      if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\' && c != '?')
        out << c;
      else
        out << '\\' << static_cast<char>('0' + (b >> 6)) << static_cast<char>('0' + ((b >> 3) & 7))
            << static_cast<char>('0' + (b & 7));
    }
    // The length is given because a view built from the characters alone would stop at the first
    // zero byte.
    out << "\", " << bytes.size() << "}";
    return out.str();
  }

 private:
  std::string table(const TableDefinition& t) {
    std::vector<std::string> images;
    for (const auto& image : t.images) images.push_back(literal(bytes_view(image)));
    std::vector<std::string> telling;
    for (const auto& member : t.telling) telling.push_back(literal(bytes_view(member)));
    // The order follows PreparedTable. The value is written with U and the span with ULL, so large
    // numbers keep their unsigned type; has_value plus value_or(0) round-trips through
    // definitions_of.
    return braced({literal(t.label), flag(t.set), std::to_string(t.width), array("std::string_view", images),
                   std::to_string(t.min_bytes), flag(t.value.has_value()), std::to_string(t.value.value_or(0)) + "U",
                   literal(t.algorithm), texts(t.shared_with), std::to_string(t.need),
                   std::to_string(t.span) + "ULL", array("std::string_view", telling), flag(t.code), facts(t.facts),
                   std::to_string(t.line)});
  }

  std::string facts(const FactsDefinition& f) {
    return braced({literal(f.primitive), texts(f.functions), flag(f.classical_security.has_value()),
                   std::to_string(f.classical_security.value_or(0)), flag(f.quantum_level.has_value()),
                   std::to_string(f.quantum_level.value_or(0)), literal(f.oid), literal(f.curve),
                   literal(f.parameter_set)});
  }

  std::string texts(const std::vector<std::string>& texts) {
    std::vector<std::string> literals;
    for (const auto& t : texts) literals.push_back(literal(t));
    return array("std::string_view", literals);
  }

  // A named constant array of these elements, as a span (an empty one for none: C++ has no
  // arrays of length 0).
  std::string array(std::string_view type, const std::vector<std::string>& elements) {
    // An empty initializer value-initializes the span to empty, since no zero-length array is
    // emitted.
    if (elements.empty()) return "{}";
    std::ostringstream name;
    // count_ runs across the whole writer, so names stay unique over all families of one file.
    name << 'A' << count_++;
    arrays_ << "constexpr " << type << " " << name.str() << "[] = {\n";
    for (const auto& e : elements) arrays_ << "    " << e << ",\n";
    arrays_ << "};\n";
    return "std::span{" + name.str() + "}";
  }

  std::ostringstream arrays_;
  std::size_t count_ = 0;
};

}  // namespace

std::vector<FamilyDefinition> definitions_of(std::span<const PreparedFamily> prepared) {
  std::vector<FamilyDefinition> out;
  out.reserve(prepared.size());
  for (const auto& p : prepared) {
    FamilyDefinition& f = out.emplace_back();
    f.name = p.name;
    f.title = p.title;
    f.algorithm = p.algorithm;
    f.kind = p.kind;
    f.standard = p.standard;
    f.source = p.source;
    f.detector = p.detector;
    f.facts = facts_of(p.facts);
    f.origin = p.origin;
    f.line = p.line;
    f.tables.reserve(p.tables.size());
    for (const auto& pt : p.tables) {
      TableDefinition& t = f.tables.emplace_back();
      t.label = pt.label;
      t.set = pt.set;
      t.width = pt.width;
      t.images = images_of(pt.images);
      t.min_bytes = pt.min_bytes;
      // Like facts_of, the value is set only under its flag, so a stored 0 without it stays no
      // value.
      if (pt.has_value) t.value = pt.value;
      t.algorithm = pt.algorithm;
      t.shared_with = strings_of(pt.shared_with);
      t.need = pt.need;
      t.span = pt.span;
      t.telling = images_of(pt.telling);
      t.code = pt.code;
      t.facts = facts_of(pt.facts);
      t.line = pt.line;
    }
  }
  return out;
}

std::string prepared_definitions_source(const std::vector<FamilyDefinition>& families) {
  SourceWriter writer;
  std::vector<std::string> rows;
  // All rows are built before writer.arrays() is read, because building them is what fills the
  // arrays.
  for (const auto& f : families) rows.push_back(writer.family(f));
  std::ostringstream out;
  out << "// Generated at build time by tabscout_prepare_plans: the built-in definition files as the\n"
         "// parser reads them.\n#include \"scan/prepared_definitions.h\"\n\nnamespace tabscout {\nnamespace {\n\n"
      << writer.arrays() << "constexpr PreparedFamily FAMILIES[] = {\n";
  for (const auto& row : rows) out << "    " << row << ",\n";
  out << "};\n\n}  // namespace\n\n"
         "std::span<const PreparedFamily> prepared_definitions() noexcept { return FAMILIES; }\n\n"
         "}  // namespace tabscout\n";
  return out.str();
}

}  // namespace tabscout
