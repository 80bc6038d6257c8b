/*
 * Matches relative paths against shell-style globs and holds the -g list that decides which walked
 * entries are taken. Each glob is first expanded by expand_braces into brace-free alternatives;
 * match then walks an alternative and the text together, recursing at each `*` and `**`.
 * PathGlobs::add stores every alternative anchored to the whole path, and accepts asks them from
 * the last added back.
 */
#include "inputs/glob.h"

#include <vector>

namespace tabscout::front {
namespace {

// Only ASCII A to Z fold; other bytes, such as those of UTF-8 names, compare as they are.
char folded(char c, bool ignore_case) {
  return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A set `[...]` at the start of `pattern`: whether it takes `c`, and its length (0: no set,
// the `[` is a character of its own).
std::size_t match_set(std::string_view pattern, char c, bool ignore_case, bool& taken) {
  std::size_t i = 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool found = false;
  bool first = true;
  for (; i < pattern.size(); ++i) {
    // A `]` right after `[` or `[!` is a member, not the end: `[]a]` holds `]` and `a`.
    if (pattern[i] == ']' && !first) {
      // A set never takes `/`, negated or not, so `[!a]` cannot cross a name boundary.
      taken = found != negated && c != '/';
      return i + 1;
    }
    first = false;
    char low = pattern[i];
    if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
    char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 2;
    }
    const char x = folded(c, ignore_case);
    found = found || (folded(low, ignore_case) <= x && x <= folded(high, ignore_case)) || (low <= c && c <= high);
  }
  // Without a closing `]` the caller matches the `[` as an ordinary character.
  return 0;
}

bool match(std::string_view p, std::string_view t, bool ignore_case) {
  while (!p.empty()) {
    if (p.starts_with("**")) {
      // `**/`: any number of whole names, none included; `**` at the end: anything.
      std::string_view rest = p.substr(2);
      if (rest.empty()) return true;
      if (rest.front() == '/') {
        rest.remove_prefix(1);
        for (std::size_t i = 0; i <= t.size(); ++i)
          if ((i == 0 || t[i - 1] == '/') && match(rest, t.substr(i), ignore_case)) return true;
        return false;
      }
      for (std::size_t i = 0; i <= t.size(); ++i)
        if (match(rest, t.substr(i), ignore_case)) return true;
      return false;
    }
    const char c = p.front();
    if (c == '*') {
      const std::string_view rest = p.substr(1);
      // `*` tries each length up to the next `/` but not past it: "*.txt" against "a/b.txt" tries
      // ".txt" on "a/b.txt" and "/b.txt", then stops.
      for (std::size_t i = 0; i <= t.size(); ++i) {
        if (match(rest, t.substr(i), ignore_case)) return true;
        if (i < t.size() && t[i] == '/') return false;
      }
      return false;
    }
    if (t.empty()) return false;
    if (c == '?') {
      if (t.front() == '/') return false;
      p.remove_prefix(1);
      t.remove_prefix(1);
      continue;
    }
    if (c == '[') {
      bool taken = false;
      if (const std::size_t length = match_set(p, t.front(), ignore_case, taken)) {
        if (!taken) return false;
        p.remove_prefix(length);
        t.remove_prefix(1);
        continue;
      }
    }
    char literal = c;
    if (c == '\\' && p.size() > 1) {
      literal = p[1];
      p.remove_prefix(1);
    }
    if (folded(literal, ignore_case) != folded(t.front(), ignore_case)) return false;
    p.remove_prefix(1);
    t.remove_prefix(1);
  }
  return t.empty();
}

// The patterns `{a,b}` stands for, in order: the first `{` that has its `}` is expanded, then
// what follows, so `{a,b}{c,d}` gives four and `{a,{b,c}}` three. Sets `[...]` and characters
// after `\` are taken as they are; a `{` without its `}` is a character of its own.
void expand_braces(std::string_view pattern, std::vector<std::string>& out) {
  std::size_t open = std::string_view::npos;
  std::size_t close = 0;
  std::vector<std::size_t> commas;
  for (std::size_t i = 0; i < pattern.size() && open == std::string_view::npos; ++i) {
    if (pattern[i] == '\\') {
      ++i;
      continue;
    }
    if (pattern[i] == '[') {
      bool taken = false;
      // The set is measured with a placeholder character only for its length, so braces inside it
      // stay literal.
      if (const std::size_t length = match_set(pattern.substr(i), 'a', false, taken)) i += length - 1;
      continue;
    }
    if (pattern[i] != '{') continue;
    int depth = 0;
    commas.clear();
    for (std::size_t j = i; j < pattern.size(); ++j) {
      if (pattern[j] == '\\') {
        ++j;
      } else if (pattern[j] == '{') {
        ++depth;
      } else if (pattern[j] == ',' && depth == 1) {
        commas.push_back(j);
      } else if (pattern[j] == '}' && --depth == 0) {
        open = i;
        close = j;
        break;
      }
    }
  }
  if (open == std::string_view::npos) {
    out.emplace_back(pattern);
    return;
  }
  const std::string_view head = pattern.substr(0, open);
  const std::string_view tail = pattern.substr(close + 1);
  std::size_t from = open + 1;
  // For "a{b,c}d", open is 1, close 5 and commas holds 3 then 5, giving "abd" and "acd", each
  // expanded again for later braces.
  commas.push_back(close);
  for (const std::size_t end : commas) {
    std::string alternative(head);
    alternative.append(pattern.substr(from, end - from));
    alternative.append(tail);
    expand_braces(alternative, out);
    from = end + 1;
  }
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text, bool ignore_case) {
  std::vector<std::string> alternatives;
  expand_braces(pattern, alternatives);
  for (const std::string& alternative : alternatives)
    if (match(alternative, text, ignore_case)) return true;
  return false;
}

void PathGlobs::add(std::string_view glob, bool ignore_case) {
  const bool exclude = glob.starts_with('!');
  if (exclude) glob.remove_prefix(1);
  std::vector<std::string> alternatives;
  expand_braces(glob, alternatives);
  for (std::string_view alternative : alternatives) {
    Glob g;
    g.ignore_case = ignore_case;
    g.exclude = exclude;
    // A lone "/" is not folder-only; "dir/" becomes the folder-only "dir", which then, holding no
    // `/`, matches at any depth.
    if (alternative.size() > 1 && alternative.ends_with('/')) {
      g.directory_only = true;
      alternative.remove_suffix(1);
    }
    if (alternative.find('/') == std::string_view::npos)
      g.pattern = "**/" + std::string(alternative);
    else
      g.pattern = std::string(alternative.starts_with('/') ? alternative.substr(1) : alternative);
    globs_.push_back(std::move(g));
  }
  has_include_ = has_include_ || !exclude;
}

bool PathGlobs::accepts(std::string_view path, bool directory) const {
  // With "*.txt" then "!secret.txt", "a/secret.txt" is left out, "a/b.txt" taken, and "a/b.bin",
  // matched by neither, left out since an include glob exists.
  for (auto it = globs_.rbegin(); it != globs_.rend(); ++it) {
    if (it->directory_only && !directory) continue;
    if (match(it->pattern, path, it->ignore_case)) return !it->exclude;
  }
  // Unmatched folders are entered, so an include glob such as "*.txt" still lets the walk reach
  // files below them.
  return directory || !has_include_;
}

}  // namespace tabscout::front
