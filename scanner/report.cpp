#include "scanner/report.h"

#include <stdio_ext.h>

#include <array>
#include <cstdlib>
#include <new>

namespace tabscout::scanner {

void fail_out_of_memory() noexcept {
  std::fputs("out of memory!\n", stdout);
  std::fflush(stdout);
  // _Exit: other scanning threads may still run; no static destructor may race with them.
  std::_Exit(255);
}

void write_line(std::FILE* out, std::string_view line) {
  // A line that fits in what is left of the buffer is only copied there.
  if (__fpending(out) + line.size() > __fbufsize(out)) std::fflush(out);
  std::fwrite(line.data(), 1, line.size(), out);
}

void PrintedLines::on_find(const Find& find) {
  std::array<char, 256> line{};
  write_line(out_, std::string_view(line.data(), format_report_line(find, line)));
}

// --- lines in stretch order --------------------------------------------------------------

OrderedLines::OrderedLines(std::FILE* out, std::size_t held_limit)
    : out_(out), held_limit_(held_limit), held_(MAX_STRETCHES) {}

void OrderedLines::Stretch::on_find(const Find& find) {
  std::array<char, 256> line{};
  lines_.put(t_, std::string_view(line.data(), format_report_line(find, line)));
}

bool OrderedLines::Stretch::stop_requested() const noexcept {
  if (!begun_) {
    begun_ = true;
    lines_.begin(t_);
  }
  return lines_.dropped(t_) || (mapped_ != nullptr && mapped_->lost_rest());
}

void OrderedLines::join(int stretches) {
  const std::lock_guard lock(mutex_);
  stretches_ = stretches;
}

void OrderedLines::put(int t, std::string_view line) {
  std::unique_lock lock(mutex_);
  const auto direct = [&] { return t == next_ && all_begun(); };
  // Nothing held at all lets a line pass whatever its length, so that it cannot wait for ever.
  moved_.wait(lock, [&] {
    return dropped(t) || direct() || held_bytes_ == 0 || held_bytes_ + line.size() <= held_limit_;
  });
  if (dropped(t)) return;
  if (direct()) {
    write_line(out_, line);
    return;
  }
  try {
    held_[static_cast<std::size_t>(t)].text.append(line);
  } catch (const std::bad_alloc&) {
    fail_out_of_memory();
  }
  held_bytes_ += line.size();
}

void OrderedLines::begin(int t) {
  const std::lock_guard lock(mutex_);
  Held& held = held_[static_cast<std::size_t>(t)];
  if (held.begun) return;
  held.begun = true;
  ++begun_;
  advance();
}

void OrderedLines::finish(int t, ScanStatus status) {
  const std::lock_guard lock(mutex_);
  if (status == ScanStatus::out_of_memory) out_of_memory_ = true;
  if (status == ScanStatus::read_error && t < failed_.load()) failed_ = t;
  Held& held = held_[static_cast<std::size_t>(t)];
  held.done = true;
  if (!held.begun) {
    held.begun = true;
    ++begun_;
  }
  advance();
}

std::size_t OrderedLines::held_bytes() const {
  const std::lock_guard lock(mutex_);
  return held_bytes_;
}

void OrderedLines::advance() {
  if (all_begun()) {
    for (; next_ < stretches_; ++next_) {
      Held& head = held_[static_cast<std::size_t>(next_)];
      write_held(head);
      if (!head.done) break;
    }
  }
  // Lines of stretches that will never be written make room too.
  for (int t = 0; t < stretches_; ++t)
    if (dropped(t)) {
      Held& held = held_[static_cast<std::size_t>(t)];
      held_bytes_ -= held.text.size();
      std::string().swap(held.text);
    }
  moved_.notify_all();
}

void OrderedLines::write_held(Held& held) {
  if (!dropped(static_cast<int>(&held - held_.data()))) {
    // Line by line, so that the stream's buffer is flushed between lines only.
    std::string_view text = held.text;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
      write_line(out_, text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  held_bytes_ -= held.text.size();
  std::string().swap(held.text);
}

}  // namespace tabscout::scanner
