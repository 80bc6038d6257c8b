#!/usr/bin/env python3
"""The misc topic's tables against independent truths: curve arithmetic (the base point lies on
the curve and has the curve's order), OpenSSL's command-line tool where the machine has one,
small models of the algorithms run on published test vectors, and second derivations.

Plain Python 3, no third-party module:  python3 tests/catalogue/misc_test.py
"""
import base64
import ctypes
import ctypes.util
import functools
import hashlib
import math
import operator
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from defs import FAMILIES, ROOT, member_set, table  # noqa: E402
from generated_test import probable_prime, weierstrass_mul  # noqa: E402


def curve_values(families, defaults):
    """{(curve, key): number} of curve families' tables; each value's two forms must agree."""
    values = dict(defaults)
    for kind, label, s in [(k, l, s) for f in families for (k, l), s in FAMILIES[f].items()]:
        match = re.fullmatch(r"(\S+) (\S+) \((be|le limbs)\)", label)
        if not match:
            continue
        curve, key, form = match.groups()
        number = int.from_bytes(s.data(), "big" if form == "be" else "little")
        assert values.setdefault((curve, key), number) == number, label
    return values


class Curves(unittest.TestCase):
    def check_weierstrass(self, families, curves, defaults, bits):
        values = curve_values(families, defaults)
        self.assertEqual({c for c, _ in values}, set(curves))
        for curve in curves:
            with self.subTest(curve=curve):
                get = lambda key: values[(curve, key)]
                p, b, n = get("p"), get("b"), get("n")
                a = values.get((curve, "a"), p - 3)
                G = (get("Gx"), get("Gy"))
                self.assertEqual(p.bit_length(), bits[curve])
                self.assertTrue(probable_prime(p, (2, 3, 5)) and probable_prime(n, (2, 3, 5)))
                self.assertEqual((G[1] ** 2 - G[0] ** 3 - a * G[0] - b) % p, 0)
                self.assertIsNone(weierstrass_mul(n, G, a, p))
                self.assertIsNotNone(weierstrass_mul(n - 1, G, a, p))

    def test_sm2_base_point_has_the_curve_order(self):
        # p and a = p - 3 are left out of the tables: the prime's defining form
        p = 2 ** 256 - 2 ** 224 - 2 ** 96 + 2 ** 64 - 1
        self.check_weierstrass(["sm2-curve"], ["SM2"], {("SM2", "p"): p}, {"SM2": 256})

    def test_gost_curves_base_points_have_the_curve_orders(self):
        # what the tables leave out: the special-form primes (a = p - 3 there), small b and Gx
        d = {("CryptoPro-A", "p"): 2 ** 256 - 617, ("CryptoPro-A", "b"): 166,
             ("CryptoPro-A", "Gx"): 1, ("CryptoPro-B", "p"): 2 ** 255 + 3225,
             ("CryptoPro-B", "Gx"): 1, ("CryptoPro-C", "b"): 0x805a, ("CryptoPro-C", "Gx"): 0,
             ("tc26-256-A", "p"): 2 ** 256 - 617, ("tc26-512-A", "p"): 2 ** 512 - 569,
             ("tc26-512-A", "Gx"): 3, ("tc26-512-B", "p"): 2 ** 511 + 111,
             ("tc26-512-B", "Gx"): 2, ("tc26-512-C", "p"): 2 ** 512 - 569}
        bits = {"CryptoPro-A": 256, "CryptoPro-B": 256, "CryptoPro-C": 256, "tc26-256-A": 256,
                "tc26-512-A": 512, "tc26-512-B": 512, "tc26-512-C": 512}
        families = ["gost-" + curve.lower() for curve in bits]
        self.check_weierstrass(families, list(bits), d, bits)
        # tc26-256-A and -512-C are twisted Edwards curves with cofactor 4: #E = 4n
        values = curve_values(families, d)
        montgomery = 0
        for family in families:
            for (kind, label), s in FAMILIES[family].items():
                match = re.fullmatch(r"(\S+) (\S+)\*R \(Montgomery, le limbs\)", label)
                if match:
                    curve, key = match.groups()
                    p = values[(curve, "p")]
                    r = 1 << (8 * len(s.data()))
                    self.assertEqual(int.from_bytes(s.data(), "little") * pow(r, -1, p) % p,
                                     values[(curve, key)], label)
                    montgomery += 1
        self.assertEqual(montgomery, 6)
        for curve in ("tc26-256-A", "tc26-512-C"):
            p, n = values[(curve, "p")], values[(curve, "n")]
            self.assertLessEqual(abs(p + 1 - 4 * n), 2 * math.isqrt(p) + 2)  # Hasse's bound


