#include "inputs/archive.h"

#include "inputs/archive_library.h"
#include "inputs/embedded.h"


#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace tabscout::front {

// --- names ------------------------------------------------------------------------------

std::string join_member_path(std::span<const std::string> names) {
  std::string path;
  for (const std::string& name : names) {
    if (!path.empty()) path += '!';
    for (const char c : name) {
      if (c == '!' || c == '\\') path += '\\';
      path += c;
    }
  }
  return path;
}

std::vector<std::string> split_member_path(std::string_view path) {
  std::vector<std::string> names;
  if (path.empty()) return names;
  names.emplace_back();
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && i + 1 < path.size()) {
      names.back() += path[++i];
    } else if (path[i] == '!') {
      names.emplace_back();
    } else {
      names.back() += path[i];
    }
  }
  return names;
}

std::string display_name(std::string_view container, std::string_view member_path) {
  std::string name(container);
  if (!member_path.empty()) {
    name += '!';
    name += member_path;
  }
  return name;
}

std::string ArchiveError::text() const { return display_name(container, member) + ": " + message; }

std::string decompressed_name(std::string_view compressed_name, unsigned filters) {
  struct Suffix {
    std::string_view compressed;
    std::string_view plain;
  };
  static constexpr std::array<Suffix, 20> suffixes{{
      {".tgz", ".tar"}, {".taz", ".tar"}, {".tbz", ".tar"}, {".tbz2", ".tar"}, {".txz", ".tar"},
      {".tlz", ".tar"}, {".tzst", ".tar"}, {".gz", ""},     {".z", ""},        {".Z", ""},
      {".xz", ""},      {".lzma", ""},    {".lz", ""},      {".bz2", ""},      {".bz", ""},
      {".zst", ""},     {".lz4", ""},     {".uu", ""},      {".rpm", ".cpio"}, {"-gz", ""},
  }};
  std::string name(compressed_name.substr(compressed_name.rfind('/') + 1));
  bool stripped = false;
  for (unsigned round = 0; round < filters; ++round) {
    const auto match = std::find_if(suffixes.begin(), suffixes.end(), [&](const Suffix& s) {
      return name.size() > s.compressed.size() && name.ends_with(s.compressed);
    });
    if (match == suffixes.end()) break;
    name.resize(name.size() - match->compressed.size());
    name += match->plain;
    stripped = true;
  }
  return stripped ? name : "data";
}

namespace {

// Loaded by for_each_member before any walk.
const ArchiveLibrary& lib() {
  std::string unused;
  return *archive_library(unused);
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::array<std::pair<unsigned, const char*>, 3> units{{{30, "GiB"}, {20, "MiB"}, {10, "KiB"}}};
  for (const auto& [shift, unit] : units) {
    const std::uint64_t one = std::uint64_t{1} << shift;
    if (bytes >= one && bytes % one == 0) return std::to_string(bytes / one) + " " + unit;
  }
  return std::to_string(bytes) + " bytes";
}

// Executables are scanned as they are, even when they carry an archive (self-extractors).
bool looks_executable(std::span<const std::uint8_t> head) {
  constexpr std::array<std::array<std::uint8_t, 4>, 6> magics{{
      {0x7f, 'E', 'L', 'F'},
      {0xfe, 0xed, 0xfa, 0xce},
      {0xfe, 0xed, 0xfa, 0xcf},
      {0xce, 0xfa, 0xed, 0xfe},
      {0xcf, 0xfa, 0xed, 0xfe},
      {0xca, 0xfe, 0xba, 0xbe},
  }};
  if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  if (head.size() < 4) return false;
  return std::any_of(magics.begin(), magics.end(),
                     [&](const auto& magic) { return std::equal(magic.begin(), magic.end(), head.begin()); });
}

// --- what a container level reads from --------------------------------------------------

class LevelInput : public ByteSource {
 public:
  // The leading bytes (up to n), without moving off the start. Only before other reads.
  virtual std::span<const std::uint8_t> peek(std::size_t n) = 0;
  // Back to the start, if the bytes read so far can be given again.
  virtual bool rewind() = 0;
  // The start will not be needed again.
  virtual void forget_start() {}
  virtual FileSource* seekable_file() { return nullptr; }
  virtual std::string failure_text() const = 0;

  std::uint64_t consumed() const noexcept { return consumed_; }  // bytes taken from the source
  bool failed() const noexcept { return failed_; }

 protected:
  std::uint64_t consumed_ = 0;
  bool failed_ = false;
};

// A seekable file: libarchive may seek in it (7-Zip, the zip central directory).
class FileInput final : public LevelInput {
 public:
  explicit FileInput(FileSource& file) : file_(file) {}

  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const auto got = file_.read(out);
    if (!got) failed_ = true;
    // The furthest byte read, not the bytes read: libarchive reads some parts twice.
    consumed_ = std::max(consumed_, file_.position());
    return got;
  }
  std::span<const std::uint8_t> peek(std::size_t n) override {
    head_.resize(n);
    head_.resize(file_.read_at(0, head_).value_or(0));
    return head_;
  }
  bool rewind() override { return file_.seek(0); }
  FileSource* seekable_file() override { return &file_; }
  std::string failure_text() const override {
    return file_.error_text().empty() ? "read error" : file_.error_text();
  }

 private:
  FileSource& file_;
  std::vector<std::uint8_t> head_;
};

