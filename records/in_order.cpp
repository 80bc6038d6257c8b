#include "records/in_order.h"

#include <unistd.h>

namespace tabscout::front {

InOrderWriter::Channel& InOrderWriter::begin(std::uint64_t index) {
  std::lock_guard lock(mutex_);
  auto& channel = *open_.emplace(index, std::make_unique<Channel>(*this)).first->second;
  if (index == next_) channel.direct_ = true;
  return channel;
}

void InOrderWriter::put(Channel& channel, std::string_view text, bool to_stderr) {
  std::unique_lock lock(mutex_);
  // Nothing held at all lets a line pass whatever its length, so that a line longer than the
  // limit cannot wait for ever. The input writing through never waits: it is the one all
  // waiting inputs wait for.
  written_.wait(lock, [&] { return channel.direct_ || held_ == 0 || held_ + text.size() <= held_limit_; });
  if (stopped_) return;
  if (channel.direct_) {
    if (to_stderr) write_err(text);
    else out_.write(text);
    return;
  }
  (to_stderr ? channel.held_err_ : channel.held_out_).append(text);
  held_ += text.size();
}

void InOrderWriter::complete(Channel& channel, const InputCounts& counts) {
  std::lock_guard lock(mutex_);
  channel.done_ = true;
  channel.counts_ = counts;
  // Write out every finished input at the head, then let the next one write straight through.
  for (auto it = open_.find(next_); it != open_.end() && it->second->done_; it = open_.find(next_)) {
    Channel& head = *it->second;
    flush_held(head);
    if (!stopped_) {
      summary_.files += head.counts_.scanned ? 1 : 0;
      summary_.bytes += head.counts_.bytes;
      summary_.finds += head.counts_.finds;
      summary_.errors += head.counts_.errors;
      stopped_ = stop_at_find_ && head.counts_.finds != 0;
    }
    progress_.add_file();
    open_.erase(it);
    ++next_;
  }
  if (const auto it = open_.find(next_); it != open_.end()) {
    flush_held(*it->second);
    it->second->direct_ = true;
  }
  written_.notify_all();
}

void InOrderWriter::wait_below(std::uint64_t begun, std::uint64_t limit) {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return begun - next_ < limit; });
}

void InOrderWriter::note(std::string_view text) {
  std::lock_guard lock(mutex_);
  write_err(text);
}

Summary InOrderWriter::totals() const {
  std::lock_guard lock(mutex_);
  return summary_;
}

std::size_t InOrderWriter::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void InOrderWriter::flush_held(Channel& channel) {
  if (!stopped_ && !channel.held_err_.empty()) write_err(channel.held_err_);
  if (!stopped_ && !channel.held_out_.empty()) out_.write(channel.held_out_);
  held_ -= channel.held_err_.size() + channel.held_out_.size();
  std::string().swap(channel.held_err_);
  std::string().swap(channel.held_out_);
}

void InOrderWriter::write_err(std::string_view text) {
  progress_.clear();
  // Messages go to standard error whole; a failure there has nowhere to be told.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace tabscout::front
