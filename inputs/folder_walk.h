// The command line's inputs turned into scan targets, one at a time.
//
//   InputOptions options;                 // -L, --files-from, -0
//   if (auto problem = input_usage_error(paths, options)) { usage error }
//   InputWalker walker(paths, options);
//   while (auto target = walker.next()) {
//     if (!target->source) { report target->error; continue; }
//     scan *target->source, named target->path
//   }
//
// Order: the paths as given, then the paths of the list file. A directory is walked depth
// first, the entries of each directory in byte order of their names, a subdirectory's
// entries where its name sorts. A directory is read when the walk enters it, so the walk
// holds the names of the directories on its current path only.
//
// What becomes a target:
//   - "-": standard input, read as a stream (a duplicate of descriptor 0).
//   - A path named as an input (symbolic links followed): a regular file or block device (size
//     known), or a FIFO or character device (read to its end as a stream; opening a FIFO does
//     not wait for a writer, reading it does). A directory is walked.
//   - In a walked directory: regular files only. FIFOs, sockets and devices, character or
//     block, are skipped silently (a device is scanned only when named). Symbolic links are
//     skipped unless `follow_links` is set; then they are followed (a file reached through two
//     paths is scanned under each), except into a directory that is already being walked
//     above the link (same device and inode), which keeps link loops finite.
//   - A path that cannot be opened or read gives a target with `error` ("path: reason") and
//     the walk goes on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inputs/glob.h"
#include "inputs/sources.h"

namespace tabscout::front {

struct InputOptions {
  bool follow_links = false;              // -L: follow symbolic links met in walked directories
  std::optional<std::string> files_from;  // --files-from: a file of paths; "-" for standard input
  bool list_nul_separated = false;        // -0: the list's paths end with NUL, not newline
  PathGlobs globs;                        // -g: which entries of walked folders are taken
  // Called when an open fails for want of a descriptor (EMFILE, ENFILE): waits until the
  // caller has closed one of its files and returns true, and the open is tried again; false
  // when it holds none open, and the path is then an error as any other.
  std::function<bool()> wait_for_descriptor;
  // -t: whether a regular file met in a walked folder, open at its start, is taken; every one
  // when empty. It may read the file with read_at.
  std::function<bool(const FileSource&)> take_walked_file = {};
};
// A list holds one path per line (or per NUL with -0); empty entries are skipped. Every entry is
// a path as written: "-" in a list is a file named "-", not standard input.

// The inputs as given contradict each other: standard input cannot be both the list of paths
// and an input. Returns the message, or nothing when they are fine.
std::optional<std::string> input_usage_error(std::span<const std::string> paths, const InputOptions& options);

// One thing to scan, or why it cannot be scanned.
struct ScanTarget {
  std::string path;                     // as given, or as walked ("dir/sub/file"); "-" for standard input
  std::unique_ptr<FileSource> source;   // open, at its start; null when `error` is set
  std::string error;                    // "path: reason" when the input cannot be opened or read
};

class InputWalker {
 public:
  explicit InputWalker(std::vector<std::string> paths, InputOptions options = {});
  ~InputWalker();
  InputWalker(const InputWalker&) = delete;
  InputWalker& operator=(const InputWalker&) = delete;

  // The next target, or nothing once every input is done.
  std::optional<ScanTarget> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tabscout::front
