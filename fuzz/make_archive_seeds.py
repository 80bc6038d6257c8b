#!/usr/bin/env python3
"""Writes the seed corpus of the archive walk: tar, zip and compressed inputs whole, damaged
and cut where the walk has lost bytes before (a damaged tar header, a tar cut inside a header,
at a member's end or inside a member's data, the same under gzip), and nested ones.

Usage: fuzz/make_archive_seeds.py fuzz/corpus_archive
"""
import gzip
import io
import lzma
import random
import sys
import tarfile
import zipfile
from pathlib import Path


def member_bytes(seed: int, size: int) -> bytes:
    """Bytes that deflate a little: a repeated random phrase with random bytes between."""
    rng = random.Random(seed)
    phrase = bytes(rng.randrange(256) for _ in range(37))
    out = bytearray()
    while len(out) < size:
        out += phrase if rng.random() < 0.6 else bytes(rng.randrange(256) for _ in range(11))
    return bytes(out[:size])


def tar_of(members: list[tuple[str, bytes]]) -> bytes:
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 0
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def zip_of(members: list[tuple[str, bytes]]) -> bytes:
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def gz(data: bytes) -> bytes:
    return gzip.compress(data, mtime=0)


def main() -> None:
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    four = [("f1.bin", member_bytes(1, 300)), ("f2.bin", member_bytes(2, 5000)),
            ("f3.bin", member_bytes(3, 700)), ("f4.bin", member_bytes(4, 10))]
    tar = tar_of(four)
    second = 1024  # f1's header and its one block of data
    badsum = bytearray(tar)
    badsum[second + 148] = ord("1") if badsum[second + 148] == ord("7") else ord("7")
    zipped = zip_of(four)
    damaged_zip = bytearray(zipped)
    at = zipped.find(b"f2.bin") + 100
    for i in range(40):
        damaged_zip[at + i] ^= 0x5A
    seeds = {
        "tar-whole": tar,
        "tar-damaged-header": bytes(badsum),
        "tar-cut-in-data": tar[: second + 512 + 3000],
        "tar-cut-in-header": tar[: second + 300],
        "tar-cut-between-members": tar[:second],
        "tgz-cut-in-header": gz(tar[: second + 300]),
        "tgz-cut-in-stream": gz(tar)[:2000],
        "zip-whole": zipped,
        "zip-damaged-data": bytes(damaged_zip),
        "zip-cut": zipped[: len(zipped) // 2],
        "tar-in-tgz-damaged": gz(tar_of([("inner.tar", bytes(badsum)), ("after.bin", member_bytes(5, 400))])),
        "xz-gz-stacked": gz(lzma.compress(member_bytes(6, 3000))),
        "plain": member_bytes(7, 2000),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
