#!/usr/bin/env python3
"""Writes streams.bin: random bytes with a compressed stream of each format embedded at an odd
offset, each holding the CRC-32 table (computed here) with some padding so that the compressors
do compress it, and one xz stream nested in a gzip stream.

Run from this folder; it needs gzip, xz, lzma, zstd, bzip2 and lz4. The file is kept in the tree
so that the tests need none of them.
"""
import random
import struct
import subprocess


def crc32_table():
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = 0xEDB88320 ^ (c >> 1) if c & 1 else c >> 1
        table.append(c)
    return struct.pack("<256I", *table)


def compress(tool, args, data):
    return subprocess.run([tool, *args, "-c"], input=data, capture_output=True, check=True).stdout


payload = crc32_table() + bytes(2048) + b"embedded stream " * 64
rng = random.Random(7)
out = bytearray(rng.randbytes(4096 + 3))
for tool, args in [("gzip", ["-9n"]), ("xz", ["-9"]), ("lzma", ["-9"]), ("zstd", ["-19", "-q"]),
                   ("bzip2", ["-9"]), ("lz4", ["-9", "-q"])]:
    out += compress(tool, args, payload) + rng.randbytes(999)
# A gzip stream whose bytes are random bytes, then an xz stream, then random bytes again.
inner = rng.randbytes(500) + compress("xz", ["-9"], payload) + rng.randbytes(500)
out += compress("gzip", ["-9n"], inner) + rng.randbytes(999)
with open("streams.bin", "wb") as f:
    f.write(out)
