#include "front/runner.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "executables/executables.h"
#include "front/hints.h"
#include "front/kinds.h"
#include "mapping/mapped_file.h"
#include "records/records.h"

namespace tabscout::front {
namespace {

// Reads a seekable file's headers for its address map, without moving its stream position.
class FileAccess final : public RandomAccess {
 public:
  explicit FileAccess(const FileSource& file) noexcept : file_(file) {}
  std::uint64_t size() const override { return file_.size().value_or(0); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return file_.read_at(offset, out).value_or(0);
  }

 private:
  const FileSource& file_;
};

// Where a find's bytes can be read again after the scan passed them (--hex).
class BytesSeen {
 public:
  virtual ~BytesSeen() = default;
  // Copies the bytes at `offset` into `out`; the count copied (0 where they are not at hand).
  virtual std::size_t copy(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class FileBytes final : public BytesSeen {
 public:
  explicit FileBytes(const FileSource& file) noexcept : file_(file) {}
  std::size_t copy(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return file_.read_at(offset, out).value_or(0);
  }

 private:
  const FileSource& file_;
};

class MappedBytes final : public BytesSeen {
 public:
  explicit MappedBytes(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  std::size_t copy(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset >= bytes_.size()) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The last bytes of a stream: a find is reported while the window holding it is scanned, so
// two windows back is far enough.
class RecentBytes final : public BytesSeen {
 public:
  explicit RecentBytes(std::size_t keep) : keep_(keep) {}
  void add(std::span<const std::uint8_t> bytes) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    end_ += bytes.size();
    if (held_.size() > 2 * keep_) held_.erase(held_.begin(), held_.end() - static_cast<std::ptrdiff_t>(keep_));
  }
  std::size_t copy(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    const std::uint64_t start = end_ - held_.size();
    if (offset < start || offset >= end_) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end_ - offset));
    std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(offset - start), n, out.begin());
    return n;
  }

 private:
  std::size_t keep_;
  std::vector<std::uint8_t> held_;
  std::uint64_t end_ = 0;
};

// The find's first bytes in hex, at most HEX_EXCERPT.
std::string hex_excerpt(const BytesSeen* seen, const Find& find) {
  if (seen == nullptr || find.size <= 0) return {};
  std::array<std::uint8_t, HEX_EXCERPT> bytes{};
  const std::size_t n = seen->copy(
      find.offset, std::span(bytes).first(std::min<std::size_t>(HEX_EXCERPT, static_cast<std::size_t>(find.size))));
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += "0123456789abcdef"[bytes[i] >> 4];
    out += "0123456789abcdef"[bytes[i] & 15];
  }
  return out;
}

// Passes the bytes on and counts them for the progress line; ends the input early once
// nobody reads the output any more. A read error ends the input too, as if it ended there:
// the engine drops the window it is filling when its source fails, and the bytes read before
// the failure are to be scanned all the same. The caller reports the failure.
// Without -z, it also looks at an input's first bytes for an archive, for the hint at the end.
class CountingSource final : public ByteSource {
 public:
  // `hash`: also the digest of every byte passed on (the inventory's file hashes).
  CountingSource(ByteSource& inner, Progress& progress, const InputLines& lines, const RunSettings& settings,
                 Sha256* hash = nullptr) noexcept
      : inner_(inner), progress_(progress), lines_(lines), settings_(settings), hash_(hash),
        sniff_(!settings.options.decompress) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (lines_.closed() || failed_ || settings_.shared->stop.load(std::memory_order_relaxed)) return 0;
    const auto got = inner_.read(out);
    if (!got) {
      failed_ = true;
      return 0;
    }
    if (sniff_) {
      sniff_ = false;
      if (looks_like_archive(out.first(*got))) settings_.shared->archives.fetch_add(1, std::memory_order_relaxed);
    }
    progress_.add_bytes(*got);
    if (hash_ != nullptr) hash_->update(out.first(*got));
    if (recent_ != nullptr) recent_->add(out.first(*got));
    return got;
  }
  bool failed() const noexcept { return failed_; }
  void keep_recent(RecentBytes* recent) noexcept { recent_ = recent; }

