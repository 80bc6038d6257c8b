// tabscout-serial, tabscout-quiet, tabscout-trace: find implementations of cryptographic
// algorithms in one file by their constant tables. main checks the command line, opens the
// file and runs the build's scan step, which prints the report lines.
#include <cstdio>
#include <cstdlib>

#include "scanner/scan_step.h"

namespace {

// The project's version, from CMake, as tabscout --version shows it.
constexpr const char* VERSION = TABSCOUT_VERSION;

void print_usage(const char* program) {
  std::printf("Tool for identification of cryptographic algorithm implementations\n"
              "in binary images and compiled executables\n\n");
  std::printf("tabscout version %s, the tabscout developers\n", VERSION);
  std::printf("Usage: %s file\n", program);
}

[[noreturn]] void fail_open(const char* path, const char* program) {
  std::printf("Could not open file '%s'!\n", path);
  print_usage(program);
  std::exit(1);
}

// Everything the scan printed must have reached standard output; a full disk or a closed
// pipe must not pass for a completed scan.
int finish_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("tabscout: error writing standard output\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tabscout::scanner;
  // A missing program name (argc == 0) still gets the usage text.
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "tabscout";
  if (argc != 2) {
    print_usage(program);
    return 1;
  }
  const char* path = argv[1];

  InputFile file = InputFile::open(path);
  if (file.error() != InputFile::Error::none) fail_open(path, program);
#ifdef TABSCOUT_PARALLEL
  std::printf("File size : %ld bytes\n\n", static_cast<long>(file.size()));
#endif
  if (scan_step(file) == StepOutcome::read_error) {
    std::printf("Could not read file '%s'!\n", path);
    std::fflush(stdout);
    return 1;
  }
  const int status = finish_output();
#ifdef TABSCOUT_PARALLEL
  // The OpenMP runtime's idle threads spin for a while before they sleep, and its exit
  // handlers wait for them: a few milliseconds of every small scan. Nothing is left to do.
  std::_Exit(status);
#endif
  return status;
}
