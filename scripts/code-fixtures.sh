#!/usr/bin/env bash
# Rebuilds tests/code/fixtures/: each reference implementation of tests/code/ref/ compiled as a
# small object file for every instruction set the code decoders handle, at -O0, -O2 and -Os,
# with Debian's cross compilers, and at -O2 with clang for the same targets. Debug info and comments are stripped to keep the files small.
#   scripts/code-fixtures.sh [--install] [NAME...]
#   (--install: apt-get the compilers first; NAMEs: rebuild only tests/code/ref/NAME.c's objects)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ref=$root/tests/code/ref
out=$root/tests/code/fixtures
# arch name (as the tests read it) | binutils prefix | extra flags
targets=(
  "x86_64||-m64"
  "i686|i686-linux-gnu-|"
  "aarch64|aarch64-linux-gnu-|"
  "arm|arm-linux-gnueabihf-|-marm"
  "thumb|arm-linux-gnueabihf-|-mthumb"
  "riscv64|riscv64-linux-gnu-|"
  "mips|mips-linux-gnu-|"
  "mipsel|mipsel-linux-gnu-|"
  "ppc|powerpc-linux-gnu-|"
  "ppc64le|powerpc64le-linux-gnu-|"
  "s390x|s390x-linux-gnu-|"
)
install=0
if [ "${1:-}" = "--install" ]; then install=1; shift; fi
sources=()
for name in "$@"; do sources+=("$ref/$name.c"); done
if [ ${#sources[@]} -eq 0 ]; then sources=("$ref"/*.c); fi
if [ $install = 1 ]; then
  # gcc-multilib conflicts with the cross compilers on Debian: i686 code comes from the i686 cross gcc.
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gcc gcc-i686-linux-gnu gcc-aarch64-linux-gnu \
    gcc-arm-linux-gnueabihf gcc-riscv64-linux-gnu gcc-mips-linux-gnu gcc-mipsel-linux-gnu \
    gcc-powerpc-linux-gnu gcc-powerpc64le-linux-gnu gcc-s390x-linux-gnu clang >/dev/null
fi
python3 "$root/scripts/code-families.py" --check
mkdir -p "$out"
if [ $# -eq 0 ]; then rm -f "$out"/*.o; fi
for t in "${targets[@]}"; do
  IFS='|' read -r arch prefix flags <<<"$t"
  cc=${prefix}gcc
  for level in O0 O2 Os; do
    for src in "${sources[@]}"; do
      name=$(basename "$src" .c)
      obj=$out/$arch-$level-$name.o
      # shellcheck disable=SC2086
      $cc -std=c99 -$level $flags -g0 -fno-asynchronous-unwind-tables -fno-ident -I"$ref" -c "$src" -o "$obj"
      "${prefix}strip" --strip-debug -R .comment -R .note.GNU-stack -R .eh_frame "$obj"
    done
  done
done
# clang where its code differs: every target at -O2 (clang-ARCH-O2-ALGORITHM.o).
clang_targets=(
  "x86_64|x86_64-linux-gnu|"
  "i686|i686-linux-gnu|"
  "aarch64|aarch64-linux-gnu|"
  "arm|armv7a-linux-gnueabihf|-marm"
  "thumb|armv7a-linux-gnueabihf|-mthumb"
  "riscv64|riscv64-linux-gnu|"
  "mips|mips-linux-gnu|"
  "mipsel|mipsel-linux-gnu|"
  "ppc|powerpc-linux-gnu|"
  "ppc64le|powerpc64le-linux-gnu|"
  "s390x|s390x-linux-gnu|"
)
if command -v clang >/dev/null; then
  for t in "${clang_targets[@]}"; do
    IFS='|' read -r arch triple flags <<<"$t"
    for src in "${sources[@]}"; do
      obj=$out/clang-$arch-O2-$(basename "$src" .c).o
      # shellcheck disable=SC2086
      clang --target="$triple" -ffreestanding -std=c99 -O2 $flags -g0 -fno-asynchronous-unwind-tables \
        -fno-ident -I"$ref" -c "$src" -o "$obj"
      objcopy --strip-debug -R .comment -R .note.GNU-stack -R .llvm_addrsig "$obj" 2>/dev/null ||
        llvm-strip-14 --strip-debug -R .comment -R .note.GNU-stack -R .llvm_addrsig "$obj"
    done
  done
fi
echo "$(ls "$out"/*.o | wc -l) fixtures, $(du -sh "$out" | cut -f1)"
