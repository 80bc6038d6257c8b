#include "tests/code/definitions.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tabscout::code::testing {

namespace {
std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}
std::vector<std::uint64_t> numbers(const std::string& s) {
  std::vector<std::uint64_t> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(std::stoull(w, nullptr, 0));
  return out;
}
std::string unquote(const std::string& s) { return s.size() >= 2 && s.front() == '"' ? s.substr(1, s.size() - 2) : s; }
}  // namespace

std::vector<CodeSet> read_code_sets(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<CodeSet> sets;
  std::string algorithm, key, line;
  bool in_code = false;
  const auto apply = [&](const std::string& k, const std::string& v) {
    if (!in_code) {
      if (k == "algorithm") algorithm = unquote(v);
      return;
    }
    CodeSet& s = sets.back();
    if (k == "width") s.bits = static_cast<std::uint8_t>(std::stoul(v));
    if (k == "members") s.members = numbers(v);
    if (k == "need") s.need = std::stoul(v);
    if (k == "span") s.span = std::stoull(v);
    if (k == "telling") s.telling = numbers(v);
  };
  std::string value;
  const auto flush = [&] {
    if (!key.empty()) apply(key, trim(value));
    key.clear();
    value.clear();
  };
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::string t = trim(line);
    if (t.empty()) continue;
    if (t.front() == '[') {
      flush();
      in_code = t.rfind("[code ", 0) == 0;
      if (in_code) {
        CodeSet s;
        s.label = unquote(trim(t.substr(6, t.size() - 7)));
        s.algorithm = algorithm;
        sets.push_back(std::move(s));
      }
      continue;
    }
    if (const auto eq = t.find('='); eq != std::string::npos) {
      flush();
      key = trim(t.substr(0, eq));
      value = t.substr(eq + 1);
    } else {
      value += " " + t;
    }
  }
  flush();
  return sets;
}

std::vector<CodeSet> builtin_code_sets() { return read_code_sets(TABSCOUT_CODE_DEFINITIONS); }

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tabscout::code::testing
