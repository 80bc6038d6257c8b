#!/usr/bin/env python3
"""Constants held in code on real programs of two architectures: Debian's amd64 and arm64
builds of OpenSSL's libcrypto, libgcrypt, nettle and the Go program age show SHA-1 and MD5,
which their symbols say they implement, whether as tables or as constants their instructions
build (AArch64 builds them with movz/movk, where x86 holds them as immediates).

Fetches the packages with `apt-get download` through an APT state of its own (the machine's
sources, its own lists, arm64 among the architectures; nothing of the system's configuration
changes); exits 77 (skipped) when that cannot be done here.

    arm64_code.py TABSCOUT WORKDIR
"""
import glob
import json
import os
import shutil
import sys

from s390x_twins import SKIP, apt_options, private_state, run

PACKAGES = {"libssl3": "libcrypto.so.3", "libgcrypt20": "libgcrypt.so.20.*", "libnettle8": "libnettle.so.8.*",
            "age": "bin/age"}  # age: a Go program
ARCHES = ("amd64", "arm64")
WANTED = {"SHA-1", "MD5"}


def fetch(workdir):
    if not all(shutil.which(tool) for tool in ("apt-get", "dpkg-deb")):
        sys.exit(SKIP)
    os.makedirs(workdir, exist_ok=True)
    options = apt_options(private_state(workdir), "arm64")
    if run(["apt-get", *options, "update"]).returncode != 0:
        sys.exit(SKIP)
    names = [f"{p}:{a}" for p in PACKAGES for a in ARCHES]
    if run(["apt-get", *options, "download", *names], cwd=workdir).returncode != 0:
        sys.exit(SKIP)
    for deb in glob.glob(os.path.join(workdir, "*.deb")):
        arch = "arm64" if deb.endswith("_arm64.deb") else "amd64"
        package = os.path.basename(deb).split("_")[0]
        if run(["dpkg-deb", "-x", deb, os.path.join(workdir, f"{package}-{arch}")]).returncode != 0:
            sys.exit(f"cannot unpack {deb}")


def main():
    tabscout, workdir = sys.argv[1], sys.argv[2]
    fetch(workdir)
    failed = False
    for package, pattern in PACKAGES.items():
        for arch in ARCHES:
            found = [p for p in glob.glob(os.path.join(workdir, f"{package}-{arch}", "**", pattern), recursive=True)
                     if os.path.isfile(p) and not os.path.islink(p)]
            if len(found) != 1:
                sys.exit(f"expected one library in {package}-{arch}, found {found}")
            out = run([tabscout, "--json", "--no-progress", found[0]])
            finds = [json.loads(line) for line in out.stdout.splitlines()]
            algorithms = {o["algorithm"] for o in finds if o["type"] == "find"}
            in_code = {(o["algorithm"], o["architecture"]) for o in finds
                       if o["type"] == "find" and o.get("form") == "code" and o["algorithm"] in WANTED}
            print(f"{package} {arch}: {sorted(WANTED & algorithms)}; in code: {sorted(in_code)}")
            if not WANTED <= algorithms:
                print(f"  missing: {sorted(WANTED - algorithms)}")
                failed = True
            if arch == "arm64" and any(a != "aarch64" for _, a in in_code):
                print("  constants in code of arm64 read as another instruction set")
                failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
