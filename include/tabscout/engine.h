// The tabscout engine: finds the constant tables of cryptographic algorithms in a stream of
// bytes. This is its whole public interface.
//
//   const Catalogue& catalogue = Catalogue::instance();   // read-only, shared by all scans
//   ScanState state(catalogue);                            // everything one scan changes
//   MySource source(...);                                  // bytes in
//   MySink sink;                                           // finds out
//   ScanResult r = scan(state, source, sink);
//
// The engine never prints and keeps no global mutable state: two scans, one after the other
// or at the same time on different threads, give what two processes give.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabscout {

// --- the catalogue ---------------------------------------------------------------------

// What kind of primitive a family's algorithm is.
enum class Kind : std::uint8_t {
  block_cipher, hash, stream_cipher, mac, kdf, prng, public_key, checksum, compression, encoding,
};
// "block-cipher", "hash", "stream-cipher", "mac", "kdf", "prng", "public-key", "checksum",
// "compression", "encoding".
std::string_view kind_name(Kind kind) noexcept;
std::optional<Kind> parse_kind(std::string_view name) noexcept;

// What a cryptographic inventory says of an algorithm, from its definition. Unknown numbers
// are -1, unknown texts empty.
struct AlgorithmFacts {
  // CycloneDX's primitive ("block-cipher", "hash", "signature", "key-agree", "drbg", ...);
  // empty for what is no cryptographic asset (checksums, compression, encodings).
  std::string_view primitive;
  std::span<const std::string_view> functions;  // "encrypt", "decrypt", "digest", "sign", ...
  int classical_security = -1;                  // bits of security against classical attacks
  int quantum_level = -1;                       // NIST level 0 to 6; 0: broken by a quantum computer
  std::string_view oid;
  std::string_view curve;
  std::string_view parameter_set;

  // Public-key cryptography a quantum computer breaks (elliptic curves, Diffie-Hellman, RSA).
  bool quantum_vulnerable() const noexcept { return quantum_level == 0; }
  // Symmetric cryptography or a hash below 128 bits of classical security (DES, MD5, SHA-1).
  bool below_128_bits() const noexcept { return classical_security >= 0 && classical_security < 128; }
};

// One table (or found-set) of a family, by the label its finds carry. In the labels of the
// families with detectors of their own, "[i]" and "[0..7]" stand for an index.
struct TableInfo {
  std::string_view label;
  std::string_view algorithm;                      // the algorithm the table belongs to
  std::span<const std::string_view> shared_with;   // other algorithms holding the very same table
  AlgorithmFacts facts;                            // the table's own, else its family's
};

struct FamilyInfo {
  std::string_view name;       // short name: "aes", "crc32", "sha512"
  std::string_view title;      // what it is: "AES (FIPS 197)"
  std::string_view algorithm;  // the canonical algorithm name: "AES", "SHA-512"
  Kind kind = Kind::block_cipher;
  std::string_view standard;   // "FIPS 197", "RFC 8439"; may be empty
  std::span<const TableInfo> tables;
  bool detector = false;       // found by code of its own, as the scanner builds do
  std::string_view origin;     // the definition file it came from
};

// A definition file that cannot be used: what() is "FILE:LINE:COLUMN: what is wrong".
class CatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Find;

// How sure a find is that the bytes are the table and not chance: from the bits of evidence
// it carries beyond what ordinary data of a gibibyte holds by chance (see `evidence_bits`).
enum class Confidence : std::uint8_t { low, medium, high };
std::string_view confidence_name(Confidence confidence) noexcept;  // "low", "medium", "high"
std::optional<Confidence> parse_confidence(std::string_view name) noexcept;

// The families a scan looks for: a set of catalogue indexes of any size.
class FamilySelection {
 public:
  FamilySelection() = default;  // none
  static FamilySelection all(std::size_t families);

  void add(std::size_t family);
  void remove(std::size_t family) noexcept;
  bool contains(std::size_t family) const noexcept { return family < bits_.size() && bits_[family]; }
  bool empty() const noexcept;
  bool operator==(const FamilySelection& other) const noexcept;

 private:
  std::vector<bool> bits_;
};

// The families, their facts and their tables, compiled for scanning. Read-only once built:
// any number of scans on any threads may share one.
class Catalogue {
 public:
  // Every built-in family: those with detectors of their own first, in the scanner builds'
  // order, then the families of the definition files compiled into the program.
  static const Catalogue& instance();
  // The families with detectors of their own alone: what the scanner builds scan.
  static const Catalogue& detectors();
  // The built-in families and those of the given definition files (named by path), or of
  // texts already read (name, text). Throws CatalogueError for a file that cannot be read or
  // used, or a family name given twice.
  static std::unique_ptr<const Catalogue> with_files(std::span<const std::string> paths);
  static std::unique_ptr<const Catalogue> with_texts(std::span<const std::pair<std::string, std::string>> texts);