// Any stream: keeps the bytes it gives from the start (up to a cap) so that they can be given
// again when the stream turns out not to be a readable archive.
class RecordingInput final : public LevelInput {
 public:
  static constexpr std::size_t cap = std::size_t{1} << 20;

  RecordingInput(ByteSource& source, const FileSource* error_source)
      : source_(source), error_source_(error_source) {}

  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (cursor_ < recorded_.size()) {
      const std::size_t n = std::min(out.size(), recorded_.size() - cursor_);
      std::copy_n(recorded_.begin() + static_cast<std::ptrdiff_t>(cursor_), n, out.begin());
      cursor_ += n;
      if (!recording_ && cursor_ == recorded_.size()) release();
      return n;
    }
    const auto got = source_.read(out);
    if (!got) {
      failed_ = true;
      return got;
    }
    consumed_ += *got;
    if (recording_) {
      if (recorded_.size() + *got > cap) {
        recording_ = false;
        release();
      } else {
        recorded_.insert(recorded_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*got));
        cursor_ = recorded_.size();
      }
    }
    return got;
  }

  std::span<const std::uint8_t> peek(std::size_t n) override {
    std::array<std::uint8_t, 256> chunk{};
    while (recording_ && recorded_.size() < n) {
      const auto got = read(std::span(chunk).first(std::min(chunk.size(), n - recorded_.size())));
      if (!got || *got == 0) break;
    }
    cursor_ = 0;
    return std::span<const std::uint8_t>(recorded_).first(std::min(n, recorded_.size()));
  }

  bool rewind() override {
    if (!recording_) return false;
    cursor_ = 0;
    return true;
  }

  void forget_start() override {
    recording_ = false;
    recorded_.erase(recorded_.begin(), recorded_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    cursor_ = 0;
    if (recorded_.empty()) release();
  }

  std::string failure_text() const override {
    if (error_source_ != nullptr && !error_source_->error_text().empty()) return error_source_->error_text();
    return "read error";
  }

 private:
  void release() {
    std::vector<std::uint8_t>().swap(recorded_);
    cursor_ = 0;
  }

  ByteSource& source_;
  const FileSource* error_source_;
  std::vector<std::uint8_t> recorded_;
  std::size_t cursor_ = 0;  // the next recorded byte to give; at the end, read the source
  bool recording_ = true;
};

// A compressed stream embedded at an offset: the file's bytes from there (read at offsets, so
// that the file's own position stays), or kept bytes from there.
class WindowInput final : public LevelInput {
 public:
  WindowInput(const FileSource& file, std::uint64_t offset) : file_(&file), offset_(offset) {}
  explicit WindowInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // The stream's bytes from an offset in it, up to its end once that is known.
  std::optional<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> out) const {
    if (at >= end_) return 0;
    out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end_ - at)));
    if (file_ != nullptr) return file_->read_at(offset_ + at, out);
    if (at >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(out.size(), bytes_.size() - static_cast<std::size_t>(at));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
    return n;
  }
  void end_at(std::uint64_t end) noexcept { end_ = end; }

  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const auto got = read_at(consumed_, out);
    if (!got) failed_ = true;
    consumed_ += got.value_or(0);
    return got;
  }
  std::span<const std::uint8_t> peek(std::size_t) override { return {}; }
  bool rewind() override { return false; }
  std::string failure_text() const override {
    return file_ == nullptr || file_->error_text().empty() ? "read error" : file_->error_text();
  }

 private:
  const FileSource* file_ = nullptr;
  std::uint64_t offset_ = 0;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t end_ = ~std::uint64_t{0};
};

// Plain bytes that are not in a seekable file, kept as the visitor reads them (up to a cap) so
// that the streams embedded in them can be opened afterwards.
class KeepingSource final : public ByteSource {
 public:
  static constexpr std::size_t cap = std::size_t{256} << 20;

