#!/usr/bin/env bash
# Builds the Debian package in a configured build folder (default build/release), installs it
# with dpkg, checks what a user meets first (the version, the man page, the bash completion),
# and removes the package again, leaving the machine as it was. Needs root; CI runs it.
#   scripts/package-check.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check.sh: dpkg -i needs root" >&2
  exit 1
fi
if dpkg -s tabscout >/dev/null 2>&1; then
  echo "package-check.sh: a tabscout package is installed already; not replacing it" >&2
  exit 1
fi
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(ls "$build"/tabscout_"$version"*_amd64.deb)
echo "package: $deb"
trap 'dpkg -r tabscout >/dev/null' EXIT
dpkg -i "$deb" >/dev/null

# The programs, the man page and the completions are where Debian looks for them.
test "$(tabscout --version)" = "tabscout $version"
for program in tabscout-serial tabscout-quiet tabscout-trace; do command -v "$program" >/dev/null; done
/usr/libexec/tabscout/test >/dev/null
man -w tabscout
man -w tabscout-serial
test -f /usr/share/zsh/vendor-completions/_tabscout
test -f /usr/share/fish/vendor_completions.d/tabscout.fish
# The installed bash completion, as bash-completion loads it for the command's name.
completed=$(bash -c '. /usr/share/bash-completion/completions/tabscout
  COMP_WORDS=(tabscout --byte-order b); COMP_CWORD=2; _tabscout; printf "%s " "${COMPREPLY[@]}"')
test "$completed" = "be both "
echo "package: installed, used and removed: tabscout $version"
