// Loading: the input file read whole into the scan buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "scan/detector.h"

namespace tabscout {

// The scan buffer: the file's bytes followed by SCAN_PADDING zero bytes. Backed by an
// anonymous mapping (zero on allocation) advised for transparent huge pages, which loads
// many times faster than 4 KiB pages.
class ScanBuffer {
 public:
  // Null when the size overflows or the memory cannot be had.
  static std::optional<ScanBuffer> allocate(std::uint64_t file_size) noexcept;

  ScanBuffer(ScanBuffer&& other) noexcept;
  ScanBuffer& operator=(ScanBuffer&&) = delete;
  ScanBuffer(const ScanBuffer&) = delete;
  ScanBuffer& operator=(const ScanBuffer&) = delete;
  ~ScanBuffer();

  std::uint64_t file_size() const noexcept { return file_size_; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data_, file_size_ + SCAN_PADDING}; }
  std::span<std::uint8_t> file_bytes() noexcept { return {data_, file_size_}; }

 private:
  ScanBuffer(void* mapping, std::size_t mapping_size, std::uint8_t* data, std::uint64_t file_size)
      : mapping_(mapping), mapping_size_(mapping_size), data_(data), file_size_(file_size) {}
  void* mapping_;
  std::size_t mapping_size_;
  std::uint8_t* data_;
  std::uint64_t file_size_;
};

// An input file opened for reading, with its length.
class InputFile {
 public:
  enum class Error { none, cannot_open, not_scannable };
  // Opens a regular file or a block device and takes its length. Anything else (a directory,
  // a FIFO, a socket, a character device) is refused at once, without blocking.
  static InputFile open(const char* path) noexcept;

  InputFile(InputFile&& other) noexcept : fd_(other.fd_), size_(other.size_), error_(other.error_) {
    other.fd_ = -1;
  }
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  Error error() const noexcept { return error_; }
  std::int64_t size() const noexcept { return size_; }

  // Reads bytes [begin, begin + out.size()) of the file into out. A file that ends early leaves
  // the rest of out as it was (zero). False on a read error.
  bool read_at(std::uint64_t begin, std::span<std::uint8_t> out) const noexcept;

 private:
  InputFile(int fd, std::int64_t size, Error error) : fd_(fd), size_(size), error_(error) {}
  int fd_;
  std::int64_t size_;
  Error error_;
};

}  // namespace tabscout
