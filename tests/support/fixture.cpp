#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "scan/registry.h"
#include "tests/support/support.h"

namespace tabscout::testing {

Bytes le_words(std::span<const std::uint64_t> values, std::size_t width) {
  Bytes out;
  for (auto v : values)
    for (std::size_t k = 0; k < width; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

Bytes be_words(std::span<const std::uint64_t> values, std::size_t width) {
  Bytes out;
  for (auto v : values)
    for (std::size_t k = width; k-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return out;
}

Bytes from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  Bytes out;
  for (std::size_t k = 0; k < hex.size(); k += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
  return out;
}

Bytes text(const std::string& s, bool zero_terminated) {
  Bytes out(s.begin(), s.end());
  if (zero_terminated) out.push_back(0);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes bit_reversal() {
  Bytes t(256);
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned v = i, k = 0; k < 8; ++k, v >>= 1) r = (r << 1) | (v & 1U);
    t[i] = static_cast<std::uint8_t>(r);
  }
  return t;
}

Fixture& Fixture::at(std::size_t offset, const Bytes& b) {
  if (bytes_.size() < offset + b.size()) bytes_.resize(offset + b.size(), 0x11);
  std::copy(b.begin(), b.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

DetectorResult detect(Detector find, const Bytes& file, std::size_t at) {
  // Exactly sized, so that a read past the scan buffer shows under the address sanitizer.
  std::vector<std::uint8_t> buffer(file.size() + SCAN_PADDING, 0);
  std::copy(file.begin(), file.end(), buffer.begin());
  std::array<char, MESSAGE_SIZE> msg{};
  const auto n = find(msg, std::span<const std::uint8_t>(buffer).subspan(at), at);
  return {n, std::string(msg.data(), strnlen(msg.data(), msg.size()))};
}

std::string scan_text(const Bytes& file, ScanMode mode) {
  reset_found_sets();
  std::vector<std::uint8_t> buffer(file.size() + SCAN_PADDING, 0);
  std::copy(file.begin(), file.end(), buffer.begin());
  std::array<char, MESSAGE_SIZE> msg{};
  auto head = init();
  scan_stretch({buffer, file.size()}, 0, file.size(), msg, head.get(), mode);
  std::string out;
  for (const ReportNode* n = head.get(); n != nullptr; n = n->next.get())
    out += std::string(n->text.data(), strnlen(n->text.data(), n->text.size()));
  reset_found_sets();
  return out;
}

}  // namespace tabscout::testing
