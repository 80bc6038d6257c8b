#!/usr/bin/env bash
# Builds everything (optimised) and runs all tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j"$(nproc)"
ctest --test-dir "$root/build/release" --output-on-failure -j"$(nproc)" "$@"
