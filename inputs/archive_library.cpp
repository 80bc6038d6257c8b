/*
 * Loads libarchive with dlopen on first request and resolves each listed function by name into an
 * ArchiveLibrary table; that table, or the reason it could not be filled, is computed once and
 * returned on every later call.
 */
#include "inputs/archive_library.h"

#include <dlfcn.h>

namespace tabscout::front {

namespace {

struct Loaded {
  ArchiveLibrary functions;
  std::string error;  // empty when every function was found
};

Loaded load() {
  Loaded loaded;
  // Never closed: the library stays for the process's life, as a linked one would.
  void* handle = dlopen(ARCHIVE_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = std::string("cannot load ") + ARCHIVE_LIBRARY_NAME + " (" + (why != nullptr ? why : "not found") +
                   "), which reads archives and compressed streams; install libarchive13";
    return loaded;
  }
// dlsym fills each typed field; only the first missing name is recorded, but the lookup goes on
// for the rest, and any recorded error makes the whole table unavailable.
#define TABSCOUT_ARCHIVE_LOAD(name)                                                                   \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                \
  if (loaded.functions.name == nullptr && loaded.error.empty())                                      \
    loaded.error = std::string(ARCHIVE_LIBRARY_NAME) + " has no " #name ", which reading archives needs";
  TABSCOUT_ARCHIVE_FUNCTIONS(TABSCOUT_ARCHIVE_LOAD)
#undef TABSCOUT_ARCHIVE_LOAD
  return loaded;
}

}  // namespace

const ArchiveLibrary* archive_library(std::string& error) {
  // A function-local static, so load runs once even when the first calls are concurrent; a failure
  // is never retried.
  static const Loaded loaded = load();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace tabscout::front
