/*
 * Parses a definition text of [family NAME], [table "LABEL"], [set "LABEL"] and [code "LABEL"]
 * sections holding KEY = VALUE lines into FamilyDefinition values, and throws CatalogueError
 * naming origin, line and column at the first fault. Parser::run checks the whole text once for
 * size, UTF-8, control bytes and line length, then passes each line to line(). line() opens a
 * section, starts a key's value, or adds a continuation line to the last key. A section's values
 * are only read when the next section header or the end of the text calls finish_section, which
 * hands them to finish_family or finish_table and rejects any key neither read. When a written
 * list is given, each section is appended to it with its keys and their raw values joined.
 */
#include "scan/definition.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tabscout {
namespace {

// A piece of a value with where it stands, so that a fault names its line and column.
struct Token {
  // A view into the parsed text; line and column are 1-based, the column counted in bytes from the
  // line's start.
  std::string_view text;
  int line;
  int column;
};

// A key's value: the text after `=` and the continuation lines, cut into pieces later.
struct Value {
  // A view into the text; line and column are those of the key itself.
  std::string_view key;
  int line = 0;
  int column = 0;
  std::vector<Token> lines;  // one per physical line, comments removed
  // Counts the trimmed bytes of the first piece and of every continuation line, so the
  // LONGEST_DEFINITION_VALUE cap covers the whole value.
  std::size_t size = 0;      // bytes over all lines
};

class Parser {
 public:
  // `written`, when not null, receives one entry per section. With `allow_detectors` false the
  // 'detector' key is never read, so finish_section rejects it as an unknown key.
  Parser(std::string_view text, std::string_view origin, bool allow_detectors,
         std::vector<WrittenSection>* written = nullptr)
      : text_(text), origin_(origin), allow_detectors_(allow_detectors), written_(written) {}

  // Runs over the text once; the views in tokens and values point into `text_`, which must outlive
  // the parse.
  std::vector<FamilyDefinition> run() {
    // Lines are counted in an int: the size cap keeps them far below its limit.
    if (text_.size() > LONGEST_DEFINITION_FILE)
      throw CatalogueError(std::string(origin_) + ": not a definition file: larger than " +
                           std::to_string(LONGEST_DEFINITION_FILE >> 20) + " MiB");
    check_text();
    int line_number = 0;
    std::size_t pos = 0;
    // `<=` lets a text ending in '\n' yield a last empty line, which line() skips: "a\nb" gives
    // lines "a" and "b", "a\n" gives "a" and "".
    while (pos <= text_.size()) {
      const std::size_t end = std::min(text_.find('\n', pos), text_.size());
      ++line_number;
      line(text_.substr(pos, end - pos), line_number);
      if (end == text_.size()) break;
      pos = end + 1;
    }
    // Interprets the last section, which no following header closes.
    finish_section();
    return std::move(families_);
  }

 private:
  // The message reads "origin:3:7: what".
  [[noreturn]] void fail(int line, int column, const std::string& what) const {
    throw CatalogueError(std::string(origin_) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         what);
  }

