// Path globs for the files met in walked folders (-g/--glob, --iglob), read as ripgrep and
// .gitignore read them:
//   - `*` and `?` match within one name, `**` across names (`**/x`, `a/**`, `a/**/b`), `[a-z]`
//     and `[!a-z]` one character of a set, `{a,b}` either of its alternatives (which may hold
//     globs and braces of their own), and `\` takes the next character as it is;
//   - a glob without `/` matches a name at any depth; one with a `/` matches the path from
//     the walked folder on (a leading `/` only anchors it); a trailing `/` matches folders only;
//   - `!GLOB` leaves out what it matches; a left-out folder is not entered;
//   - the last glob that matches decides; when some glob is not a `!` one, a file that no
//     glob matches is left out (folders are still entered).
// Paths named on the command line are scanned whatever the globs say.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabscout::front {

class PathGlobs {
 public:
  void add(std::string_view glob, bool ignore_case = false);
  bool empty() const noexcept { return globs_.empty(); }
  // `path`: relative to the walked folder, with '/' between names.
  bool accepts(std::string_view path, bool directory) const;

 private:
  struct Glob {
    std::string pattern;  // anchored: matched against the whole relative path
    bool exclude = false;
    bool directory_only = false;
    bool ignore_case = false;
  };
  std::vector<Glob> globs_;
  bool has_include_ = false;
};

// Whether `text` matches the glob `pattern` as a whole (the syntax above, without `!`).
bool glob_matches(std::string_view pattern, std::string_view text, bool ignore_case = false);

}  // namespace tabscout::front
