// The writers of the front end: the finds as text lines (the scanner builds' report line) or
// as JSON Lines, written through one buffered output.
//
//   Output out(STDOUT_FILENO);
//   auto writer = make_writer(json ? Format::json : Format::text, out, {.show_path = ..., ...});
//   writer->find(context, find);        // from any thread: each call writes whole lines
//   writer->summary(summary);
//   if (!out.flush() && out.state() == OutputState::failed) ... report out.error_number()
//
// Text lines, one per find:
//   [PATH:[MEMBER:]]REPORT-LINE[ va 0xADDRESS[ SECTION]][ [be]]
// PATH: is written when more than one input is scanned (as grep does); a member of an archive
// always gets PATH:MEMBER:, e.g. "firmware.zip:lib/libcrypto.so:AES S-box ...". The path and
// member are written as their raw bytes; use the JSON form where they may hold colons or line
// breaks. With --addresses, " va 0x%08llx" and the section name (when known) follow the report
// line where the address is known; a big-endian find gets " [be]", after the address; with
// --hex, " hex DIGITS" ends the line.
//
// JSON Lines: one object per find, per error, and a summary object last:
//   {"type":"find","path":P,"member":M,"offset":N,"family":"aes","label":"AES S-box",
//    "value":"0x637c777b","size":256,"total":null,"byte_order":"le","algorithm":"AES",
//    "shared_with":[],"kind":"block-cipher","confidence":"high","evidence_bits":2018,
//    "address":N,"section":".rodata"}
//   {"type":"error","path":P,"member":M,"message":"..."}
//   {"type":"summary","files":N,"bytes":N,"finds":N,"errors":N,"elapsed_s":X}
// "member" only for archive members; "address" and "section" only where known. P and M are
// {"text":"..."} for valid UTF-8 and {"bytes":"BASE64"} (the raw bytes) otherwise. Other
// strings (label, section, message) replace bytes that are not UTF-8 with U+FFFD.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tabscout/engine.h"

namespace tabscout::front {

// Where a find was made.
struct FindContext {
  std::string_view path;                      // the input as given (or as listed)
  std::optional<std::string_view> member;     // the archive member's name, for members only
  std::optional<std::uint64_t> address;       // the virtual address, where known
  std::string_view section;                   // the section holding it; empty if unknown
  const Catalogue* catalogue = nullptr;       // the find's catalogue; the built-in one if null
  // --hex: the find's first bytes as lowercase hex digits (text " hex DIGITS" at the end of
  // the line, JSON "hex"); empty when not asked for or not at hand.
  std::string_view excerpt = {};
};

struct Summary {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t finds = 0;
  std::uint64_t errors = 0;
  double elapsed_s = 0;
};

enum class OutputState : std::uint8_t {
  ok,
  closed,  // the reader went away (EPIPE): nothing more is written; end quietly
  failed,  // a write failed (full disk, I/O error): error_number() says why
};

// A buffered writer to a file descriptor that remembers its first failure.
//
// A closed pipe: the front end ignores SIGPIPE, so writing to a pipe whose reader is gone
// fails with EPIPE. The Output then drops everything written later and reports `closed`;
// the caller stops scanning and ends without a message. Any other failure (ENOSPC, EIO)
// gives `failed` with the errno, also dropping later writes, for the caller to report.
//
// Each write() is appended whole, under a lock, so lines from several threads never mix.
class Output {
 public:
  enum class Flushing : std::uint8_t {
    automatic,   // after every write when the descriptor is a terminal, else when full
    when_full,
    every_write,
  };
  explicit Output(int fd, Flushing flushing = Flushing::automatic, std::size_t capacity = 64 * 1024);
  // Flushes what is left; a failure there is lost, so call flush() first where it matters.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(std::string_view bytes);
  // Writes out the buffer. True when everything written so far has reached the descriptor.
  bool flush();

  OutputState state() const;
  int error_number() const;  // the errno of a failed or closed output; 0 otherwise

  // Called (under the output's lock) just before bytes go to the descriptor: where finds and
  // the progress line share a terminal, the progress line is erased first.
  void set_before_write(std::function<void()> hook);

 private:
  bool drain_locked();

  mutable std::mutex mutex_;
  int fd_;
  bool flush_each_write_;
  std::size_t capacity_;
  std::string buffer_;
  OutputState state_ = OutputState::ok;
  int error_ = 0;
  std::function<void()> before_write_;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void find(const FindContext& context, const Find& find) = 0;
  // An input (or member) that could not be scanned. The text writer writes nothing here: the
  // caller prints error_line() on standard error in both formats.
  virtual void error(std::string_view path, std::optional<std::string_view> member,
                     std::string_view message) = 0;
  // The JSON writer's last line; nothing in text (the terminal summary is on standard error).
  virtual void summary(const Summary& summary) = 0;
};

enum class Format : std::uint8_t { text, json };

struct TextOptions {
  bool show_path = false;  // more than one input: prefix PATH: (members always get PATH:MEMBER:)
  bool addresses = false;  // --addresses
};

std::unique_ptr<Writer> make_writer(Format format, Output& out, TextOptions text = {});

// The pieces the writers are made of, for tests and for the caller's messages.
std::string text_line(const FindContext& context, const Find& find, TextOptions options);
std::string json_find(const FindContext& context, const Find& find);
// What a find's evidence is: "table" (a table in data) or "code" (constants held in the
// instructions of `architecture`).
std::string_view evidence_form(Architecture architecture) noexcept;
std::string json_error(std::string_view path, std::optional<std::string_view> member,
                       std::string_view message);
std::string json_summary(const Summary& summary);
// The JSON value for a path or member: {"text":"..."} or {"bytes":"BASE64"}.
std::string json_name(std::string_view name);
// A JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);
// A JSON array of strings.
std::string json_string_list(std::span<const std::string_view> texts);
// An algorithm's facts as a JSON object; unknown ones are null.
std::string json_facts(const AlgorithmFacts& facts);
bool is_valid_utf8(std::string_view text) noexcept;
std::string base64(std::string_view bytes);
// "tabscout: PATH: message\n" or "tabscout: PATH:MEMBER: message\n", for standard error.
std::string error_line(std::string_view path, std::optional<std::string_view> member,
                       std::string_view message);

}  // namespace tabscout::front
