"""Shared fixtures: the tabscout executable (the reference the module must equal) and real
libraries of this Debian system to scan."""
import json
import os
import pathlib
import shutil
import subprocess

import pytest

import tabscout  # noqa: F401  (a broken build fails here, at collection, for every test)

LIBDIR = pathlib.Path("/usr/lib/x86_64-linux-gnu")
# Libraries every Debian 12 build machine of this project has (the front end's build links
# them): crypto code with many tables, and a small one with few.
REAL_NAMES = ["libcrypto.so.3", "libz.so.1", "libarchive.so.13", "libgcrypt.so.20", "libnettle.so.8"]
REAL_FILES = [LIBDIR / name for name in REAL_NAMES if (LIBDIR / name).exists()]


@pytest.fixture(scope="session")
def tabscout_bin():
    path = os.environ.get("TABSCOUT_BIN") or shutil.which("tabscout")
    if not path or not os.path.exists(path):
        pytest.skip("the tabscout executable is not built (TABSCOUT_BIN)")
    return path


@pytest.fixture(scope="session")
def cli_finds(tabscout_bin):
    """The find objects `tabscout --json ARGS...` writes, in order."""
    def run(*args):
        done = subprocess.run([tabscout_bin, "--json", "--no-progress", *map(str, args)],
                              capture_output=True, check=False)
        assert done.returncode in (0, 1, 2), done.stderr
        objects = [json.loads(line) for line in done.stdout.splitlines()]
        assert objects[-1]["type"] == "summary"
        return [o for o in objects if o["type"] == "find"], [o for o in objects if o["type"] == "error"]
    return run


@pytest.fixture(scope="session")
def real_files():
    if not REAL_FILES:
        pytest.skip("no Debian libraries to scan")
    return REAL_FILES


def dicts(finds):
    return [f.to_dict() for f in finds]


def without_addresses(objects):
    return [{k: v for k, v in o.items() if k not in ("address", "section")} for o in objects]
