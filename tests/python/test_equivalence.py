"""The module's finds against `tabscout --json` on real files and archives, and the input
kinds (path, bytes, bytearray, memoryview, mmap, file objects) against each other."""
import io
import mmap
import shutil
import subprocess
import tarfile
import zipfile

import pytest

import tabscout
from conftest import LIBDIR, REAL_FILES, dicts, without_addresses

# Selections as keyword arguments of scan() and as tabscout options.
SELECTIONS = [
    ({}, []),
    ({"min_confidence": "low"}, ["--min-confidence", "low"]),
    ({"byte_order": "le", "min_confidence": "high"}, ["--byte-order", "le", "--min-confidence", "high"]),
    ({"byte_order": "be", "min_confidence": "low"}, ["--byte-order", "be", "--min-confidence", "low"]),
    ({"families": "AES,sha256, crc32"}, ["--only", "AES,sha256, crc32"]),
    ({"families": ["md5", "sha1"], "exclude": "sha1"}, ["--only", "md5,sha1", "--exclude", "sha1"]),
    ({"exclude": ["aes", "sha1"], "min_confidence": "low"}, ["--exclude", "aes,sha1", "--min-confidence", "low"]),
    # Names that are no family's own: an algorithm, a generation between two, a kind, any case.
    ({"families": "sha-512,sha2"}, ["--only", "sha-512,sha2"]),
    ({"families": ["ecc", "SHA384"], "exclude": "P-256"}, ["--only", "ecc,SHA384", "--exclude", "P-256"]),
]


@pytest.mark.parametrize("path", REAL_FILES, ids=lambda p: p.name)
@pytest.mark.parametrize("kwargs,options", SELECTIONS, ids=lambda x: repr(x))
def test_path_scan_equals_the_executables_json(path, kwargs, options, cli_finds):
    expected, errors = cli_finds(*options, path)
    assert not errors
    got = dicts(tabscout.scan(str(path), **kwargs))
    assert got == expected
    # Executables carry addresses: the maps of the module and of the front end agree.
    if expected and "libcrypto" in path.name:
        assert any("address" in o for o in got)


@pytest.mark.parametrize("path", REAL_FILES, ids=lambda p: p.name)
def test_report_lines_are_the_executables_lines(path, tabscout_bin):
    # Low confidence and both orders: lines with " [be]" and "[code ...]" among them.
    done = subprocess.run([tabscout_bin, "--no-progress", "--min-confidence", "low", str(path)],
                          capture_output=True, check=True, text=True)
    lines = [f.report_line for f in tabscout.scan(path, min_confidence="low")]
    assert lines == done.stdout.splitlines()


def test_report_lines_of_members_name_the_archive(archives, tabscout_bin):
    path = archives["tar.gz"]
    done = subprocess.run([tabscout_bin, "--no-progress", "-z", str(path)], capture_output=True, check=True, text=True)
    assert [f.report_line for f in tabscout.scan(path, decompress=True)] == done.stdout.splitlines()
    # An unnamed buffer is standard input's "-", as `tabscout -z - < ARCHIVE` names it.
    unnamed = tabscout.scan(path.read_bytes(), decompress=True)
    assert [f.report_line for f in unnamed] == ["-" + line[len(str(path)):] for line in done.stdout.splitlines()]


def test_version_is_the_executables(tabscout_bin):
    done = subprocess.run([tabscout_bin, "--version"], capture_output=True, check=True, text=True)
    assert done.stdout.strip() == "tabscout " + tabscout.__version__


def test_catalogue_equals_list_json(tabscout_bin):
    import json
    done = subprocess.run([tabscout_bin, "--list", "--json"], capture_output=True, check=True)
    assert tabscout.catalogue() == [json.loads(line) for line in done.stdout.splitlines()]
    assert tabscout.Scanner().families == [family["name"] for family in tabscout.catalogue()]


# The libraries above, and libuuid: MD5 and SHA-1 in code and SHA-1's starting words in data,
# whose order once followed the input kind.
KIND_FILES = REAL_FILES + [path for path in [LIBDIR / "libuuid.so.1"] if path.exists()]


@pytest.mark.parametrize("path", KIND_FILES, ids=lambda p: p.name)
def test_every_input_kind_gives_the_same_finds_in_the_same_order(path):
    data = path.read_bytes()
    scanner = tabscout.Scanner(min_confidence="low")
    reference = dicts(scanner.scan(path))
    assert reference
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        buffers = {"bytes": data, "bytearray": bytearray(data), "memoryview": memoryview(data), "mmap": mapped}
        for kind, buffer in buffers.items():
            assert dicts(scanner.scan(buffer, name=str(path))) == reference, kind
    # File objects have no address map: they are read front to back only.
    plain = without_addresses(reference)
    with open(path, "rb") as buffered, open(path, "rb", buffering=0) as raw:
        files = {"buffered": buffered, "raw": raw, "BytesIO": io.BytesIO(data), "read() only": ReadOnly(data)}
        for kind, file_object in files.items():
            assert dicts(scanner.scan(file_object, name=str(path))) == plain, kind


