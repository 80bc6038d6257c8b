/*
 * Turns finds, errors and run summaries into lines of text or JSON and writes them through Output,
 * a mutex-guarded buffer over a file descriptor. make_writer picks the form. TextWriter writes
 * only finds, each through text_line. JsonWriter writes one JSON object per line for finds, errors
 * and the summary. Output collects bytes until its capacity is reached, or drains on every write
 * when asked to or when the descriptor is a terminal. After a write fails it drops everything it
 * is given. JSON strings are escaped so each line stays valid UTF-8, and names that are not valid
 * UTF-8 go out as base64.
 */
#include "records/output.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tabscout::front {

// Any find with an instruction set is "code", and every other find is "table"; json_find writes
// this as the "form" field.
std::string_view evidence_form(Architecture architecture) noexcept {
  return architecture == Architecture::none ? "table" : "code";
}

// --- Output ----------------------------------------------------------------------------

Output::Output(int fd, Flushing flushing, std::size_t capacity)
    : fd_(fd),
      flush_each_write_(flushing == Flushing::every_write ||
                        (flushing == Flushing::automatic && isatty(fd) == 1)),
      capacity_(capacity == 0 ? 1 : capacity) {
  // A capacity of 0 becomes 1, so each write reaches the size test in write and drains at once.
  // Under Flushing::automatic, draining on every write happens only when isatty reports a
  // terminal.
  buffer_.reserve(capacity_);
}

// Whatever is still buffered is written here, but the result is not reported because
// drain_locked's return value is dropped.
Output::~Output() {
  const std::lock_guard lock(mutex_);
  drain_locked();
}

void Output::write(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  // Once state_ is closed or failed, later bytes are dropped instead of buffered. Nothing in this
  // file sets state_ back to ok.
  if (state_ != OutputState::ok) return;
  buffer_.append(bytes);
  // Draining writes the whole buffer, not just up to capacity. For example, with a capacity of
  // 4096, 4000 bytes held and 200 more appended, all 4200 bytes are written in one drain.
  if (flush_each_write_ || buffer_.size() >= capacity_) drain_locked();
}

// Returns false when the output had already failed, or fails while writing what is held now.
bool Output::flush() {
  const std::lock_guard lock(mutex_);
  return drain_locked();
}

OutputState Output::state() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

int Output::error_number() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

// The hook runs while mutex_ is held. If it calls back into this Output, it blocks on the same
// non-recursive mutex.
void Output::set_before_write(std::function<void()> hook) {
  const std::lock_guard lock(mutex_);
  before_write_ = std::move(hook);
}

// The caller holds mutex_. The loop keeps writing the unwritten remainder until done reaches the
// buffer size, because ::write may take only part of it.
bool Output::drain_locked() {
  if (state_ != OutputState::ok) {
    buffer_.clear();
    return false;
  }
  if (buffer_.empty()) return true;
  // The hook runs once per drain that has bytes to send, not once per ::write call.
  if (before_write_) before_write_();
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // An interrupted write took nothing, so the same remainder is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor inherited from the parent: wait until it takes more.
      pollfd waiting{fd_, POLLOUT, 0};
      // poll waits with no timeout. If poll fails with anything but EINTR, control falls through
      // and errno is the one poll left.
      if (poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // A zero-byte write makes no progress. Recording EIO here keeps the loop from spinning
    // forever.
    error_ = n < 0 ? errno : EIO;  // a write of 0 bytes to a regular file: treat as an I/O error
    // EPIPE means the reader has gone, and it is told apart from other failures as closed. Any
    // bytes not yet written are dropped along with the buffer.
    state_ = error_ == EPIPE ? OutputState::closed : OutputState::failed;
    buffer_.clear();
    return false;
  }
  buffer_.clear();
  return true;
}

// --- text ------------------------------------------------------------------------------

