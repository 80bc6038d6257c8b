// Fuzz target: walks arbitrary bytes as `tabscout -z` walks an input read from a pipe, and
// scans every member it gives. Small limits keep bombs short. Whatever the bytes: the walk
// ends, its counts match the calls it made, a member read as plain bytes from the input's
// start (the input itself) gives back exactly the input, and each member's scan counts the
// bytes the member gave.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "inputs/inputs.h"
#include "tabscout/engine.h"

namespace {

using namespace tabscout;
using namespace tabscout::front;

[[noreturn]] void fail(const char* what, std::uint64_t value) {
  std::fprintf(stderr, "archive walk: %s (%llu)\n", what, static_cast<unsigned long long>(value));
  std::abort();
}

// Hands the input out in pieces of 1 to 4096 bytes, sized by the input's own bytes.
class UnevenSource final : public ByteSource {
 public:
  explicit UnevenSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (at_ == bytes_.size()) return 0;
    const std::size_t step = 1 + (static_cast<std::size_t>(bytes_[at_]) * 16 + at_) % 4096;
    const std::size_t n = std::min({out.size(), step, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Counts the bytes a member gives while the engine scans them.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (failed_) return 0;
    const auto got = inner_.read(out);
    if (!got) {
      failed_ = true;  // scanned up to here, as the front end does
      return 0;
    }
    if (keep_) kept_.insert(kept_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*got));
    given_ += *got;
    return got;
  }
  bool keep_ = false;
  std::vector<std::uint8_t> kept_;
  std::uint64_t given_ = 0;

 private:
  ByteSource& inner_;
  bool failed_ = false;
};

class Null final : public FindSink {
 public:
  void on_find(const Find&) override {}
};

class Visitor final : public MemberVisitor {
 public:
  explicit Visitor(std::span<const std::uint8_t> input) : input_(input) {}

  void on_member(const Member& member, ByteSource& data) override {
    ++members;
    if (member.names.size() > 3) fail("deeper than the depth limit", member.names.size());
    CountingSource counted(data);
    counted.keep_ = member.path.empty();
    ScanOptions options;
    options.window = 4096;
    options.orders = OrderSelection::both;
    state_.reset();
    const ScanResult result = scan(state_, counted, sink_, options);
    if (result.bytes != counted.given_) fail("scanned bytes differ from the bytes given", result.bytes);
    if (member.path.empty() && (counted.kept_.size() != input_.size() ||
                                !std::equal(counted.kept_.begin(), counted.kept_.end(), input_.begin())))
      fail("the input as plain bytes is not the input", counted.kept_.size());
  }
  void on_error(const ArchiveError& error) override {
    ++errors;
    if (error.message.empty()) fail("an error without a message", errors);
  }

  std::uint64_t members = 0;
  std::uint64_t errors = 0;

 private:
  std::span<const std::uint8_t> input_;
  ScanState state_;
  Null sink_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  ArchiveLimits limits;
  limits.member_size = std::uint64_t{1} << 20;
  limits.total_size = std::uint64_t{4} << 20;
  limits.ratio = 100;
  limits.ratio_floor = std::uint64_t{64} << 10;
  limits.members = 64;
  limits.depth = 3;
  UnevenSource source(input);
  Visitor visitor(input);
  const ArchiveResult result = for_each_member(source, "fuzz", limits, visitor);
  if (result.members != visitor.members) fail("members counted wrong", result.members);
  if (result.errors != visitor.errors) fail("errors counted wrong", result.errors);
  return 0;
}