  // Text only: a NUL byte or bytes that are not UTF-8 mean the file is something else; so
  // does a line longer than any definition needs.
  void check_text() const {
    int line = 1;
    int column = 1;
    std::size_t line_begin = 0;
    for (std::size_t i = 0; i < text_.size();) {
      // Eight plain ASCII bytes without a control character or a line break at once: most
      // of a definition file.
      if (i + 8 <= text_.size()) {
        std::uint64_t w;
        std::memcpy(&w, text_.data() + i, sizeof w);
        // A word-at-a-time test: a set high bit in any byte marks a byte that is not ASCII.
        constexpr std::uint64_t ONES = 0x0101010101010101ULL;
        const std::uint64_t high = w & (ONES * 0x80);
        // Subtracting 0x20 from every byte borrows into the high bit of a byte below 0x20; `& ~w`
        // drops bytes whose high bit was set already. A flag only sends the word to the
        // byte-by-byte check below, so a borrow carried into a neighbouring byte costs only a
        // slower step.
        const std::uint64_t control = (w - ONES * 0x20) & ~w & (ONES * 0x80);  // a byte below 0x20
        // A line break is a control byte, so every '\n' goes through the byte path and keeps
        // `line_begin` current; the fast path is also refused where the word would pass the line
        // length limit.
        if ((high | control) == 0 && i + 8 - line_begin <= LONGEST_DEFINITION_LINE) {
          i += 8;
          column += 8;
          continue;
        }
      }
      // Fails once the bytes before the one checked on this line reach the limit.
      if (i - line_begin >= LONGEST_DEFINITION_LINE)
        fail(line, column, "a line longer than " + std::to_string(LONGEST_DEFINITION_LINE) + " bytes");
      const auto c = static_cast<unsigned char>(text_[i]);
      // The sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
      // 4; a continuation byte or 0xf8 and above gives 0 and fails. Example: 0xc3 >> 5 is 6, so
      // two bytes.
      std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      // Tab, CR and line feed are the only bytes below 0x20 accepted.
      bool ok = n != 0 && i + n <= text_.size() && (c >= 0x20 || c == '\n' || c == '\t' || c == '\r');
      // Each following byte must be a continuation byte, 10xxxxxx.
      for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text_[i + k]) >> 6) == 2;
      if (!ok) fail(line, column, "not a definition file: binary data (byte 0x" + hex_byte(c) + ")");
      if (c == '\n') {
        ++line;
        column = 1;
        line_begin = i + 1;
      } else {
        // The column counts characters here: a multi-byte sequence advances it by one.
        ++column;
      }
      i += n;
    }
  }

  // Two lower-case hexadecimal digits of a byte below 256: 0x7e gives "7e".
  static std::string hex_byte(unsigned c) {
    constexpr std::string_view digits = "0123456789abcdef";
    return {digits[c >> 4], digits[c & 15]};
  }

  // Removes a comment: `#` outside a quoted text.
  static std::string_view strip_comment(std::string_view s) {
    // Most lines hold no quote: the first `#` ends them.
    if (s.find('"') == std::string_view::npos) return s.substr(0, s.find('#'));
    // A backslash inside quotes skips the next byte, so `\"` does not close the text: in `a =
    // "x\"#y" # c` the second '#' ends the line.
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (quoted && s[i] == '\\') {
        ++i;
      } else if (s[i] == '"') {
        quoted = !quoted;
      } else if (s[i] == '#' && !quoted) {
        return s.substr(0, i);
      }
    }
    // No unquoted '#', or a quote never closed: the line is kept whole.
    return s;
  }

  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

  // Also returns how many blanks were cut from the front, which callers turn into columns.
  static std::pair<std::string_view, std::size_t> trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && blank(s[b])) ++b;
    std::size_t e = s.size();
    while (e > b && blank(s[e - 1])) --e;
    return {s.substr(b, e - b), b};
  }

  void line(std::string_view raw, int number) {
    // The comment goes first, so a line holding only a comment trims to empty and is skipped.
    const auto [text, indent] = trim(strip_comment(raw));
    if (text.empty()) return;
    // The 1-based byte column of the first non-blank byte.
    const int column = static_cast<int>(indent) + 1;
    if (text.front() == '[') {
      section(text, number, column);
      return;
    }
    const auto eq = find_unquoted(text, '=');
    // A line without an unquoted '=' continues the last key of the open section; a section that
    // has no key yet, or no section at all, fails.
    if (eq == std::string_view::npos) {
      if (values_.empty() || section_kind_ == Section::none)
        fail(number, column, "expected [family NAME], [table \"LABEL\"], [set \"LABEL\"] or KEY = VALUE");
      Value& value = values_.back();
      value.size += text.size();
      // The cap is checked as each line is added, so a runaway value fails at the line that passes
      // it.
      if (value.size > LONGEST_DEFINITION_VALUE)
        fail(number, column, "'" + std::string(value.key) + "' is longer than " +
                                 std::to_string(LONGEST_DEFINITION_VALUE >> 20) + " MiB of text");
      value.lines.push_back({text, number, column});
      return;
    }
    if (section_kind_ == Section::none) fail(number, column, "a key outside any section: start with [family NAME]");
    const auto key = trim(text.substr(0, eq)).first;
    // Keys are lower-case letters and '_' only; digits and upper case fail.
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
      fail(number, column, "expected KEY = VALUE");
    // Keyed by views into the text and cleared per section, so a key may repeat only across
    // sections.
    if (const auto [at, fresh] = key_lines_.emplace(key, number); !fresh)
      fail(number, column, "'" + std::string(key) + "' given twice (first on line " + std::to_string(at->second) + ")");
    const auto [rest, skip] = trim(text.substr(eq + 1));
    // Empty after '=': the value starts with no line, and continuation lines may still supply it;
    // single() and pieces() reject it if none come.
    Value value{key, number, column, {}, rest.size()};
    // The column of the value: for "  width = 32" it is 3 + 6 + 1 + 1 = 11, where '3' stands.
    if (!rest.empty()) value.lines.push_back({rest, number, column + static_cast<int>(eq + 1 + skip)});
    values_.push_back(std::move(value));
  }

  // Follows the same quoting rules as strip_comment; the quick return applies when no quote stands
  // before the first match.
  static std::size_t find_unquoted(std::string_view s, char wanted) {
    const std::size_t first = s.find(wanted);
    // Nothing quoted before the first one (most lines): that is it.
    if (first == std::string_view::npos || s.substr(0, first).find('"') == std::string_view::npos) return first;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (quoted && s[i] == '\\') {
        ++i;
      } else if (s[i] == '"') {
        quoted = !quoted;
      } else if (s[i] == wanted && !quoted) {
        return i;
      }
    }
    return std::string_view::npos;
  }

  enum class Section : std::uint8_t { none, family, table, set, code };

  // Closes the previous section first, while section_line_ and section_column_ still name its
  // header, for the errors finish_family and finish_table raise.
  void section(std::string_view text, int number, int column) {
    finish_section();
    // `text` starts with '[', so a lone "[" fails here; "[]" leaves an empty word and fails as an
    // unknown section.
    if (text.back() != ']') fail(number, column, "a section line ends with ']'");
    const auto inner = trim(text.substr(1, text.size() - 2)).first;
    const auto space = inner.find_first_of(" \t");
    const auto word = inner.substr(0, space);
    const auto arg = space == std::string_view::npos ? std::string_view{} : trim(inner.substr(space)).first;
    // Without an argument, faults point at the closing ']': "[family]" at column 1 gives column 8.
    const int arg_column = column + static_cast<int>(arg.empty() ? text.size() - 1 : static_cast<std::size_t>(arg.data() - text.data()));
    if (word == "family") {
      if (arg.empty() || !std::all_of(arg.begin(), arg.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
          }))
        fail(number, arg_column, "a family name is lower-case letters, digits, '-' and '_'");
      // Family names must be unique over the whole file.
      if (const auto [at, fresh] = family_lines_.emplace(arg, number); !fresh)
        fail(number, arg_column, "family '" + std::string(arg) + "' is defined twice (first on line " + std::to_string(at->second) + ")");
      // Labels are unique within one family, over tables, sets and code sections alike.
      labels_.clear();
      FamilyDefinition family;
      family.name = arg;
      family.origin = origin_;
      family.line = number;
      families_.push_back(std::move(family));
      section_kind_ = Section::family;
      if (written_ != nullptr) written_->push_back({"family", std::string(arg), number, {}});
    } else if (word == "table" || word == "set" || word == "code") {
      if (families_.empty()) fail(number, column, "a " + std::string(word) + " before any [family NAME]");
      // The label must be quoted; its escapes are decoded before the length and printable checks.
      const std::string label = quoted_text({arg, number, arg_column});
      if (label.empty() || label.size() > LONGEST_LABEL)
        fail(number, arg_column, "a label has 1 to " + std::to_string(LONGEST_LABEL) + " bytes");
      check_printable(label, {arg, number, arg_column});
      if (!labels_.insert(label).second)
        fail(number, arg_column, "label \"" + label + "\" is used twice in family '" + families_.back().name + "'");
      TableDefinition table;
      table.label = label;
      // A code section counts as a set too: it reads 'members', 'need' and 'span'.
      table.set = word != "table";
      table.code = word == "code";
      table.line = number;
      families_.back().tables.push_back(std::move(table));
      section_kind_ = word == "table" ? Section::table : word == "set" ? Section::set : Section::code;
      if (written_ != nullptr) written_->push_back({std::string(word), label, number, {}});
    } else {
      fail(number, column, "unknown section '" + std::string(word) + "': expected family, table, set or code");
    }
    // Kept for faults that concern the whole section, such as a missing key.
    section_line_ = number;
    section_column_ = column;
  }

  // --- values ------------------------------------------------------------------------

  // The whole value as one piece (texts, names, numbers): continuation lines are not allowed.
  Token single(const Value& v) const {
    // No line at all: "KEY =" with nothing after it and no continuation line.
    if (v.lines.empty()) fail(v.line, v.column, "'" + std::string(v.key) + "' has no value");
    if (v.lines.size() > 1) fail(v.lines[1].line, v.lines[1].column, "'" + std::string(v.key) + "' takes one line");
    return v.lines.front();
  }

  // Decodes \\, \", \n, \t, \r, \0 and \xHH between the surrounding quotes.
  std::string quoted_text(const Token& t) const {
    const auto s = t.text;
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') fail(t.line, t.column, "expected a quoted text");
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
      const char c = s[i];
      const int col = t.column + static_cast<int>(i);
      // An unescaped quote can only stand here when more than one quoted text shares the token.
      if (c == '"') fail(t.line, col, "a quote inside a text is written \\\"");
      if (c != '\\') {
        out += c;
        continue;
      }
      // The escaped byte would be the closing quote or lie past it: `"a\"` fails here.
      if (i + 2 >= s.size()) fail(t.line, col, "an escape at the end of a text");
      const char e = s[++i];
      switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        // Adds a NUL byte: check_printable rejects it in names and labels, while a table's `text`
        // keeps it.
        case '0': out += '\0'; break;
        case 'x': {
          unsigned v = 0;
          // Exactly two hexadecimal digits must precede the closing quote; `\x7e` gives byte 0x7e.
          if (i + 3 >= s.size() || std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16).ptr != s.data() + i + 3)
            fail(t.line, col, "\\x takes two hexadecimal digits");
          out += static_cast<char>(v);
          i += 2;
          break;
        }
        default:
          fail(t.line, col, std::string("unknown escape \\") + e);
      }
    }
    return out;
  }

  // Names, titles and labels reach terminals and report lines: printable UTF-8 only. A
  // line break would forge a second report line, an escape sequence drive the terminal.
  void check_printable(std::string_view s, const Token& at) const {
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      // Bytes below 0x20 and DEL fail, as do bytes that are not UTF-8.
      bool ok = n != 0 && i + n <= s.size() && c >= 0x20 && c != 0x7f;
      for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
      // C1 controls (U+0080 to U+009F) act on terminals as their escape forms do.
      if (ok && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0) ok = false;
      // The column is the token's start, not the byte's.
      if (!ok)
        fail(at.line, at.column, "a control character or a byte that is not UTF-8 in a name, title or label (byte 0x" +
                                     hex_byte(c) + ")");
      i += n;
    }
  }

  std::string text_value(const Value& v) const {
    const auto t = single(v);
    // A bare value is taken as written, inner blanks included: `title = Some Name` gives "Some
    // Name".
    std::string s = t.text.front() == '"' ? quoted_text(t) : std::string(t.text);
    check_printable(s, t);
    return s;
  }

  // The pieces of a value split at blanks and commas (and `|` when `bars`: an empty token
  // stands for each bar).
  std::vector<Token> pieces(const Value& v, bool bars = false) const {
    // What ends a piece, by byte: blanks and commas, and bars where they count.
    static constexpr auto ENDS = [] {
      // Built at compile time: row 0 ends pieces at blanks and commas, row 1 at bars too.
      std::array<std::array<bool, 256>, 2> ends{};
      for (auto& e : ends) e[' '] = e['\t'] = e['\r'] = e[','] = true;
      ends[1]['|'] = true;
      return ends;
    }();
    const auto& ends = ENDS[bars ? 1 : 0];
    const auto ends_at = [&](char c) { return ends[static_cast<unsigned char>(c)]; };
    std::vector<Token> out;
    std::size_t size = 0;
    for (const auto& l : v.lines) size += l.text.size();
    // Capacity guessed at one piece per four bytes.
    out.reserve(size / 4);
    for (const auto& l : v.lines) {
      std::size_t i = 0;
      while (i < l.text.size()) {
        const char c = l.text[i];
        // Each bar becomes an empty token that marks a member boundary: "aa|bb" gives "aa", "",
        // "bb".
        if (bars && c == '|') {
          out.push_back({{}, l.line, l.column + static_cast<int>(i)});
          ++i;
          continue;
        }
        if (ends_at(c)) {
          ++i;
          continue;
        }
        std::size_t e = i + 1;
        while (e < l.text.size() && !ends_at(l.text[e])) ++e;
        out.push_back({l.text.substr(i, e - i), l.line, l.column + static_cast<int>(i)});
        i = e;
      }
    }
    if (out.empty()) fail(v.line, v.column, "'" + std::string(v.key) + "' has no value");
    return out;
  }

  // A number: 0x hexadecimal or decimal; `bits` limits it. Entries and members may be
  // negative (`signed_entry`), stored in two's complement; counts, sizes and levels may not.
  std::uint64_t number(const Token& t, unsigned bits, bool signed_entry = false) const {
    auto s = t.text;
    // A leading '-' is accepted only with `signed_entry`.
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty()) fail(t.line, t.column, "'" + std::string(t.text) + "' is not a number");
    if (negative && !signed_entry)
      fail(t.line, t.column, "'" + std::string(t.text) + "': only entries and members may be negative");
    int base = 10;
    // Needs a digit after "0x": "0x" alone is read as decimal and fails at 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s.remove_prefix(2);
    }
    std::uint64_t v = 0;
    // std::from_chars takes no sign or blank, so "+5" or an inner blank fails below as not a
    // number.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec == std::errc::result_out_of_range)
      fail(t.line, t.column, "'" + std::string(t.text) + "' is too large");
    if (ptr != s.data() + s.size()) fail(t.line, t.column, "'" + std::string(t.text) + "' is not a number");
    const std::uint64_t top = bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    if (negative) {
      // Negatives reach down to minus half the range: with 8 bits "-1" gives 0xff and "-128" gives
      // 0x80, while "-129" fails. Positive values go up to `top` even for signed entries, so 255
      // and -1 are the same byte.
      if (v > (top >> 1) + 1) fail(t.line, t.column, "'" + std::string(t.text) + "' does not fit in " + std::to_string(bits) + " bits");
      return (0 - v) & top;
    }
    if (v > top) fail(t.line, t.column, "'" + std::string(t.text) + "' does not fit in " + std::to_string(bits) + " bits");
    return v;
  }

  // Concatenates the bytes of all tokens, each with an optional 0x prefix: "0xdead beef" gives de
  // ad be ef.
  std::vector<std::uint8_t> hex_bytes(std::span<const Token> tokens) const {
    std::vector<std::uint8_t> out;
    for (const auto& t : tokens) {
      auto s = t.text;
      if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
      if (s.size() % 2 != 0) fail(t.line, t.column, "hexadecimal bytes come in pairs of digits");
      for (std::size_t i = 0; i < s.size(); i += 2) {
        unsigned v = 0;
        if (std::from_chars(s.data() + i, s.data() + i + 2, v, 16).ptr != s.data() + i + 2)
          fail(t.line, t.column + static_cast<int>(i), "'" + std::string(s.substr(i, 2)) + "' is not a hexadecimal byte");
        out.push_back(static_cast<std::uint8_t>(v));
      }
    }
    return out;
  }

  // --- sections ----------------------------------------------------------------------

  struct Entry {
    // `used` records that the section read the key; finish_section rejects the keys left unread.
    std::string_view key;
    bool used = false;
    Value value;
  };

  void finish_section() {
    // Cleared in every case, so the next section starts with no keys.
    key_lines_.clear();
    if (section_kind_ == Section::none) {
      values_.clear();
      return;
    }
    entries_.clear();
    // Records each key's lines joined by single spaces into the entry that section() pushed for
    // this section.
    if (written_ != nullptr)
      for (const auto& v : values_) {
        std::string joined;
        for (const auto& piece : v.lines) joined.append(joined.empty() ? "" : " ").append(piece.text);
        written_->back().keys.emplace_back(std::string(v.key), std::move(joined));
      }
    for (auto& v : values_) entries_.push_back({v.key, false, std::move(v)});
    values_.clear();
    if (section_kind_ == Section::family) {
      finish_family();
    } else {
      finish_table();
    }
    // Runs after the section is read, so a key read only under some condition, such as 'detector',
    // counts as unknown when that condition fails.
    for (const auto& e : entries_)
      if (!e.used)
        fail(e.value.line, e.value.column,
             "unknown key '" + std::string(e.key) + "' in a " +
                 (section_kind_ == Section::family ? "family"
                  : section_kind_ == Section::set  ? "set"
                  : section_kind_ == Section::code ? "code section"
                                                   : "table"));
    section_kind_ = Section::none;
  }

  // Keys are unique within a section, so the first match is the only one.
  const Value* get(std::string_view key) {
    for (auto& e : entries_)
      if (e.key == key) {
        e.used = true;
        return &e.value;
      }
    return nullptr;
  }

  // The family was just pushed by section(); its required keys fail at the section header when
  // absent.
  void finish_family() {
    auto& f = families_.back();
    const auto required = [&](std::string_view key) -> const Value& {
      const Value* v = get(key);
      if (v == nullptr) fail(section_line_, section_column_, "family '" + f.name + "' needs '" + std::string(key) + "'");
      return *v;
    };
    f.title = text_value(required("title"));
    f.algorithm = text_value(required("algorithm"));
    const Value& kind = required("kind");
    // parse_kind returns an empty optional for a kind it does not know.
    const auto parsed = parse_kind(text_value(kind));
    if (!parsed)
      fail(kind.line, kind.column,
           "unknown kind '" + text_value(kind) +
               "': block-cipher, hash, stream-cipher, mac, kdf, prng, public-key, checksum, compression or encoding");
    f.kind = *parsed;
    if (const Value* v = get("standard")) f.standard = text_value(*v);
    if (const Value* v = get("source")) f.source = text_value(*v);
    facts(f.facts);
    if (allow_detectors_)
      if (const Value* v = get("detector")) f.detector = text_value(*v);
  }

  void finish_table() {
    auto& t = families_.back().tables.back();
    // All content keys are read up front, which marks them used even where they are then refused.
    const Value* width = get("width");
    // Sets and code sections take 'members', tables 'entries'; the other name stays unread and
    // fails as unknown.
    const Value* entries = get(t.set ? "members" : "entries");
    const Value* bytes = get("bytes");
    const Value* text = get("text");
    // The family section was finished before this one opened, so its detector is known here: with
    // one, a table may give no content at all.
    const bool code_family = !families_.back().detector.empty();
    const int given = (entries != nullptr) + (bytes != nullptr) + (text != nullptr);
    if (given > 1) fail(section_line_, section_column_, "give one of '" + std::string(t.set ? "members" : "entries") + "', 'bytes' and 'text'");
    if (given == 0 && !code_family)
      fail(section_line_, section_column_, "\"" + t.label + "\" needs '" + (t.set ? "members" : "entries") + "', 'bytes' or 'text'");
    if (entries != nullptr && width == nullptr) fail(entries->line, entries->column, "'" + std::string(entries->key) + "' needs 'width'");
    if (width != nullptr && text != nullptr) fail(width->line, width->column, "'width' goes with '" + std::string(t.set ? "members" : "entries") + "' or 'bytes'");
    // Without 'width', `w` stays 8 and appears only in the whole-entries message for 'bytes'.
    std::uint64_t w = 8;
    // Width is read as an 8-bit number here, before the general check, so a width of 300 fails in
    // number() first.
    if (t.code && (entries == nullptr || width == nullptr || (number(single(*width), 8) != 32 && number(single(*width), 8) != 64)))
      fail(section_line_, section_column_, "a code section's members are numbers of width 32 or 64");
    if (width != nullptr) {
      w = number(single(*width), 8);
      if (w != 8 && w != 16 && w != 32 && w != 64) fail(width->line, width->column, "width is 8, 16, 32 or 64");
      t.width = static_cast<std::size_t>(w / 8);
    }

    if (entries != nullptr) {
      std::vector<std::uint8_t> image;
      for (const auto& token : pieces(*entries)) {
        const std::uint64_t v = number(token, static_cast<unsigned>(w), true);
        // Little-endian bytes: width 32 and 0x11223344 give 44 33 22 11. A table gathers every
        // entry into one image; a set gets one image per member.
        for (std::size_t k = 0; k < t.width; ++k) image.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        check_length(image.size(), token);
        if (t.set) {
          t.images.push_back(std::move(image));
          image.clear();
        }
      }
      if (!t.set) t.images.push_back(std::move(image));
    } else if (bytes != nullptr) {
      // Bars split members only in a set; in a table a bar stays inside a token and fails as a
      // hexadecimal byte.
      const auto tokens = pieces(*bytes, t.set);
      std::vector<Token> member;
      // Closes the bytes gathered since the last bar into one member; faults point at its first
      // token, or at the bar when it is empty.
      const auto close = [&](const Token& end) {
        const Token& at = member.empty() ? end : member.front();
        auto image = hex_bytes(member);
        if (image.empty()) fail(at.line, at.column, "an empty member");
        // Bytes of wider entries: as a little-endian program holds them, whole entries only.
        if (image.size() % t.width != 0)
          fail(at.line, at.column, std::to_string(image.size()) + " bytes are not a whole number of " +
                                       std::to_string(w) + "-bit entries");
        check_length(image.size(), at);
        t.images.push_back(std::move(image));
        member.clear();
      };
      for (const auto& token : tokens) {
        if (token.text.empty()) {
          close(token);
          continue;
        }
        member.push_back(token);
      }
      // The last member has no bar after it; a trailing bar leaves it empty, so "aabb|" fails.
      close(tokens.back());
    } else if (text != nullptr) {
      for (const auto& l : text->lines) {
        // Several quoted texts on a line: a set's members.
        std::string_view rest = l.text;
        int col = l.column;
        while (!rest.empty()) {
          std::size_t e = 1;
          while (e < rest.size() && rest[e] != '"') e += rest[e] == '\\' ? std::size_t{2} : std::size_t{1};
          const Token token{rest.substr(0, std::min(e + 1, rest.size())), l.line, col};
          const std::string s = quoted_text(token);
          if (s.empty()) fail(token.line, token.column, "an empty text");
          check_length(s.size(), token);
          if (!t.set && !t.images.empty()) fail(token.line, token.column, "a table is one text");
          t.images.emplace_back(s.begin(), s.end());
          // Texts are separated by blanks only: a comma starts a token that does not begin with a
          // quote and fails.
          const auto [next, skip] = trim(rest.substr(token.text.size()));
          col += static_cast<int>(token.text.size() + skip);
          rest = next;
        }
      }
    }
    if (!t.images.empty() && !t.set && t.images.front().size() < 4)
      fail(t.line, section_column_, "\"" + t.label + "\" is shorter than 4 bytes: too short to tell from chance");
    for (const auto& image : t.images)
      if (t.set && image.size() < 4)
        fail(t.line, section_column_, "members of \"" + t.label + "\" are shorter than 4 bytes: too short to tell from chance");
    if (!t.images.empty() && !t.set) {
      // A leading run of one byte this long is no table anyone holds, and the scan follows
      // runs only so far past a position. A table of one byte repeated is none either: it
      // would be found all over every run of that byte.
      const auto& image = t.images.front();
      // Counts the leading run of the first byte: 65 zero bytes followed by a 1 fail as a run
      // longer than 64.
      std::size_t run = 1;
      while (run < image.size() && image[run] == image[0]) ++run;
      if (run == image.size())
        fail(t.line, section_column_, "\"" + t.label + "\" is one byte repeated: no table, found in every run of it");
      if (run > 64) fail(t.line, section_column_, "\"" + t.label + "\" starts with more than 64 equal bytes");
    }
    // A member met is weighed against the others of its set: their number bounds that work.
    if (t.images.size() > MOST_SET_MEMBERS)
      fail(t.line, section_column_, "\"" + t.label + "\" has " + std::to_string(t.images.size()) + " members: at most " +
                                        std::to_string(MOST_SET_MEMBERS));

    // 'min' is in entries: with width 4 and 40 bytes, 1 to 10 are accepted, and 1 gives the 4-byte
    // minimum. A table with no content has size 0 and always fails.
    if (const Value* v = get("min")) {
      if (t.set) fail(v->line, v->column, "'min' is for tables");
      const Token token = single(*v);
      const auto m = number(token, 32);
      const std::size_t size = t.images.empty() ? 0 : t.images.front().size();
      if (m == 0 || m * t.width > size)
        fail(token.line, token.column, "'min' is 1 to the table's " + std::to_string(size / t.width) + " entries");
      if (m * t.width < 4) fail(token.line, token.column, "'min' of fewer than 4 bytes is too short to tell from chance");
      const auto& image = t.images.front();
      if (std::all_of(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(m * t.width),
                      [&](std::uint8_t b) { return b == image.front(); }))
        fail(token.line, token.column, "'min' covers one byte repeated: it would match in every run of it");
      t.min_bytes = static_cast<std::size_t>(m) * t.width;
    }
    if (const Value* v = get("need")) {
      // When absent, 'need' becomes every member further down.
      if (!t.set) fail(v->line, v->column, "'need' is for sets");
      const Token token = single(*v);
      const auto n = number(token, 32);
      if (n == 0 || n > t.images.size())
        fail(token.line, token.column, "'need' is 1 to the set's " + std::to_string(t.images.size()) + " members");
      t.need = static_cast<std::size_t>(n);
    }
    if (const Value* v = get("span")) {
      if (!t.set) fail(v->line, v->column, "'span' is for sets");
      const Token token = single(*v);
      const auto span = number(token, 32);
      if (span == 0) fail(token.line, token.column, "'span' is at least 1 byte");
      t.span = span;
    }
    // The members that must all be among those met to tell the algorithm from its relatives.
    if (const Value* v = get("telling")) {
      if (!t.set || t.width == 1) fail(v->line, v->column, "'telling' is for sets of numbers");
      for (const auto& token : pieces(*v)) {
        const std::uint64_t value = number(token, static_cast<unsigned>(8 * t.width), true);
        std::vector<std::uint8_t> image;
        for (std::size_t k = 0; k < t.width; ++k) image.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        if (std::find(t.images.begin(), t.images.end(), image) == t.images.end())
          fail(token.line, token.column, "'" + std::string(token.text) + "' is not a member");
        t.telling.push_back(std::move(image));
      }
    }
    // 'need' is still 0 here unless given, so only an explicit 'need' is compared with the telling
    // members.
    if (!t.telling.empty() && t.need != 0 && t.telling.size() > t.need)
      fail(t.line, section_column_, "\"" + t.label + "\" has more telling members than it needs");
    // Constants held in instructions are found near each other.
    if (t.code && t.span == 0) t.span = 4096;
    if (t.set && t.need == 0) t.need = t.images.size();
    // A pairwise comparison, bounded by MOST_SET_MEMBERS checked above.
    if (t.set) {
      for (std::size_t a = 0; a < t.images.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
          if (t.images[a] == t.images[b]) fail(t.line, section_column_, "members of \"" + t.label + "\" repeat");
    }
    // An unsigned 32-bit number; a negative value fails.
    if (const Value* v = get("value")) t.value = static_cast<std::uint32_t>(number(single(*v), 32));
    facts(t.facts);
    if (const Value* v = get("algorithm")) t.algorithm = text_value(*v);
    // A comma-separated list of trimmed names: "a, b" gives "a" and "b", while "a,,b", a trailing
    // comma or an empty text fail.
    if (const Value* v = get("shared_with")) {
      const std::string list = text_value(*v);
      std::size_t pos = 0;
      while (pos <= list.size()) {
        const auto comma = std::min(list.find(',', pos), list.size());
        const auto name = trim(std::string_view(list).substr(pos, comma - pos)).first;
        if (name.empty()) fail(v->line, v->column, "an empty name in 'shared_with'");
        t.shared_with.emplace_back(name);
        pos = comma + 1;
      }
    }
  }

  // The inventory's facts, in a family or a table.
  void facts(FactsDefinition& out) {
    if (const Value* v = get("primitive")) {
      constexpr std::array<std::string_view, 15> PRIMITIVES{
          "drbg", "mac", "block-cipher", "stream-cipher", "signature", "hash", "pke", "xof",
          "kdf", "key-agree", "kem", "ae", "combiner", "other", "unknown"};
      out.primitive = text_value(*v);
      if (std::find(PRIMITIVES.begin(), PRIMITIVES.end(), out.primitive) == PRIMITIVES.end())
        fail(v->line, v->column, "unknown primitive '" + out.primitive + "'");
    }
    if (const Value* v = get("functions")) {
      constexpr std::array<std::string_view, 12> FUNCTIONS{
          "generate", "keygen", "encrypt", "decrypt", "digest", "tag", "keyderive", "sign", "verify",
          "encapsulate", "decapsulate", "other"};
      // Each function name must be one of the list; repeats are kept as written.
      for (const auto& token : pieces(*v)) {
        if (std::find(FUNCTIONS.begin(), FUNCTIONS.end(), token.text) == FUNCTIONS.end())
          fail(token.line, token.column, "unknown function '" + std::string(token.text) + "'");
        out.functions.emplace_back(token.text);
      }
    }
    // A 16-bit unsigned number.
    if (const Value* v = get("security")) out.classical_security = static_cast<int>(number(single(*v), 16));
    if (const Value* v = get("quantum_level")) {
      const Token token = single(*v);
      const auto level = number(token, 8);
      if (level > 6) fail(token.line, token.column, "a NIST quantum security level is 0 to 6");
      out.quantum_level = static_cast<int>(level);
    }
    if (const Value* v = get("oid")) out.oid = text_value(*v);
    if (const Value* v = get("curve")) out.curve = text_value(*v);
    if (const Value* v = get("parameter_set")) out.parameter_set = text_value(*v);
  }

  void check_length(std::size_t size, const Token& at) const {
    // Applies both to a growing table image and to each member or text.
    if (size > LONGEST_DEFINED_TABLE)
      fail(at.line, at.column, "a table or member longer than " + std::to_string(LONGEST_DEFINED_TABLE) + " bytes");
  }

  std::string_view text_;
  std::string_view origin_;
  bool allow_detectors_;
  // Null when the caller wants no record of the sections.
  std::vector<WrittenSection>* written_;
  std::vector<FamilyDefinition> families_;
  Section section_kind_ = Section::none;
  // The header line and column of the open section, for faults about the section as a whole.
  int section_line_ = 0;
  int section_column_ = 0;
  // The keys of the open section, read only when finish_section runs.
  std::vector<Value> values_;
  std::vector<Entry> entries_;
  // Names already used, with the line that used them first: files of many thousands of
  // families or tables must not cost a comparison with each one before.
  std::unordered_map<std::string, int> family_lines_;
  std::unordered_set<std::string> labels_;  // of the family being read
  // Views into `text_`, valid for the whole parse.
  std::unordered_map<std::string_view, int> key_lines_;  // of the section being read
};

}  // namespace

// Runs one parse over `text`; `origin` begins every fault message.
std::vector<FamilyDefinition> parse_definitions(std::string_view text, std::string_view origin, bool allow_detectors) {
  return Parser(text, origin, allow_detectors).run();
}

// As above, and also appends each section, with its keys and raw values, to `written` in file
// order.
std::vector<FamilyDefinition> parse_definitions(std::string_view text, std::string_view origin, bool allow_detectors,
                                                std::vector<WrittenSection>& written) {
  return Parser(text, origin, allow_detectors, &written).run();
}

}  // namespace tabscout
