#!/usr/bin/env bash
# Builds tabscout (optimised) when it is missing or older than its sources, and runs it on what
# is given:
#   scripts/scan.sh [OPTIONS] PATH...      (tabscout's options and inputs; see tabscout --help)
# Exits with tabscout's status, or 2 when the build fails (its output on standard error).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
# The program that does the scan, and where the build puts it. Only it is built: the scanner
# builds, the probe and the tests come with scripts/test.sh or `cmake --install`.
program=tabscout
binary="$build/front/$program"

# Up to date when nothing in the source tree (all of it but the build folders and git's own)
# is newer than the program: then neither CMake nor the build runs, and the scan starts at
# once. No list of source folders to keep: a change anywhere else only costs one build that
# finds nothing to do, after which the program is marked as checked (below).
newer() {
  find "$root" \( -path "$root/build" -o -path "$root/.git" \) -prune -o -newer "$binary" -print -quit 2>/dev/null
}
if [ -x "$binary" ] && [ -z "$(newer)" ]; then
  exec "$binary" "$@"
fi

"$root/scripts/deps.sh" >&2 || exit 2
# The first build takes about two minutes on two cores: say so, and show its progress.
if [ ! -x "$binary" ]; then
  echo "scan.sh: building $program in $build (first run only)..." >&2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# CMake runs once; later builds re-run it themselves when a CMakeLists.txt changes.
if [ ! -f "$build/CMakeCache.txt" ] && ! cmake --preset release -S "$root" >"$log" 2>&1; then
  cat "$log" >&2
  echo "scan.sh: the build failed; the log is above" >&2
  exit 2
fi
if ! cmake --build "$build" -j"$(nproc)" --target "$program" >&2; then
  echo "scan.sh: the build failed; the log is above" >&2
  exit 2
fi
# The build found the program up to date with every source: the next run need not ask again.
touch "$binary"
rm -f "$log"  # exec leaves no shell behind to run the EXIT trap
exec "$binary" "$@"