  explicit KeepingSource(ByteSource& source) : source_(source) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const auto got = source_.read(out);
    if (got) {
      const std::size_t keep = std::min(*got, cap - kept_.size());
      kept_.insert(kept_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    return got;
  }
  int error_number() const noexcept override { return source_.error_number(); }
  std::string error_text() const override { return source_.error_text(); }
  std::span<const std::uint8_t> kept() const noexcept { return kept_; }

 private:
  ByteSource& source_;
  std::vector<std::uint8_t> kept_;
};

// A source whose first bytes were read ahead (to see that a stream decodes at all), then the rest.
class ReadAheadSource final : public ByteSource {
 public:
  explicit ReadAheadSource(ByteSource& source) : source_(source), ahead_(64 * 1024) {
    const auto got = source_.read(ahead_);
    ahead_.resize(got.value_or(0));
  }
  bool empty() const noexcept { return ahead_.empty(); }
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (at_ == ahead_.size()) return source_.read(out);
    const std::size_t n = std::min(out.size(), ahead_.size() - at_);
    std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  ByteSource& source_;
  std::vector<std::uint8_t> ahead_;
  std::size_t at_ = 0;
};

// --- libarchive readers ------------------------------------------------------------------

struct ArchiveFree {
  void operator()(archive* a) const noexcept { lib().archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

struct ReaderClient {
  LevelInput& input;
  std::vector<std::uint8_t> buffer;
};

la_ssize_t read_callback(archive* a, void* client_data, const void** block) {
  auto& client = *static_cast<ReaderClient*>(client_data);
  std::optional<std::size_t> got;
  // No exception may pass through libarchive's C code: running short of memory while keeping
  // the start of a stream is the reader's failure.
  try {
    got = client.input.read(client.buffer);
  } catch (const std::bad_alloc&) {
    lib().archive_set_error(a, ENOMEM, "out of memory");
    return ARCHIVE_FATAL;
  }
  if (!got) {
    lib().archive_set_error(a, EIO, "%s", client.input.failure_text().c_str());
    return ARCHIVE_FATAL;
  }
  *block = client.buffer.data();
  return static_cast<la_ssize_t>(*got);
}

la_int64_t seek_callback(archive* a, void* client_data, la_int64_t offset, int whence) {
  auto& client = *static_cast<ReaderClient*>(client_data);
  FileSource& file = *client.input.seekable_file();
  const auto size = static_cast<la_int64_t>(*file.size());
  la_int64_t target = offset;
  if (whence == SEEK_CUR) target += static_cast<la_int64_t>(file.position());
  if (whence == SEEK_END) target += size;
  if (target < 0 || target > size || !file.seek(static_cast<std::uint64_t>(target))) {
    lib().archive_set_error(a, EINVAL, "cannot seek to offset %lld", static_cast<long long>(target));
    return ARCHIVE_FATAL;
  }
  return target;
}

la_int64_t skip_callback(archive*, void* client_data, la_int64_t request) {
  auto& client = *static_cast<ReaderClient*>(client_data);
  FileSource& file = *client.input.seekable_file();
  const std::uint64_t left = *file.size() - file.position();
  const std::uint64_t step = std::min(left, static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)));
  if (!file.seek(file.position() + step)) return 0;  // libarchive then reads past instead
  return static_cast<la_int64_t>(step);
}

// `decompress_only`: no archive formats, so that the input's decompressed bytes are its one
// member. `guess_lzma`: try the bare lzma format, which has no signature (see read_container).
ArchiveHandle open_reader(ReaderClient& client, bool decompress_only, bool guess_lzma) {
  ArchiveHandle a(lib().archive_read_new());
  if (!a) return a;
  archive* r = a.get();
  // Filters that decompress in process; none that start an external program.
  lib().archive_read_support_filter_gzip(r);
  lib().archive_read_support_filter_bzip2(r);
  lib().archive_read_support_filter_xz(r);
  if (guess_lzma) lib().archive_read_support_filter_lzma(r);
  lib().archive_read_support_filter_lzip(r);
  lib().archive_read_support_filter_zstd(r);
  lib().archive_read_support_filter_lz4(r);
  lib().archive_read_support_filter_compress(r);
  lib().archive_read_support_filter_uu(r);
  lib().archive_read_support_filter_rpm(r);
  if (!decompress_only) {
    // Every format but mtree, whose entries name files on this machine's disk (and which reads
    // almost any plain text as a list of such entries).
    lib().archive_read_support_format_7zip(r);
    lib().archive_read_support_format_ar(r);
    lib().archive_read_support_format_cab(r);
    lib().archive_read_support_format_cpio(r);
    lib().archive_read_support_format_iso9660(r);
    lib().archive_read_support_format_lha(r);
    lib().archive_read_support_format_rar(r);
    lib().archive_read_support_format_rar5(r);
    lib().archive_read_support_format_tar(r);
    lib().archive_read_support_format_warc(r);
    lib().archive_read_support_format_xar(r);
    lib().archive_read_support_format_zip(r);
  }
  lib().archive_read_support_format_empty(r);
  // Anything else: a compressed stream holding no archive, or plain bytes.
  lib().archive_read_support_format_raw(r);
  lib().archive_read_set_read_callback(r, read_callback);
  if (client.input.seekable_file() != nullptr) {
    lib().archive_read_set_seek_callback(r, seek_callback);
    lib().archive_read_set_skip_callback(r, skip_callback);
  }
  lib().archive_read_set_callback_data(r, &client);
  return a;
}

// A reader of one embedded stream: only its format's filter, so that nothing else bids.
ArchiveHandle open_stream_reader(ReaderClient& client, StreamFormat format) {
  ArchiveHandle a(lib().archive_read_new());
  if (!a) return a;
  archive* r = a.get();
  switch (format) {
    case StreamFormat::gzip: lib().archive_read_support_filter_gzip(r); break;
    case StreamFormat::xz: lib().archive_read_support_filter_xz(r); break;
    case StreamFormat::lzma: lib().archive_read_support_filter_lzma(r); break;
    case StreamFormat::zstd: lib().archive_read_support_filter_zstd(r); break;
    case StreamFormat::bzip2: lib().archive_read_support_filter_bzip2(r); break;
    case StreamFormat::lz4: lib().archive_read_support_filter_lz4(r); break;
  }
  lib().archive_read_support_format_raw(r);
  lib().archive_read_set_read_callback(r, read_callback);
  lib().archive_read_set_callback_data(r, &client);
  return a;
}

// libarchive's messages for data that ends early or does not decompress, in plain words: a
// user reads "ZIP decompression failed (-5)" as a fault of ours, not of the file. The others
// are plain enough as they are.
std::string plain_words(std::string message) {
  struct Plain {
    std::string_view starts;
    std::string_view says;
  };
  constexpr std::array<Plain, 5> PLAIN{{
      {"ZIP decompression failed", "its compressed data is damaged or cut short"},
      {"Truncated ZIP file data", "the archive ends in the middle of this member (cut short)"},
      {"Truncated input file", "the file ends in the middle of this member (cut short)"},
      {"Premature end of", "the file ends in the middle of this member (cut short)"},
      {"Decompression failed", "its compressed data is damaged or cut short"},
  }};
  for (const Plain& plain : PLAIN)
    if (std::string_view(message).starts_with(plain.starts)) return std::string(plain.says) + " [" + message + "]";
  return message;
}

std::string archive_message(archive* a) {
  const char* text = lib().archive_error_string(a);
  std::string message = text != nullptr && *text != '\0' ? text : "unreadable data";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return plain_words(std::move(message));
}

// Damaged headers passed over on the way to the next readable one.
struct Damage {
  std::string message;       // the reader's word on the first one
  std::uint64_t skipped = 0;  // bytes passed over

