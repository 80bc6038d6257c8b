// Fuzz target: the definition parser on any bytes. A file either gives one CatalogueError or
// a catalogue; a catalogue then scans the input's own bytes, filtered and plain, and both
// passes must agree (the data trial behind the prefilter and probe, on tables the fuzzer made).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tabscout/engine.h"

namespace {

class Bytes final : public tabscout::ByteSource {
 public:
  explicit Bytes(std::span<const std::uint8_t> b) : bytes_(b) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min(out.size(), bytes_.size() - next_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
    next_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

class Lines final : public tabscout::FindSink {
 public:
  void on_find(const tabscout::Find& find) override {
    text += tabscout::report_line(find);
    text += find.order == tabscout::ByteOrder::big ? "be\n" : "le\n";
  }
  std::string text;
};

std::string scan_text(const tabscout::Catalogue& catalogue, std::span<const std::uint8_t> bytes, bool plain) {
  tabscout::ScanState state(catalogue);
  Bytes source(bytes);
  Lines lines;
  tabscout::ScanOptions options;
  options.orders = tabscout::OrderSelection::both;
  options.plain = plain;
  options.size = bytes.size();
  tabscout::scan(state, source, lines, options);
  return lines.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::pair<std::string, std::string>> texts{
      {"fuzz.def", std::string(reinterpret_cast<const char*>(data), size)}};
  std::unique_ptr<const tabscout::Catalogue> catalogue;
  try {
    catalogue = tabscout::Catalogue::with_texts(texts);
  } catch (const tabscout::CatalogueError& e) {
    if (std::string(e.what()).empty()) std::abort();
    return 0;
  }
  const std::span<const std::uint8_t> bytes(data, size);
  if (scan_text(*catalogue, bytes, false) != scan_text(*catalogue, bytes, true)) std::abort();
  return 0;
}
