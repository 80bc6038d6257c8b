// Prints what the engine's parser reads in definition files, one JSON object per file, for
// the catalogue's tests in Python: each section as written (its keys' text) with what the
// parser made of it (the table's bytes as a little-endian program holds them, its entry
// width, the members of a set), so that those tests need no reader of the format of their own.
//   definitions_json FILE...   (exits 1 with the parser's message on a file it refuses)
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scan/definition.h"

namespace {

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Gives the bytes as a quoted string of two lowercase hex digits each, high nibble first; for
// example 0x0a 0xff gives "0aff", and an empty vector gives "".
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out(1, '"');
  for (const auto b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  out += '"';
  return out;
}

// Puts each(item) between brackets; a comma goes in once the text holds more than the opening
// bracket.
template <typename List, typename Each>
std::string list(const List& items, Each each) {
  std::string out(1, '[');
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += each(item);
  }
  out += ']';
  return out;
}

// Writes the table's members without braces, so that main can append them to a section object that
// already holds its kind, name, line and keys.
std::string table_json(const tabscout::TableDefinition& t) {
  std::string out;
  out.append("\"width\":").append(std::to_string(t.width));
  out.append(",\"images\":").append(list(t.images, hex));
  out.append(",\"min_bytes\":").append(std::to_string(t.min_bytes));
  out.append(",\"need\":").append(std::to_string(t.need));
  out.append(",\"span\":").append(std::to_string(t.span));
  out.append(",\"telling\":").append(list(t.telling, hex));
  out.append(",\"algorithm\":").append(quoted(t.algorithm));
  out.append(",\"shared_with\":").append(list(t.shared_with, [](const std::string& s) { return quoted(s); }));
  return out;
}

}  // namespace

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Appends the file to text in pieces of up to 64 KiB. It returns false when the file cannot be
// opened or a read error is flagged, and the unique_ptr closes the file on either return.
bool read_whole(const char* path, std::string& text) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, n);
  return std::ferror(file.get()) == 0;
}

// Each file becomes one JSON line on stdout. The first file that cannot be read or is refused by
// the parser ends the run with status 1, after the lines of the files before it. A failing final
// flush also gives 1.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string text;
    if (!read_whole(argv[i], text)) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    std::vector<tabscout::WrittenSection> written;
    std::vector<tabscout::FamilyDefinition> families;
    try {
      families = tabscout::parse_definitions(text, argv[i], true, written);
    } catch (const tabscout::CatalogueError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    std::string line = "{\"path\":" + quoted(argv[i]) + ",\"sections\":[";
    // Sections are paired with parsed families by order: a "family" section takes the next family
    // and restarts the table count, and any other section is read as the next table of the family
    // last taken.
    std::size_t family = 0;
    std::size_t table = 0;
    for (std::size_t k = 0; k < written.size(); ++k) {
      const auto& s = written[k];
      if (k > 0) line += ',';
      line.append("{\"kind\":").append(quoted(s.kind)).append(",\"name\":").append(quoted(s.name));
      line.append(",\"line\":").append(std::to_string(s.line)).append(",\"keys\":{");
      for (std::size_t j = 0; j < s.keys.size(); ++j) {
        if (j > 0) line += ',';
        line.append(quoted(s.keys[j].first)).append(":").append(quoted(s.keys[j].second));
      }
      line.append("},");
      if (s.kind == "family") {
        table = 0;
        const auto& f = families[family++];
        line.append("\"title\":").append(quoted(f.title)).append(",\"algorithm\":").append(quoted(f.algorithm));
        line.append(",\"kind_name\":").append(quoted(tabscout::kind_name(f.kind)));
        line.append(",\"standard\":").append(quoted(f.standard)).append(",\"detector\":").append(quoted(f.detector));
      } else {
        line.append(table_json(families[family - 1].tables[table++]));
      }
      line += '}';
    }
    // Closes the sections array and the file's object; the newline ends this file's line.
    line.append("]}\n");
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