  // The report, once the reader said `status` after the damage.
  std::string text(int status) const {
    std::string text = "damaged member header (" + message + ")";
    if (status < ARCHIVE_WARN && status != ARCHIVE_EOF) return text;
    return text + ": " + std::to_string(skipped) + " bytes passed over" +
           (status == ARCHIVE_EOF ? ", no readable member after them" : " up to the next readable member");
  }
};

// The next header. A reader that meets a damaged header says ARCHIVE_RETRY and moves on (the
// tar reader by one block); it is asked again as long as it moves, so that the members after
// the damage are still found. One that does not move is given up on.
int next_header(archive* a, archive_entry** entry, Damage& damage) {
  int stuck = 0;
  for (;;) {
    const la_int64_t at = lib().archive_filter_bytes(a, 0);
    const int status = lib().archive_read_next_header(a, entry);
    if (status != ARCHIVE_RETRY) return status;
    if (damage.message.empty()) damage.message = archive_message(a);
    const la_int64_t now = lib().archive_filter_bytes(a, 0);
    if (now > at) {
      damage.skipped += static_cast<std::uint64_t>(now - at);
    } else if (++stuck == 3) {
      return ARCHIVE_FATAL;
    }
  }
}

// --- the walk of one input ---------------------------------------------------------------

class Walk;

// A container level being read: its input and the bytes its members gave.
struct Level {
  LevelInput& input;
  archive* reader = nullptr;
  std::uint64_t expanded = 0;

  bool expanding() const noexcept { return expanded > input.consumed(); }
};

enum class Failure : std::uint8_t {
  none,
  data,           // the container's data is damaged; libarchive's message
  limit,          // a member or container limit; the rest of the container is not read
  input,          // the level's input failed; that failure is reported where it arose
  input_stopped,  // a whole-input limit or the member cap; reported where it tripped
};

// The bytes of one member, read from libarchive under the member and container limits.
class MemberSource final : public ByteSource {
 public:
  // `sparse_size`: the stated size of a sparse member, whose last hole libarchive leaves out.
  MemberSource(Walk& walk, Level& level, std::uint64_t sparse_size = 0)
      : walk_(walk), level_(level), sparse_size_(sparse_size) {}

  std::optional<std::size_t> read(std::span<std::uint8_t> out) override;
  // Reads past whatever the visitor left unread, under the same limits.
  void drain(std::span<std::uint8_t> scratch) {
    while (failure_ == Failure::none) {
      const auto got = read(scratch);
      if (!got || *got == 0) break;
    }
  }

  Failure failure() const noexcept { return failure_; }
  bool fatal() const noexcept { return fatal_; }
  const std::string& message() const noexcept { return message_; }

 private:
  std::optional<std::size_t> fail(Failure failure, std::string message = {}) {
    failure_ = failure;
    message_ = std::move(message);
    return std::nullopt;
  }

  Walk& walk_;
  Level& level_;
  std::uint64_t sparse_size_;
  std::uint64_t bytes_ = 0;  // given out so far, holes included
  std::uint64_t hole_ = 0;   // zeros still to give before block_
  std::span<const std::uint8_t> block_;  // what is left of libarchive's last block
  Failure failure_ = Failure::none;
  bool fatal_ = false;
  std::string message_;
};

class Walk {
 public:
  Walk(std::string_view container, const ArchiveLimits& limits, MemberVisitor& visitor)
      : container_(container), limits_(limits), visitor_(visitor), scratch_(64 * 1024) {}

  ArchiveResult run(LevelInput& input) {
    top_ = &input;
    read_container(input, 1, input.seekable_file() ? input.seekable_file()->size() : std::nullopt);
    return result_;
  }

  const ArchiveLimits& limits() const noexcept { return limits_; }
  bool stopped() const noexcept { return stopped_; }

  // Bytes given to the visitor, against the input's own bytes: the whole-input limits.
  std::optional<std::string> count_delivered(std::size_t bytes) {
    delivered_ += bytes;
    const std::uint64_t input_bytes = top_->consumed();
    if (delivered_ > limits_.total_size && delivered_ > input_bytes) {
      return "stopped: the input expanded past " + size_text(limits_.total_size) +
             ", the limit for one input; the rest of it is not read";
    }
    if (limits_.ratio != 0 && delivered_ > limits_.ratio_floor && delivered_ / limits_.ratio > std::max<std::uint64_t>(input_bytes, 1)) {
      return "stopped: the input expanded more than " + std::to_string(limits_.ratio) +
             " times its own size (a decompression bomb?); the rest of it is not read";
    }
    return std::nullopt;
  }
  void stop() noexcept { stopped_ = true; }

