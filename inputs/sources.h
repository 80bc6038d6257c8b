// Byte sources over open files: regular files, block devices, pipes, FIFOs, character devices
// and standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tabscout/engine.h"

namespace tabscout::front {

// An owned file descriptor, closed on destruction.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept;

 private:
  int fd_ = -1;
};

enum class FileKind : std::uint8_t {
  regular,       // a regular file whose size is known
  block_device,  // size from the device
  stream,        // a pipe, FIFO, character device, or a file of unknown size (/proc, /sys)
};

class FileSource;

// What opening a file gave: the source, or the errno that stopped it.
struct OpenResult {
  std::unique_ptr<FileSource> source;
  int error = 0;
};

// An open file read front to back with read(2), in the chunk sizes asked.
//
// The size is measured when the file is opened: a file that grows afterwards is read only to
// that size, and one that shrinks makes read() fail (its bytes would otherwise end early
// without a word). Files reporting size 0, and all files on /proc, /sys and similar kernel
// file systems, are read to their end as streams of unknown size.
class FileSource final : public ByteSource {
 public:
  // Opens a path for reading. FIFOs and character devices are opened without blocking and
  // then read blocking, as streams. A FIFO with no writer yet is read once a writer comes, to
  // the end of what that writer writes.
  static OpenResult open(const std::string& path);
  // Takes over an open descriptor. Its current offset is the source's start.
  static OpenResult adopt(FileDescriptor fd);
  // A duplicate of standard input (closing the source leaves descriptor 0 open).
  static OpenResult standard_input();

  std::optional<std::size_t> read(std::span<std::uint8_t> out) override;

  // Asked when a read, or the wait for a FIFO's writer, was interrupted by a signal: true ends
  // that read and every later one with EINTR (a program that handles Ctrl-C itself), false
  // goes on. Without it, reads go on.
  void on_interrupt(std::function<bool()> stop) { interrupted_ = std::move(stop); }

  // Reads at an offset from the start, without moving the sequential position; only for a
  // source with a known size (`seekable()`). Returns the count (0 at or past the end), or
  // nothing on a read error.
  std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

  // Moves the sequential position to an offset from the start; seekable sources only.
  bool seek(std::uint64_t offset);
  std::uint64_t position() const noexcept { return position_; }

  // The byte count measured at open, for regular files and block devices.
  std::optional<std::uint64_t> size() const noexcept { return size_; }
  bool seekable() const noexcept { return size_.has_value(); }
  FileKind kind() const noexcept { return kind_; }
  int fd() const noexcept { return fd_.get(); }
  // The descriptor's offset when adopted, where the source's offset 0 lies in the file.
  std::uint64_t origin() const noexcept { return origin_; }

  // Why the last read failed: an errno value (0 for "the file shrank"), and its text.
  int error() const noexcept { return error_; }
  int error_number() const noexcept override { return error_; }
  std::string error_text() const override { return error_text_; }

  FileSource(FileDescriptor fd, FileKind kind, std::optional<std::uint64_t> size, std::uint64_t origin);

 private:
  std::optional<std::size_t> fail(int error, std::string text);
  bool stop_on_interrupt();

  FileDescriptor fd_;
  FileKind kind_;
  std::optional<std::uint64_t> size_;
  std::uint64_t origin_;  // the descriptor's offset when adopted: the source's offset 0
  std::uint64_t position_ = 0;
  int error_ = 0;
  std::string error_text_;
  bool await_writer_ = false;  // a FIFO from which nothing was read yet: its end waits for a writer
  std::function<bool()> interrupted_;
  bool stopped_ = false;  // interrupted_ said to stop
};

// The text of an errno value, and "path: text".
std::string errno_text(int error);
std::string error_message(const std::string& path, int error);

}  // namespace tabscout::front
