// The scanner builds' input: one file, opened and sized at the start.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "mapping/mapped_file.h"
#include "tabscout/engine.h"

namespace tabscout::scanner {

// An input file opened for reading, with its length.
class InputFile {
 public:
  enum class Error { none, cannot_open, not_scannable };
  // Opens a regular file or a block device and takes its length. Anything else (a directory,
  // a FIFO, a socket, a character device) is refused at once, without blocking.
  static InputFile open(const char* path) noexcept;

  InputFile(InputFile&& other) noexcept
      : fd_(other.fd_), size_(other.size_), error_(other.error_), regular_(other.regular_) {
    other.fd_ = -1;
  }
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  Error error() const noexcept { return error_; }
  std::int64_t size() const noexcept { return size_; }

  // Reads up to out.size() bytes at `offset`; 0 where the file ends, nothing on a read error.
  std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const noexcept;

  // A regular file mapped into memory for a scan in place; nothing where that cannot be (a
  // block device, an empty file, a refusal): the file is read instead.
  std::optional<mapping::MappedFile> map() const noexcept {
    return regular_ ? mapping::MappedFile::map(fd_, static_cast<std::uint64_t>(size_)) : std::nullopt;
  }

 private:
  InputFile(int fd, std::int64_t size, Error error) : fd_(fd), size_(size), error_(error) {}
  int fd_;
  std::int64_t size_;
  Error error_;
  bool regular_ = false;
};

// The file's bytes from one offset on, read with positional reads: each scanning thread has
// its own, over the one open file.
class FileStretchSource final : public ByteSource {
 public:
  FileStretchSource(const InputFile& file, std::uint64_t begin) noexcept : file_(file), next_(begin) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  const InputFile& file_;
  std::uint64_t next_;
};

}  // namespace tabscout::scanner