 private:
  void report(std::string message) {
    ++result_.errors;
    visitor_.on_error(ArchiveError{std::string(container_), join_member_path(names_), std::move(message)});
  }

  // Counts a member against the cap; false (and the whole input stopped) past it.
  bool count_member() {
    if (++members_seen_ <= limits_.members) return true;
    stopped_ = true;
    report("stopped: more than " + std::to_string(limits_.members) +
           " members, the limit for one input; the rest of it is not read");
    return false;
  }

  std::string_view level_name() const { return names_.empty() ? container_ : std::string_view(names_.back()); }

  void deliver(ByteSource& source, std::optional<std::uint64_t> size, FileSource* file);
  // The input itself, from its start; a failure of the whole input while it is read is
  // reported (a member's, where the member is read).
  void deliver_plain(LevelInput& input, std::optional<std::uint64_t> size, unsigned depth);
  // Opens the compressed streams embedded in plain bytes, each a member one level down: those
  // of a seekable file, or of the bytes kept of a stream (`file` null; then offsets are from
  // `base`, and starts before `next` lie in a stream already opened). Returns the new `next`.
  void carve_file(const FileSource& file, unsigned depth);
  std::uint64_t carve(std::span<const std::uint8_t> bytes, const FileSource* file, unsigned depth,
                      std::uint64_t base = 0, std::uint64_t next = 0);
  // The compressed bytes the stream took, 0 when it did not open.
  std::uint64_t open_stream(WindowInput& input, StreamFormat format, std::uint64_t offset, unsigned depth);
  // One level: an archive's members, a compressed stream's bytes, or plain bytes.
  void read_container(LevelInput& input, unsigned depth, std::optional<std::uint64_t> size);
  // A reader that took the input, at its first member; nothing when the input was delivered
  // as plain bytes or given up on instead.
  struct OpenedReader {
    ArchiveHandle reader;
    archive_entry* entry = nullptr;
    Damage damage;            // headers passed over on the way to the first member
    std::string unreadable;   // why the archive inside a compressed stream could not be read
  };
  std::optional<OpenedReader> open_format(ReaderClient& client, unsigned depth, std::optional<std::uint64_t> size);
  void deliver_unformatted(Level& level, ArchiveHandle reader, unsigned depth, std::optional<std::uint64_t> size);
  void report_input_failure(LevelInput& input, unsigned depth);
  void read_members(Level& level, unsigned depth, bool raw);
  // One member: false when the rest of the container is not to be read.
  bool read_member(Level& level, unsigned depth, archive_entry* entry, bool raw);
  std::string member_name(const Level& level, archive_entry* entry, bool decompressed_stream) const;
  // Reads past what the visitor left and reports how the member ended: false when the rest of
  // its container is not to be read.
  bool finish_member(MemberSource& data);

  // Takes the name of the member being read off the path when it is done.
  struct PopName {
    std::vector<std::string>& names;
    ~PopName() { names.pop_back(); }
  };

  std::string_view container_;
  const ArchiveLimits& limits_;
  MemberVisitor& visitor_;
  ArchiveResult result_;
  std::vector<std::string> names_;  // the member being read, outermost name first
  LevelInput* top_ = nullptr;
  std::uint64_t delivered_ = 0;
  std::uint64_t members_seen_ = 0;
  bool stopped_ = false;
  std::vector<std::uint8_t> scratch_;
};

std::optional<std::size_t> MemberSource::read(std::span<std::uint8_t> out) {
  if (failure_ != Failure::none) return std::nullopt;
  if (walk_.stopped()) return fail(Failure::input_stopped);
  const ArchiveLimits& limits = walk_.limits();
  if (level_.expanding() && bytes_ > limits.member_size) {
    return fail(Failure::limit, "stopped: expanded past " + size_text(limits.member_size) +
                                    ", the limit for one member; the rest of its container is not read");
  }
  if (limits.ratio != 0 && level_.expanded > limits.ratio_floor &&
      level_.expanded / limits.ratio > std::max<std::uint64_t>(level_.input.consumed(), 1)) {
    return fail(Failure::limit, "stopped: its container expanded more than " + std::to_string(limits.ratio) +
                                    " times the bytes read for it (a decompression bomb?); the rest of the "
                                    "container is not read");
  }
  // Block by block: archive_read_data drops the bytes it has gathered for a call when a later
  // block of the same call fails, and those are bytes the format did give.
  while (hole_ == 0 && block_.empty()) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_RETRY;
    for (int attempt = 0; attempt < 3 && status == ARCHIVE_RETRY; ++attempt) {
      status = lib().archive_read_data_block(level_.reader, &block, &size, &offset);
    }
    if (status == ARCHIVE_EOF) {
      if (bytes_ >= sparse_size_) return 0;
      hole_ = sparse_size_ - bytes_;  // a sparse member ending in a hole
      break;
    }
    if (status != ARCHIVE_OK) {
      if (walk_.stopped()) return fail(Failure::input_stopped);
      if (level_.input.failed()) return fail(Failure::input);
      fatal_ = status == ARCHIVE_FATAL;
      return fail(Failure::data, archive_message(level_.reader));
    }
    // A sparse member's holes read as zeros.
    const auto at = static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0));
    if (at > bytes_ + hole_) hole_ = at - bytes_;
    block_ = std::span(static_cast<const std::uint8_t*>(block), block != nullptr ? size : 0);
  }
  std::size_t n = 0;
  if (hole_ != 0) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), hole_));
    std::fill_n(out.begin(), n, std::uint8_t{0});
    hole_ -= n;
  } else {
    n = std::min(out.size(), block_.size());
    std::copy_n(block_.begin(), n, out.begin());
    block_ = block_.subspan(n);
  }
  bytes_ += n;
  level_.expanded += n;
  return n;
}

