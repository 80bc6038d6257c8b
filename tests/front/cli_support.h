// Runs of the built `tabscout` from the front end's end-to-end tests: a shell script in a
// folder with the program named in the environment, standard input from /dev/null unless the
// script says otherwise, and standard error kept apart.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace tabscout::testing {

inline const std::string front_bin = TABSCOUT_FRONT_BIN;

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The script finds the program as $TABSCOUT (and $T, for short command lines).
inline Outcome shell(const std::string& cwd, const std::string& script, const std::vector<std::string>& args = {}) {
  const TempDir errors;
  const std::string err = errors.path() + "/stderr";
  std::vector<std::string> argv{"-c", "cd \"$TABSCOUT_CWD\" || exit 99; exec 2>\"$TABSCOUT_STDERR\" </dev/null; " + script,
                                "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r =
      run("/bin/sh", argv, {{"TABSCOUT", front_bin}, {"T", front_bin}, {"TABSCOUT_CWD", cwd}, {"TABSCOUT_STDERR", err}});
  return {r.out, read_text(err), r.status};
}

// `tabscout ARGS...` run in `cwd`.
inline Outcome tabscout(const std::string& cwd, const std::vector<std::string>& args) {
  return shell(cwd, "exec \"$TABSCOUT\" \"$@\"", args);
}

inline bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace tabscout::testing