namespace {

// 24 characters hold any 64-bit value in decimal: at most 20 digits, plus a sign for the signed
// overload.
void append_number(std::string& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

void append_number(std::string& out, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

// Strips every trailing CR and LF, so "x\r\n" becomes "x".
std::string_view without_line_break(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

// Builds the line in this order: an optional "PATH:" or "PATH:MEMBER:", the report, then " va 0x…
// SECTION" when addresses are enabled, then a code or big-endian tag, then " hex EXCERPT", then a
// newline.
std::string text_line(const FindContext& context, const Find& find, TextOptions options) {
  std::string line;
  // An archive holds many inputs: its members' lines always say which member they are in.
  if (options.show_path || context.member) {
    line.append(context.path);
    line += ':';
    if (context.member) {
      line.append(*context.member);
      line += ':';
    }
  }
  std::string report(without_line_break(report_line(find)));
  // The scanner builds pad the label to 18 columns and write the value right after it, so a
  // longer label runs into its value ("SHA-1 round constants in code(0x5a827999)"); here a
  // blank keeps them apart.
  const std::string_view label = find.label();
  // The size test keeps report[label.size()] in range. The space is added only when the value's
  // '(' immediately follows a label of 18 or more characters.
  if (label.size() >= 18 && report.size() > label.size() && std::string_view(report).starts_with(label) &&
      report[label.size()] == '(')
    report.insert(label.size(), 1, ' ');
  line.append(report);
  if (options.addresses && context.address) {
    std::array<char, 32> text{};
    // "%08llx" pads to at least 8 hex digits. Six leading characters plus at most 16 digits and
    // the terminator fit in 32.
    const int n = std::snprintf(text.data(), text.size(), " va 0x%08llx",
                                static_cast<unsigned long long>(*context.address));
    line.append(text.data(), static_cast<std::size_t>(n));
    if (!context.section.empty()) {
      line += ' ';
      line.append(context.section);
    }
  }
  // A find in code gets "[code ARCH, N constants]" and never "[be]", whatever its order field
  // says.
  if (find.architecture != Architecture::none) {
    // Constants held in code: the instruction set and the members seen (their byte order is
    // the instruction set's own).
    line.append(" [code ");
    line.append(architecture_name(find.architecture));
    line.append(", " + std::to_string(find.members) + " constants]");
  } else if (find.order == ByteOrder::big) {
    line.append(" [be]");
  }
  if (!context.excerpt.empty()) {
    line.append(" hex ");
    line.append(context.excerpt);
  }
  line += '\n';
  return line;
}

// --- JSON ------------------------------------------------------------------------------

namespace {

// The length of the well-formed UTF-8 sequence starting at text[at] (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) noexcept {
  // Requires at < text.size(). The caller's loop ensures this.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xbf;
  // Lead bytes 0xc0 and 0xc1 could only start overlong two-byte forms, and lead bytes 0xf5 and
  // above would pass U+10FFFF. Both fall to the final else and return 0.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // After 0xe0 the second byte must be at least 0xa0, which rules out overlong forms. After 0xed
    // it must be at most 0x9f, which rules out the surrogates. For example, "\xed\xa0\x80" gives
    // 0, while "\xe2\x82\xac" gives 3.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    // The same narrowing applies to four-byte sequences: 0xf0 needs a second byte of at least
    // 0x90, and 0xf4 allows at most 0x8f, which caps the value at U+10FFFF.
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (text.size() - at < length) return 0;
  const unsigned second = byte(at + 1);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (const unsigned next = byte(at + i); next < 0x80 || next > 0xbf) return 0;
  return length;
}

// Each malformed byte becomes one U+FFFD, so the result is always valid UTF-8 but cannot be turned
// back into the original bytes. append_json_name exists for names that must survive exactly.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      out.append("\\u00");
      out += hex[c >> 4];
      out += hex[c & 0xf];
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = utf8_sequence(text, i); n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out.append("\xef\xbf\xbd");  // U+FFFD REPLACEMENT CHARACTER, one per stray byte
      ++i;
    }
  }
  out += '"';
}

// Valid UTF-8 is written as {"text":"…"}. Any other name is written as {"bytes":"BASE64"}, which
// keeps every byte.
void append_json_name(std::string& out, std::string_view name) {
  if (is_valid_utf8(name)) {
    out.append("{\"text\":");
    append_json_string(out, name);
  } else {
    out.append("{\"bytes\":\"");
    out.append(base64(name));
    out += '"';
  }
  out += '}';
}

// Drops trailing spaces and tabs, so padding added after the label does not reach the JSON.
std::string_view trimmed_label(const Find& find) {
  std::string_view label = find.label();
  while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.remove_suffix(1);
  return label;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Standard alphabet with '=' padding. For example, "ab" leaves rest 2 with group 0x616200, which
// gives "YWI=".
std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Reserves the exact output size: 4 characters for each group of 3 bytes, counting a partial
  // group as a full one.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(group >> shift) & 0x3f];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    const std::uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += alphabet[(group >> 18) & 0x3f];
    out += alphabet[(group >> 12) & 0x3f];
    out += rest == 2 ? alphabet[(group >> 6) & 0x3f] : '=';
    out += '=';
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::string json_string_list(std::span<const std::string_view> texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ',';
    append_json_string(out, texts[i]);
  }
  out += ']';
  return out;
}

// Keys always appear in the same order. Empty text and negative numbers are written as null.
std::string json_facts(const AlgorithmFacts& facts) {
  std::string out = "{\"primitive\":";
  const auto text_or_null = [&](std::string_view text) {
    if (text.empty())
      out.append("null");
    else
      append_json_string(out, text);
  };
  const auto number_or_null = [&](int value) {
    if (value < 0)
      out.append("null");
    else
      append_number(out, std::int64_t{value});
  };
  text_or_null(facts.primitive);
  out.append(",\"functions\":");
  out.append(json_string_list(facts.functions));
  out.append(",\"classical_security\":");
  number_or_null(facts.classical_security);
  out.append(",\"quantum_level\":");
  number_or_null(facts.quantum_level);
  out.append(",\"oid\":");
  text_or_null(facts.oid);
  out.append(",\"curve\":");
  text_or_null(facts.curve);
  out.append(",\"parameter_set\":");
  text_or_null(facts.parameter_set);
  out += '}';
  return out;
}

std::string json_name(std::string_view name) {
  std::string out;
  append_json_name(out, name);
  return out;
}

// One line per find. When the family index is outside the catalogue's families, "family" is null
// and algorithm, shared_with and kind are left out. If the context has no catalogue,
// Catalogue::instance() is used.
std::string json_find(const FindContext& context, const Find& find) {
  std::string out;
  out.reserve(256);
  out.append("{\"type\":\"find\",\"path\":");
  append_json_name(out, context.path);
  if (context.member) {
    out.append(",\"member\":");
    append_json_name(out, *context.member);
  }
  out.append(",\"offset\":");
  append_number(out, find.offset);
  out.append(",\"family\":");
  const Catalogue& catalogue = context.catalogue != nullptr ? *context.catalogue : Catalogue::instance();
  const auto families = catalogue.families();
  const bool known = find.family < families.size();
  if (known)
    append_json_string(out, families[find.family].name);
  else
    out.append("null");
  out.append(",\"label\":");
  append_json_string(out, trimmed_label(find));
  out.append(",\"value\":");
  append_json_string(out, value_text(find));
  out.append(",\"size\":");
  append_number(out, std::int64_t{find.size});
  out.append(",\"total\":");
  // A total of 0 is written as null.
  if (find.total != 0)
    append_number(out, std::int64_t{find.total});
  else
    out.append("null");
  out.append(find.order == ByteOrder::big ? ",\"byte_order\":\"be\"" : ",\"byte_order\":\"le\"");
  if (known) {
    const TableInfo& table = catalogue.table_of(find);
    out.append(",\"algorithm\":");
    append_json_string(out, table.algorithm);
    out.append(",\"shared_with\":");
    out.append(json_string_list(table.shared_with));
    out.append(",\"kind\":");
    append_json_string(out, kind_name(families[find.family].kind));
  }
  out.append(",\"confidence\":");
  append_json_string(out, confidence_name(find.confidence));
  out.append(",\"form\":");
  append_json_string(out, evidence_form(find.architecture));
  if (find.architecture != Architecture::none) {
    out.append(",\"architecture\":");
    append_json_string(out, architecture_name(find.architecture));
    out.append(",\"members\":");
    append_number(out, std::int64_t{find.members});
  }
  out.append(",\"distinctive_bytes\":");
  append_number(out, std::int64_t{find.distinctive});
  out.append(",\"evidence_bits\":");
  append_number(out, std::int64_t{find.evidence_bits});
  // Address, section and hex appear only when the context has them, so a consumer must treat them
  // as optional.
  if (context.address) {
    out.append(",\"address\":");
    append_number(out, *context.address);
  }
  if (!context.section.empty()) {
    out.append(",\"section\":");
    append_json_string(out, context.section);
  }
  if (!context.excerpt.empty()) {
    out.append(",\"hex\":");
    append_json_string(out, context.excerpt);
  }
  out.append("}\n");
  return out;
}

std::string json_error(std::string_view path, std::optional<std::string_view> member,
                       std::string_view message) {
  std::string out("{\"type\":\"error\",\"path\":");
  append_json_name(out, path);
  if (member) {
    out.append(",\"member\":");
    append_json_name(out, *member);
  }
  out.append(",\"message\":");
  append_json_string(out, message);
  out.append("}\n");
  return out;
}

std::string json_summary(const Summary& summary) {
  std::string out("{\"type\":\"summary\",\"files\":");
  append_number(out, summary.files);
  out.append(",\"bytes\":");
  append_number(out, summary.bytes);
  out.append(",\"finds\":");
  append_number(out, summary.finds);
  out.append(",\"errors\":");
  append_number(out, summary.errors);
  out.append(",\"elapsed_s\":");
  // JSON has no NaN or infinity; a clock that misbehaves must not break the line.
  const double elapsed = std::isfinite(summary.elapsed_s) && summary.elapsed_s > 0 ? summary.elapsed_s : 0.0;
  std::array<char, 48> text{};
  const int n = std::snprintf(text.data(), text.size(), "%.3f", elapsed);
  out.append(text.data(), static_cast<std::size_t>(n));
  out.append("}\n");
  return out;
}

// Plain-text form: "tabscout: PATH[:MEMBER]: MESSAGE\n".
std::string error_line(std::string_view path, std::optional<std::string_view> member,
                       std::string_view message) {
  std::string out("tabscout: ");
  out.append(path);
  if (member) {
    out += ':';
    out.append(*member);
  }
  out.append(": ");
  out.append(message);
  out += '\n';
  return out;
}

// --- the writers -----------------------------------------------------------------------

namespace {

class TextWriter final : public Writer {
 public:
  TextWriter(Output& out, TextOptions options) : out_(out), options_(options) {}
  void find(const FindContext& context, const Find& find) override {
    out_.write(text_line(context, find, options_));
  }
  // This writer does nothing for errors and summaries, so the text form carries finds only.
  void error(std::string_view, std::optional<std::string_view>, std::string_view) override {}
  void summary(const Summary&) override {}

 private:
  Output& out_;
  TextOptions options_;
};

class JsonWriter final : public Writer {
 public:
  explicit JsonWriter(Output& out) : out_(out) {}
  void find(const FindContext& context, const Find& find) override { out_.write(json_find(context, find)); }
  void error(std::string_view path, std::optional<std::string_view> member,
             std::string_view message) override {
    out_.write(json_error(path, member, message));
  }
  void summary(const Summary& summary) override { out_.write(json_summary(summary)); }

 private:
  Output& out_;
};

}  // namespace

// Every format other than Format::json gets the text writer.
std::unique_ptr<Writer> make_writer(Format format, Output& out, TextOptions text) {
  if (format == Format::json) return std::make_unique<JsonWriter>(out);
  return std::make_unique<TextWriter>(out, text);
}

}  // namespace tabscout::front
