// Fuzz target: scans arbitrary bytes through the real scan paths and requires them to agree.
// The reference is the plain pass (every detector at every position) over the whole input in
// one exactly sized heap buffer, so that any read past it is caught. Compared with it: the
// filtered scan of the same buffer with every probe path this processor runs, whole and cut
// into stretches, and the streaming scan through a small window fed by reads of uneven sizes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/scan_loop.h"
#include "tabscout/engine.h"

namespace {

using namespace tabscout;

// Report lines, big-endian finds marked.
class Lines final : public FindSink {
 public:
  void on_find(const Find& find) override {
    if (find.order == ByteOrder::big) text += "be ";
    text += report_line(find);
  }
  std::string text;
};

// Every probe path this processor runs, for each selection's prefilter, built once.
const std::vector<PairProbe>& probes(OrderSelection orders) {
  static const std::array<std::vector<PairProbe>, 3> all = [] {
    std::array<std::vector<PairProbe>, 3> by_selection;
    for (const auto o : {OrderSelection::little, OrderSelection::big, OrderSelection::both})
      for (ProbeKind k : {ProbeKind::scalar, ProbeKind::sse2, ProbeKind::avx2, ProbeKind::avx512})
        if (probe_supported(k))
          by_selection[static_cast<std::size_t>(o)].emplace_back(Prefilter::instance(o), k);
    return by_selection;
  }();
  return all[static_cast<std::size_t>(orders)];
}

std::string scan_buffer(const std::vector<std::uint8_t>& buffer, std::uint64_t size,
                        std::uint64_t stretches, bool plain, OrderSelection orders,
                        const PairProbe* probe = nullptr) {
  OrderSets sets;
  Lines lines;
  const Window whole{buffer, 0, size};
  for (std::uint64_t t = 0; t < stretches; ++t) {
    PositionScanner scanner(sets, lines, plain, orders, probe);
    const auto s = stretch_of(size, stretches, t);
    scanner.scan(whole, s.begin, s.end);
  }
  return lines.text;
}

// Hands the input out in pieces of 1 to 64 bytes, sized by the input's own bytes.
class UnevenSource final : public ByteSource {
 public:
  explicit UnevenSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t piece = next_ < bytes_.size() ? std::size_t{1} + bytes_[next_] % 64U : 0;
    const std::size_t n = std::min({out.size(), bytes_.size() - next_, piece});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
    next_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

std::string scan_stream(std::span<const std::uint8_t> bytes, std::size_t window, bool size_known,
                        OrderSelection orders) {
  ScanState state;
  UnevenSource source(bytes);
  Lines lines;
  ScanOptions options;
  options.window = window;
  options.orders = orders;
  if (size_known) options.size = bytes.size();
  if (scan(state, source, lines, options).status != ScanStatus::complete) std::abort();
  return lines.text;
}

void require_equal(const std::string& got, const std::string& plain, const char* what) {
  if (got == plain) return;
  std::fprintf(stderr, "%s differs from the plain pass\n--- got\n%s--- plain\n%s", what,
               got.c_str(), plain.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how many stretches the input is cut into, as 1 to 16 threads
  // would, the streaming window's size, and the byte orders: every input is scanned
  // little-endian only, as the scanner builds scan, and in the orders its byte chooses.
  const std::uint64_t stretches = 1 + data[0] % 16;
  const std::size_t window = 1 + std::size_t{data[0]} * 37;
  const OrderSelection chosen = (data[0] >> 1) % 2 == 0 ? OrderSelection::both : OrderSelection::big;
  const std::uint64_t file_size = size - 1;
  std::vector<std::uint8_t> buffer(data + 1, data + size);
  buffer.resize(file_size + SCAN_PADDING, 0);
  buffer.shrink_to_fit();
  const std::span<const std::uint8_t> input(data + 1, file_size);
  for (const OrderSelection orders : {OrderSelection::little, chosen}) {
    const std::string plain = scan_buffer(buffer, file_size, 1, true, orders);
    for (const PairProbe& probe : probes(orders))
      require_equal(scan_buffer(buffer, file_size, 1, false, orders, &probe), plain, "filtered scan");
    require_equal(scan_buffer(buffer, file_size, stretches, false, orders),
                  scan_buffer(buffer, file_size, stretches, true, orders), "filtered scan in stretches");
    require_equal(scan_stream(input, window, data[0] % 2 == 0, orders), plain, "streaming scan");
  }
  return 0;
}