// Counts what the visitor reads against the whole-input limits.
class DeliveredSource final : public ByteSource {
 public:
  DeliveredSource(Walk& walk, ByteSource& source) : walk_(walk), source_(source) {}

  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (stop_message_ || walk_.stopped()) return std::nullopt;
    const auto got = source_.read(out);
    if (got) {
      stop_message_ = walk_.count_delivered(*got);
      if (stop_message_) walk_.stop();
    }
    return got;
  }
  const std::optional<std::string>& stop_message() const noexcept { return stop_message_; }

 private:
  Walk& walk_;
  ByteSource& source_;
  std::optional<std::string> stop_message_;
};

void Walk::deliver(ByteSource& source, std::optional<std::uint64_t> size, FileSource* file) {
  const Member member{container_, names_, join_member_path(names_), size, file};
  DeliveredSource data(*this, source);
  ++result_.members;
  visitor_.on_member(member, data);
  if (data.stop_message()) report(*data.stop_message());
}

void Walk::deliver_plain(LevelInput& input, std::optional<std::uint64_t> size, unsigned depth) {
  input.forget_start();
  // A stream carved out is a member one level down.
  const bool carving = limits_.carve && depth < limits_.depth;
  FileSource* file = input.seekable_file();
  if (carving && file == nullptr) {
    KeepingSource kept(input);
    deliver(kept, size, nullptr);
    if (depth == 1 && input.failed() && !stopped_) report(input.failure_text());
    if (!stopped_) carve(kept.kept(), nullptr, depth);
    return;
  }
  deliver(input, size, file);
  if (depth == 1 && input.failed() && !stopped_) report(input.failure_text());
  if (carving && !stopped_) carve_file(*file, depth);
}

// Looks for stream starts chunk by chunk, each chunk overlapping the next by a header's length.
void Walk::carve_file(const FileSource& file, unsigned depth) {
  std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
  std::uint64_t next = 0;  // streams begin at or after this offset: not inside one opened
  for (std::uint64_t at = 0; !stopped_;) {
    const auto got = file.read_at(at, chunk);
    if (!got || *got < STREAM_HEADER_BYTES) return;
    const std::span<const std::uint8_t> bytes(chunk.data(), *got);
    next = carve(bytes, &file, depth, at, next);
    if (*got < chunk.size()) return;
    at += *got - (STREAM_HEADER_BYTES - 1);
  }
}

std::uint64_t Walk::carve(std::span<const std::uint8_t> bytes, const FileSource* file, unsigned depth,
                          std::uint64_t base, std::uint64_t next) {
  if (bytes.size() < STREAM_HEADER_BYTES) return next;
  const std::size_t end = bytes.size() - STREAM_HEADER_BYTES + 1;
  for (std::size_t i = next > base ? static_cast<std::size_t>(std::min<std::uint64_t>(next - base, end)) : 0; i < end;
       ++i) {
    if (!STREAM_FIRST_BYTES[bytes[i]]) continue;
    const auto format = stream_starting_at(bytes.subspan(i));
    if (!format) continue;
    const std::uint64_t offset = base + i;
    std::uint64_t used = 0;
    if (file != nullptr) {
      WindowInput window(*file, offset);
      used = open_stream(window, *format, offset, depth);
    } else {
      WindowInput window(bytes.subspan(i));
      used = open_stream(window, *format, offset, depth);
    }
    if (stopped_) break;
    if (used > 1) {
      next = offset + used;
      if (next - base >= end) break;
      i = static_cast<std::size_t>(next - base) - 1;
    }
  }
  return next;
}

// A start that does not decode is no stream: it is passed over without a word.
std::uint64_t Walk::open_stream(WindowInput& input, StreamFormat format, std::uint64_t offset, unsigned depth) {
  const auto length = stream_length(format, [&](std::uint64_t at, std::span<std::uint8_t> out) {
    return input.read_at(at, out);
  });
  if (length) input.end_at(*length);
  ReaderClient client{input, std::vector<std::uint8_t>(64 * 1024)};
  ArchiveHandle reader = open_stream_reader(client, format);
  if (!reader) return 0;
  archive* a = reader.get();
  archive_entry* entry = nullptr;
  if (lib().archive_read_open1(a) != ARCHIVE_OK || lib().archive_filter_count(a) != 2 ||
      lib().archive_read_next_header(a, &entry) != ARCHIVE_OK)
    return 0;
  Level level{input, a};
  MemberSource data(*this, level);
  ReadAheadSource decoded(data);
  if (decoded.empty()) return 0;

  std::string name(level_name().substr(level_name().rfind('/') + 1));
  std::array<char, 32> at{};
  std::snprintf(at.data(), at.size(), "@0x%llx.", static_cast<unsigned long long>(offset));
  names_.push_back(name + at.data() + std::string(stream_suffix(format)));
  const PopName pop_name{names_};
  if (!count_member()) return 0;
  {
    RecordingInput member_input(decoded, nullptr);
    read_container(member_input, depth + 1, std::nullopt);
  }
  if (data.failure() == Failure::none && !stopped_) data.drain(scratch_);
  // Damaged data, or bytes after the stream that its reader took for the next one, end the
  // member where its bytes stop; a limit is told as for any member.
  if (data.failure() == Failure::limit) report(data.message());
  return static_cast<std::uint64_t>(std::max<la_int64_t>(lib().archive_filter_bytes(a, 1), 1));
}