ED448_P = 2 ** 448 - 2 ** 224 - 1
ED448_D = ED448_P - 39081


def ed448_add(P, Q):
    p, d = ED448_P, ED448_D
    (x1, y1), (x2, y2) = P, Q
    t = d * x1 * x2 * y1 * y2 % p
    return ((x1 * y2 + x2 * y1) * pow(1 + t, -1, p) % p, (y1 * y2 - x1 * x2) * pow(1 - t, -1, p) % p)


def ed448_mul(k, P):
    R = (0, 1)
    for bit in bin(k)[2:]:
        R = ed448_add(R, R)
        if bit == "1":
            R = ed448_add(R, P)
    return R


def ed448_public_key(secret, B):
    """RFC 8032 5.2.5: the public key of a 57-byte secret, from the base point B."""
    h = bytearray(hashlib.shake_256(secret).digest(114)[:57])
    h[0] &= 0xFC
    h[55] |= 0x80
    h[56] = 0
    x, y = ed448_mul(int.from_bytes(h, "little"), B)
    return (y | (x & 1) << 455).to_bytes(57, "little")


class Curve448(unittest.TestCase):
    def setUp(self):
        get = lambda key: int.from_bytes(table("curve448", "448 %s (le limbs)" % key), "little")
        self.n, self.B = get("n"), (get("Bx"), get("By"))

    def test_the_forms_agree_and_the_base_point_has_order_n(self):
        for key in ("n", "Bx", "By"):
            self.assertEqual(table("curve448", "448 %s (le limbs)" % key)[::-1],
                             table("curve448", "448 %s (be)" % key))
        for key, value in (("Bx", self.B[0]), ("By", self.B[1])):
            for bits, words in ((56, 8), (28, 16)):
                limbs = table("curve448", "448 %s (radix 2^%d)" % (key, bits))
                self.assertTrue(len(limbs) == words and all(v < 2 ** bits for v in limbs))
                self.assertEqual(sum(v << (bits * i) for i, v in enumerate(limbs)), value)
        r2 = int.from_bytes(table("curve448", "448 n R^2 mod n (le limbs)"), "little")
        self.assertEqual(r2, pow(2, 896, self.n))
        self.assertTrue(probable_prime(self.n, (2, 3, 5)))
        x, y = self.B
        self.assertEqual((x * x + y * y - 1 - ED448_D * x * x * y * y) % ED448_P, 0)
        self.assertEqual(ed448_mul(self.n, self.B), (0, 1))
        self.assertNotEqual(ed448_mul(self.n // 2, self.B), (0, 1))
        # it lies over X448's base point u = 5 (u = y^2 / x^2)
        self.assertEqual(y * y * pow(x * x, -1, ED448_P) % ED448_P, 5)

    @unittest.skipUnless(shutil.which("openssl"), "no openssl here")
    def test_ed448_public_keys_equal_openssls(self):
        # a PKCS#8 Ed448 private key around a fixed secret; OpenSSL derives the public key
        for secret in (bytes(range(57)), hashlib.shake_256(b"tabscout").digest(57)):
            der = bytes.fromhex("3047020100300506032b6571043b0439") + secret
            with tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "key.der")
                with open(path, "wb") as f:
                    f.write(der)
                out = subprocess.run(["openssl", "pkey", "-inform", "DER", "-in", path, "-pubout",
                                      "-outform", "DER"], stdout=subprocess.PIPE, check=True)
            self.assertEqual(out.stdout[-57:], ed448_public_key(secret, self.B))


M32 = 0xFFFFFFFF


def ror32(x, n):
    return ((x >> n) | (x << (32 - n))) & M32


def perm_op(a, b, n, m):
    t = ((a >> n) ^ b) & m
    return a ^ (t << n) & M32, b ^ t


def openssl_des_encrypt(key, block, sp, skb):
    """DES as OpenSSL's des_enc.c and set_key.c compute it, from the two merged tables."""
    c, d = int.from_bytes(key[:4], "little"), int.from_bytes(key[4:], "little")
    d, c = perm_op(d, c, 4, 0x0F0F0F0F)
    for _ in range(2):  # HPERM_OP(x, t, -2, 0xcccc0000) on c, then on d
        c, d = d, c
        t = ((c << 18) ^ c) & 0xCCCC0000
        c = (c ^ t ^ (t >> 18)) & M32
    d, c = perm_op(d, c, 1, 0x55555555)
    c, d = perm_op(c, d, 8, 0x00FF00FF)
    d, c = perm_op(d, c, 1, 0x55555555)
    d = ((d & 0xFF) << 16) | (d & 0xFF00) | ((d & 0xFF0000) >> 16) | ((c & 0xF0000000) >> 4)
    c &= 0x0FFFFFFF
    ks = []
    for shift in (1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1):
        c = ((c >> shift) | (c << (28 - shift))) & 0x0FFFFFFF
        d = ((d >> shift) | (d << (28 - shift))) & 0x0FFFFFFF
        k = lambda n, i: skb[64 * n + i]
        s = (k(0, c & 0x3F) | k(1, ((c >> 6) & 0x03) | ((c >> 7) & 0x3C))
             | k(2, ((c >> 13) & 0x0F) | ((c >> 14) & 0x30))
             | k(3, ((c >> 20) & 0x01) | ((c >> 21) & 0x06) | ((c >> 22) & 0x38)))
        t = (k(4, d & 0x3F) | k(5, ((d >> 7) & 0x03) | ((d >> 8) & 0x3C))
             | k(6, (d >> 15) & 0x3F) | k(7, ((d >> 21) & 0x0F) | ((d >> 22) & 0x30)))
        ks += [ror32(((t << 16) | (s & 0xFFFF)) & M32, 30), ror32((s >> 16) | (t & 0xFFFF0000), 26)]
    r, l = int.from_bytes(block[:4], "little"), int.from_bytes(block[4:], "little")
    for n, m in ((4, 0x0F0F0F0F), (16, 0xFFFF), (2, 0x33333333), (8, 0x00FF00FF), (1, 0x55555555)):
        if n in (4, 2, 1):
            l, r = perm_op(l, r, n, m)
        else:
            r, l = perm_op(r, l, n, m)
    r, l = ror32(r, 29), ror32(l, 29)
    for i in range(16):
        u, t = r ^ ks[2 * i], ror32(r ^ ks[2 * i + 1], 4)
        f = 0
        for n in range(4):
            f ^= sp[64 * 2 * n + ((u >> (2 + 8 * n)) & 0x3F)]
            f ^= sp[64 * (2 * n + 1) + ((t >> (2 + 8 * n)) & 0x3F)]
        l, r = r, l ^ f  # after the even number of rounds, no swap is left over
    l, r = ror32(l, 3), ror32(r, 3)
    for n, m in ((1, 0x55555555), (8, 0x00FF00FF), (2, 0x33333333), (16, 0xFFFF), (4, 0x0F0F0F0F)):
        if n in (1, 2, 4):
            r, l = perm_op(r, l, n, m)
        else:
            l, r = perm_op(l, r, n, m)
    return l.to_bytes(4, "little") + r.to_bytes(4, "little")


class Des(unittest.TestCase):
    def test_textbook_s_boxes_equal_the_des_detectors_copy(self):
        # detectors/des.cpp keeps its own copy of the selection functions, typed from FIPS 46-3
        with open(os.path.join(ROOT, "detectors", "des.cpp")) as f:
            src = f.read()
        body = src[src.index("DES_S{{"):src.index("}};", src.index("DES_S{{"))]
        body = re.sub(r"//[^\n]*", "", body)
        theirs = [int(v) for v in re.findall(r"\b\d+\b", body)]
        self.assertEqual(list(table("des-layouts", "DES S-boxes (textbook, bytes)")), theirs)

    @unittest.skipUnless(shutil.which("openssl"), "no openssl here")
    def test_openssls_tables_encrypt_as_openssl_does(self):
        sp = table("des-layouts", "DES SPtrans (OpenSSL)")
        skb = table("des-layouts", "DES key schedule skb (OpenSSL)")
        rng = random.Random(46)
        for _ in range(4):
            key, block = rng.randbytes(8), rng.randbytes(8)
            # EDE with three equal keys is single DES, without OpenSSL's legacy provider
            out = subprocess.run(["openssl", "enc", "-des-ede3-ecb", "-nopad", "-K",
                                  (key * 3).hex()], input=block, stdout=subprocess.PIPE,
                                 check=True).stdout
            self.assertEqual(openssl_des_encrypt(key, block, sp, skb), out, key.hex())


def gost_expanded(rows):
    """The four 256-word tables of GOST 28147-89's round function from S-boxes K1..K8."""
    out = []
    for i in range(4):
        for j in range(256):
            v = (rows[2 * i][j & 15] | rows[2 * i + 1][j >> 4] << 4) << (8 * i)
            out.append(((v << 11) | (v >> 21)) & M32)
    return out


def gost28147_encrypt(tables, key, block):
    f = lambda x: (tables[x & 255] ^ tables[256 + (x >> 8 & 255)] ^ tables[512 + (x >> 16 & 255)]
                   ^ tables[768 + (x >> 24)])
    k = [int.from_bytes(key[4 * i:4 * i + 4], "little") for i in range(8)]
    n1, n2 = int.from_bytes(block[:4], "little"), int.from_bytes(block[4:], "little")
    for i in list(range(8)) * 3 + list(range(7, -1, -1)):
        n1, n2 = n2 ^ f((n1 + k[i]) & M32), n1
    return n2.to_bytes(4, "little") + n1.to_bytes(4, "little")


def gost3411_94(tables, c3, message):
    """GOST R 34.11-94 (RFC 5831), bytes little-endian throughout as implementations hold them."""
    xor = lambda a, b: bytes(x ^ y for x, y in zip(a, b))
    a_shift = lambda y: y[8:] + xor(y[:8], y[8:16])  # A: (y4 ^ y3, y4, y3, y2) in words
    p_perm = lambda y: bytes(y[8 * (i % 4) + i // 4] for i in range(32))

    def psi(y):
        return y[2:] + xor(xor(xor(y[0:2], y[2:4]), xor(y[4:6], y[6:8])), xor(y[24:26], y[30:32]))

    def step(h, m):
        u, v, w = h, m, xor(h, m)
        keys = [p_perm(w)]
        for j in range(3):
            u, v = a_shift(u), a_shift(a_shift(v))
            if j == 1:
                u = xor(u, c3)
            keys.append(p_perm(xor(u, v)))
        s = b"".join(gost28147_encrypt(tables, keys[i], h[8 * i:8 * i + 8]) for i in range(4))
        for _ in range(12):
            s = psi(s)
        s = psi(xor(s, m))
        s = xor(s, h)
        for _ in range(61):
            s = psi(s)
        return s

    h, total, length = bytes(32), 0, len(message)
    for block in [message[i:i + 32] for i in range(0, length, 32)]:  # the last one padded
        block = block.ljust(32, b"\0")
        h = step(h, block)
        total = (total + int.from_bytes(block, "little")) % (1 << 256)
    h = step(h, (8 * length).to_bytes(32, "little"))
    return step(h, total.to_bytes(32, "little"))


def libgcrypt():
    name = ctypes.util.find_library("gcrypt")
    if not name:
        return None
    lib = ctypes.CDLL(name)
    lib.gcry_check_version.restype = ctypes.c_char_p
    lib.gcry_check_version(None)
    return lib


class Gost3411(unittest.TestCase):
    def test_s_box_tables_follow_from_the_s_boxes(self):
        with open(os.path.join(ROOT, "detectors", "gost.cpp")) as f:
            src = f.read()
        body = src[src.index("gost_sbox{"):src.index("};", src.index("gost_sbox{"))]
        test_rows = [[int(v, 16) for v in re.findall(r"0x([0-9a-f]+)", body)][16 * r:16 * r + 16]
                     for r in range(8)]  # K1 first
        cp = table("gost-r3411-94", "GOST 34.11 CryptoPro S-boxes (K8..K1)")
        cp_rows = [list(cp[16 * r:16 * r + 16]) for r in range(8)][::-1]
        for rows in (test_rows, cp_rows):
            self.assertTrue(all(sorted(r) == list(range(16)) for r in rows))
        self.assertEqual(table("gost-r3411-94", "GOST 34.11 test S-boxes x4 (32-bit)"),
                         gost_expanded(test_rows))
        self.assertEqual(table("gost-r3411-94", "GOST 34.11 CryptoPro S-boxes x4 (32-bit)"),
                         gost_expanded(cp_rows))

    @unittest.skipUnless(libgcrypt(), "no libgcrypt here")
    def test_hashes_equal_libgcrypts(self):
        lib = libgcrypt()
        c3 = table("gost-r3411-94", "GOST 34.11 C3")
        # GCRY_MD_GOSTR3411_94 runs the test S-boxes, GCRY_MD_GOSTR3411_CP the CryptoPro ones
        for algo, label in ((308, "test"), (311, "CryptoPro")):
            tables = table("gost-r3411-94", "GOST 34.11 %s S-boxes x4 (32-bit)" % label)
            for message in (b"", b"abc", bytes(range(32)), b"tabscout" * 9):
                with self.subTest(sboxes=label, length=len(message)):
                    out = ctypes.create_string_buffer(32)
                    lib.gcry_md_hash_buffer(algo, out, message, len(message))
                    self.assertEqual(gost3411_94(tables, c3, message), out.raw)


# The cipher's parameter sets by label and OID, as libgcrypt's gcry_cipher_set_sbox takes them.
GOST28147_SETS = (("test", "1.2.643.2.2.31.0"), ("CryptoPro-A", "1.2.643.2.2.31.1"),
                  ("CryptoPro-B", "1.2.643.2.2.31.2"), ("CryptoPro-C", "1.2.643.2.2.31.3"),
                  ("CryptoPro-D", "1.2.643.2.2.31.4"), ("TC26-Z", "1.2.643.7.1.2.5.1.1"))


class Gost28147(unittest.TestCase):
    def test_each_table_holds_two_permutations_in_its_byte(self):
        for label, _ in GOST28147_SETS:
            tables = table("gost28147", "GOST 28147 %s S-boxes x4 (32-bit)" % label)
            # undo the rotation: table i holds two 4-bit permutations in byte i
            rows = [[(((tables[256 * i + j] >> 11) | (tables[256 * i + j] << 21)) & M32)
                     >> (8 * i) for j in range(256)] for i in range(4)]
            for i, row in enumerate(rows):
                with self.subTest(set=label, table=i):
                    self.assertEqual(sorted(row), list(range(256)))

    @unittest.skipUnless(libgcrypt(), "no libgcrypt here")
    def test_encryption_equals_libgcrypts(self):
        lib = libgcrypt()
        rng = random.Random(28147)
        for label, oid in GOST28147_SETS:
            tables = table("gost28147", "GOST 28147 %s S-boxes x4 (32-bit)" % label)
            key, block = rng.randbytes(32), rng.randbytes(8)
            hd = ctypes.c_void_p()
            self.assertEqual(lib.gcry_cipher_open(ctypes.byref(hd), 315, 1, 0), 0)  # ECB
            try:
                self.assertEqual(lib.gcry_cipher_setkey(hd, key, 32), 0)
                self.assertEqual(lib.gcry_cipher_ctl(hd, 73, oid.encode(), 0), 0)  # SET_SBOX
                out = ctypes.create_string_buffer(8)
                self.assertEqual(lib.gcry_cipher_encrypt(hd, out, 8, block, 8), 0)
            finally:
                lib.gcry_cipher_close(hd)
            with self.subTest(set=label):
                self.assertEqual(gost28147_encrypt(tables, key, block), out.raw)


def tiger_digest(boxes, message):
    """Tiger/192 with the original padding (a 01 byte), from its four S-boxes."""
    M = (1 << 64) - 1
    t1, t2, t3, t4 = boxes
    data = message + b"\x01" + b"\0" * ((55 - len(message)) % 64) \
        + (8 * len(message)).to_bytes(8, "little")
    state = [0x0123456789ABCDEF, 0xFEDCBA9876543210, 0xF096A5B4C3B2E187]
    byte = lambda v, i: v >> (8 * i) & 255
    for at in range(0, len(data), 64):
        x = [int.from_bytes(data[at + 8 * i:at + 8 * i + 8], "little") for i in range(8)]
        r = list(state)  # a, b, c rotate by one place each round
        for pass_no, mul in enumerate((5, 7, 9)):
            if pass_no:
                x[0] = (x[0] - (x[7] ^ 0xA5A5A5A5A5A5A5A5)) & M
                x[1] ^= x[0]
                x[2] = (x[2] + x[1]) & M
                x[3] = (x[3] - (x[2] ^ ((~x[1] << 19) & M))) & M
                x[4] ^= x[3]
                x[5] = (x[5] + x[4]) & M
                x[6] = (x[6] - (x[5] ^ ((~x[4] & M) >> 23))) & M
                x[7] ^= x[6]
                x[0] = (x[0] + x[7]) & M
                x[1] = (x[1] - (x[0] ^ ((~x[7] << 19) & M))) & M
                x[2] ^= x[1]
                x[3] = (x[3] + x[2]) & M
                x[4] = (x[4] - (x[3] ^ ((~x[2] & M) >> 23))) & M
                x[5] ^= x[4]
                x[6] = (x[6] + x[5]) & M
                x[7] = (x[7] - (x[6] ^ 0x0123456789ABCDEF)) & M
            for i in range(8):
                a, b, c = r
                c ^= x[i]
                a = (a - (t1[byte(c, 0)] ^ t2[byte(c, 2)] ^ t3[byte(c, 4)] ^ t4[byte(c, 6)])) & M
                b = (b + (t4[byte(c, 1)] ^ t3[byte(c, 3)] ^ t2[byte(c, 5)] ^ t1[byte(c, 7)])) & M
                r = [b * mul & M, c, a]
        a, b, c = state
        state = [a ^ r[0], (r[1] - b) & M, (r[2] + c) & M]
    return b"".join(v.to_bytes(8, "little") for v in state)


class Tiger(unittest.TestCase):
    @unittest.skipUnless(libgcrypt(), "no libgcrypt here")
    def test_digest_from_the_separate_boxes_equals_libgcrypts(self):
        lib = libgcrypt()
        boxes = [table("tiger-sboxes", "Tiger t%d" % i) for i in range(1, 5)]
        for message in (b"", b"abc", bytes(range(100))):
            out = ctypes.create_string_buffer(24)
            lib.gcry_md_hash_buffer(306, out, message, len(message))  # GCRY_MD_TIGER1
            self.assertEqual(tiger_digest(boxes, message), out.raw, message)


def skein_reference():
    rot, mix, kat = {}, {}, []
    with open(os.path.join(ROOT, "tests", "data", "reference", "skein.txt")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            kind, *fields = line.split()
            if kind == "kat":
                kat.append((int(fields[0]), int(fields[1]),
                            b"" if fields[2] == "-" else bytes.fromhex(fields[2]),
                            bytes.fromhex(fields[3])))
                continue
            size, r, values = int(fields[0]), int(fields[1]), [int(v) for v in fields[2:]]
            if kind == "rot":
                rot[(size, r)] = values
            else:
                mix[(size, r)] = list(zip(values[::2], values[1::2]))
    return rot, mix, kat


def threefish(ref, c240, key, tweak, block):
    rot, mix, _ = ref
    n, m64 = len(block), 2 ** 64 - 1
    ks = key + [functools.reduce(operator.xor, key, c240)]
    ts = tweak + [tweak[0] ^ tweak[1]]
    x = list(block)

    def inject(s):
        x[:] = [(x[i] + ks[(s + i) % (n + 1)]) & m64 for i in range(n)]
        x[n - 3] = (x[n - 3] + ts[s % 3]) & m64
        x[n - 2] = (x[n - 2] + ts[(s + 1) % 3]) & m64
        x[n - 1] = (x[n - 1] + s) & m64

    rounds = 80 if n == 16 else 72
    for r in range(rounds):
        if r % 4 == 0:
            inject(r // 4)
        for (a, b), d in zip(mix[(64 * n, r % 8)], rot[(64 * n, r % 8)]):
            x[a] = (x[a] + x[b]) & m64
            x[b] = ((x[b] << d | x[b] >> (64 - d)) & m64) ^ x[a]
    inject(rounds // 4)
    return x


def skein_ubi(ref, c240, chain, data, kind):
    """Unique block iteration over `data` (zero-padded), of type `kind`."""
    size = 8 * len(chain)
    blocks = [data[i:i + size] for i in range(0, len(data), size)] or [b""]
    for i, block in enumerate(blocks):
        done = min(len(data), (i + 1) * size)
        words = [int.from_bytes(block.ljust(size, b"\0")[j:j + 8], "little")
                 for j in range(0, size, 8)]
        flags = kind << 56 | (1 << 62 if i == 0 else 0) | (1 << 63 if i == len(blocks) - 1 else 0)
        out = threefish(ref, c240, chain, [done, flags], words)
        chain = [o ^ w for o, w in zip(out, words)]
    return chain


class Skein(unittest.TestCase):
    def setUp(self):
        self.ref = skein_reference()
        c240, schema = member_set("skein", "Threefish C240 and Skein schema")
        self.c240 = c240
        self.assertEqual(schema.to_bytes(8, "little"), b"SHA3\x01\0\0\0")  # "SHA3", version 1
        self.ivs = {}
        for (kind, label), s in FAMILIES["skein"].items():
            match = re.fullmatch(r"Skein-(\d+)-(\d+) IV", label)
            if match:
                self.ivs[tuple(int(v) for v in match.groups())] = s.data()

    def test_ivs_are_the_chain_after_the_configuration_block(self):
        self.assertEqual(len(self.ivs), 13)
        for (size, bits), iv in self.ivs.items():
            config = b"SHA3\x01\0\0\0" + bits.to_bytes(8, "little") + bytes(16)  # no tree
            self.assertEqual(skein_ubi(self.ref, self.c240, [0] * (size // 64), config, 4), iv)

    def test_hashes_from_the_ivs_give_the_known_answers(self):
        kat = self.ref[2]
        self.assertEqual({(size, bits) for size, bits, _, _ in kat} - set(self.ivs), set())
        for size, bits, message, digest in kat:
            with self.subTest(size=size, bits=bits, length=len(message)):
                chain = skein_ubi(self.ref, self.c240, self.ivs[(size, bits)], message, 48)
                out = b""
                for counter in range((bits + size - 1) // size):
                    words = skein_ubi(self.ref, self.c240, chain, counter.to_bytes(8, "little"), 63)
                    out += b"".join(w.to_bytes(8, "little") for w in words)
                self.assertEqual(out[:bits // 8], digest)


def inflate_fixed(stream, lbase, lext, dbase, dext):
    """Inflates a raw deflate stream of fixed-Huffman blocks with the given code tables."""
    bits = (stream[i >> 3] >> (i & 7) & 1 for i in range(8 * len(stream)))
    take = lambda n: sum(next(bits) << i for i in range(n))

    def huffman(n):  # codes are sent most significant bit first
        return functools.reduce(lambda v, _: v << 1 | next(bits), range(n), 0)

    out = bytearray()
    while True:
        final, kind = take(1), take(2)
        assert kind == 1, "not a fixed-Huffman block"
        while True:
            code = huffman(7)
            if code <= 0b0010111:
                symbol = 256 + code
            else:
                code = code << 1 | next(bits)
                if code <= 0b10111111:
                    symbol = code - 0b00110000
                elif code <= 0b11000111:
                    symbol = code - 0b11000000 + 280
                else:
                    symbol = (code << 1 | next(bits)) - 0b110010000 + 144
            if symbol < 256:
                out.append(symbol)
                continue
            if symbol == 256:
                break
            length = lbase[symbol - 257] + take(lext[symbol - 257])
            d = huffman(5)
            distance = dbase[d] + take(dext[d])
            for _ in range(length):
                out.append(out[-distance])
        if final:
            return bytes(out)


class Compression(unittest.TestCase):
    def test_zstd_distributions_fill_their_tables(self):
        # each predefined distribution's counts (-1 counts as 1) fill a table of 2^log states:
        # accuracy logs 6, 6 and 5; their last symbols are the "less than 1" ones
        for label, log, symbols in (("literal lengths", 6, 36), ("match lengths", 6, 53),
                                    ("offsets", 5, 29)):
            counts = [v - 0x10000 if v & 0x8000 else v
                      for v in table("zstd", "Zstd %s default distribution" % label)]
            self.assertEqual(len(counts), symbols, label)
            self.assertEqual(sum(abs(c) for c in counts), 1 << log, label)
            self.assertTrue(all(c >= 1 for c in counts if c != -1), label)

    def test_zstd_bases_follow_from_the_extra_bits(self):
        for kind, first_code, first_base in (("LL", 16, 16), ("ML", 32, 35)):
            bits = table("zstd", "Zstd %s bits (from code %d)" % (kind, first_code))
            bases = table("zstd", "Zstd %s base (from code %d)" % (kind, first_code))
            self.assertEqual(len(bits), len(bases))
            self.assertEqual(bases, [first_base + sum(1 << b for b in bits[:i])
                                     for i in range(len(bits))])
            self.assertEqual(bases[-1] + (1 << bits[-1]), 1 << 17 if kind == "LL" else (1 << 17) + 3)
        self.assertEqual(table("zstd", "Zstd OF base (from code 3)"),
                         [(1 << n) - 3 for n in range(3, 32)])

    def test_inflate_tables_decode_zlibs_fixed_huffman_blocks(self):
        lbase = table("deflate-inflate", "Deflate length base (16-bit)")
        lext = [e - 16 for e in table("deflate-inflate", "Deflate length extra + 16 (16-bit)")]
        dbase = table("deflate-inflate", "Deflate distance base (16-bit)")
        dext = [e - 16 for e in table("deflate-inflate", "Deflate distance extra + 16 (16-bit)")]
        text = b"".join(b"tabscout %d finds %d tables; " % (i, i * i % 97) for i in range(300))
        packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9, zlib.Z_FIXED)
        self.assertEqual(inflate_fixed(packer.compress(text) + packer.flush(), lbase, lext,
                                       dbase, dext), text)

    def test_bzip2_rnums_equal_libbz2s(self):
        rnums = table("bzip2", "bzip2 rNums")
        self.assertEqual(len(rnums), 512)
        self.assertTrue(all(50 <= v < 1000 for v in rnums))
        name = ctypes.util.find_library("bz2")
        if not name:
            self.skipTest("no libbz2 here")
        theirs = (ctypes.c_int32 * 512).in_dll(ctypes.CDLL(name), "BZ2_rNums")
        self.assertEqual(list(theirs), rnums)


class Encodings(unittest.TestCase):
    def test_alphabets_encode_as_pythons(self):
        data = bytes(range(256)) * 3
        for label, encode, bits in (("base64 alphabet", base64.b64encode, 6),
                                    ("base64url alphabet", base64.urlsafe_b64encode, 6),
                                    ("base32 alphabet", base64.b32encode, 5)):
            alphabet = table("base-alphabets", label)
            number = int.from_bytes(data, "big") << (-8 * len(data) % bits)
            count = -(-8 * len(data) // bits)
            mine = bytes(alphabet[number >> (bits * (count - 1 - i)) & ((1 << bits) - 1)]
                         for i in range(count))
            with self.subTest(alphabet=label):
                self.assertEqual(mine, encode(data).rstrip(b"="))


if __name__ == "__main__":
    unittest.main()
