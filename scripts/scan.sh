#!/usr/bin/env bash
# Builds the scanners (optimised) and scans the file given: scripts/scan.sh FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target tabscout-serial tabscout-quiet tabscout-trace >/dev/null
exec "$root/build/release/tabscout-serial" "$@"
