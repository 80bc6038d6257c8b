"""Errors as exceptions: OSError with errno for inputs, ValueError for bad arguments,
tabscout.CatalogueError for a bad definition file, ArchiveError for damaged members; and
Ctrl-C stopping a scan."""
import errno
import io
import os
import pathlib
import signal
import tarfile
import time

import pytest

import tabscout
from test_equivalence import aes_sbox


@pytest.mark.parametrize("make,error,number", [
    (lambda d: d / "missing.bin", FileNotFoundError, errno.ENOENT),
    (lambda d: d, IsADirectoryError, errno.EISDIR),
])
@pytest.mark.parametrize("decompress", [False, True])
def test_an_input_that_cannot_be_read_raises_oserror_with_errno(tmp_path, make, error, number, decompress):
    path = make(tmp_path)
    with pytest.raises(error) as raised:
        tabscout.Scanner().scan(path, decompress=decompress)
    if not decompress or number == errno.ENOENT:
        assert raised.value.errno == number
        assert raised.value.filename == str(path)


def test_an_unreadable_file_raises_permission_error(tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root reads every file")
    path = tmp_path / "secret"
    path.write_bytes(b"x")
    path.chmod(0)
    with pytest.raises(PermissionError):
        tabscout.scan(path)


class FailingStream(io.RawIOBase):
    """Gives `good` bytes of zeros, then fails as a disk does."""

    def __init__(self, good, exception):
        self.left, self.exception = good, exception

    def readable(self):
        return True

    def readinto(self, b):
        if self.left == 0:
            raise self.exception
        n = min(len(b), self.left)
        b[:n] = bytes(n)
        self.left -= n
        return n


@pytest.mark.parametrize("decompress", [False, True])
def test_the_file_objects_own_exception_comes_through(decompress):
    with pytest.raises(OSError) as raised:
        tabscout.Scanner().scan(FailingStream(10 << 20, OSError(errno.EIO, "Input/output error")), decompress=decompress)
    assert raised.value.errno == errno.EIO
    with pytest.raises(ZeroDivisionError):
        tabscout.Scanner().scan(FailingStream(100, ZeroDivisionError()))


@pytest.mark.parametrize("kwargs,message", [
    ({"byte_order": "middle"}, "byte_order"),
    ({"min_confidence": "certain"}, "min_confidence"),
    ({"families": "aes,nosuchfamily"}, "unknown family 'nosuchfamily' in families; tabscout.catalogue"),
    ({"exclude": ["Blowfsh"]}, r"unknown family 'Blowfsh' in exclude; did you mean 'blowfish'\? "),
    ({"families": "aes,,md5"}, "empty family name"),
    ({"families": [3]}, "strings"),
    ({"families": "aes", "exclude": "AES"}, "no family"),
    ({"window": 0}, "window"),
])
def test_bad_arguments_raise_value_error(kwargs, message):
    with pytest.raises(ValueError, match=message):
        tabscout.Scanner(**kwargs)


def test_inputs_of_no_supported_kind():
    with pytest.raises(TypeError, match="not int"):
        tabscout.scan(42)
    with pytest.raises(ValueError, match="contiguous"):
        tabscout.scan(memoryview(bytes(100))[::2])
    with pytest.raises(ValueError, match="binary mode"):
        tabscout.scan(io.StringIO("text"))


def test_a_bad_catalogue_file_raises_catalogue_error(tmp_path):
    bad = tmp_path / "bad.def"
    bad.write_text("family nonsense {\n  this is no definition\n")
    for call in (lambda: tabscout.Scanner(catalogues=[bad]), lambda: tabscout.catalogue([bad]),
                 lambda: tabscout.scan(b"", catalogues=[bad])):
        with pytest.raises(tabscout.CatalogueError, match=r"bad\.def:\d+:\d+: "):
            call()
    with pytest.raises(tabscout.CatalogueError, match="missing.def"):
        tabscout.Scanner(catalogues=[tmp_path / "missing.def"])
    assert issubclass(tabscout.CatalogueError, ValueError)


def test_one_catalogue_path_is_one_file_and_a_folder_is_an_error(tmp_path):
    path = tmp_path / "acme.def"
    path.write_text('[family acme]\ntitle = "ACME"\nalgorithm = "ACME"\nkind = block-cipher\n'
                    '[table "ACME S-box"]\nwidth = 16\nentries = 0x1234 0xa55a 0x0ff0 0x3cc3 0x7e81 0x6996\n')
    data = bytes(16) + bytes.fromhex("3412 5aa5 f00f c33c 817e 9669") + bytes(16)
    for one in (str(path), path, os.fsencode(path)):
        assert [f.label for f in tabscout.Scanner(catalogues=one).scan(data)] == ["ACME S-box"]
        assert [f.offset for f in tabscout.scan(data, catalogues=one)] == [16]
        assert tabscout.catalogue(one)[-1]["name"] == "acme"
    for call in (lambda: tabscout.Scanner(catalogues=[tmp_path]), lambda: tabscout.catalogue(str(tmp_path)),
                 lambda: tabscout.scan(b"", catalogues=tmp_path)):
        with pytest.raises(tabscout.CatalogueError, match="cannot be read: Is a directory"):
            call()


def test_a_damaged_member_raises_archive_error_with_the_finds_made(tmp_path):
    sbox = aes_sbox()
    path = tmp_path / "cut.tar"
    with tarfile.open(path, "w") as tar:
        for name, size in (("first.bin", 4096), ("second.bin", 1 << 20)):
            info = tarfile.TarInfo(name)
            info.size = size
            tar.addfile(info, io.BytesIO(sbox + bytes(size - len(sbox))))
    data = path.read_bytes()
    path.write_bytes(data[:len(data) // 2])
    with pytest.raises(tabscout.ArchiveError) as raised:
        tabscout.scan(path, families="aes", decompress=True)
    e = raised.value
    assert [(f.member, f.offset, f.label) for f in e.finds] == [("first.bin", 0, "AES S-box"), ("second.bin", 0, "AES S-box")]
    assert [member for member, _ in e.errors] == ["second.bin"]
    assert "Truncated" in e.errors[0][1] and e.filename == str(path)
    # The message, not OSError's "[Errno None] None: 'cut.tar'".
    assert str(e) == f"{path}: second.bin: {e.errors[0][1]}"


class Endless(io.RawIOBase):
    def readable(self):
        return True

    def readinto(self, b):
        return len(b)


def interrupted_after(seconds, call):
    def handler(signum, frame):
        raise KeyboardInterrupt
    old = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    return time.monotonic() - started


def test_ctrl_c_stops_a_scan_of_a_stream_and_of_a_buffer():
    # An endless stream ends only by the interrupt.
    assert interrupted_after(0.2, lambda: tabscout.Scanner().scan(Endless())) < 5
    # 16 GiB of never-touched anonymous memory (reserved nowhere: MAP_NORESERVE, 0x4000 on
    # Linux): seconds to scan, stopped within a window.
    import mmap
    with mmap.mmap(-1, 16 << 30, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | 0x4000, prot=mmap.PROT_READ) as huge:
        assert interrupted_after(0.2, lambda: tabscout.Scanner().scan(huge)) < 5


def test_ctrl_c_while_waiting_on_a_fifo_raises_keyboard_interrupt(tmp_path):
    # No writer ever comes: the wait ends only by the interrupt, which must not come out as the
    # InterruptedError of the system call it cut short.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for decompress in (False, True):
        assert interrupted_after(0.2, lambda: tabscout.Scanner().scan(fifo, decompress=decompress)) < 5


def test_a_file_that_shrinks_during_the_scan_raises_oserror(tmp_path):
    # 4 GiB of holes, cut to 1 MiB from a signal handler while the scan reads it (Python runs
    # handlers during a scan on the main thread).
    path = tmp_path / "shrinking.bin"
    with open(path, "wb") as f:
        f.truncate(4 << 30)
    old = signal.signal(signal.SIGALRM, lambda *_: os.truncate(path, 1 << 20))
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    try:
        with pytest.raises(OSError, match="the file shrank while being read") as raised:
            tabscout.Scanner().scan(path)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert raised.value.filename == str(path)


@pytest.mark.parametrize("call", [
    lambda: tabscout.scan("aes.bin\x00.txt"),
    lambda: tabscout.Scanner().scan(pathlib.Path("aes.bin\x00.txt"), decompress=True),
    lambda: tabscout.Scanner(catalogues=["extra\x00.def"]),
    lambda: tabscout.catalogue([b"extra\x00.def"]),
], ids=["scan", "path-decompress", "scanner-catalogue", "catalogue"])
def test_a_path_holding_a_nul_byte_raises_value_error_as_open_does(tmp_path, call, monkeypatch):
    # The part before the NUL exists: it must not be what is read.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "aes.bin").write_bytes(aes_sbox())
    (tmp_path / "extra").write_text("")
    with pytest.raises(ValueError, match="embedded null byte"):
        call()


@pytest.mark.parametrize("returned,error,message", [
    (1.5, TypeError, "returned float, not the int"),
    ("3", TypeError, "returned str"),
    (1 << 80, ValueError, f"returned {1 << 80} for a buffer of"),
    (-1, ValueError, "returned -1 for a buffer of"),
    (None, ValueError, "non-blocking"),
])
def test_a_readinto_that_returns_no_valid_count_raises_a_clear_error(returned, error, message):
    class Odd(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, b):
            return returned

    with pytest.raises(error, match=message):
        tabscout.Scanner().scan(Odd())
