#include "scan/loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace tabscout {
namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
}

std::optional<ScanBuffer> ScanBuffer::allocate(std::uint64_t file_size) noexcept {
  // Room for the padding and for aligning the start to a huge page.
  if (file_size > std::numeric_limits<std::size_t>::max() - SCAN_PADDING - 2 * HUGE_PAGE ||
      file_size > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max() / 2))
    return std::nullopt;
  const std::size_t needed = static_cast<std::size_t>(file_size) + SCAN_PADDING;
  const bool huge = needed >= HUGE_PAGE;
  const std::size_t mapping_size = huge ? needed + HUGE_PAGE : needed;
  void* mapping = mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  auto* data = static_cast<std::uint8_t*>(mapping);
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    data += (HUGE_PAGE - address % HUGE_PAGE) % HUGE_PAGE;
    // Advice only: without huge pages the buffer still works, it just loads slower.
    madvise(data, needed, MADV_HUGEPAGE);
  }
  return ScanBuffer(mapping, mapping_size, data, file_size);
}

ScanBuffer::ScanBuffer(ScanBuffer&& other) noexcept
    : mapping_(other.mapping_), mapping_size_(other.mapping_size_), data_(other.data_),
      file_size_(other.file_size_) {
  other.mapping_ = nullptr;
}

ScanBuffer::~ScanBuffer() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
}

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
  file.size_ = end;
  file.error_ = Error::none;
  return file;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

bool InputFile::read_at(std::uint64_t begin, std::span<std::uint8_t> out) const noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    // Large reads are split so that one call never exceeds what the kernel moves at once.
    const std::size_t chunk = std::min<std::size_t>(out.size() - done, std::size_t{1} << 30);
    const ssize_t got = pread(fd_, out.data() + done, chunk, static_cast<off_t>(begin + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;  // the file ended early: the rest stays zero
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace tabscout
