"""Loaded into the test's dask-worker processes (--preload): real faults, made on cue.

TABSCOUT_TEST_DIE_AFTER=N   the worker kills itself (SIGKILL) when it begins its N-th file
TABSCOUT_TEST_POISON=TEXT   scanning a path holding TEXT kills the worker, every time
TABSCOUT_TEST_DELAY=S       each file takes S seconds more (a run long enough to interrupt)
TABSCOUT_TEST_LOG=FILE      each path scanned is appended to FILE
"""
import os
import signal
import time

import tabscout.distributed as distributed

# Dask may load a preload more than once: the scan wrapped is always the module's own.
_scan_one = getattr(distributed, "_unfaulty_scan_one", distributed._scan_one)
distributed._unfaulty_scan_one = _scan_one
_begun = 0


def _faulty_scan_one(scanner, path):
    global _begun
    _begun += 1
    die_after = int(os.environ.get("TABSCOUT_TEST_DIE_AFTER", "0"))
    poison = os.environ.get("TABSCOUT_TEST_POISON", "").encode()
    if (die_after and _begun == die_after) or (poison and poison in path):
        os.kill(os.getpid(), signal.SIGKILL)
    time.sleep(float(os.environ.get("TABSCOUT_TEST_DELAY", "0")))
    if log := os.environ.get("TABSCOUT_TEST_LOG"):
        with open(log, "ab") as f:
            f.write(path + b"\n")
    return _scan_one(scanner, path)


distributed._scan_one = _faulty_scan_one