void Walk::read_container(LevelInput& input, unsigned depth, std::optional<std::uint64_t> size) {
  if (depth > limits_.depth || looks_executable(input.peek(4))) {
    input.rewind();
    deliver_plain(input, size, depth);
    return;
  }
  const std::size_t block = input.seekable_file() ? 256 * 1024 : 64 * 1024;
  ReaderClient client{input, std::vector<std::uint8_t>(block)};
  std::optional<OpenedReader> opened = open_format(client, depth, size);
  if (!opened) return;
  if (!opened->unreadable.empty()) report(opened->unreadable + "; its decompressed bytes are scanned as they are");
  if (!opened->damage.message.empty()) report(opened->damage.text(ARCHIVE_OK));

  archive* a = opened->reader.get();
  const bool raw = lib().archive_format(a) == ARCHIVE_FORMAT_RAW;
  Level level{input, a};
  if (raw && lib().archive_filter_count(a) <= 1) {
    deliver_unformatted(level, std::move(opened->reader), depth, size);
    return;
  }
  input.forget_start();
  if (read_member(level, depth, opened->entry, raw)) read_members(level, depth, raw);
  if (input.failed()) report_input_failure(input, depth);
}

void Walk::report_input_failure(LevelInput& input, unsigned depth) {
  // The failure of the input itself is reported once, here; a member's, where it stopped.
  if (depth == 1 && !stopped_) report(input.failure_text());
}

// First as an archive; then, if that fails but the input is compressed, as the decompressed
// stream alone (gzipped zeros read as an empty tar archive, say); failing that, as plain bytes.
// A bare lzma stream has no signature: libarchive takes any bytes whose first 13 fit the ranges
// of its header for one (an ar archive's symbol table often does), and the input then fails to
// open. An input that fails to open is tried again without that guess, and only what fails then
// is reported (so a bare lzma stream damaged from its start is plain bytes).
std::optional<Walk::OpenedReader> Walk::open_format(ReaderClient& client, unsigned depth,
                                                    std::optional<std::uint64_t> size) {
  LevelInput& input = client.input;
  OpenedReader opened;
  bool guess_lzma = true;
  bool decompress_only = false;
  for (;;) {
    opened.reader = open_reader(client, decompress_only, guess_lzma);
    if (!opened.reader) {
      report("cannot start the archive reader");
      return std::nullopt;
    }
    archive* a = opened.reader.get();
    int status = lib().archive_read_open1(a);
    const bool open_failed = status < ARCHIVE_WARN;
    if (status == ARCHIVE_OK) status = next_header(a, &opened.entry, opened.damage);
    const bool empty = status == ARCHIVE_EOF || lib().archive_format(a) == ARCHIVE_FORMAT_EMPTY;
    // 7-Zip keeps its directory at the end: its reader must seek back to the data.
    const bool needs_seeking = lib().archive_format(a) == ARCHIVE_FORMAT_7ZIP && !input.seekable_file();
    if (status >= ARCHIVE_WARN && !empty && !needs_seeking) return opened;

    if (input.failed()) {
      // What was read before the failure is still scanned; the failure is reported where
      // it arose.
      opened.reader.reset();
      if (!stopped_ && input.rewind()) {
        deliver_plain(input, size, depth);
      } else {
        report_input_failure(input, depth);
      }
      return std::nullopt;
    }
    if (open_failed && guess_lzma && input.rewind()) {
      opened.reader.reset();
      guess_lzma = false;
      continue;
    }
    std::string message;
    if (needs_seeking) {
      message = "a 7-Zip archive, which can be read only from a seekable file";
    } else if (!empty) {
      const char* format = lib().archive_format_name(a);
      message = "not readable as " + std::string(format != nullptr ? format : "an archive") + " (" +
                archive_message(a) + ")";
    }
    const bool compressed = lib().archive_filter_count(a) > 1;
    opened.reader.reset();
    if (message.empty()) message = opened.unreadable;
    if (!input.rewind()) {
      report((message.empty() ? "" : message + "; ") + "not scanned: its start cannot be read again");
      return std::nullopt;
    }
    if (!decompress_only && compressed) {
      opened.unreadable = std::move(message);
      decompress_only = true;
      continue;
    }
    if (!message.empty()) report(message + "; scanned as plain bytes");
    deliver_plain(input, size, depth);
    return std::nullopt;
  }
}

