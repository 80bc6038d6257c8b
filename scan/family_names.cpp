// What a name given to select families stands for: a family's own name, an algorithm's, a
// curve's, a numbered generation, "ecc"; and the names near one that stands for nothing.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tabscout/engine.h"

namespace tabscout {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// A name compared without case and punctuation: "SHA-512/256" -> "sha512256".
std::string folded(std::string_view text) {
  std::string out;
  for (const char c : lower(text))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of edits from one name to the other: a character added, removed or changed, or
// two neighbours swapped ("sah1" is one swap from "sha1").
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::size_t> family_names_for(const Catalogue& catalogue, std::string_view name) {
  const auto families = catalogue.families();
  const std::string wanted = folded(name);
  if (wanted.empty()) {
    if (const auto index = catalogue.family_index(lower(name))) return {*index};
    return {};
  }
  // A numbered generation the catalogue has no algorithm of, between two it has (sha2, between
  // SHA-1 and SHA-3): the stem's algorithms numbered by a size of three digits or more.
  std::string stem;
  if (wanted.size() >= 2 && all_digits(wanted.substr(wanted.size() - 1)) &&
      !all_digits(wanted.substr(wanted.size() - 2, 1))) {
    const std::string candidate = wanted.substr(0, wanted.size() - 1);
    const char generation = wanted.back();
    const auto named = [&](char digit) {
      for (const FamilyInfo& family : families)
        for (const TableInfo& table : family.tables)
          if (folded(table.algorithm) == candidate + digit) return true;
      return false;
    };
    if (generation > '0' && generation < '9' && named(static_cast<char>(generation - 1)) &&
        named(static_cast<char>(generation + 1)))
      stem = candidate;
  }
  // Elliptic-curve cryptography: every family holding a curve's parameters.
  const bool curves = wanted == "ecc" || wanted == "ec";
  std::vector<std::size_t> exact;
  std::vector<std::size_t> generation;
  // A family's own name and an algorithm's both count, each without case or punctuation: "des"
  // and "D-E-S" stand for the family des and every family holding DES's tables alike.
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const FamilyInfo& family = families[i];
    if (folded(family.name) == wanted) named.push_back(i);
    bool is_exact = folded(family.algorithm) == wanted;
    bool in_generation = false;
    for (const TableInfo& table : family.tables) {
      const std::string curve = folded(table.facts.curve.substr(table.facts.curve.find('/') + 1));
      is_exact = is_exact || folded(table.algorithm) == wanted || (!curve.empty() && curve == wanted) ||
                 (curves && !table.facts.curve.empty());
      const std::string algorithm = folded(table.algorithm);
      in_generation = in_generation || (!stem.empty() && algorithm.starts_with(stem) &&
                                        algorithm.size() >= stem.size() + 3 && all_digits(algorithm.substr(stem.size())));
    }
    if (is_exact) exact.push_back(i);
    if (in_generation) generation.push_back(i);
  }
  std::vector<std::size_t> chosen = exact.empty() ? generation : exact;
  chosen.insert(chosen.end(), named.begin(), named.end());
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  return chosen;
}

std::vector<std::string> family_suggestions(const Catalogue& catalogue, std::string_view name) {
  const std::string wanted = lower(name);
  // A few edits for a long name, one for a short one: "sah1" is sha1, "rc4" is no "rc2".
  const std::size_t allowed = std::max<std::size_t>(1, wanted.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const FamilyInfo& family : catalogue.families()) {
    const std::size_t distance = edit_distance(wanted, family.name);
    if (distance <= allowed) near.emplace_back(distance, family.name);
  }
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& [distance, family] : near)
    if (out.size() < 3) out.push_back(family);
  return out;
}

}  // namespace tabscout