  // The families in calling order: where two tables start at one offset, the earlier wins.
  std::span<const FamilyInfo> families() const noexcept;
  // The index of a family name, or nothing.
  std::optional<std::size_t> family_index(std::string_view name) const noexcept;
  // The table a find of this catalogue was made with.
  const TableInfo& table_of(const Find& find) const noexcept;

  // The built-in catalogue as a shared pointer, for owners that hold any catalogue that way.
  static std::shared_ptr<const Catalogue> builtin();

  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  struct Compiled;  // the engine's own form of it

 private:
  friend const Compiled& compiled_of(const Catalogue& catalogue) noexcept;
  explicit Catalogue(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

// The index of the table a find's label names in its family (labels with "[i]" or "[0..7]"
// stand for every index): for records read back, which carry the label alone.
std::uint16_t table_of_label(const FamilyInfo& family, std::string_view label) noexcept;

// The families a name given to select families (--only, --skip, families=) stands for, by
// catalogue index, the name compared without case and punctuation: the family of that name, and with it those whose
// algorithm or a table's algorithm has that name (`sha-512`, `crc32c`, `des` for des and the
// other families holding DES's tables) or whose curve it is; failing those, a numbered generation
// missing between two the catalogue names (`sha2`, between SHA-1 and SHA-3) stands for the
// algorithms of that stem numbered by their size (SHA-224 to SHA-512/256); `ecc` for every
// family of elliptic-curve parameters. Empty: unknown.
std::vector<std::size_t> family_names_for(const Catalogue& catalogue, std::string_view name);
// The family names closest to an unknown one (a few typing errors away), best first.
std::vector<std::string> family_suggestions(const Catalogue& catalogue, std::string_view name);

// --- finds -----------------------------------------------------------------------------

enum class ByteOrder : std::uint8_t { little, big };

// The byte orders a scan matches tables of 16-, 32- and 64-bit entries in: as a little-endian
// program holds them, as a big-endian one does (every entry byte-reversed), or both. Tables
// of bytes or text, and tables that read the same in both orders, are found in any selection.
enum class OrderSelection : std::uint8_t { little, big, both };

// The instruction set of a find of constants held in code (none for tables in data).
enum class Architecture : std::uint8_t {
  none, x86, aarch64, arm32, thumb2, riscv, mips, mipsel, ppc, ppc64le, s390x,
};
// "x86", "aarch64", "arm32", "thumb2", "riscv", "mips", "mipsel", "ppc", "ppc64le", "s390x".
std::string_view architecture_name(Architecture architecture) noexcept;

// One table found. Text fields live in the record itself, so a sink may keep a copy.
struct Find {
  std::uint64_t offset = 0;       // the table's first byte, counted from the start of the input
  std::int32_t size = 0;          // the number of bytes matched
  std::uint32_t value = 0;        // the characteristic value (not for curve parameters)
  std::int32_t total = 0;         // a completed found-set: its total bytes; 0 otherwise
  std::uint16_t family = 0;       // catalogue index
  std::uint16_t table = 0;        // index of its table in the family's (FamilyInfo::tables)
  // How the table's entries are stored: big only for the byte-reversed twin of a table of
  // 16-, 32- or 64-bit entries. A table that reads the same in both orders (bytes, text,
  // palindromes) is little, in every selection.
  ByteOrder order = ByteOrder::little;
  bool curve = false;             // an elliptic-curve parameter: `digits` stands for `value`
  // The evidence: bytes that tell the table from ordinary data (not zero, 0xff or a repeat of
  // the byte before), the bits of evidence beyond chance, and the confidence they give.
  std::uint16_t distinctive = 0;
  std::uint16_t evidence_bits = 0;
  Confidence confidence = Confidence::low;
  // Constants held in code: the instruction set they were decoded in, and how many distinct
  // members of the family's set stood within its span; `offset` is the first of them, `size`
  // the bytes from it to the end of the last.
  Architecture architecture = Architecture::none;
  std::uint16_t members = 0;

  std::string_view label() const noexcept { return {label_.data(), label_size_}; }
  std::string_view remark() const noexcept { return remark_; }  // ", e.g. used in IDEA" or empty
  std::string_view digits() const noexcept { return {digits_.data(), digits_size_}; }

  // Filled by the detectors.
  void set_label(std::string_view text) noexcept;
  void set_digits(std::string_view text) noexcept;  // keeps the first 8 characters
  void set_remark(std::string_view text) noexcept { remark_ = text; }  // a static text

 private:
  std::array<char, 48> label_{};
  std::uint8_t label_size_ = 0;
  std::array<char, 8> digits_{};
  std::uint8_t digits_size_ = 0;
  std::string_view remark_;
};

// The report line of a find as the scanner builds print it, line break included: the label
// padded to 18 columns, "(0x%08x)", the size in 4 columns, "bytes found at 0x%08lx", and for
// a completed set ", total bytes present: N" with its remark. Curve parameters show
// "EC NAME[i] ( DIGITS )" in place of the label and the value.
std::string report_line(const Find& find);
// The same, written into `out` (cut to out.size() - 1 characters, always terminated); returns
// the length written.
std::size_t format_report_line(const Find& find, std::span<char> out) noexcept;

// The value as the report line shows it, without blanks: "0x637c777b" or "5AC635D8".
std::string value_text(const Find& find);

// --- bytes in, finds out ---------------------------------------------------------------

// A forward-only stream of bytes: a file, a pipe, a decompressed archive member.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to out.size() bytes at the current position. Returns the count (0 at the end;
  // a short count is not the end), or nothing on a read error.
  virtual std::optional<std::size_t> read(std::span<std::uint8_t> out) = 0;
  // Why the last read failed: an errno value (0 if none applies) and a text.
  virtual int error_number() const noexcept { return 0; }
  virtual std::string error_text() const { return {}; }
};

// Receives the finds of a scan in the order it makes them: tables in increasing offsets;
// constants held in code just before the first table that starts more than their span and
// 320 bytes past their last constant (or at the end), whatever the windows.
class FindSink {
 public:
  virtual ~FindSink() = default;
  virtual void on_find(const Find& find) = 0;
  // Asked after each find and between windows: true ends the scan (ScanStatus::stopped).
  virtual bool stop_requested() const noexcept { return false; }
};

// --- scanning ---------------------------------------------------------------------------

enum class ScanStatus : std::uint8_t {
  complete,       // every byte scanned
  read_error,     // the source failed; the finds before the failure were delivered
  out_of_memory,  // the scan window could not be allocated; nothing was scanned
  stopped,        // the sink asked to stop
};

struct ScanResult {
  ScanStatus status = ScanStatus::complete;
  std::uint64_t bytes = 0;  // bytes of input scanned
  // A read error's cause, from the source: an errno value (or 0) and its text.
  int error_number = 0;
  std::string error_text;
};

// The window an input is read through by default: bytes held besides the overlap that
// carries tables across window boundaries. Small enough that what a read puts in the window
// is still in the core's cache when the scan reads it (1 MiB scans 5-14 % faster than 4 MiB).
inline constexpr std::size_t DEFAULT_WINDOW = std::size_t{1} << 20;

struct ScanOptions {
  // The window the input is read through. Memory stays about this size whatever the input's
  // size.
  std::size_t window = DEFAULT_WINDOW;
  // The families to look for, by index in the scan state's catalogue; all when absent.
  std::optional<FamilySelection> families;
  // Little-endian only by default: what the scanner builds have always printed. At one
  // position each family is tried in its little-endian form, then its big-endian one.
  OrderSelection orders = OrderSelection::little;
  // A known input length: reading stops there, and a source that ends early reads as zeros up
  // to it. Without it the input ends where the source does.
  std::optional<std::uint64_t> size;
  // The plain pass: every detector at every position. The reference the fast path must equal.
  bool plain = false;
  // Also look for the catalogue's constants held in code (a scan of a whole input only).
  bool code = false;
  // The instruction set to decode code as, whatever the input's header says; none: the one
  // the header names, or for bytes without one, those the bytes plausibly hold.
  Architecture architecture = Architecture::none;
};

// Everything one scan changes: found-set flags and counters. The threads of one scan may share
// one state (its updates are atomic); separate scans need separate states.
class ScanState {
 public:
  explicit ScanState(const Catalogue& catalogue = Catalogue::instance());
  ~ScanState();
  ScanState(const ScanState&) = delete;
  ScanState& operator=(const ScanState&) = delete;

