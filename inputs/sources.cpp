/*
 * Wraps open descriptors as byte sources. open and standard_input obtain a descriptor and hand it
 * to adopt, which gives non-empty regular files outside kernel file systems and block devices a
 * known size, and everything else the stream kind. read then reads sequentially, clipped to that
 * size, waiting out writerless FIFOs, non-blocking descriptors and signals; read_at and seek count
 * offsets from the adopted origin.
 */
#include "inputs/sources.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mapping/mapped_file.h"

namespace tabscout::front {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // Self-assignment is skipped, or the descriptor would be closed and then taken back as its
    // own.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() noexcept { return std::exchange(fd_, -1); }

std::string errno_text(int error) {
  std::array<char, 256> buffer{};
  // The GNU strerror_r: thread-safe, returns the text (not always in `buffer`).
  return strerror_r(error, buffer.data(), buffer.size());
}

std::string error_message(const std::string& path, int error) { return path + ": " + errno_text(error); }

namespace {

bool clear_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

FileSource::FileSource(FileDescriptor fd, FileKind kind, std::optional<std::uint64_t> size, std::uint64_t origin)
    : fd_(std::move(fd)), kind_(kind), size_(size), origin_(origin) {}

OpenResult FileSource::open(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly forever.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return {nullptr, errno};
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return {nullptr, errno};
  if (S_ISDIR(info.st_mode)) return {nullptr, EISDIR};
  if (!clear_nonblocking(fd.get())) return {nullptr, errno};
  return adopt(std::move(fd));
}

OpenResult FileSource::standard_input() {
  // The duplicate lands at 3 or above, so it never takes 0, 1 or 2, even when one of them is
  // closed.
  FileDescriptor fd(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!fd.valid()) return {nullptr, errno};
  return adopt(std::move(fd));
}

OpenResult FileSource::adopt(FileDescriptor fd) {
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return {nullptr, errno};
  if (S_ISDIR(info.st_mode)) return {nullptr, EISDIR};

  FileKind kind = FileKind::stream;
  std::optional<std::uint64_t> full_size;
  // A regular file reporting size 0 stays a stream and is read until read() returns 0.
  if (S_ISREG(info.st_mode) && info.st_size > 0 && !mapping::on_kernel_file_system(fd.get())) {
    kind = FileKind::regular;
    full_size = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISBLK(info.st_mode)) {
    std::uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0) {
      kind = FileKind::block_device;
      full_size = bytes;
    }
  }

  std::uint64_t origin = 0;
  std::optional<std::uint64_t> size;
  if (full_size) {
    const off_t offset = lseek(fd.get(), 0, SEEK_CUR);
    if (offset < 0) return {nullptr, errno};
    origin = static_cast<std::uint64_t>(offset);
    // A 1000-byte file adopted at offset 300 gets origin 300 and size 700; an offset past the end
    // gives size 0 instead of wrapping.
    size = *full_size - std::min(origin, *full_size);
    // Advice only: a failure changes nothing.
    posix_fadvise(fd.get(), offset, 0, POSIX_FADV_SEQUENTIAL);
  }
  auto source = std::make_unique<FileSource>(std::move(fd), kind, size, origin);
  source->await_writer_ = S_ISFIFO(info.st_mode);
  return {std::move(source), 0};
}

std::optional<std::size_t> FileSource::fail(int error, std::string text) {
  error_ = error;
  error_text_ = std::move(text);
  return std::nullopt;
}

bool FileSource::stop_on_interrupt() {
  // stopped_ stays set, so every later read fails at once with EINTR; with no callback it never
  // stops.
  stopped_ = interrupted_ && interrupted_();
  return stopped_;
}

std::optional<std::size_t> FileSource::read(std::span<std::uint8_t> out) {
  if (stopped_) return fail(EINTR, errno_text(EINTR));
  std::size_t wanted = out.size();
  // position_ never passes *size_, so a known size caps the read at what is left, and 0 reports
  // the end without a system call.
  if (size_) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *size_ - position_));
  if (wanted == 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_.get(), out.data(), wanted);
    if (got > 0) {
      position_ += static_cast<std::uint64_t>(got);
      await_writer_ = false;
      return static_cast<std::size_t>(got);
    }
    if (got == 0 && await_writer_) {
      // No writer has come yet. poll() tells when one has written, or has come and gone
      // without writing (POLLHUP, which a FIFO shows only once a writer has been there).
      pollfd ready{fd_.get(), POLLIN, 0};
      if (poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) return fail(errno, errno_text(errno));
        if (stop_on_interrupt()) return fail(EINTR, errno_text(EINTR));
      }
      // Once revents is set the flag drops and the next read's 0 ends the stream; after a signal
      // that does not stop, revents is still 0 and the wait starts over.
      if (ready.revents != 0) await_writer_ = false;
      continue;
    }
    if (got == 0) {
      if (size_) {
        // Here position_ is below *size_, since wanted was not 0: a 1000-byte file cut to 600
        // fails with "ended at byte 600 of the 1000".
        return fail(0, "the file shrank while being read: it ended at byte " + std::to_string(position_) +
                           " of the " + std::to_string(*size_) + " it had when opened");
      }
      return 0;
    }
    if (errno == EINTR) {
      if (stop_on_interrupt()) return fail(EINTR, errno_text(EINTR));
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor left non-blocking by whoever handed it over (standard input): wait.
      pollfd ready{fd_.get(), POLLIN, 0};
      // A poll failure other than EINTR falls through, and poll's errno is reported as the read
      // error.
      if (poll(&ready, 1, -1) >= 0) continue;
      if (errno == EINTR) {
        if (stop_on_interrupt()) return fail(EINTR, errno_text(EINTR));
        continue;
      }
    }
    const int error = errno;
    return fail(error, errno_text(error));
  }
}

std::optional<std::size_t> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // pread leaves the descriptor offset and position_ alone: with origin 300 and size 700,
  // read_at(650) for 100 bytes reads 50 at file offset 950.
  if (!size_ || offset >= *size_) return 0;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), *size_ - offset));
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t got = ::pread(fd_.get(), out.data() + done, wanted - done,
                                static_cast<off_t>(origin_ + offset + done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      // The file ended before the size measured at open; the short count is returned, not an
      // error.
      break;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  return done;
}

bool FileSource::seek(std::uint64_t offset) {
  if (!size_ || offset > *size_) return false;
  if (lseek(fd_.get(), static_cast<off_t>(origin_ + offset), SEEK_SET) < 0) return false;
  position_ = offset;
  return true;
}

}  // namespace tabscout::front
