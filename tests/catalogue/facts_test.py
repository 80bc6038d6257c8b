#!/usr/bin/env python3
"""The inventory's facts: every algorithm a definition names is one of catalogue/algorithms.py,
every family and table states exactly its algorithm's facts (as the engine reads them: a
table's own over its family's, over what the family's kind implies), and the facts agree with
the published OIDs and security levels.

Plain Python 3:  python3 tests/catalogue/facts_test.py
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from defs import CATALOGUE, FILES  # noqa: E402

sys.path.insert(0, CATALOGUE)
from algorithms import ALGORITHMS, facts  # noqa: E402

FACT_KEYS = ("security", "quantum_level", "primitive", "functions", "curve", "oid",
             "parameter_set")
# What the engine implies from a family's kind when no primitive is stated.
IMPLIED = {"block-cipher": "block-cipher", "hash": "hash", "stream-cipher": "stream-cipher",
           "mac": "mac", "kdf": "kdf", "prng": "drbg", "public-key": "other"}


def sections():
    """(where, family Section, part Section or None, algorithm) of every definition."""
    for f in FILES:
        for fam, parts in f.families:
            where = "%s [family %s]" % (os.path.relpath(f.path, CATALOGUE), fam.name)
            yield where, fam, None, fam.parsed["algorithm"]
            for (kind, label), part in parts.items():
                algorithm = part.parsed["algorithm"] or fam.parsed["algorithm"]
                yield "%s %s %r" % (where, kind, label), fam, part, algorithm


def stated(fam, part):
    """The facts the engine reads for a table (or a family alone), as written."""
    out = {k: v for k, v in fam.keys.items() if k in FACT_KEYS}
    if part is not None:
        out.update({k: v for k, v in part.keys.items() if k in FACT_KEYS})
    out.setdefault("primitive", IMPLIED.get(fam.keys["kind"]))
    return {k: v for k, v in out.items() if v is not None}


def expected(algorithm):
    entry = ALGORITHMS[algorithm]
    out = {k: str(v) for k, v in facts(algorithm)}
    out.setdefault("primitive", IMPLIED.get(entry["kind"]))
    return {k: v for k, v in out.items() if v is not None}


class Names(unittest.TestCase):
    def test_every_algorithm_named_is_known(self):
        for where, fam, part, algorithm in sections():
            names = [algorithm]
            if part is not None and "shared_with" in part.keys:
                names += part.parsed["shared_with"]
            for n in names:
                self.assertIn(n, ALGORITHMS, where)

    def test_a_family_is_of_its_algorithms_kind(self):
        for where, fam, part, algorithm in sections():
            if part is None:
                self.assertEqual(fam.keys["kind"], ALGORITHMS[algorithm]["kind"], where)


class Stated(unittest.TestCase):
    def test_each_definition_states_its_algorithms_facts(self):
        for where, fam, part, algorithm in sections():
            got, want = stated(fam, part), expected(algorithm)
            if ALGORITHMS[algorithm]["per_set"]:
                # A parameter set adds or refines facts; the algorithm's kind of primitive holds.
                self.assertEqual(got.get("primitive"), want.get("primitive"), where)
                continue
            self.assertEqual(got, want, where)

    def test_a_family_of_sets_names_each_sets_facts(self):
        for where, fam, part, algorithm in sections():
            if ALGORITHMS[algorithm]["per_set"] and part is not None and algorithm != "FrodoKEM":
                self.assertIn("oid", stated(fam, part), where)


def fractional_roots(count, width):
    """The first `width` bits of the square roots' fractional parts of the first primes."""
    primes = [n for n in range(2, 60) if all(n % d for d in range(2, n))][:count]
    out = []
    for p in primes:
        scaled, root = p << (2 * width), 0
        for bit in reversed(range(width + 8)):  # integer square root, bit by bit
            if (root | (1 << bit)) ** 2 <= scaled:
                root |= 1 << bit
        out.append(root & ((1 << width) - 1))
    return out


# Algorithms known to start from the very same words (RFC 7693 for BLAKE2, the IV BLAKE3's
# authors published).
STARTING_WORDS = [
    (32, fractional_roots(8, 32), {"SHA-256", "BLAKE2s", "BLAKE3"}),
    (64, fractional_roots(8, 64), {"SHA-512", "BLAKE2b"}),
]


class Shared(unittest.TestCase):
    def test_starting_words_name_every_algorithm_that_holds_them(self):
        holders = 0
        for where, fam, part, algorithm in sections():
            numbers = part is not None and ("entries" in part.keys or "members" in part.keys)
            if not numbers:
                continue
            for width, words, names in STARTING_WORDS:
                if int(part.keys["width"]) == width and part.data() == words:
                    holders += 1
                    shared = set(part.parsed["shared_with"])
                    self.assertEqual(shared | {algorithm}, names, where)
        self.assertGreaterEqual(holders, 3)  # the SHA-512 IV table and the two code sets
        # The detector's SHA-256 table carries no data here, only its label.
        detector = [part for where, fam, part, algorithm in sections()
                    if part is not None and fam.name == "sha256" and part.name == "SHA256 Init"]
        self.assertEqual(set(detector[0].parsed["shared_with"]),
                         {"BLAKE2s", "BLAKE3"})