class ReadOnly:
    """A file object with read() and no readinto(), that returns short reads."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, n):
        n = min(n, 100_003)
        chunk = self.data[self.at:self.at + n]
        self.at += len(chunk)
        return chunk


def test_a_slice_is_scanned_in_place_with_offsets_from_its_start(real_files):
    data = real_files[0].read_bytes()
    whole = tabscout.Scanner(min_confidence="low").scan(data)
    start = whole[len(whole) // 2].offset - 5
    part = tabscout.Scanner(min_confidence="low").scan(memoryview(data)[start:])
    assert part and part[0].offset == 5
    tail = [(f.offset - start, f.label) for f in whole if f.offset >= start]
    assert [(f.offset, f.label) for f in part][:10] == tail[:10]


def test_the_module_scans_what_the_file_holds_not_a_copy():
    # A buffer changed between scans is scanned as it is now.
    sbox = aes_sbox()
    buffer = bytearray(64 * 1024)
    scanner = tabscout.Scanner(families="aes")
    assert scanner.scan(buffer) == []
    buffer[1000:1256] = sbox
    [find] = scanner.scan(buffer)
    assert (find.offset, find.label, find.value, find.size, find.algorithm) == (1000, "AES S-box", "0x637c777b", 256, "AES")
    assert find.path is None and find.to_dict()["path"] is None
    assert find.address is None and "address" not in find.to_dict()


def aes_sbox():
    """The AES S-box from its definition (FIPS 197, 5.1.1): the inverse in GF(2^8) modulo
    x^8 + x^4 + x^3 + x + 1, then the affine map with 0x63."""
    def mul(a, b):
        p = 0
        while b:
            if b & 1:
                p ^= a
            a = ((a << 1) ^ 0x11B) if a & 0x80 else a << 1
            b >>= 1
        return p
    out = bytearray(256)
    for x in range(256):
        inv = next((y for y in range(1, 256) if mul(x, y) == 1), 0)
        s = inv
        for shift in range(1, 5):
            s ^= ((inv << shift) | (inv >> (8 - shift))) & 0xFF
        out[x] = s ^ 0x63
    return bytes(out)


@pytest.fixture(scope="module")
def archives(tmp_path_factory, real_files):
    folder = tmp_path_factory.mktemp("archives")
    members = [p for p in real_files if p.name in ("libz.so.1", "libcrypto.so.3")] or real_files[:1]
    made = {}
    made["tar.gz"] = folder / "libs.tar.gz"
    with tarfile.open(made["tar.gz"], "w:gz") as tar:
        for p in members:
            tar.add(p, arcname="lib/" + p.name)
    made["zip"] = folder / "libs.zip"
    with zipfile.ZipFile(made["zip"], "w", zipfile.ZIP_DEFLATED) as z:
        for p in members:
            z.write(p, arcname=p.name)
    # A zip holding the tar.gz: member paths joined with "!".
    made["nested zip"] = folder / "nested.zip"
    with zipfile.ZipFile(made["nested zip"], "w", zipfile.ZIP_STORED) as z:
        z.write(made["tar.gz"], arcname="inner/libs.tar.gz")
    # A compressed file that holds no archive, and an executable (scanned as itself, with addresses).
    if shutil.which("xz"):
        made["xz"] = folder / (members[0].name + ".xz")
        made["xz"].write_bytes(subprocess.run(["xz", "-c", str(members[0])], capture_output=True, check=True).stdout)
    made["plain ELF"] = members[0]
    return made


@pytest.mark.parametrize("kind", ["tar.gz", "zip", "nested zip", "xz", "plain ELF"])
def test_decompress_equals_the_executables_json(kind, archives, cli_finds):
    if kind not in archives:
        pytest.skip("xz is not installed")
    path = archives[kind]
    expected, errors = cli_finds("-z", path)
    assert not errors and expected
    got = dicts(tabscout.scan(path, decompress=True))
    assert got == expected
    if kind != "plain ELF":
        assert all("member" in o for o in got)
    # The same archive as a buffer and as a file object, named as the path.
    data = path.read_bytes()
    scanner = tabscout.Scanner()
    if kind == "plain ELF":
        assert dicts(scanner.scan(data, decompress=True, name=str(path))) == expected
        expected = without_addresses(expected)
    else:
        assert dicts(scanner.scan(data, decompress=True, name=str(path))) == expected
    with open(path, "rb") as f:
        assert dicts(scanner.scan(f, decompress=True, name=str(path))) == expected


def test_non_utf8_names_are_given_as_bytes(tmp_path, real_files):
    # A path whose name is not UTF-8 is {"bytes": BASE64} in JSON, as in tabscout's output.
    import base64
    import os
    raw = os.fsencode(str(tmp_path)) + b"/lib\xff.so"
    with open(raw, "wb") as f:
        f.write(aes_sbox())
    [find] = tabscout.scan(os.fsdecode(raw), families="aes")
    assert find.to_dict()["path"] == {"bytes": base64.b64encode(raw).decode()}
    assert find.path == os.fsdecode(raw)


def test_addresses_agree_with_readelf(real_files):
    # readelf's section table, an independent reading of the headers: a find's address lies
    # in the section named, as far from its start as the offset lies from the section's.
    if not shutil.which("readelf"):
        pytest.skip("binutils' readelf is not installed")
    import re
    path = next((p for p in real_files if "libcrypto" in p.name), real_files[0])
    table = subprocess.run(["readelf", "-SW", str(path)], capture_output=True, text=True, check=True).stdout
    sections = {}
    for m in re.finditer(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]{16})\s+([0-9a-f]+)\s+([0-9a-f]+)", table):
        sections[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16))
    finds = tabscout.scan(path, min_confidence="low")
    placed = [f for f in finds if f.address is not None]
    assert placed
    for f in placed:
        address, offset, size = sections[f.section]
        assert offset <= f.offset < offset + size
        assert f.address == address + (f.offset - offset)