  // Forgets every found-set member met, for a new input.
  void reset() noexcept;

  const Catalogue& catalogue() const noexcept { return *catalogue_; }

  struct Sets;  // the engine's own

 private:
  friend Sets& sets_of(ScanState& state) noexcept;
  const Catalogue* catalogue_;
  std::unique_ptr<Sets> sets_;
};

// Scans the whole source front to back.
ScanResult scan(ScanState& state, ByteSource& source, FindSink& sink, const ScanOptions& options = {});

// The offsets a scan of `size` bytes cut into `parts` stretches gives part t: contiguous, in
// order, lengths differing by at most one, the first (size mod parts) one longer.
struct Stretch {
  std::uint64_t begin;
  std::uint64_t end;
};
Stretch stretch_of(std::uint64_t size, std::uint64_t parts, std::uint64_t t) noexcept;

// Scans the offsets of one stretch of an input of options.size bytes (required), as one
// thread of a parallel scan does: `source` delivers the input's bytes from stretch.begin on,
// and is read past stretch.end as far as a table starting inside the stretch reaches. Finds
// of tables starting in the stretch only; found-sets are shared through `state`.
ScanResult scan_stretch(ScanState& state, ByteSource& source, Stretch stretch, FindSink& sink,
                        const ScanOptions& options);

// The input in memory as a whole (a mapped file, a buffer): scanned where it lies, but for
// its last LONGEST_TABLE bytes, which are copied with the zero padding behind them; the same
// finds as a stream of the same bytes gives. `passed(offset)` is called as the scan moves on:
// the bytes before `offset` are not read again, so that a caller that mapped the input may
// drop them (and count progress).
using PassedBytes = std::function<void(std::uint64_t offset)>;
ScanResult scan(ScanState& state, std::span<const std::uint8_t> input, FindSink& sink,
                const ScanOptions& options = {}, const PassedBytes& passed = {});
ScanResult scan_stretch(ScanState& state, std::span<const std::uint8_t> input, Stretch stretch, FindSink& sink,
                        const ScanOptions& options, const PassedBytes& passed = {});

// --- compiled selections and scanners ----------------------------------------------------
//
//   const CompiledSelection rules(Catalogue::builtin(), {.orders = OrderSelection::both});
//   Scanner scanner(rules);                  // one per thread, kept between inputs
//   scanner.scan(bytes, sink);               // a buffer in memory, not copied
//   scanner.scan_file("/usr/lib/libfoo.so", sink);

// What a scan looks for.
struct Selection {
  std::optional<FamilySelection> families;  // by catalogue index; all when absent
  OrderSelection orders = OrderSelection::both;
  Confidence min_confidence = Confidence::low;  // finds below it are not delivered
  // Constants held in code: looked for unless false; decoded as `architecture` when it is not
  // none (see ScanOptions::architecture).
  bool code = true;
  Architecture architecture = Architecture::none;
};

// A catalogue compiled for one selection: built once (its prefilter and probe ready),
// read-only afterwards, shared by any number of threads and scanners.
class CompiledSelection {
 public:
  explicit CompiledSelection(std::shared_ptr<const Catalogue> catalogue, Selection selection = {});
  const Catalogue& catalogue() const noexcept { return *catalogue_; }
  const Selection& selection() const noexcept { return selection_; }
  const FamilySelection& families() const noexcept { return families_; }
  // The name of the probe path the scans of this selection run ("avx512", "sse2", ...).
  std::string_view probe_path() const;

 private:
  std::shared_ptr<const Catalogue> catalogue_;
  Selection selection_;
  FamilySelection families_;  // the selection's, or all
};

// Scans inputs one after the other with one selection, keeping its buffers and scan state
// between them; one thread at a time.
class Scanner {
 public:
  // `window`: positions held at once besides the overlap (a smaller input takes less).
  explicit Scanner(const CompiledSelection& selection, std::size_t window = DEFAULT_WINDOW);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // A buffer in memory: scanned where it lies, but for its last few KiB (`passed`: as for
  // the free scan() of a span).
  ScanResult scan(std::span<const std::uint8_t> bytes, FindSink& sink, const PassedBytes& passed = {});
  // A stream; with `size`, reading stops there and a source that ends early reads as zeros.
  ScanResult scan(ByteSource& source, FindSink& sink, std::optional<std::uint64_t> size = std::nullopt);
  // A file by path; a failure to open or read it carries its errno.
  ScanResult scan_file(const std::string& path, FindSink& sink);

 private:
  struct Buffers;
  const CompiledSelection& selection_;
  std::size_t window_;
  ScanState state_;
  std::unique_ptr<Buffers> buffers_;
};

}  // namespace tabscout
