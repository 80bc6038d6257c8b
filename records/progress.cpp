/*
 * Draws, redraws and erases a one-line progress display on a terminal, and formats the sizes,
 * durations and closing summary it shows. Scanning threads only bump atomic counters; the thread
 * started by start() calls tick() every interval, and tick() renders the counters and writes the
 * line under draw_mutex_. clear() erases a shown line so other output can share the terminal.
 * finish() stops and joins that thread, erases the line and sets finished_, after which tick()
 * draws nothing.
 */
#include "records/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <system_error>

namespace tabscout::front {

namespace {

// Carriage return, then erase to end of line, so a shorter line never leaves the tail of a longer
// one.
constexpr std::string_view ERASE_LINE = "\r\x1b[K";

// Retries on EINTR and resumes after short writes; any other failure or zero-byte write drops the
// rest silently.
void write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line that cannot be shown is not worth an error
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A failed ioctl (not a terminal) or a reported width of zero gives 80.
int terminal_columns(int fd) noexcept {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
  std::array<char, 64> text{};
  va_list values;
  va_start(values, pattern);
  const int n = std::vsnprintf(text.data(), text.size(), pattern, values);
  va_end(values);
  // vsnprintf returns the untruncated length, so the result is clamped to the 63 characters that
  // fit; a negative return yields an empty string.
  return {text.data(), n < 0 ? 0 : std::min(static_cast<std::size_t>(n), text.size() - 1)};
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  // counted(1, "file", "files") gives "1 file"; counted(0, ...) gives "0 files".
  return format("%llu ", static_cast<unsigned long long>(n)) + std::string(n == 1 ? one : many);
}

}  // namespace

bool stderr_is_terminal() noexcept { return isatty(STDERR_FILENO) == 1; }

double monotonic_seconds() noexcept {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string byte_size_text(std::uint64_t bytes) {
  if (bytes < 1024) return format("%llu B", static_cast<unsigned long long>(bytes));
  static constexpr std::array<const char*, 6> units{"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // 1536 bytes give "1.5 KiB"; 1048525 bytes are 1023.95 KiB, which would print "1024.0", so the
  // loop moves on to "1.0 MiB".
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Move up before the rounded value would read 1024.0.
  while (value >= 1023.95 && unit + 1 < units.size()) {
    value /= 1024.0;
    ++unit;
  }
  return format("%.1f %s", value, units[unit]);
}

std::string duration_text(double seconds) {
  // NaN, infinite or negative input reads as zero; 3723.4 rounds to 3723, giving "1:02:03", and
  // 59.6 rounds to 60, giving "1:00".
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (seconds > 359999) seconds = 359999;  // 99:59:59: beyond that the estimate means nothing
  const auto total = static_cast<unsigned long long>(std::llround(seconds));
  const unsigned long long h = total / 3600;
  const unsigned long long m = total / 60 % 60;
  const unsigned long long s = total % 60;
  if (h > 0) return format("%llu:%02llu:%02llu", h, m, s);
  return format("%llu:%02llu", m, s);
}

std::string final_summary_line(const Summary& summary) {
  const double elapsed = std::isfinite(summary.elapsed_s) && summary.elapsed_s > 0 ? summary.elapsed_s : 0.0;
  return "tabscout: " + counted(summary.files, "file", "files") + ", " +
         byte_size_text(summary.bytes) + ", " + counted(summary.finds, "find", "finds") + ", " +
         counted(summary.errors, "error", "errors") + ", " + format("%.1f s", elapsed) + "\n";
}

void print_final_summary(const Summary& summary, bool terminal, int fd) {
  if (terminal) write_all(fd, final_summary_line(summary));
}

// --- Progress --------------------------------------------------------------------------

Progress::Progress(ProgressSettings settings)
    : settings_(std::move(settings)), active_(settings_.enabled && settings_.terminal) {
  // Defaults are filled in here so later calls never meet an empty function; each lambda captures
  // fd by value.
  if (!settings_.clock) settings_.clock = monotonic_seconds;
  if (!settings_.columns) settings_.columns = [fd = settings_.fd] { return terminal_columns(fd); };
  if (!settings_.draw) settings_.draw = [fd = settings_.fd](std::string_view bytes) { write_all(fd, bytes); };
  started_ = settings_.clock();
}

Progress::~Progress() { finish(); }

void Progress::set_total(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> files) noexcept {
  // A missing total is stored as UNKNOWN (all bits set).
  total_bytes_.store(bytes.value_or(UNKNOWN), std::memory_order_relaxed);
  total_files_.store(files.value_or(UNKNOWN), std::memory_order_relaxed);
}

std::string Progress::render(double now) const {
  const std::uint64_t done = bytes_.load(std::memory_order_relaxed);
  const std::uint64_t files = files_.load(std::memory_order_relaxed);
  const std::uint64_t total = total_bytes_.load(std::memory_order_relaxed);
  const std::uint64_t total_files = total_files_.load(std::memory_order_relaxed);

  std::string line = byte_size_text(done);
  // A total below the bytes done counts as unknown, so the share stays at or below 100% and total
  // - done cannot wrap.
  const bool total_known = total != UNKNOWN && total >= done;
  if (total_known) {
    line += " / " + byte_size_text(total);
    // A zero total reads as 100%; 1.5 GiB of 4.0 GiB is 37.5%, floored to 37.
    const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    line += format(" (%d%%)", static_cast<int>(std::floor(share * 100.0)));
  }
  line += ", ";
  if (total_files != UNKNOWN && total_files >= files)
    line += format("%llu/%llu files", static_cast<unsigned long long>(files),
                   static_cast<unsigned long long>(total_files));
  else
    line += counted(files, "file", "files");
  const double elapsed = now - started_;
  if (elapsed > 0) {
    const double rate = static_cast<double>(done) / elapsed;
    line += ", " + byte_size_text(static_cast<std::uint64_t>(rate)) + "/s";
    if (total_known && rate > 0) line += ", " + duration_text(static_cast<double>(total - done) / rate) + " left";
  }
  // One column short of the width: writing into the last column wraps on many terminals,
  // and a wrapped line cannot be erased with "\r".
  const int columns = settings_.columns();
  // At 80 columns the line is cut to 79 characters; a width of 0 or 1 leaves it empty.
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  if (line.size() > room) line.resize(room);
  return line;
}

void Progress::put(std::string_view bytes) { settings_.draw(bytes); }

void Progress::tick() {
  if (!active_) return;
  // A tick that finds the line lock held skips this round instead of waiting; finished_ is read
  // under that lock, so nothing is drawn after finish().
  const std::unique_lock lock(draw_mutex_, std::try_to_lock);
  if (!lock.owns_lock() || finished_) return;  // someone else is drawing right now
  const double now = settings_.clock();
  if (now - started_ < settings_.delay_s) return;
  // last_draw_ starts at minus infinity, so the first tick past delay_s always draws.
  if (now - last_draw_ < settings_.interval_s) return;
  put(std::string(ERASE_LINE) + render(now));
  drawn_ = true;
  last_draw_ = now;
}

void Progress::clear() {
  if (!active_) return;
  const std::lock_guard lock(draw_mutex_);
  // Resetting drawn_ lets the next due tick draw the line again.
  if (!drawn_) return;
  put(ERASE_LINE);
  drawn_ = false;
}

void Progress::start() {
  if (!active_) return;
  const std::lock_guard lock(thread_mutex_);
  // A second start(), or one after finish(), does nothing.
  if (thread_.joinable() || stopping_) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to draw it: no progress line; the scan itself does not need one.
  }
}

void Progress::run() {
  // A non-positive interval_s becomes 0.1 s for the wait only; tick() still throttles by
  // interval_s itself.
  const auto interval = std::chrono::duration<double>(settings_.interval_s > 0 ? settings_.interval_s : 0.1);
  std::unique_lock lock(thread_mutex_);
  while (!stopping_) {
    // tick() runs without thread_mutex_ so finish() can set stopping_ meanwhile; the wait's
    // predicate ends the sleep as soon as it is notified.
    lock.unlock();
    tick();
    lock.lock();
    wake_.wait_for(lock, interval, [this] { return stopping_; });
  }
}

void Progress::finish() {
  std::thread ticker;
  {
    const std::lock_guard lock(thread_mutex_);
    stopping_ = true;
    ticker = std::move(thread_);
  }
  // The join happens outside thread_mutex_, which run() needs in order to see stopping_; clear()
  // follows the join so the ticker cannot redraw over the erased line.
  wake_.notify_all();
  if (ticker.joinable()) ticker.join();
  clear();
  const std::lock_guard lock(draw_mutex_);
  finished_ = true;
}

}  // namespace tabscout::front