 private:
  ByteSource& inner_;
  Progress& progress_;
  const InputLines& lines_;
  const RunSettings& settings_;
  Sha256* hash_;
  bool failed_ = false;
  bool sniff_;
  RecentBytes* recent_ = nullptr;
};

// Files from this size on are mapped rather than read.
constexpr std::uint64_t SMALLEST_MAPPED = std::uint64_t{16} << 20;

// The file's length now, which may differ from what it had when opened.
std::optional<std::uint64_t> current_size(const FileSource& file) {
  struct stat info {};
  if (fstat(file.fd(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// What a mapped file whose pages could not all be had says: it shrank (its new length
// against the one it had), or, still as long, a page could not be read from the device.
std::string lost_pages_text(const FileSource& file) {
  const auto now = current_size(file);
  if (now && file.size() && *now >= *file.size()) return errno_text(EIO);
  return "the file shrank while being read: it ended at byte " +
         (now ? std::to_string(*now) : std::string("an earlier byte")) + " of the " +
         std::to_string(file.size().value_or(0)) + " it had when opened";
}

// What the inventory modes keep of one file or member, and what they write at its end: the
// summary line (-S), or the unit for the run's document (--format cbom).
class UnitInventory {
 public:
  UnitInventory(const RunSettings& settings, std::string_view path, std::optional<std::string_view> member)
      : path_(path), member_(member) {
    if (settings.options.summary || settings.inventory != nullptr) unit_.emplace(path, member);
    if (settings.inventory != nullptr || (settings.file_records && settings.file_hashes)) hash_.emplace();
  }
  UnitFinds* unit() noexcept { return unit_ ? &*unit_ : nullptr; }
  Sha256* hash() noexcept { return hash_ ? &*hash_ : nullptr; }

  // `whole`: every byte of the unit was read; `bytes`: those scanned.
  void finish(const RunSettings& settings, InputLines& lines, bool whole, std::uint64_t bytes) {
    const std::optional<std::string> sha256 = whole && hash_ ? std::optional(hash_->hex()) : std::nullopt;
    if (settings.file_records && settings.options.json) lines.out(json_file(path_, member_, bytes, sha256));
    if (!unit_) return;
    const Catalogue& catalogue = catalogue_of(settings.options);
    if (settings.options.summary && settings.options.json) {
      lines.out(summary_json(catalogue, *unit_));
    } else if (settings.options.summary) {
      const std::string line = summary_line(catalogue, *unit_);
      const std::size_t names = path_.size() + 1 + (member_ ? member_->size() + 1 : 0);
      lines.out(settings.colour && !line.empty() ? coloured_line(line, names, {}) : line);
    }
    if (settings.inventory != nullptr) settings.inventory->add(std::move(*unit_), sha256);
  }

 private:
  static std::string json_file(std::string_view path, std::optional<std::string_view> member, std::uint64_t bytes,
                               const std::optional<std::string>& sha256) {
    std::string out = "{\"type\":\"file\",\"path\":" + json_name(path);
    if (member) out += ",\"member\":" + json_name(*member);
    out += ",\"bytes\":" + std::to_string(bytes) + ",\"sha256\":" + (sha256 ? "\"" + *sha256 + "\"" : "null") + "}\n";
    return out;
  }

  std::string_view path_;
  std::optional<std::string_view> member_;
  std::optional<UnitFinds> unit_;
  std::optional<Sha256> hash_;
};

std::optional<AddressMap> address_map_of(const FileSource* file, const Options& options) {
  if (file == nullptr || !file->seekable() || !(options.json || options.addresses)) return std::nullopt;
  return read_address_map(FileAccess(*file));
}

OrderSelection selection_of(ByteOrders orders) {
  switch (orders) {
    case ByteOrders::little: return OrderSelection::little;
    case ByteOrders::big: return OrderSelection::big;
    case ByteOrders::both: break;
  }
  return OrderSelection::both;
}

// The end of an input's time (--timeout), looked at between windows and reads.
class Deadline {
 public:
  explicit Deadline(std::optional<double> seconds)
      : end_(seconds ? std::optional(std::chrono::steady_clock::now() +
                                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(*seconds)))
                     : std::nullopt) {}
  bool passed() const noexcept {
    if (!end_) return false;
    if (!passed_) passed_ = std::chrono::steady_clock::now() >= *end_;
    return passed_;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> end_;
  mutable bool passed_ = false;
};

// An input's name as -l, -c and --files print it: magenta when colouring.
std::string listed_name(std::string_view path, const RunSettings& settings) {
  return settings.colour ? coloured_name(path) : std::string(path);
}

// Renders the finds of one input or member into its report.
class ReportSink final : public FindSink {
 public:
  ReportSink(InputCounts& counts, InputLines& lines, const RunSettings& settings, std::string_view path,
             std::optional<std::string_view> member, const std::optional<AddressMap>& map, UnitFinds* unit)
      : counts_(counts), lines_(lines), settings_(settings), path_(path), member_(member), map_(map), unit_(unit) {}

  void on_find(const Find& find) override {
    switch (settings_.options.listing) {
      case Listing::finds: break;
      case Listing::quiet:
        settings_.shared->stop = true;
        ++counts_.finds;
        return;
      case Listing::files_with_matches:
        if (counts_.finds++ == 0) lines_.out(listed_name(path_, settings_) + (settings_.options.null_separated ? '\0' : '\n'));
        return;
      case Listing::count:
        ++counts_.finds;
        ++reported_;
        return;
    }
    ++reported_;
    FindContext context{path_, member_, std::nullopt, {}, &catalogue_of(settings_.options)};
    const std::string excerpt = hex_excerpt(seen_, find);
    context.excerpt = excerpt;
    if (mapping_ != nullptr) {
      context.address = mapping_->start + find.offset;
      context.section = mapping_->name;
    }
    if (map_) {
      if (const auto placement = map_->locate(find.offset)) {
        context.address = placement->address;
        context.section = placement->section;
      }
    }
    // The inventory modes write a unit's algorithms at its end, not its finds.
    if (unit_ != nullptr) {
      ++counts_.finds;
      unit_->add(*context.catalogue, find, context.address, context.section);
      return;
    }
    if (settings_.options.json) {
      lines_.out(json_find(context, find));
    } else if (settings_.colour) {
      const std::string line = text_line(context, find, {settings_.show_path, settings_.options.addresses});
      FindContext bare = context;
      bare.member.reset();
      const std::size_t names = line.size() - text_line(bare, find, {false, settings_.options.addresses}).size();
      lines_.out(coloured_line(line, names, find.label()));
    } else {
      lines_.out(text_line(context, find, {settings_.show_path, settings_.options.addresses}));
    }
    ++counts_.finds;
  }

  // Nobody reads the output any more, or -q has its answer; or the mapped file lost the rest
  // of its pages (it shrank), which would only read as zeros.
  // -m has its finds; --timeout has passed.
  bool stop_requested() const noexcept override {
    return lines_.closed() || settings_.shared->stop.load(std::memory_order_relaxed) ||
           (mapped_ != nullptr && mapped_->lost_rest()) ||
           (settings_.options.max_count && reported_ >= *settings_.options.max_count) ||
           (deadline_ != nullptr && deadline_->passed());
  }
  void set_deadline(const Deadline* deadline) noexcept { deadline_ = deadline; }
  // --hex: where the finds' bytes are read again.
  void show_bytes(const BytesSeen* seen) noexcept { seen_ = seen; }
  // --pid: the finds are in this mapping of a process.
  void in_mapping(const ProcessMapping* mapping) noexcept { mapping_ = mapping; }
  void watch(const mapping::MappedFile* mapped) noexcept { mapped_ = mapped; }

 private:
  InputCounts& counts_;
  InputLines& lines_;
  const RunSettings& settings_;
  std::string_view path_;
  std::optional<std::string_view> member_;
  const std::optional<AddressMap>& map_;
  UnitFinds* unit_;
  const mapping::MappedFile* mapped_ = nullptr;
  std::uint64_t reported_ = 0;  // finds of this input or member, for -m
  const Deadline* deadline_ = nullptr;
  const BytesSeen* seen_ = nullptr;
  const ProcessMapping* mapping_ = nullptr;
};

void add_error(InputCounts& counts, InputLines& lines, const RunSettings& settings, std::string_view path,
               std::optional<std::string_view> member, std::string_view message) {
  if (!settings.options.no_messages) lines.err(error_line(path, member, message));
  if (settings.options.json) lines.out(json_error(path, member, message));
  ++counts.errors;
}



// Scans each member of an archive, or the input itself where it is none.
class MemberScanner final : public MemberVisitor {
 public:
  MemberScanner(InputCounts& counts, InputLines& lines, const RunSettings& settings, Progress& progress,
                Scanner& scanner, const Deadline& deadline)
      : counts_(counts), lines_(lines), settings_(settings), progress_(progress), scanner_(scanner),
        deadline_(deadline) {}

  void on_member(const Member& member, ByteSource& data) override {
    if (deadline_.passed()) return;
    const std::optional<AddressMap> map = address_map_of(member.file, settings_.options);
    const std::optional<std::string_view> name =
        member.path.empty() ? std::nullopt : std::optional<std::string_view>(member.path);
    UnitInventory inventory(settings_, member.container, name);
    ReportSink sink(counts_, lines_, settings_, member.container, name, map, inventory.unit());
    sink.set_deadline(&deadline_);
    CountingSource counted(data, progress_, lines_, settings_, inventory.hash());
    std::optional<RecentBytes> recent;
    if (settings_.options.hex) {
      recent.emplace(2 * DEFAULT_WINDOW);
      counted.keep_recent(&*recent);
      sink.show_bytes(&*recent);
    }
    const ScanResult result = scanner_.scan(counted, sink);
    counts_.bytes += result.bytes;
    inventory.finish(settings_, lines_, !counted.failed() && result.status == ScanStatus::complete, result.bytes);
    // A member's failures are told through on_error, naming their cause.
    if (result.status == ScanStatus::out_of_memory)
      add_error(counts_, lines_, settings_, member.container, name, "out of memory");
  }

  void on_error(const ArchiveError& error) override {
    add_error(counts_, lines_, settings_, error.container,
              error.member.empty() ? std::nullopt : std::optional<std::string_view>(error.member),
              error.message);
  }

 private:
  InputCounts& counts_;
  InputLines& lines_;
  const RunSettings& settings_;
  Progress& progress_;
  Scanner& scanner_;
  const Deadline& deadline_;
};

}  // namespace

bool names_inputs(const Options& options) {
  if (options.files_from || options.paths.size() != 1) return true;
  struct stat info {};
  return options.paths[0] != "-" && stat(options.paths[0].c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<KnownTotal> known_total(const Options& options) {
  KnownTotal total{std::uint64_t{0}, 0};
  const auto add = [&](const std::string& path) {
    struct stat info {};
    if (path == "-" || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *total.bytes += static_cast<std::uint64_t>(info.st_size);
    ++total.files;
    return true;
  };
  for (const std::string& path : options.paths)
    if (!add(path)) return std::nullopt;
  if (options.files_from) {
    // A list that is a stream can be read only once: by the walk.
    struct stat info {};
    if (*options.files_from == "-" || stat(options.files_from->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      return std::nullopt;
    std::ifstream list(*options.files_from, std::ios::binary);
    std::string entry;
    while (std::getline(list, entry, options.null_separated ? '\0' : '\n'))
      if (!entry.empty() && !add(entry)) return std::nullopt;
    if (list.bad()) return std::nullopt;
  }
  if (options.decompress) total.bytes.reset();
  return total;
}

namespace {

std::string hex_address(std::uint64_t address) {
  std::array<char, 24> text{};
  const int n = std::snprintf(text.data(), text.size(), "0x%llx", static_cast<unsigned long long>(address));
  return std::string(text.data(), static_cast<std::size_t>(n));
}

std::string seconds_text(double seconds) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), seconds).ptr;
  return std::string(text.data(), end);
}

InputCounts scan_opened(ScanTarget& target, const RunSettings& settings, Progress& progress, InputLines& lines,
                        const Deadline& deadline) {
  InputCounts counts;
  if (!target.source) {
    if (!settings.options.no_messages) lines.err("tabscout: " + target.error + "\n");
    if (settings.options.json) {
      // The message without the leading "path: ".
      const std::string prefix = target.path + ": ";
      const std::string_view message = std::string_view(target.error).starts_with(prefix)
                                           ? std::string_view(target.error).substr(prefix.size())
                                           : std::string_view(target.error);
      lines.out(json_error(target.path, std::nullopt, message));
    }
    ++counts.errors;
    return counts;
  }
  // --max-filesize: left out as if it were not there.
  if (const auto limit = settings.options.max_filesize; limit && target.source->size() > *limit) return counts;
  counts.scanned = true;
  const auto compiled = settings.compiled ? settings.compiled : compile_selection(settings.options);
  FileSource& file = *target.source;
  // A small file needs no window of full size.
  std::size_t window = DEFAULT_WINDOW;
  if (const auto size = file.size(); size && !settings.options.decompress)
    window = static_cast<std::size_t>(std::min<std::uint64_t>(window, *size));
  Scanner scanner(*compiled, window);
  if (settings.options.decompress) {
    MemberScanner members(counts, lines, settings, progress, scanner, deadline);
    ArchiveLimits limits = settings.limits;
    limits.carve = settings.options.carve;
    for_each_member(file, target.path, limits, members);
    return counts;
  }
  const std::optional<AddressMap> map = address_map_of(&file, settings.options);
  UnitInventory inventory(settings, target.path, std::nullopt);
  ReportSink sink(counts, lines, settings, target.path, std::nullopt, map, inventory.unit());
  sink.set_deadline(&deadline);
  // A large regular file is mapped and scanned where it lies where this machine maps faster
  // than it copies (measured once); the pages passed are dropped as the scan moves on. A small one
  // is always read: unmapping, like dropping pages, interrupts the other scanning threads' cores to
  // flush their address caches, which costs a folder of small files more than the copy.
  // TABSCOUT_INPUT=map maps files of any size, so that tests can compare both ways cheaply.
  const std::uint64_t size = file.size().value_or(0);
  const bool forced_map = mapping::forced_input_path() == mapping::InputPath::map;
  if (file.kind() == FileKind::regular && file.origin() == 0 && file.position() == 0 &&
      size >= (forced_map ? 1 : SMALLEST_MAPPED) && current_size(file) == file.size() &&
      mapping::input_path_for(file.fd(), size) == mapping::InputPath::map)
    if (const auto mapped = mapping::MappedFile::map(file.fd(), file.size().value_or(0))) {
      const auto bytes = mapped->bytes();
      if (looks_like_archive(bytes.first(std::min<std::size_t>(bytes.size(), window))))
        settings.shared->archives.fetch_add(1, std::memory_order_relaxed);
      const MappedBytes seen(bytes);
      if (settings.options.hex) sink.show_bytes(&seen);
      Sha256* hash = inventory.hash();
      std::uint64_t passed = 0;
      std::uint64_t released = 0;
      sink.watch(&*mapped);
      const ScanResult result = scanner.scan(bytes, sink, [&](std::uint64_t offset) {
        progress.add_bytes(offset - passed);
        if (hash != nullptr) hash->update(bytes.subspan(passed, offset - passed));
        passed = offset;
        mapped->passed(released, offset);
      });
      const bool shrank = mapped->shrank();
      // What the file still held was scanned; the rest read as zeros.
      counts.bytes = shrank ? std::min(result.bytes, current_size(file).value_or(0)) : result.bytes;
      inventory.finish(settings, lines, !shrank && result.status == ScanStatus::complete, counts.bytes);
      if (shrank) add_error(counts, lines, settings, target.path, std::nullopt, lost_pages_text(file));
      if (result.status == ScanStatus::out_of_memory)
        add_error(counts, lines, settings, target.path, std::nullopt, "out of memory");
      return counts;
    }
  CountingSource counted(file, progress, lines, settings, inventory.hash());
  const FileBytes file_bytes(file);
  std::optional<RecentBytes> recent;
  if (settings.options.hex && file.seekable()) {
    sink.show_bytes(&file_bytes);
  } else if (settings.options.hex) {
    recent.emplace(2 * DEFAULT_WINDOW);
    counted.keep_recent(&*recent);
    sink.show_bytes(&*recent);
  }
  // The size is not given as the input's length: a file that fails early would then read as
  // zeros up to it.
  const ScanResult result = scanner.scan(counted, sink);
  counts.bytes = result.bytes;
  inventory.finish(settings, lines, !counted.failed() && result.status == ScanStatus::complete, result.bytes);
  if (counted.failed())
    add_error(counts, lines, settings, target.path, std::nullopt,
              file.error_text().empty() ? "read error" : file.error_text());
  if (result.status == ScanStatus::out_of_memory)
    add_error(counts, lines, settings, target.path, std::nullopt, "out of memory");
  return counts;
}

// --timeout: an input whose time ran out is an error, told after what it gave.
InputCounts scan_one(ScanTarget& target, const RunSettings& settings, Progress& progress, InputLines& lines) {
  const Deadline deadline(settings.options.timeout);
  InputCounts counts = scan_opened(target, settings, progress, lines, deadline);
  if (deadline.passed())
    add_error(counts, lines, settings, target.path, std::nullopt,
              "timed out after " + seconds_text(*settings.options.timeout) + " s; the rest was not scanned");
  return counts;
}

}  // namespace

InputCounts scan_input(ScanTarget& target, const RunSettings& settings, Progress& progress, InputLines& lines) {
  InputCounts counts;
  try {
    counts = scan_one(target, settings, progress, lines);
  } catch (const std::bad_alloc&) {
    // Running short of memory ends this input with an error, not the run: the next input
    // may need less, and the scanning threads cannot throw past their own loop.
    InputCounts failed;
    try {
      add_error(failed, lines, settings, target.path, std::nullopt, "out of memory");
    } catch (const std::bad_alloc&) {
      // Not even the message could be made; the status still tells.
    }
    failed.errors = 1;
    return failed;
  }
  // -c: "PATH:N" (or "N" for one input), for the inputs with finds, as ripgrep does.
  if (settings.options.listing == Listing::count && counts.finds != 0)
    lines.out((settings.show_path ? listed_name(target.path, settings) + (settings.options.null_separated ? '\0' : ':')
                                  : std::string()) +
              std::to_string(counts.finds) + "\n");
  return counts;
}

namespace {

// Inputs begun and not yet written, at most: their channels are small, the lines they hold
// bounded by the writer.
constexpr std::uint64_t INPUTS_IN_FLIGHT = 4096;

// Input files open at once, queued or being scanned, each holding a descriptor: kept below
// what RLIMIT_NOFILE leaves, and waited on by a walk whose open fails for want of one.
class OpenInputs {
 public:
  explicit OpenInputs(std::size_t limit) : limit_(limit) {}
  void wait_below_limit() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_ < limit_; });
  }
  void opened() {
    std::lock_guard lock(mutex_);
    ++open_;
  }
  void closed() {
    std::lock_guard lock(mutex_);
    --open_;
    ++closes_;
    changed_.notify_all();
  }
  // Waits until one of the inputs open now is closed; false when none is open.
  bool wait_for_one() {
    std::unique_lock lock(mutex_);
    if (open_ == 0) return false;
    const std::uint64_t before = closes_;
    changed_.wait(lock, [&] { return closes_ != before; });
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t limit_;
  std::size_t open_ = 0;
  std::uint64_t closes_ = 0;
};

// How many inputs may be open at once: the descriptors RLIMIT_NOFILE allows, less those open
// now (the standard streams, whatever was inherited) and a few for the walk's folder and
// list and for the libraries.
std::size_t open_input_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  std::size_t in_use = 3;
  std::error_code error;
  if (std::filesystem::directory_iterator entries("/proc/self/fd", error); !error)
    in_use = static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
  constexpr std::size_t reserve = 8;
  const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  return allowed > in_use + reserve ? allowed - in_use - reserve : 1;
}

// Inputs handed from the walk to the scanning threads, each with its channel begun by the walk
// (so that a thread has nothing to allocate before its scan).
class TargetQueue {
 public:
  void push(InOrderWriter::Channel& channel, ScanTarget target) {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(&channel, std::move(target));
    ready_.notify_one();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  std::optional<std::pair<InOrderWriter::Channel*, ScanTarget>> pop() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    --waiting_;
    if (queue_.empty()) return std::nullopt;
    auto item = std::move(queue_.front());
    queue_.pop_front();
    taken_.notify_one();
    return item;
  }
  // Waits until fewer than `limit` inputs wait for a thread: each holds an open file.
  void wait_below(std::size_t limit) {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return queue_.size() < limit; });
  }
  // Whether every input queued has a thread waiting for it.
  bool has_idle_thread() {
    std::lock_guard lock(mutex_);
    return waiting_ > queue_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable taken_;
  std::deque<std::pair<InOrderWriter::Channel*, ScanTarget>> queue_;
  std::size_t waiting_ = 0;  // threads in pop()
  bool closed_ = false;
};

}  // namespace

std::shared_ptr<const CompiledSelection> compile_selection(const Options& options) {
  return std::make_shared<const CompiledSelection>(
      options.catalogue ? options.catalogue : Catalogue::builtin(),
      Selection{options.families, selection_of(options.byte_order), options.min_confidence, options.code,
                options.architecture});
}

InputOptions input_options_of(const Options& options) {
  InputOptions input{options.follow, options.files_from, options.null_separated, {}, {}};
  for (const auto& [glob, ignore_case] : options.globs) input.globs.add(glob, ignore_case);
  if (!options.types.empty() || !options.types_not.empty())
    input.take_walked_file = [&options](const FileSource& file) {
      std::vector<std::uint8_t> head(KIND_HEAD);
      return kind_taken(options, std::span<const std::uint8_t>(head).first(file.read_at(0, head).value_or(0)));
    };
  return input;
}

RunTotals list_files(const RunSettings& settings, Output& out) {
  const Options& options = settings.options;
  InputWalker walker(options.paths, input_options_of(options));
  RunTotals totals;
  while (out.state() == OutputState::ok) {
    auto target = walker.next();
    if (!target) break;
    if (!target->source) {
      if (!options.no_messages) std::fputs(("tabscout: " + target->error + "\n").c_str(), stderr);
      ++totals.summary.errors;
      continue;
    }
    if (options.max_filesize && target->source->size() > *options.max_filesize) continue;
    out.write(listed_name(target->path, settings) + (options.null_separated ? '\0' : '\n'));
    ++totals.summary.files;
  }
  totals.output_closed = out.state() == OutputState::closed;
  return totals;
}

RunTotals scan_process(const RunSettings& settings, Output& out, Progress& progress) {
  const Options& options = settings.options;
  InOrderWriter writer(out, progress);
  const std::string path = "/proc/" + std::to_string(*options.pid) + "/mem";
  std::string error;
  const auto memory = ProcessMemory::open(*options.pid, error);
  InputCounts counts;
  auto& lines = writer.begin(0);
  if (!memory) {
    if (!options.no_messages) lines.err("tabscout: " + error + "\n");
    if (options.json) lines.out(json_error(path, std::nullopt, error));
    counts.errors = 1;
    writer.complete(lines, counts);
    return {writer.totals(), out.state() == OutputState::closed};
  }
  counts.scanned = true;
  const auto compiled = settings.compiled ? settings.compiled : compile_selection(options);
  const Deadline deadline(options.timeout);
  const std::optional<AddressMap> no_map;
  for (const ProcessMapping& mapping : memory->mappings()) {
    if (lines.closed() || deadline.passed()) break;
    Scanner scanner(*compiled, static_cast<std::size_t>(std::min<std::uint64_t>(DEFAULT_WINDOW, mapping.end - mapping.start)));
    UnitInventory inventory(settings, path, std::nullopt);
    ReportSink sink(counts, lines, settings, path, std::nullopt, no_map, inventory.unit());
    sink.in_mapping(&mapping);
    sink.set_deadline(&deadline);
    ProcessMemory::Reader reader(*memory, mapping);
    CountingSource counted(reader, progress, lines, settings, inventory.hash());
    std::optional<RecentBytes> recent;
    if (options.hex) {
      recent.emplace(2 * DEFAULT_WINDOW);
      counted.keep_recent(&*recent);
      sink.show_bytes(&*recent);
    }
    const ScanResult result = scanner.scan(counted, sink);
    counts.bytes += result.bytes;
    inventory.finish(settings, lines, false, result.bytes);
    // A mapping that could not be read to its end (pages the kernel refuses, a mapping that
    // went away) is named with its address.
    if (counted.failed())
      add_error(counts, lines, settings, path, std::nullopt,
                mapping.name + " at " + hex_address(mapping.start + reader.position()) + ": " + reader.error_text());
  }
  if (deadline.passed())
    add_error(counts, lines, settings, path, std::nullopt,
              "timed out after " + seconds_text(*options.timeout) + " s; the rest was not scanned");
  writer.complete(lines, counts);
  return {writer.totals(), out.state() == OutputState::closed};
}

RunTotals run_inputs(const RunSettings& settings, Output& out, Progress& progress) {
  const Options& options = settings.options;
  OpenInputs open_inputs(open_input_limit());
  InputOptions input_options = input_options_of(options);
  input_options.wait_for_descriptor = [&] { return open_inputs.wait_for_one(); };
  InputWalker walker(options.paths, std::move(input_options));
  InOrderWriter writer(out, progress);
  if (options.listing == Listing::quiet) writer.stop_at_first_find();
  const auto closed = [&] {
    return out.state() == OutputState::closed || settings.shared->stop.load(std::memory_order_relaxed);
  };
  std::uint64_t begun = 0;
  if (options.jobs <= 1) {
    while (!closed()) {
      auto target = walker.next();
      if (!target) break;
      auto& channel = writer.begin(begun++);
      writer.complete(channel, scan_input(*target, settings, progress, channel));
    }
  } else {
    // An input scanned here or by a thread, its file closed at once.
    const auto scan_and_close = [&](InOrderWriter::Channel& channel, ScanTarget& target) {
      const InputCounts counts = scan_input(target, settings, progress, channel);
      if (target.source) {
        target.source.reset();
        open_inputs.closed();
      }
      writer.complete(channel, counts);
    };
    TargetQueue queue;
    std::vector<std::jthread> threads;
    // However the walk ends (running short of memory included), the threads finish what is
    // queued and stop, before they are joined.
    struct CloseQueue {
      TargetQueue& queue;
      ~CloseQueue() { queue.close(); }
    } close_queue{queue};
    const auto work = [&] {
      while (auto item = queue.pop()) scan_and_close(*item->first, item->second);
    };
    // Threads are started as inputs come and find none idle, up to the jobs: a single input
    // takes one. Where the system refuses one more (address space, a process limit), the
    // work goes on with those started, or in this thread when there are none.
    bool may_start = true;
    const auto start_thread = [&] {
      std::string why;
      try {
        threads.emplace_back(work);
        return;
      } catch (const std::system_error& error) {
        why = " (" + error.code().message() + "); ";
      } catch (const std::bad_alloc&) {
        why = " (out of memory); ";
      }
      may_start = false;
      writer.note(threads.empty() ? "tabscout: cannot start a scanning thread" + why + "scanning without one\n"
                                  : "tabscout: cannot start more than " + std::to_string(threads.size()) +
                                        " scanning threads" + why + "going on with those\n");
    };
    while (!closed()) {
      // A few dozen inputs wait for a thread, each with its file open (enough that the walk
      // is not woken for every small file a thread takes); many more may be scanned ahead of
      // a large one whose lines they wait to follow (the writer bounds the bytes they hold),
      // so that a large input keeps one thread busy, not the whole run waiting.
      if (!threads.empty()) queue.wait_below(16 * threads.size());
      writer.wait_below(begun, INPUTS_IN_FLIGHT);
      open_inputs.wait_below_limit();
      auto target = walker.next();
      if (!target) break;
      if (target->source) open_inputs.opened();
      if (may_start && threads.size() < options.jobs && !queue.has_idle_thread()) start_thread();
      auto& channel = writer.begin(begun++);
      if (threads.empty()) {
        scan_and_close(channel, *target);
        continue;
      }
      queue.push(channel, std::move(*target));
    }
  }
  return {writer.totals(), out.state() == OutputState::closed};
}

}  // namespace tabscout::front
