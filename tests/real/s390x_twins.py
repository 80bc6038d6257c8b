#!/usr/bin/env python3
"""Big-endian twins on real code: Debian's s390x build of libtomcrypt and zlib scanned with
`--byte-order be` reports the families and labels that `--byte-order le` reports on the amd64
build of the same version.

Fetches the packages with `apt-get download` through a private APT state (the machine's
sources, lists of their own for amd64 and s390x, a cache of their own) in WORKDIR, so the
machine's package configuration is left as it was; exits 77 (skipped) when that cannot be
done here (no apt-get, no package registry).

The differences allowed: labels listed below with their cause, and a label found on amd64 whose bytes are a byte array that
merely equals a little-endian word table (test vectors such as 01 23 45 67 89 ab cd ef ...):
on s390x that same byte array is still there and still read little-endian, so it must then be
among the s390x build's `--byte-order le` finds.

    s390x_twins.py TABSCOUT WORKDIR
"""
import glob
import json
import os
import shutil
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


def apt_options(state, foreign="s390x"):
    """APT pointed at a state of its own: the machine's sources, its own lists and cache, and
    a foreign architecture among the architectures, without `dpkg --add-architecture`."""
    return ["-o", f"Dir::Etc::SourceList={state}/sources.list",
            "-o", f"Dir::Etc::SourceParts={state}/sources.list.d",
            "-o", f"Dir::State::Lists={state}/lists",
            "-o", f"Dir::Cache={state}/cache",
            "-o", "Debug::NoLocking=1",
            "-o", "APT::Architecture=amd64",
            "-o", "APT::Architectures::=amd64", "-o", f"APT::Architectures::={foreign}",
            "-qq"]


def private_state(workdir):
    state = os.path.join(workdir, "apt")
    for folder in ("lists/partial", "cache/archives/partial", "sources.list.d"):
        os.makedirs(os.path.join(state, folder), exist_ok=True)
    for source in glob.glob("/etc/apt/sources.list.d/*"):
        if source.endswith((".list", ".sources")):
            shutil.copy(source, os.path.join(state, "sources.list.d"))
    if os.path.exists("/etc/apt/sources.list"):
        shutil.copy("/etc/apt/sources.list", os.path.join(state, "sources.list"))
    else:
        open(os.path.join(state, "sources.list"), "w").close()
    return state


def fetch(workdir):
    if not all(shutil.which(tool) for tool in ("apt-get", "dpkg-deb")):
        sys.exit(SKIP)
    os.makedirs(workdir, exist_ok=True)
    options = apt_options(private_state(workdir))
    if run(["apt-get", *options, "update"]).returncode != 0:
        sys.exit(SKIP)
    names = [f"{p}:{a}" for p in PACKAGES for a in ("amd64", "s390x")]
    if run(["apt-get", *options, "download", *names], cwd=workdir).returncode != 0:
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


def detector_families(tabscout):
    """The families found by detectors of their own: their tables are the same in every build.
    The defined families are left out: compilers lay out their tables (SHA-512's constants as a
    literal pool, in another order) and their constants in code differently per target."""
    out = run([tabscout, "--list", "--json"])
    return ",".join(o["name"] for o in map(json.loads, out.stdout.splitlines()) if o["detector"])


def labels(tabscout, path, order):
    out = run([tabscout, "--json", "--no-progress", "--byte-order", order, "--only", detector_families(tabscout), path])
    if out.returncode not in (0, 1):
        sys.exit(f"{path}: status {out.returncode}: {out.stderr}")
    finds = [json.loads(line) for line in out.stdout.splitlines()]
    # A detector family's name may also be an algorithm's, which brings in that algorithm's
    # other families: only the detectors' own finds are compared.
    detectors = set(detector_families(tabscout).split(","))
    return {(o["family"], o["label"]) for o in finds if o["type"] == "find" and o["family"] in detectors}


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
