#include "inputs/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tabscout::front {

namespace {

constexpr std::string_view standard_input_name = "-";

ScanTarget failed(std::string path, int error) {
  std::string message = error_message(path, error);
  return {std::move(path), nullptr, std::move(message)};
}

ScanTarget failed(std::string path, std::string_view reason) {
  std::string message = path + ": " + std::string(reason);
  return {std::move(path), nullptr, std::move(message)};
}

ScanTarget opened(std::string path, OpenResult result) {
  if (!result.source) return failed(std::move(path), result.error);
  return {std::move(path), std::move(result.source), {}};
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The entries of a list file, read a chunk at a time.
class PathList {
 public:
  PathList(std::unique_ptr<FileSource> source, std::string name, char separator)
      : source_(std::move(source)), name_(std::move(name)), separator_(separator) {}

  // Whether reading the list failed: it gives nothing more.
  bool read_failed() const noexcept { return failed_; }

  // The next path, an error target, or nothing at the end.
  std::optional<ScanTarget> next() {
    for (;;) {
      const auto end = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(used_), buffer_.end(),
                                 static_cast<std::uint8_t>(separator_));
      if (end != buffer_.end()) {
        std::string entry(buffer_.begin() + static_cast<std::ptrdiff_t>(used_), end);
        used_ = static_cast<std::size_t>(end - buffer_.begin()) + 1;
        if (!entry.empty()) return target(std::move(entry));
        continue;
      }
      if (ended_) {
        if (used_ == buffer_.size()) return std::nullopt;
        // A last entry without its separator.
        std::string entry(buffer_.begin() + static_cast<std::ptrdiff_t>(used_), buffer_.end());
        used_ = buffer_.size();
        return target(std::move(entry));
      }
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
      used_ = 0;
      const std::size_t kept = buffer_.size();
      buffer_.resize(kept + chunk);
      const auto got = source_->read(std::span(buffer_).subspan(kept));
      buffer_.resize(kept + got.value_or(0));
      if (!got) {
        ended_ = failed_ = true;
        buffer_.clear();
        return failed(name_, source_->error_text());
      }
      if (*got == 0) ended_ = true;
    }
  }

 private:
  // A line holding a NUL names no file: the system would read it only up to the NUL.
  static ScanTarget target(std::string entry) {
    if (entry.find('\0') != std::string::npos)
      return failed(std::move(entry), "a path cannot hold a NUL byte (-0 reads a NUL-separated list)");
    return ScanTarget{std::move(entry), nullptr, {}};
  }

  static constexpr std::size_t chunk = 64 * 1024;
  std::unique_ptr<FileSource> source_;
  std::string name_;
  char separator_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace

std::optional<std::string> input_usage_error(std::span<const std::string> paths, const InputOptions& options) {
  if (options.files_from == standard_input_name &&
      std::find(paths.begin(), paths.end(), standard_input_name) != paths.end()) {
    return "standard input cannot be both the list of paths (--files-from -) and an input (-)";
  }
  return std::nullopt;
}

struct InputWalker::State {
  struct Directory {
    std::string path;
    std::vector<std::string> names;  // sorted
    std::size_t next = 0;
    dev_t device = 0;
    ino_t inode = 0;
  };

  std::vector<std::string> paths;
  InputOptions options;
  std::size_t next_path = 0;
  bool list_opened = false;
  std::optional<PathList> list;
  std::vector<Directory> walk;  // the directories from the input down to the current one

  // The next path named as an input (or an error about the list), or nothing.
  std::optional<ScanTarget> next_input() {
    if (next_path < paths.size()) return ScanTarget{paths[next_path++], nullptr, {}};
    if (!options.files_from) return std::nullopt;
    if (!list_opened) {
      list_opened = true;
      const std::string& name = *options.files_from;
      OpenResult opened_list =
          name == standard_input_name ? FileSource::standard_input() : FileSource::open(name);
      if (!opened_list.source) return failed(name, opened_list.error);
      list.emplace(std::move(opened_list.source), name, options.list_nul_separated ? '\0' : '\n');
    }
    if (!list) return std::nullopt;
    auto entry = list->next();
    if (!entry || list->read_failed()) list.reset();  // a list that failed once is done
    return entry;
  }

  // ::open, waiting for a descriptor as the options say (see InputOptions) rather than fail
  // for want of one.
  int open_file(const std::string& path, int flags) {
    for (;;) {
      const int fd = ::open(path.c_str(), flags);
      if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !options.wait_for_descriptor) return fd;
      const int error = errno;
      if (!options.wait_for_descriptor()) {
        errno = error;
        return -1;
      }
    }
  }

  // A path named as an input: links followed, streams allowed.
  std::optional<ScanTarget> visit_input(std::string path) {
    if (path == standard_input_name) {
      if (options.files_from == standard_input_name) {
        return failed(std::move(path), "standard input is already the list of paths");
      }
      return opened(std::move(path), FileSource::standard_input());
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    FileDescriptor fd(open_file(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return failed(std::move(path), errno);
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return failed(std::move(path), errno);
    if (S_ISDIR(info.st_mode)) return enter_directory(std::move(path), std::move(fd));
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
      return failed(std::move(path), "not a file, device or directory");
    }
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failed(std::move(path), errno);
    return opened(std::move(path), FileSource::adopt(std::move(fd)));
  }

  // The path of an entry from the walked folder on, as the globs see it.
  std::string_view relative(std::string_view path) const {
    const std::string& root = walk.front().path;
    return path.substr(std::min(path.size(), root.size() + (root.ends_with('/') ? 0 : 1)));
  }

  // An entry met in a walked directory: regular files and directories only.
  std::optional<ScanTarget> visit_entry(std::string path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return failed(std::move(path), errno);
    if (S_ISLNK(info.st_mode)) {
      if (!options.follow_links) return std::nullopt;
      if (stat(path.c_str(), &info) != 0) return failed(std::move(path), errno);
    }
    if (!options.globs.empty() && !options.globs.accepts(relative(path), S_ISDIR(info.st_mode))) return std::nullopt;
    const int no_follow = options.follow_links ? 0 : O_NOFOLLOW;
    if (S_ISDIR(info.st_mode)) {
      FileDescriptor fd(open_file(path, O_RDONLY | O_CLOEXEC | O_DIRECTORY | no_follow));
      if (!fd.valid()) return failed(std::move(path), errno);
      return enter_directory(std::move(path), std::move(fd));
    }
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    // O_NONBLOCK and the check after opening: the entry may have been replaced by a FIFO.
    FileDescriptor fd(open_file(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | no_follow));
    if (!fd.valid()) return failed(std::move(path), errno);
    if (fstat(fd.get(), &info) != 0) return failed(std::move(path), errno);
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failed(std::move(path), errno);
    OpenResult file = FileSource::adopt(std::move(fd));
    if (file.source && options.take_walked_file && !options.take_walked_file(*file.source)) return std::nullopt;
    return opened(std::move(path), std::move(file));
  }

  // Reads a directory's names and puts it on the walk; an error target if it cannot be read
  // whole (the names read so far are still walked).
  std::optional<ScanTarget> enter_directory(std::string path, FileDescriptor fd) {
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return failed(std::move(path), errno);
    // A directory inside itself (a link loop, or a bind mount): its first visit walks it.
    const bool inside_itself = std::any_of(walk.begin(), walk.end(), [&](const Directory& d) {
      return d.device == info.st_dev && d.inode == info.st_ino;
    });
    if (inside_itself) return std::nullopt;
    DIR* stream = fdopendir(fd.get());
    if (stream == nullptr) return failed(std::move(path), errno);
    fd.release();  // the stream owns it now
    Directory directory{path, {}, 0, info.st_dev, info.st_ino};
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(stream);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") directory.names.emplace_back(name);
    }
    closedir(stream);
    std::sort(directory.names.begin(), directory.names.end());
    walk.push_back(std::move(directory));
    if (error != 0) return failed(std::move(path), error);
    return std::nullopt;
  }

  std::optional<ScanTarget> next() {
    for (;;) {
      if (!walk.empty()) {
        Directory& directory = walk.back();
        if (directory.next == directory.names.size()) {
          walk.pop_back();
          continue;
        }
        std::string path = join_path(directory.path, directory.names[directory.next++]);
        if (auto target = visit_entry(std::move(path))) return target;
        continue;
      }
      auto input = next_input();
      if (!input) return std::nullopt;
      if (!input->error.empty()) return input;
      if (auto target = visit_input(std::move(input->path))) return target;
    }
  }
};

InputWalker::InputWalker(std::vector<std::string> paths, InputOptions options)
    : state_(std::make_unique<State>()) {
  state_->paths = std::move(paths);
  state_->options = std::move(options);
}

InputWalker::~InputWalker() = default;

std::optional<ScanTarget> InputWalker::next() { return state_->next(); }

}  // namespace tabscout::front
