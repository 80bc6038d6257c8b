#include "front/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "front/address_map.h"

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

// Passes the bytes on and counts them for the progress line.
class CountingSource final : public ByteSource {
 public:
  CountingSource(ByteSource& inner, Progress& progress) noexcept : inner_(inner), progress_(progress) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const auto got = inner_.read(out);
    if (got) progress_.add_bytes(*got);
    return got;
  }

 private:
  ByteSource& inner_;
  Progress& progress_;
};

std::optional<AddressMap> address_map_of(const FileSource* file, const Options& options) {
  if (file == nullptr || !file->seekable() || !(options.json || options.addresses)) return std::nullopt;
  return read_address_map(FileAccess(*file));
}

// --byte-order: the engine reports tables in every order it knows; the choice is applied here.
bool wanted(ByteOrders orders, ByteOrder order) {
  switch (orders) {
    case ByteOrders::little: return order == ByteOrder::little;
    case ByteOrders::big: return order == ByteOrder::big;
    case ByteOrders::both: break;
  }
  return true;
}

// Renders the finds of one input or member into its report.
class ReportSink final : public FindSink {
 public:
  ReportSink(InputReport& report, const RunSettings& settings, std::string_view path,
             std::optional<std::string_view> member, const std::optional<AddressMap>& map)
      : report_(report), settings_(settings), path_(path), member_(member), map_(map) {}

  void on_find(const Find& find) override {
    if (!wanted(settings_.options.byte_order, find.order)) return;
    FindContext context{path_, member_, std::nullopt, {}};
    if (map_) {
      if (const auto placement = map_->locate(find.offset)) {
        context.address = placement->address;
        context.section = placement->section;
      }
    }
    report_.out += settings_.options.json
                       ? json_find(context, find)
                       : text_line(context, find, {settings_.show_path, settings_.options.addresses});
    ++report_.finds;
  }

 private:
  InputReport& report_;
  const RunSettings& settings_;
  std::string_view path_;
  std::optional<std::string_view> member_;
  const std::optional<AddressMap>& map_;
};

void add_error(InputReport& report, const RunSettings& settings, std::string_view path,
               std::optional<std::string_view> member, std::string_view message) {
  report.err += error_line(path, member, message);
  if (settings.options.json) report.out += json_error(path, member, message);
  ++report.errors;
}

ScanOptions scan_options(const Options& options) {
  ScanOptions scan;
  scan.families = options.families;
  return scan;
}

// Scans each member of an archive, or the input itself where it is none.
class MemberScanner final : public MemberVisitor {
 public:
  MemberScanner(InputReport& report, const RunSettings& settings, Progress& progress, ScanState& state)
      : report_(report), settings_(settings), progress_(progress), state_(state) {}

  void on_member(const Member& member, ByteSource& data) override {
    state_.reset();
    const std::optional<AddressMap> map = address_map_of(member.file, settings_.options);
    const std::optional<std::string_view> name =
        member.path.empty() ? std::nullopt : std::optional<std::string_view>(member.path);
    ReportSink sink(report_, settings_, member.container, name, map);
    CountingSource counted(data, progress_);
    const ScanResult result = scan(state_, counted, sink, scan_options(settings_.options));
    report_.bytes += result.bytes;
    // A member's failures are told through on_error, naming their cause.
    if (result.status == ScanStatus::out_of_memory)
      add_error(report_, settings_, member.container, name, "out of memory");
  }

  void on_error(const ArchiveError& error) override {
    add_error(report_, settings_, error.container,
              error.member.empty() ? std::nullopt : std::optional<std::string_view>(error.member),
              error.message);
  }

 private:
  InputReport& report_;
  const RunSettings& settings_;
  Progress& progress_;
  ScanState& state_;
};

}  // namespace

