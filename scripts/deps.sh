#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when one is missing and we may.
set -euo pipefail
needed=()
command -v cmake >/dev/null || needed+=(cmake)
command -v g++ >/dev/null || needed+=(g++)
command -v make >/dev/null || needed+=(make)
[ -f /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
[ -f /usr/include/archive.h ] || needed+=(libarchive-dev)
[ -f /usr/include/openssl/evp.h ] || needed+=(libssl-dev)
for extra in "$@"; do dpkg -s "$extra" >/dev/null 2>&1 || needed+=("$extra"); done
# The tools some tests build fixtures with or check against: the archivers of the front end's
# archive tests, binutils' readelf, Python's JSON parser and its jsonschema (the inventory's
# schema check), GNU parallel for the README's recipe across machines, zsh and fish, which
# check the syntax of their completions, and pybind11, Python's headers and pytest for the
# Python module, which is built and tested only where they are, Debian's setuptools, wheel,
# build, pybind11 for Python, venv and pip for `pip install --no-build-isolation .` (offline),
# ccache, through which that install's CMake build takes build/release's objects instead of
# compiling the engine again, and Dask (python3-distributed, python3-dask) for the run spread over a cluster and its tests. A test whose tool is missing
# is skipped, so these are installed when we may and only noted otherwise.
wanted=()
for tool in libarchive-tools zip xz-utils bzip2 zstd lz4 cpio binutils p7zip-full genisoimage python3 parallel zsh fish \
            python3-jsonschema pybind11-dev python3-dev python3-pytest python3-distributed python3-dask \
            python3-setuptools python3-wheel python3-build python3-pybind11 python3-venv python3-pip ccache; do
  dpkg -s "$tool" >/dev/null 2>&1 || wanted+=("$tool")
done
if [ ${#wanted[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    needed+=("${wanted[@]}")
  else
    echo "note: tests will skip the cases needing: ${wanted[*]}" >&2
  fi
fi
if [ ${#needed[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${needed[*]} (run as root, or install them)" >&2
    exit 1
  fi
  echo "deps.sh: installing ${needed[*]}..." >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${needed[@]}" >/dev/null
fi
