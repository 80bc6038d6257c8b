#!/usr/bin/env python3
"""Big-endian twins on real code: Debian's s390x build of libtomcrypt and zlib scanned with
`--byte-order be` reports the families and labels that `--byte-order le` reports on the amd64
build of the same version.

Fetches the packages with `apt-get download` after `dpkg --add-architecture s390x`; exits 77
(skipped) when that cannot be done here (not root, no package registry).

The differences allowed: labels listed below with their cause, and a label found on amd64 whose bytes are a byte array that
merely equals a little-endian word table (test vectors such as 01 23 45 67 89 ab cd ef ...):
on s390x that same byte array is still there and still read little-endian, so it must then be
among the s390x build's `--byte-order le` finds.

    s390x_twins.py TABSCOUT WORKDIR
"""
import glob
import json
import os
import subprocess
import sys

SKIP = 77
PACKAGES = {"libtomcrypt1": "libtomcrypt.so.1*", "zlib1g": "libz.so.1*"}
# Labels the s390x build cannot show in any order, each with its cause.
ABSENT_ON_S390X = {
    # The Twofish RS matrix is a byte table; libtomcrypt's s390x build holds none of its 8-byte
    # rows anywhere (its compiler folded them into code), so there is nothing to find.
    ("twofish", "Twofish LinearT"),
}


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def fetch(workdir):
    if os.geteuid() != 0:
        sys.exit(SKIP)
    if "s390x" not in run(["dpkg", "--print-foreign-architectures"]).stdout.split():
        if run(["dpkg", "--add-architecture", "s390x"]).returncode != 0:
            sys.exit(SKIP)
        if run(["apt-get", "update", "-qq"]).returncode != 0:
            sys.exit(SKIP)
    os.makedirs(workdir, exist_ok=True)
    names = [f"{p}:{a}" for p in PACKAGES for a in ("amd64", "s390x")]
    if run(["apt-get", "download", *names], cwd=workdir).returncode != 0:
        sys.exit(SKIP)
    for deb in glob.glob(os.path.join(workdir, "*.deb")):
        arch = "s390x" if deb.endswith("_s390x.deb") else "amd64"
        package = os.path.basename(deb).split("_")[0]
        if run(["dpkg-deb", "-x", deb, os.path.join(workdir, f"{package}-{arch}")]).returncode != 0:
            sys.exit(f"cannot unpack {deb}")


def library(workdir, package, arch):
    found = [p for p in glob.glob(os.path.join(workdir, f"{package}-{arch}", "**", PACKAGES[package]),
                                  recursive=True) if os.path.isfile(p) and not os.path.islink(p)]
    if len(found) != 1:
        sys.exit(f"expected one library in {package}-{arch}, found {found}")
    return found[0]


def labels(tabscout, path, order):
    out = run([tabscout, "--json", "--no-progress", "--byte-order", order, path])
    if out.returncode not in (0, 1):
        sys.exit(f"{path}: status {out.returncode}: {out.stderr}")
    finds = [json.loads(line) for line in out.stdout.splitlines()]
    return {(o["family"], o["label"]) for o in finds if o["type"] == "find"}


def main():
    tabscout, workdir = sys.argv[1], sys.argv[2]
    fetch(workdir)
    failed = False
    for package in PACKAGES:
        amd64 = library(workdir, package, "amd64")
        s390x = library(workdir, package, "s390x")
        little = labels(tabscout, amd64, "le")
        big = labels(tabscout, s390x, "be")
        byte_arrays = labels(tabscout, s390x, "le")
        extra = big - little
        missing = little - big
        unexplained = missing - byte_arrays - ABSENT_ON_S390X
        print(f"{package}: {len(little)} labels little-endian on amd64, {len(big)} big-endian on s390x; "
              f"only on amd64, byte arrays read little-endian on s390x too: {sorted(missing & byte_arrays)}")
        if extra or unexplained:
            print(f"  only on s390x: {sorted(extra)}\n  missing without a cause: {sorted(unexplained)}")
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