bool names_inputs(const Options& options) {
  if (options.files_from || options.paths.size() != 1) return true;
  struct stat info {};
  return options.paths[0] != "-" && stat(options.paths[0].c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

InputReport scan_input(ScanTarget& target, const RunSettings& settings, Progress& progress) {
  InputReport report;
  if (!target.source) {
    report.err += "tabscout: " + target.error + "\n";
    if (settings.options.json) {
      // The message without the leading "path: ".
      const std::string prefix = target.path + ": ";
      const std::string_view message = std::string_view(target.error).starts_with(prefix)
                                           ? std::string_view(target.error).substr(prefix.size())
                                           : std::string_view(target.error);
      report.out += json_error(target.path, std::nullopt, message);
    }
    ++report.errors;
    return report;
  }
  report.scanned = true;
  ScanState state;
  FileSource& file = *target.source;
  if (settings.options.decompress) {
    MemberScanner members(report, settings, progress, state);
    for_each_member(file, target.path, settings.limits, members);
    return report;
  }
  const std::optional<AddressMap> map = address_map_of(&file, settings.options);
  ReportSink sink(report, settings, target.path, std::nullopt, map);
  CountingSource counted(file, progress);
  ScanOptions options = scan_options(settings.options);
  options.size = file.size();  // a small file needs no window of full size
  const ScanResult result = scan(state, counted, sink, options);
  report.bytes = result.bytes;
  if (result.status == ScanStatus::read_error)
    add_error(report, settings, target.path, std::nullopt,
              file.error_text().empty() ? "read error" : file.error_text());
  else if (result.status == ScanStatus::out_of_memory)
    add_error(report, settings, target.path, std::nullopt, "out of memory");
  return report;
}

namespace {

// Writes the reports of the inputs in input order as they complete, in any order.
class InOrderWriter {
 public:
  InOrderWriter(Output& out, Progress& progress) : out_(out), progress_(progress) {}

  void complete(std::uint64_t index, InputReport report) {
    std::lock_guard lock(mutex_);
    done_.emplace(index, std::move(report));
    while (!done_.empty() && done_.begin()->first == next_) {
      write(done_.begin()->second);
      done_.erase(done_.begin());
      ++next_;
    }
    written_.notify_all();
  }

  // Waits until fewer than `limit` inputs are begun but not written.
  void wait_below(std::uint64_t begun, std::uint64_t limit) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return begun - next_ < limit; });
  }

  Summary totals() const {
    std::lock_guard lock(mutex_);
    return summary_;
  }

 private:
  void write(const InputReport& r) {
    if (!r.err.empty()) {
      progress_.clear();
      // Messages go to standard error whole; a failure there has nowhere to be told.
      [[maybe_unused]] const auto written = ::write(STDERR_FILENO, r.err.data(), r.err.size());
    }
    if (!r.out.empty()) out_.write(r.out);
    summary_.files += r.scanned ? 1 : 0;
    summary_.bytes += r.bytes;
    summary_.finds += r.finds;
    summary_.errors += r.errors;
    progress_.add_file();
  }

  Output& out_;
  Progress& progress_;
  mutable std::mutex mutex_;
  std::condition_variable written_;
  std::map<std::uint64_t, InputReport> done_;
  std::uint64_t next_ = 0;
  Summary summary_;
};

// Inputs handed from the walk to the scanning threads.
class TargetQueue {
 public:
  void push(std::uint64_t index, ScanTarget target) {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(index, std::move(target));
    ready_.notify_one();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  std::optional<std::pair<std::uint64_t, ScanTarget>> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    auto item = std::move(queue_.front());
    queue_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::uint64_t, ScanTarget>> queue_;
  bool closed_ = false;
};

}  // namespace

RunTotals run_inputs(const RunSettings& settings, Output& out, Progress& progress) {
  const Options& options = settings.options;
  InputWalker walker(options.paths,
                     InputOptions{options.follow, options.files_from, options.null_separated});
  InOrderWriter writer(out, progress);
  const auto closed = [&] { return out.state() == OutputState::closed; };
  std::uint64_t begun = 0;
  if (options.jobs <= 1) {
    while (!closed()) {
      auto target = walker.next();
      if (!target) break;
      writer.complete(begun++, scan_input(*target, settings, progress));
    }
  } else {
    TargetQueue queue;
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < options.jobs; ++t)
      threads.emplace_back([&] {
        while (auto item = queue.pop()) writer.complete(item->first, scan_input(item->second, settings, progress));
      });
    // A bounded number of inputs in flight: a large input holds back the writing of those
    // after it, not the memory of the whole walk.
    const std::uint64_t in_flight = 4 * std::uint64_t{options.jobs};
    while (!closed()) {
      writer.wait_below(begun, in_flight);
      auto target = walker.next();
      if (!target) break;
      queue.push(begun++, std::move(*target));
    }
    queue.close();
  }
  return {writer.totals(), closed()};
}

}  // namespace tabscout::front
