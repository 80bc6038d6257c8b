// Archives and compressed streams, read through libarchive, member by member, as streams:
// nothing is unpacked to disk and no member is held whole in memory.
//
//   class Scanner : public MemberVisitor {
//     void on_member(const Member& m, ByteSource& data) override { scan data, name m }
//     void on_error(const ArchiveError& e) override { report e.text() }
//   };
//   ArchiveResult r = for_each_member(*target.source, target.path, limits, scanner);
//
// What an input becomes:
//   - An archive (zip and its kin jar/apk, tar, cpio, ar and so deb, 7-Zip, ISO 9660, cab,
//     rar, lha, xar, warc), possibly under compression filters (gzip, bzip2, xz, lzma, lzip,
//     zstd, lz4, compress, uuencode): each regular-file member is delivered. Directories,
//     links and devices in it are not.
//   - A compressed stream that holds no archive (file.gz): one member, the decompressed bytes,
//     named as gzip -d would name the file ("file.gz" -> "file", "x.tgz" -> "x.tar"), or "data"
//     when the name has no compression suffix.
//   - Anything else, an empty input, and an executable (ELF, PE or Mach-O, which may carry an
//     archive as a self-extractor but is itself what is to be scanned): delivered once as
//     plain bytes with an empty member path, unread before. When the input is a seekable file
//     the member's `file` is that file itself, at its start.
//   - An input whose format is recognised but whose first header cannot be read (damaged, or a
//     plain file that only looked like an archive): an error, and then the input is delivered
//     as plain bytes after all, if the bytes read so far could be kept (1 MiB at most on a
//     stream; any amount from a seekable file). Under compression, the decompressed stream
//     is delivered instead, as for a compressed non-archive (gzipped zeros read as an empty
//     tar archive, so they too are delivered this way, without an error).
// Embedded streams (`ArchiveLimits::carve`): plain bytes as above (an executable, a firmware
// image, a member or decompressed stream that is neither archive nor compressed) are searched for
// gzip, xz, LZMA-alone, zstd, bzip2 and lz4 streams starting at any offset, after they were
// delivered. Each start whose header passes strict checks and that decodes is opened as a member
// named after its container, its offset there and its format ("fw.bin@0x1a2000.lzma"), and that
// member is itself opened as above, one level down (so the depth limit bounds the recursion).
// A start that does not decode is passed over silently, as is damage or trailing data after a
// stream's first bytes decoded: the member ends there. Starts inside a stream opened are not
// tried again. Bytes that are not a seekable file are kept in memory for this, 256 MiB at most;
// streams starting past that are not found.
// The mtree format is never read: its "members" name files on the local disk.
//
// Nesting: each member is itself opened as above, up to `ArchiveLimits::depth` containers deep;
// a member at the deepest level is delivered as plain bytes without looking inside. 7-Zip
// archives can be read only from a seekable file: a 7-Zip member of another container, or one
// on standard input, gives an error and is scanned as plain bytes (if its start can be kept).
//
// Member paths: the names from the outermost container inward, joined with "!", and each name
// written with "\!" for a "!" and "\\" for a "\" inside it, so a path splits back into its
// names unambiguously. The input `outer.zip` holding `inner.tar.gz` holding `lib/x.so` gives
// the member path "inner.tar.gz!lib/x.so"; a report names it "outer.zip!inner.tar.gz!lib/x.so"
// (see `display_name`).
//
// Errors (ArchiveError, through MemberVisitor::on_error; the walk goes on where it can):
//   - an encrypted member: not read, the next one follows;
//   - damaged data in a member: its source fails (the bytes read before stand), then the next
//     member where the format allows it, else the rest of the container is given up;
//   - a decompression bomb: a member stops at the limit (its source fails there) and the rest
//     of its container is not read; past the whole-input limits the whole input stops;
//   - a read error of the input itself.
// A member source that fails because a container beneath it stopped gives one error only, the
// one naming the container member that stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/sources.h"
#include "tabscout/engine.h"

namespace tabscout::front {

// Bounds on what one input may expand into. Sizes count bytes as delivered, decompressed.
struct ArchiveLimits {
  // One member's bytes, applied while its container expands (more bytes out than read in):
  // members of a plain tar, ar, cpio or ISO image and stored zip members are never stopped.
  std::uint64_t member_size = std::uint64_t{4} << 30;
  // Bytes out per byte read in, for one container (cumulated over its members so far) and for
  // the whole input (the bytes delivered against the input's bytes); checked once the bytes
  // out exceed `ratio_floor`.
  std::uint64_t ratio = 1000;
  std::uint64_t ratio_floor = std::uint64_t{8} << 20;
  // All members of the input together, nested ones included; as for member_size, applied
  // only while the input expands.
  std::uint64_t total_size = std::uint64_t{64} << 30;
  // Members met in the input, nested ones included (a zip of zips stops here).
  std::uint64_t members = 100'000;
  // Containers opened inside one another, the input being the first.
  unsigned depth = 4;
  // Also open the compressed streams embedded at any offset of plain bytes (see above).
  bool carve = false;
};

struct Member {
  std::string_view container;      // the input's name, as passed in
  std::vector<std::string> names;  // member names from the outermost container inward; empty for the input itself
  std::string path;                // `names` joined (see above); empty for the input itself
  std::optional<std::uint64_t> size;  // the byte count the container states, when it does
  FileSource* file = nullptr;      // the input itself, at its start, when it is delivered as plain bytes and seekable
};

struct ArchiveError {
  std::string container;  // the input's name
  std::string member;     // the member path; empty when about the input as a whole
  std::string message;

  std::string text() const;  // "container!member: message", or "container: message"
};

class MemberVisitor {
 public:
  virtual ~MemberVisitor() = default;
  // One member's bytes. Read as much of `data` as wanted; what is left is read past (within the
  // limits). `data` fails on a read error or at a limit; on_error then names the cause.
  virtual void on_member(const Member& member, ByteSource& data) = 0;
  virtual void on_error(const ArchiveError& error) = 0;
};

struct ArchiveResult {
  std::uint64_t members = 0;  // on_member calls
  std::uint64_t errors = 0;   // on_error calls
};

// Walks an input: an open file (seekable ones allow 7-Zip and the zip central directory, and
// rewinding for plain delivery), or any byte stream.
ArchiveResult for_each_member(FileSource& input, std::string_view container, const ArchiveLimits& limits,
                              MemberVisitor& visitor);
ArchiveResult for_each_member(ByteSource& input, std::string_view container, const ArchiveLimits& limits,
                              MemberVisitor& visitor);

// Joins member names as described above; and splits a member path back into its names.
std::string join_member_path(std::span<const std::string> names);
std::vector<std::string> split_member_path(std::string_view path);
// "container!path", or the container alone for an empty path.
std::string display_name(std::string_view container, std::string_view member_path);
// The name of a compressed file once decompressed, after `filters` compression suffixes at
// most, as gzip -d names it: "dir/file.gz" -> "file", "a.tgz" -> "a.tar"; "data" if no suffix.
std::string decompressed_name(std::string_view compressed_name, unsigned filters = 1);

}  // namespace tabscout::front