class Curves(unittest.TestCase):
    def test_hex_text_curves_are_named_as_the_catalogue_knows_them(self):
        """Each curve of the hexadecimal-text detector, in either case, is a set of the
        detector's family naming its algorithm; where the catalogue holds that curve, the
        detector's Gx is the catalogue's."""
        with open(os.path.join(CATALOGUE, "..", "detectors", "eccgfp.cpp")) as f:
            rows = re.findall(r'\{"([A-Za-z0-9 ]{11})",\s*"(\w+)",\s*"(\w+)",\s*"(\w+)",'
                              r'\s*"(\w+)",\s*"(\w+)",\s*"(\w+)"\}', f.read())
        self.assertEqual(len(rows), 40)
        sets = {part.name: part.parsed["algorithm"] for f in FILES for fam, parts in f.families
                if fam.name == "eccgfp" for (kind, _), part in parts.items() if "algorithm" in part.keys}
        gx = {}
        for f in FILES:
            for fam, parts in f.families:
                for (kind, label), part in parts.items():
                    if label.endswith(" Gx (be)"):
                        gx[part.parsed["algorithm"] or fam.parsed["algorithm"]] = part.data()
        checked = 0
        for row in rows:
            algorithm = sets["EC %s[i]" % row[0]]
            self.assertEqual(ALGORITHMS[algorithm]["kind"], "public-key", row[0])
            if algorithm in gx:
                self.assertEqual(gx[algorithm], bytes.fromhex(row[5]), row[0])
                checked += 1
        self.assertGreaterEqual(checked, 2 * 7)  # P-192 .. P-256, secp256k1, three Brainpools


# Published identifiers: RFC 3279 (MD2, MD5, SHA-1), RFC 1320 (MD4), RFC 5754 and NIST's
# object register (SHA-2), RFC 8410 (X25519, X448, Ed25519, Ed448), RFC 5480 and SEC 2 (NIST
# and SEC curves), RFC 5639 (Brainpool), ISO/IEC 10118-3 (RIPEMD).
OIDS = {
    "MD2": "1.2.840.113549.2.2", "MD4": "1.2.840.113549.2.4", "MD5": "1.2.840.113549.2.5",
    "SHA-1": "1.3.14.3.2.26",
    "SHA-256": "2.16.840.1.101.3.4.2.1", "SHA-384": "2.16.840.1.101.3.4.2.2",
    "SHA-512": "2.16.840.1.101.3.4.2.3", "SHA-224": "2.16.840.1.101.3.4.2.4",
    "SHA-512/224": "2.16.840.1.101.3.4.2.5", "SHA-512/256": "2.16.840.1.101.3.4.2.6",
    "RIPEMD-160": "1.3.36.3.2.1", "RIPEMD-128": "1.3.36.3.2.2",
    "X25519": "1.3.101.110", "X448": "1.3.101.111", "Ed25519": "1.3.101.112",
    "Ed448": "1.3.101.113",
    "P-192": "1.2.840.10045.3.1.1", "P-256": "1.2.840.10045.3.1.7", "P-224": "1.3.132.0.33",
    "P-384": "1.3.132.0.34", "P-521": "1.3.132.0.35", "secp256k1": "1.3.132.0.10",
    "brainpoolP256r1": "1.3.36.3.3.2.8.1.1.7", "brainpoolP384r1": "1.3.36.3.3.2.8.1.1.11",
    "brainpoolP512r1": "1.3.36.3.3.2.8.1.1.13",
}

# Levels: an unbroken hash's collision resistance is half its output; the published collision
# attacks on MD5 (2^18) and SHA-1 (2^63); a curve's is half its order's bits.
LEVELS = {
    "SHA-224": 112, "SHA-256": 128, "SHA-384": 192, "SHA-512": 256, "SHA-512/224": 112,
    "SHA-512/256": 128, "RIPEMD-128": 64, "RIPEMD-160": 80, "MD5": 18, "SHA-1": 63,
    "P-192": 96, "P-224": 112, "P-256": 128, "P-384": 192, "P-521": 256, "secp256k1": 128,
    "X25519": 128, "Ed25519": 128, "X448": 224, "Ed448": 224, "AES": 128, "DES": 56,
}
# Ciphers of 64-bit blocks: none is stated above 64 bits, whatever its key.
BLOCKS_OF_64 = ("Blowfish", "CAST-128", "GOST 28147-89", "HIGHT", "KASUMI", "Khazad", "MISTY1",
                "RC2", "RC5", "SAFER", "SHARK", "Skipjack", "TDES", "TEA", "XTEA", "DES")


class Published(unittest.TestCase):
    def test_oids(self):
        for algorithm, oid in OIDS.items():
            self.assertEqual(ALGORITHMS[algorithm]["oid"], oid, algorithm)

    def test_no_two_algorithms_share_an_oid(self):
        oids = [e["oid"] for e in ALGORITHMS.values() if e["oid"]]
        self.assertEqual(len(oids), len(set(oids)))

    def test_levels(self):
        for algorithm, level in LEVELS.items():
            self.assertEqual(ALGORITHMS[algorithm]["security"], level, algorithm)
        for algorithm in BLOCKS_OF_64:
            self.assertIsNotNone(ALGORITHMS[algorithm]["security"], algorithm)
            self.assertLessEqual(ALGORITHMS[algorithm]["security"], 64, algorithm)

    def test_broken_hashes_are_below_128_bits(self):
        for algorithm in ("MD2", "MD4", "MD5", "SHA-0", "SHA-1", "RIPEMD-128", "RIPEMD-160"):
            self.assertLess(ALGORITHMS[algorithm]["security"], 128, algorithm)

    def test_checksums_are_no_cryptographic_assets(self):
        for algorithm in ("XXH32", "XXH64", "XXH3", "xxHash", "FNV-1", "CRC-32"):
            entry = ALGORITHMS[algorithm]
            self.assertEqual((entry["kind"], entry["primitive"], entry["security"]),
                             ("checksum", None, None), algorithm)


if __name__ == "__main__":
    unittest.main()
