// A file mapped into memory for a scan in place, which spares the copy every read() makes
// (about a fifth of a scan of random bytes). Regular files only; where the system refuses a
// mapping, callers read the file instead.
//
// A file that shrinks while mapped would kill the process with SIGBUS at the first page past
// its new end. A guard installed with the first mapping puts zeros there instead and notes
// it: the scan reads zeros, as a read of a file that ended early does, and the caller reports
// the file as shrunk (shrank()). When the file's length shows that it now ends before the
// lost page, every page from there to the mapping's end is lost too: they all get zeros at
// once (lost_rest()), so that a scan can stop there rather than take one fault per page. A
// page the device fails to read raises the same signal while the file keeps its length: that
// page alone reads as zeros. The guard handles only faults inside the mappings made here and
// the ranges it was given (GuardedRange); any other SIGBUS ends the process as it would
// without it. A file that shrinks by less than a page raises no signal at all (the rest of its last page reads as zeros): shrank() also
// compares the file's length with the mapping's.
//
// Pages the scan has moved past are dropped from the process (release), so that the resident
// memory stays that of a window, not of the file (the page cache keeps them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tabscout::mapping {

// Whether the open file lies on a kernel file system (/proc, /sys and the like), whose files
// report sizes that say nothing of their content and some of whose files map device memory.
bool on_kernel_file_system(int fd) noexcept;

class MappedFile {
 public:
  // Maps the first `size` bytes of the open file `fd` read-only; nothing when the file is
  // empty or on a kernel file system, the system refuses, or too many mappings are open at
  // once. `fd` must stay open while the mapping lives: its length is looked at.
  static std::optional<MappedFile> map(int fd, std::uint64_t size) noexcept;

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const noexcept { return {base_, size_}; }
  // Drops from this process the pages that hold bytes of [from, to) and none at or past `to`
  // (a caller has passed `from` only once it passed the bytes before it on that page, or does
  // not mind: reading a page again refaults it from the page cache). Threads may release
  // parts of one mapping at once.
  void release(std::uint64_t from, std::uint64_t to) const noexcept;
  // The scan has passed `offset`: drops what lies between `released` and it once that is
  // RELEASE_STEP or more, and moves `released` on. Dropping pages in a process with threads on
  // other cores interrupts them all to flush their address caches, so it is done in steps.
  static constexpr std::uint64_t RELEASE_STEP = std::uint64_t{8} << 20;
  void passed(std::uint64_t& released, std::uint64_t offset) const noexcept {
    if (offset < released + RELEASE_STEP) return;
    release(released, offset);
    released = offset;
  }
  // Whether the mapping did not show the file's bytes throughout: the scan met a page it
  // could not have, past the file's end or one the device failed to read (the kernel signals
  // both alike), or the file is now shorter than the mapping. Asked once the scan is done.
  bool shrank() const noexcept;
  // Whether a page was lost past the file's new end, and every page after it with it: what
  // is left of the mapping reads as zeros. A scan may stop there.
  bool lost_rest() const noexcept;

 private:
  MappedFile(const std::uint8_t* base, std::size_t size, int fd, int slot) noexcept
      : base_(base), size_(size), fd_(fd), slot_(slot) {}
  const std::uint8_t* base_;
  std::size_t size_;
  int fd_;
  int slot_;  // in the guard's table of mappings, -1 once moved from
};

// Memory mapped by someone else (a buffer a caller hands in, which may map a file that
// shrinks meanwhile), covered by the guard while this lives: a page that cannot be had is
// replaced by one of zeros, readable and writable as the caller's mapping may have been, and
// lost() says so. The page of zeros stays in the caller's mapping afterwards.
class GuardedRange {
 public:
  // Uncovered when the guard cannot be installed or too many ranges are covered at once.
  explicit GuardedRange(std::span<const std::uint8_t> bytes) noexcept;
  GuardedRange(const GuardedRange&) = delete;
  GuardedRange& operator=(const GuardedRange&) = delete;
  ~GuardedRange();

  bool covered() const noexcept { return slot_ >= 0; }
  // Whether a page of the range could not be had while it was covered.
  bool lost() const noexcept;

 private:
  int slot_;
};

// How a large regular file reaches the scan: read() through a window, or mapped and scanned
// where it lies. Which is faster depends on the machine, not on the file: mapping spares the
// copy, but each page touched costs a page-table update, which some hypervisors make several
// times dearer than the copy itself. So the first file large enough to choose for is sampled
// both ways (a few MiB, once per process) and the faster way kept.
//
// TABSCOUT_INPUT=read|map in the environment forces a way (a name it does not know is
// ignored); benchmarks and the tests that compare both ways' output use it.

enum class InputPath : std::uint8_t { read, map };

// "read" or "map".
std::string_view input_path_name(InputPath path) noexcept;
std::optional<InputPath> parse_input_path(std::string_view name) noexcept;

// The way for the open regular file `fd` of `size` bytes (at least SAMPLE_BYTES long): the
// forced one, or the one measured on the first such file and kept for the process since.
// Thread-safe; a measurement that fails (the file cannot be read or mapped) chooses read.
InputPath input_path_for(int fd, std::uint64_t size) noexcept;

// The way TABSCOUT_INPUT forces, if any.
std::optional<InputPath> forced_input_path() noexcept;

// The way chosen so far in this process, if any file asked (for --stats).
std::optional<InputPath> chosen_input_path() noexcept;

// The bytes each way is timed on.
inline constexpr std::uint64_t SAMPLE_BYTES = std::uint64_t{4} << 20;

}  // namespace tabscout::mapping
