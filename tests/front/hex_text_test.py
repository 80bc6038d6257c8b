#!/usr/bin/env python3
"""Curve parameters and Diffie-Hellman primes kept as hexadecimal text: found with or without
a zero after them (Go keeps its strings without one) and named by the curve or group, while
random bytes and random hexadecimal text give no such find.

    hex_text_test.py TABSCOUT
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

TABSCOUT = None


def finds(path):
    r = subprocess.run([TABSCOUT, "--no-progress", "--json", "--only", "hex-text", path],
                       capture_output=True, check=False)
    rows = [json.loads(line) for line in r.stdout.decode().splitlines()]
    return [(row["offset"], row["label"], row["algorithm"]) for row in rows if row["type"] == "find"]


def catalogue_text(label):
    """The ASCII text of a table of the hex-text family, read from its definition."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "catalogue", "public-key", "hex-text.def")) as f:
        lines = f.read().split("\n")
    start = lines.index('[table "%s"]' % label)
    out = []
    for line in lines[start + 1:]:
        if line.startswith(("algorithm", "[", "security")) or not line.strip():
            break
        out.append(line.split("=", 1)[-1])
    return bytes.fromhex(" ".join(out))


class HexText(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.rng = random.Random(7)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_found_with_and_without_a_terminator_and_named(self):
        noise = lambda n: bytes(self.rng.randrange(256) for _ in range(n))
        p384 = catalogue_text("P-384 n hex")
        sm2 = catalogue_text("SM2 Gx hex lc")
        modp = catalogue_text("MODP group 14 (2048) hex")
        # Go's string data: texts one after another, no zero between them.
        data = noise(1000) + p384 + sm2 + b"\0" + noise(333) + modp + noise(100)
        self.assertEqual(finds(self.write("go.bin", data)), [
            (1000, "P-384 n hex", "P-384"),
            (1000 + len(p384), "SM2 Gx hex lc", "SM2"),
            (1000 + len(p384) + len(sm2) + 334, "MODP group 14 (2048) hex",
             "Diffie-Hellman (RFC 3526)"),
        ])

    def test_no_find_in_random_bytes_or_random_hexadecimal_text(self):
        data = bytes(self.rng.randrange(256) for _ in range(1 << 20))
        data += "".join(self.rng.choice("0123456789ABCDEF") for _ in range(1 << 20)).encode()
        data += "".join(self.rng.choice("0123456789abcdef") for _ in range(1 << 20)).encode()
        data += b"F" * 4096 + b"f" * 4096  # runs as long as the texts' leading ones
        self.assertEqual(finds(self.write("noise.bin", data)), [])


if __name__ == "__main__":
    TABSCOUT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
