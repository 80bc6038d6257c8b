#include "scanner/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tabscout::scanner {

InputFile InputFile::open(const char* path) noexcept {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return InputFile(-1, -1, Error::cannot_open);
  InputFile file(fd, -1, Error::not_scannable);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) return file;
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0 || lseek(fd, 0, SEEK_SET) != 0) return file;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return file;
  // Streamed front to back once: the kernel may read ahead further and drop pages behind.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file.size_ = end;
  file.error_ = Error::none;
  file.regular_ = S_ISREG(info.st_mode);
  return file;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::size_t> InputFile::read_at(std::uint64_t offset,
                                              std::span<std::uint8_t> out) const noexcept {
  // One call never asks for more than the kernel moves at once.
  const std::size_t chunk = std::min<std::size_t>(out.size(), std::size_t{1} << 30);
  while (true) {
    const ssize_t got = pread(fd_, out.data(), chunk, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<std::size_t> FileStretchSource::read(std::span<std::uint8_t> out) {
  const auto got = file_.read_at(next_, out);
  if (got) next_ += *got;
  return got;
}

}  // namespace tabscout::scanner
