// libarchive, loaded when an input first needs it (an archive or compressed file under -z, a
// stream carved out): linked, it and what it links (libxml2, ICU, nettle, ...) cost every run of
// the program its start-up time. Only the functions the archive walk calls are looked up.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace tabscout::front {

// The functions, named as libarchive names them.
#define TABSCOUT_ARCHIVE_FUNCTIONS(X) \
  X(archive_entry_filetype) \
  X(archive_entry_hardlink) \
  X(archive_entry_is_data_encrypted) \
  X(archive_entry_pathname) \
  X(archive_entry_pathname_utf8) \
  X(archive_entry_size) \
  X(archive_entry_size_is_set) \
  X(archive_entry_sparse_count) \
  X(archive_error_string) \
  X(archive_filter_bytes) \
  X(archive_filter_count) \
  X(archive_format) \
  X(archive_format_name) \
  X(archive_read_data_block) \
  X(archive_read_data_skip) \
  X(archive_read_free) \
  X(archive_read_new) \
  X(archive_read_next_header) \
  X(archive_read_open1) \
  X(archive_read_set_callback_data) \
  X(archive_read_set_read_callback) \
  X(archive_read_set_seek_callback) \
  X(archive_read_set_skip_callback) \
  X(archive_read_support_filter_bzip2) \
  X(archive_read_support_filter_compress) \
  X(archive_read_support_filter_gzip) \
  X(archive_read_support_filter_lz4) \
  X(archive_read_support_filter_lzip) \
  X(archive_read_support_filter_lzma) \
  X(archive_read_support_filter_rpm) \
  X(archive_read_support_filter_uu) \
  X(archive_read_support_filter_xz) \
  X(archive_read_support_filter_zstd) \
  X(archive_read_support_format_7zip) \
  X(archive_read_support_format_ar) \
  X(archive_read_support_format_cab) \
  X(archive_read_support_format_cpio) \
  X(archive_read_support_format_empty) \
  X(archive_read_support_format_iso9660) \
  X(archive_read_support_format_lha) \
  X(archive_read_support_format_rar) \
  X(archive_read_support_format_rar5) \
  X(archive_read_support_format_raw) \
  X(archive_read_support_format_tar) \
  X(archive_read_support_format_warc) \
  X(archive_read_support_format_xar) \
  X(archive_read_support_format_zip) \
  X(archive_set_error)

struct ArchiveLibrary {
#define TABSCOUT_ARCHIVE_FIELD(name) decltype(&::name) name = nullptr;
  TABSCOUT_ARCHIVE_FUNCTIONS(TABSCOUT_ARCHIVE_FIELD)
#undef TABSCOUT_ARCHIVE_FIELD
};

// The library's soname as Debian ships it.
inline constexpr const char* ARCHIVE_LIBRARY_NAME = "libarchive.so.13";

// The functions, loaded at the first call (thread-safe); null when the library or one of them
// cannot be loaded, and then `error` says why.
const ArchiveLibrary* archive_library(std::string& error);

}  // namespace tabscout::front
