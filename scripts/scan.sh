#!/usr/bin/env bash
# Builds tabscout and the scanner builds (optimised) and runs tabscout on what is given:
#   scripts/scan.sh [OPTIONS] PATH...      (tabscout's options and inputs; see tabscout --help)
# Exits with tabscout's status, or 2 when the build fails (its log on standard error).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
# The program that does the scan, and where the build puts it; the scanner builds
# (tabscout-serial, -quiet, -trace) are built alongside it.
program=tabscout
binary="$build/front/$program"

"$root/scripts/deps.sh" || exit 2

# The first build takes a minute or so: say so, rather than sit silent.
if [ ! -x "$binary" ]; then
  echo "scan.sh: building the scanners in $build (first run only)..." >&2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset release -S "$root" &&
       cmake --build "$build" -j"$(nproc)" \
         --target "$program" tabscout-serial tabscout-quiet tabscout-trace; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "scan.sh: the build failed; the log is above" >&2
  exit 2
fi
rm -f "$log"  # exec leaves no shell behind to run the EXIT trap
exec "$binary" "$@"
