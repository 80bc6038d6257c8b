"""Memory safety of the inputs Python hands in: strided buffers from read(), views readinto()
keeps, mapped files truncated under the scan, and scans still running when the interpreter
exits. Run under AddressSanitizer in CI, where a stray read or write is reported."""
import gc
import io
import os
import subprocess
import sys
import textwrap

import pytest

import tabscout
from conftest import dicts
from test_equivalence import aes_sbox

PAYLOAD = bytes(3000) + aes_sbox() + bytes(5000) + bytes(range(256)) * 4


class Reading:
    """A file object with read() only, returning each chunk as `shape` makes it."""

    def __init__(self, data, shape):
        self.data, self.shape = data, shape

    def read(self, n):
        chunk, self.data = self.data[:n], self.data[n:]
        return self.shape(chunk)


@pytest.mark.parametrize("shape", [
    lambda c: memoryview(bytearray(c[::-1]))[::-1],
    lambda c: memoryview(bytearray(b"".join(bytes([x, 0xAA]) for x in c)))[::2],
    lambda c: memoryview(bytearray(c)).cast("B", (len(c), 1)) if c else b"",
], ids=["reversed", "every-other-byte", "two-dimensional"])
@pytest.mark.parametrize("decompress", [False, True])
def test_what_read_returns_is_scanned_as_the_bytes_it_shows(shape, decompress):
    expected = dicts(tabscout.scan(PAYLOAD, min_confidence="low"))
    assert any(f["label"] == "AES S-box" for f in expected)
    got = tabscout.Scanner(min_confidence="low").scan(Reading(PAYLOAD, shape), decompress=decompress)
    assert dicts(got) == expected


class Keeping(io.RawIOBase):
    """Keeps a slice of every buffer readinto() is given, as a careless reader may."""

    def __init__(self, data):
        self.data, self.kept = data, []

    def readable(self):
        return True

    def readinto(self, b):
        self.kept.append(b[0:64])
        n = min(len(b), len(self.data))
        b[:n], self.data = self.data[:n], self.data[n:]
        return n


def test_a_view_readinto_keeps_shows_memory_that_stays_valid():
    stream = Keeping(PAYLOAD * 300)
    scanner = tabscout.Scanner(families="aes")
    finds = scanner.scan(stream)
    assert len(finds) == 300
    del scanner, finds
    gc.collect()
    # The scanner and its window are gone: writing through the kept views must touch no freed
    # memory (AddressSanitizer watches), and a later scan is not disturbed by them.
    for view in stream.kept:
        try:
            view[:] = bytes(64)
        except ValueError:  # released
            pass
    assert [f.offset for f in tabscout.Scanner(families="aes").scan(io.BytesIO(PAYLOAD))] == [3000]


def run_child(code, *args):
    """Runs Python code in a child interpreter (a crash there cannot end the test run)."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code), *map(str, args)],
                          capture_output=True, text=True, timeout=300,
                          cwd=os.path.dirname(__file__))


def test_a_mapped_file_truncated_under_the_scan_raises_oserror(tmp_path):
    path = tmp_path / "mapped.bin"
    path.write_bytes(aes_sbox() + bytes(8 << 20))
    done = run_child("""
        import errno, mmap, os, sys, tabscout
        path = sys.argv[1]
        with open(path, "r+b") as f:
            mapped = mmap.mmap(f.fileno(), 0)
        os.truncate(path, 4096)   # the mapping still spans 8 MiB: its pages past 4096 are lost
        view = memoryview(mapped)[100:]
        for decompress in (False, True):
            for buffer in (mapped, view):
                try:
                    tabscout.scan(buffer, decompress=decompress)
                    sys.exit("no error")
                except OSError as e:
                    assert e.errno == errno.EFAULT and "could not be read" in e.strerror, e
        assert mapped[:4] == bytes([0x63, 0x7c, 0x77, 0x7b])   # the pages the file holds are intact
        view.release()
        mapped.close()
        print("ok")
    """, path)
    assert (done.returncode, done.stdout, done.stderr) == (0, "ok\n", "")


EXITING = """
    import io, mmap, sys, threading, time, tabscout

    class Endless(io.RawIOBase):
        def readable(self):
            return True
        def readinto(self, b):
            return len(b)

    kind, path = sys.argv[1], sys.argv[2]
    if kind == "path":
        target = path
    elif kind == "buffer":
        # 16 GiB never touched (MAP_NORESERVE): seconds to scan
        target = mmap.mmap(-1, 16 << 30, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | 0x4000, prot=mmap.PROT_READ)
    else:
        target = Endless()
    started = threading.Event()

    def scan():
        started.set()
        tabscout.Scanner().scan(target, decompress=kind == "archive")
        print("a scan stopped by the exit returned", flush=True)

    threading.Thread(target=scan, daemon=True).start()
    started.wait()
    time.sleep(0.3)
    print("main returns", flush=True)
"""


@pytest.mark.parametrize("kind", ["path", "buffer", "file object", "archive"])
def test_a_scan_running_when_the_interpreter_exits_neither_crashes_nor_returns(tmp_path, kind):
    # A daemon thread scans a 4 GiB input (a sparse file, an untouched mapping, an endless
    # stream) while the main thread returns.
    path = tmp_path / "sparse.bin"
    with open(path, "wb") as f:
        f.truncate(4 << 30)
    done = run_child(EXITING, kind, path)
    assert (done.returncode, done.stdout, done.stderr) == (0, "main returns\n", "")