// Neither an archive nor compressed: the bytes as they are, passed through libarchive if the
// start cannot be given again.
void Walk::deliver_unformatted(Level& level, ArchiveHandle reader, unsigned depth, std::optional<std::uint64_t> size) {
  LevelInput& input = level.input;
  if (input.rewind()) {
    reader.reset();
    deliver_plain(input, size, depth);
    return;
  }
  input.forget_start();
  MemberSource data(*this, level);
  deliver(data, size, nullptr);
  if (data.failure() == Failure::data) report(data.message());
  if (input.failed()) report_input_failure(input, depth);
}

void Walk::read_members(Level& level, unsigned depth, bool raw) {
  archive* a = level.reader;
  // A tar archive ends with blocks of zeros, which its reader passes over as it says
  // ARCHIVE_EOF. Without them the archive was cut: at a member's end, or inside a header,
  // which the reader (3.6) may take for the end when the whole input was read ahead at once.
  const bool tar = !raw && (lib().archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR;
  for (;;) {
    if (stopped_ || level.input.failed()) return;
    archive_entry* entry = nullptr;
    Damage damage;
    const la_int64_t member_end = lib().archive_filter_bytes(a, 0);
    const int status = next_header(a, &entry, damage);
    if (level.input.failed() || stopped_) return;
    if (!damage.message.empty()) {
      report(damage.text(status));
      if (status < ARCHIVE_WARN && archive_message(a) == damage.message) return;
    }
    if (status == ARCHIVE_EOF) {
      if (tar && lib().archive_filter_bytes(a, 0) == member_end)
        report("Truncated tar archive: it ends without its end-of-archive blocks");
      return;
    }
    if (status < ARCHIVE_WARN) {
      report(archive_message(a));
      if (status != ARCHIVE_FAILED) return;  // fatal, or retried in vain
      if (!count_member()) return;           // a damaged entry, again and again
      continue;
    }
    if (!read_member(level, depth, entry, raw)) return;
  }
}

bool Walk::read_member(Level& level, unsigned depth, archive_entry* entry, bool decompressed_stream) {
  const auto type = lib().archive_entry_filetype(entry);
  const bool stated = lib().archive_entry_size_is_set(entry) != 0;
  const auto stated_size = static_cast<std::uint64_t>(std::max<la_int64_t>(lib().archive_entry_size(entry), 0));
  if ((type != AE_IFREG && type != 0) ||
      (lib().archive_entry_hardlink(entry) != nullptr && (!stated || stated_size == 0))) {  // data elsewhere
    // Passed over now, so that the reader stands at the member's end (see read_members).
    return lib().archive_read_data_skip(level.reader) >= ARCHIVE_WARN || !level.input.failed();
  }

  names_.push_back(member_name(level, entry, decompressed_stream));
  const PopName pop_name{names_};

  if (!count_member()) return false;
  if (lib().archive_entry_is_data_encrypted(entry) != 0) {
    report("encrypted; not scanned");
    return true;
  }

  MemberSource data(*this, level, lib().archive_entry_sparse_count(entry) > 0 && stated ? stated_size : 0);
  {
    RecordingInput member_input(data, nullptr);
    read_container(member_input, depth + 1, stated ? std::optional(stated_size) : std::nullopt);
  }
  return finish_member(data);
}

std::string Walk::member_name(const Level& level, archive_entry* entry, bool decompressed_stream) const {
  if (decompressed_stream)
    return decompressed_name(level_name(), static_cast<unsigned>(lib().archive_filter_count(level.reader) - 1));
  if (const char* path = lib().archive_entry_pathname(entry); path != nullptr && *path != '\0') return path;
  if (const char* utf8 = lib().archive_entry_pathname_utf8(entry); utf8 != nullptr && *utf8 != '\0') return utf8;
  return "(member " + std::to_string(members_seen_ + 1) + ")";
}

bool Walk::finish_member(MemberSource& data) {
  if (data.failure() == Failure::none && !stopped_) data.drain(scratch_);
  switch (data.failure()) {
    case Failure::none:
      return !stopped_;
    case Failure::data:
      report(data.message());
      return !data.fatal();
    case Failure::limit:
      report(data.message());
      return false;
    case Failure::input:
    case Failure::input_stopped:
      return false;
  }
  return false;
}

}  // namespace

namespace {

// The walk needs libarchive from its first step; without it, each input is one error.
std::optional<ArchiveResult> without_library(std::string_view container, MemberVisitor& visitor) {
  std::string error;
  if (archive_library(error) != nullptr) return std::nullopt;
  visitor.on_error(ArchiveError{std::string(container), {}, error});
  return ArchiveResult{0, 1};
}

}  // namespace

ArchiveResult for_each_member(FileSource& input, std::string_view container, const ArchiveLimits& limits,
                              MemberVisitor& visitor) {
  if (const auto failed = without_library(container, visitor)) return *failed;
  Walk walk(container, limits, visitor);
  if (input.seekable() && input.seek(0)) {
    FileInput file_input(input);
    return walk.run(file_input);
  }
  RecordingInput stream_input(input, &input);
  return walk.run(stream_input);
}

ArchiveResult for_each_member(ByteSource& input, std::string_view container, const ArchiveLimits& limits,
                              MemberVisitor& visitor) {
  if (const auto failed = without_library(container, visitor)) return *failed;
  Walk walk(container, limits, visitor);
  RecordingInput stream_input(input, nullptr);
  return walk.run(stream_input);
}

}  // namespace tabscout::front
