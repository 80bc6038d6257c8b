#!/usr/bin/env bash
# Builds the Debian packages in a configured build folder (default build/release), installs
# them with dpkg, checks what a user meets first (the version, the man page, the bash
# completion, `import tabscout` in Debian's python3), and removes them again, leaving the
# machine as it was. Needs root; CI runs it.
#   scripts/package-check.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check.sh: dpkg -i needs root" >&2
  exit 1
fi
for package in tabscout python3-tabscout; do
  if dpkg -s "$package" >/dev/null 2>&1; then
    echo "package-check.sh: a $package package is installed already; not replacing it" >&2
    exit 1
  fi
done
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(ls "$build"/tabscout_"$version"_amd64.deb)
# The Python module's package, where the build has the module.
python_deb=
if grep -q python3-tabscout "$build/CPackConfig.cmake"; then
  python_deb=$(ls "$build"/python3-tabscout_"$version"_amd64.deb)
fi
packages="tabscout${python_deb:+ and python3-tabscout}"
echo "package: $deb $python_deb"
trap 'dpkg -r ${python_deb:+python3-tabscout} tabscout >/dev/null' EXIT
dpkg -i "$deb" $python_deb >/dev/null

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

if [ -n "$python_deb" ]; then
  # The module where Debian's python3 reads packages, usable from anywhere, and the package
  # declaring the interpreter it was built for.
  dpkg-deb -f "$python_deb" Depends | grep -q '^python3 (>= 3\.[0-9]*~), python3 (<< 3\.[0-9]*~)'
  modules=/usr/lib/python3/dist-packages/tabscout
  dpkg -L python3-tabscout | grep -qx "$modules/__init__.py"
  probe=$(mktemp -d)
  (cd "$probe" && env -u PYTHONPATH /usr/bin/python3 - /usr/bin/tabscout-serial "$version" "$modules" <<'PYTHON'
import subprocess, sys
import tabscout
path, version, modules = sys.argv[1:]
assert tabscout.__file__ == modules + "/__init__.py", tabscout.__file__
assert tabscout.__version__ == version, tabscout.__version__
lines = [find.report_line for find in tabscout.scan(path, min_confidence="low")]
printed = subprocess.run(["tabscout", "--no-progress", "--min-confidence", "low", path],
                         capture_output=True, text=True, check=True).stdout.splitlines()
assert lines and lines == printed, (lines[:3], printed[:3])
PYTHON
  )
  rm -rf "$probe"
  # Removed whole, the byte-compiled files with it.
  dpkg -r python3-tabscout >/dev/null
  test ! -e "$modules"
  python_deb=
fi
echo "package: installed, used and removed: $packages $version"
