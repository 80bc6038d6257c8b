#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when one is missing and we may.
set -euo pipefail
needed=()
command -v cmake >/dev/null || needed+=(cmake)
command -v g++ >/dev/null || needed+=(g++)
command -v make >/dev/null || needed+=(make)
[ -f /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
[ -f /usr/include/archive.h ] || needed+=(libarchive-dev)
for extra in "$@"; do dpkg -s "$extra" >/dev/null 2>&1 || needed+=("$extra"); done
if [ ${#needed[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${needed[*]} (run as root, or install them)" >&2
    exit 1
  fi
  echo "deps.sh: installing ${needed[*]}..." >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${needed[@]}" >/dev/null
fi
