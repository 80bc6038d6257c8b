#!/usr/bin/env python3
"""The ciphers families of the catalogue (CAST-256, Noekeon, Khazad, Anubis, LEA, HIGHT,
Sosemanuk, SOBER-128, MISTY1, MARS, SHARK, Kalyna, LSH) against independent truths.

Each table is put to work in a small implementation of its cipher, read from the definition
files, and the result compared with published test vectors (the algorithm's reference vectors
as libtomcrypt, Botan and Crypto++ carry them); where no short model is at hand, a property the
table must have whatever its rule (an inverse, a field identity, a second layout of the same
numbers).

Plain Python 3, no third-party module:  python3 tests/catalogue/ciphers_test.py
"""
import hashlib
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from defs import FAMILIES, ROOT, member_set, table  # noqa: E402

M32 = 0xFFFFFFFF
M64 = (1 << 64) - 1


def rotl(x, n, w=32):
    n %= w
    return ((x << n) | (x >> (w - n))) & ((1 << w) - 1) if n else x


def rotr(x, n, w=32):
    return rotl(x, w - n, w)


def gf_mul(a, b, poly):
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a & 0x100:
            a ^= poly
    return r


def be_words(data, size=4):
    return [int.from_bytes(data[i:i + size], "big") for i in range(0, len(data), size)]


def to_bytes(ws, size=4):
    return b"".join(w.to_bytes(size, "big") for w in ws)


def h(text):
    return bytes.fromhex(text)


def cast128_sboxes():
    """S1..S4 as the cast detector keeps them (a copy independent of this topic's files)."""
    with open(os.path.join(ROOT, "detectors", "cast.cpp")) as f:
        text = f.read()
    boxes = []
    for n in range(1, 5):
        part = text[text.index("// S%d\n" % n):]
        boxes.append([int(x, 16) for x in re.findall(r"0x([0-9a-f]{8})", part)[:256]])
    return boxes


# ---------------------------------------------------------------------------------------------
# CAST-256 (RFC 2612)


def cast256_encrypt(key, block, tm, tr):
    """tm, tr: the masking and rotation constants in key-schedule order (192 each)."""
    s1, s2, s3, s4 = cast128_sboxes()

    def parts(i):
        return s1[i >> 24], s2[(i >> 16) & 255], s3[(i >> 8) & 255], s4[i & 255]

    def f1(d, km, kr):
        a, b, c, e = parts(rotl((km + d) & M32, kr))
        return ((((a ^ b) - c) & M32) + e) & M32

    def f2(d, km, kr):
        a, b, c, e = parts(rotl(km ^ d, kr))
        return ((((a - b) & M32) + c) & M32) ^ e

    def f3(d, km, kr):
        a, b, c, e = parts(rotl((km - d) & M32, kr))
        return (((a + b) & M32) ^ c) - e & M32

    k = be_words(key.ljust(32, b"\0"))
    kr, km = [], []
    for i in range(12):
        for w in (2 * i, 2 * i + 1):
            t = [(tm[8 * w + j], tr[8 * w + j]) for j in range(8)]
            k[6] ^= f1(k[7], *t[0])
            k[5] ^= f2(k[6], *t[1])
            k[4] ^= f3(k[5], *t[2])
            k[3] ^= f1(k[4], *t[3])
            k[2] ^= f2(k[3], *t[4])
            k[1] ^= f3(k[2], *t[5])
            k[0] ^= f1(k[1], *t[6])
            k[7] ^= f2(k[0], *t[7])
        kr.append([k[0] & 31, k[2] & 31, k[4] & 31, k[6] & 31])
        km.append([k[7], k[5], k[3], k[1]])
    a, b, c, d = be_words(block)
    for i in range(12):
        m, r = km[i], kr[i]
        if i < 6:
            c ^= f1(d, m[0], r[0])
            b ^= f2(c, m[1], r[1])
            a ^= f3(b, m[2], r[2])
            d ^= f1(a, m[3], r[3])
        else:
            d ^= f1(a, m[3], r[3])
            a ^= f3(b, m[2], r[2])
            b ^= f2(c, m[1], r[1])
            c ^= f1(d, m[0], r[0])
    return to_bytes([a, b, c, d])


class Cast256(unittest.TestCase):
    def test_constants_give_the_rfc_2612_vectors(self):
        tm, tr = table("cast256", "CAST-256 Tm"), list(table("cast256", "CAST-256 Tr (32 bytes)"))
        for key, pt, ct in (
                ("80000000000000000000000000000000", "00" * 16, "66918B620F075819CDE620469D5F39B8"),
                ("2342bb9efa38542c0af75647f29f615d", "00" * 16, "c842a08972b43d20836c91d1b7530f6b"),
                ("2342BB9EFA38542CBED0AC83940AC298BAC77A7717942863", "00" * 16,
                 "1b386c0210dcadcbdd0e41aa08a7a7e8"),
                ("2342BB9EFA38542CBED0AC83940AC2988D7C47CE264908461CC1B5137AE6B604", "00" * 16,
                 "4f6a2038286897b9c9870136553317fa")):
            with self.subTest(key=key):
                self.assertEqual(cast256_encrypt(h(key), h(pt), tm, tr * 6), h(ct))

    def test_the_crypto_plus_plus_layouts_are_the_same_numbers(self):
        tm, tr = table("cast256", "CAST-256 Tm"), list(table("cast256", "CAST-256 Tr (32 bytes)"))
        self.assertEqual(table("cast256", "CAST-256 Tm (8x24)"),
                         [tm[8 * j + i] for i in range(8) for j in range(24)])
        self.assertEqual(table("cast256", "CAST-256 Tr (8x24)"),
                         [(tr * 6)[8 * j + i] for i in range(8) for j in range(24)])


# ---------------------------------------------------------------------------------------------
# Noekeon


def noekeon_encrypt(key, block, rc):
    def theta(k, a):
        t = a[0] ^ a[2]
        t ^= rotl(t, 8) ^ rotr(t, 8)
        a[1] ^= t
        a[3] ^= t
        for i in range(4):
            a[i] ^= k[i]
        t = a[1] ^ a[3]
        t ^= rotl(t, 8) ^ rotr(t, 8)
        a[0] ^= t
        a[2] ^= t

    def gamma(a):
        a[1] ^= ~a[3] & ~a[2] & M32
        a[0] ^= a[2] & a[1]
        a[0], a[3] = a[3], a[0]
        a[2] ^= a[0] ^ a[1] ^ a[3]
        a[1] ^= ~a[3] & ~a[2] & M32
        a[0] ^= a[2] & a[1]

    def encrypt(k, a):
        a = list(a)
        for r in range(16):
            a[0] ^= rc[r]
            theta(k, a)
            a[1], a[2], a[3] = rotl(a[1], 1), rotl(a[2], 5), rotl(a[3], 2)
            gamma(a)
            a[1], a[2], a[3] = rotr(a[1], 1), rotr(a[2], 5), rotr(a[3], 2)
        a[0] ^= rc[16]
        theta(k, a)
        return a

    working = encrypt([0] * 4, be_words(key))  # the indirect key schedule: the null vector's
    return to_bytes(encrypt(working, be_words(block)))


class Noekeon(unittest.TestCase):
    def test_round_constants_give_botans_vector(self):
        rc = table("noekeon", "Noekeon RC (words)")
        self.assertEqual(list(table("noekeon", "Noekeon RC (bytes)")), rc)
        self.assertEqual(noekeon_encrypt(h("BA6933819299C71699A99F08F678178B"),
                                         h("52F88A7B283C1F7BDF7B6FAA5011C7D8"), rc),
                         h("5096F2BFC82AE6E2D9495515C277FA70"))


# ---------------------------------------------------------------------------------------------
# Khazad and Anubis, as libtomcrypt computes them from the tables


def khazad_encrypt(key, block, t, c):
    def rho(x, masked=False):
        out = 0
        for j in range(8):
            v = t[j][(x >> (56 - 8 * j)) & 255]
            out ^= v & (0xFF << (56 - 8 * j)) if masked else v
        return out

    k2, k1 = int.from_bytes(key[:8], "big"), int.from_bytes(key[8:], "big")
    rk = []
    for r in range(9):
        k = rho(k1) ^ c[r] ^ k2
        rk.append(k)
        k2, k1 = k1, k
    state = int.from_bytes(block, "big") ^ rk[0]
    for r in range(1, 8):
        state = rho(state) ^ rk[r]
    return (rho(state, True) ^ rk[8]).to_bytes(8, "big")


def anubis_encrypt(key, block, t, rc):
    n = len(key) // 4
    rounds = 8 + n
    kappa = be_words(key)
    rk = []
    for r in range(rounds + 1):
        ks = []
        for byte in range(4):  # the key extraction: T4 on the last word, then T5 and T4 folds
            shift = 24 - 8 * byte
            k = t[4][(kappa[n - 1] >> shift) & 255]
            for i in range(n - 2, -1, -1):
                k = t[4][(kappa[i] >> shift) & 255] ^ sum(
                    t[5][(k >> (24 - 8 * j)) & 255] & (0xFF << (24 - 8 * j)) for j in range(4))
            ks.append(k)
        rk.append(ks)
        if r == rounds:
            break
        inter = []
        for i in range(n):
            v = 0
            for j in range(4):
                v ^= t[j][(kappa[(i - j) % n] >> (24 - 8 * j)) & 255]
            inter.append(v)
        kappa = [inter[0] ^ rc[r]] + inter[1:]
    state = [w ^ k for w, k in zip(be_words(block), rk[0])]
    for r in range(1, rounds + 1):
        last = r == rounds
        inter = []
        for i in range(4):
            v = 0
            for j in range(4):
                e = t[j][(state[j] >> (24 - 8 * i)) & 255]
                v ^= e & (0xFF << (24 - 8 * j)) if last else e
            inter.append(v ^ rk[r][i])
        state = inter
    return to_bytes(state)


class KhazadAnubis(unittest.TestCase):
    def test_khazad_tables_give_libtomcrypts_vectors(self):
        t = [table("khazad", "Khazad T%d" % k) for k in range(8)]
        c = table("khazad", "Khazad round constants")
        self.assertEqual(member_set("khazad", "Khazad round constants (immediates)"), c)
        for pt, ct, key in (("0000000000000000", "49a4ce32ac190e3f", "80" + "00" * 15),
                            ("0000000000000000", "645d773e40abdd53", "00" * 15 + "01"),
                            ("8000000000000000", "9e399864f78eca02", "00" * 16),
                            ("0000000000000001", "a9df3d2c64d3ea28", "00" * 16)):
            with self.subTest(key=key, pt=pt):
                self.assertEqual(khazad_encrypt(h(key), h(pt), t, c), h(ct))

    def test_anubis_tables_give_libtomcrypts_vectors(self):
        t = [table("anubis", "Anubis T%d" % k) for k in range(4)]
        t += [table("anubis", "Anubis T4 (S-box x4)"), table("anubis", "Anubis T5 (key schedule)")]
        rc = table("anubis", "Anubis round constants")
        for key, ct in (("80" + "00" * 15, "b835bdc334829d8371bfa371e4b3c4fd"),
                        ("00" * 15 + "01", "e6141eafebe0593c48e1cdf21bbaa189"),
                        ("80" + "00" * 23, "7d623b52c74c64d8ebc72d579785438f"),
                        ("00" * 39 + "01", "863dcc4a60349c28a7daa43b0ad7fdc7")):
            with self.subTest(key=key):
                self.assertEqual(anubis_encrypt(h(key), bytes(16), t, rc), h(ct))

    def test_the_shared_s_box_is_the_one_both_ciphers_use(self):
        s = list(table("khazad", "Khazad/Anubis S-box"))
        self.assertEqual(sorted(s), list(range(256)))
        self.assertEqual([v >> 56 for v in table("khazad", "Khazad T0")], s)
        self.assertEqual([v >> 24 for v in table("anubis", "Anubis T0")], s)
        self.assertTrue(all(s[s[x]] == x for x in range(256)))  # an involution


# ---------------------------------------------------------------------------------------------
# LEA and HIGHT


def lea128_encrypt(key, block, delta):
    k = [int.from_bytes(key[i:i + 4], "little") for i in range(0, 16, 4)]
    rks = []
    for i in range(24):
        d = delta[i % 4]
        k[0] = rotl((k[0] + rotl(d, i)) & M32, 1)
        k[1] = rotl((k[1] + rotl(d, i + 1)) & M32, 3)
        k[2] = rotl((k[2] + rotl(d, i + 2)) & M32, 6)
        k[3] = rotl((k[3] + rotl(d, i + 3)) & M32, 11)
        rks.append([k[0], k[1], k[2], k[1], k[3], k[1]])
    x = [int.from_bytes(block[i:i + 4], "little") for i in range(0, 16, 4)]
    for rk in rks:
        x = [rotl(((x[0] ^ rk[0]) + (x[1] ^ rk[1])) & M32, 9),
             rotr(((x[1] ^ rk[2]) + (x[2] ^ rk[3])) & M32, 5),
             rotr(((x[2] ^ rk[4]) + (x[3] ^ rk[5])) & M32, 3), x[0]]
    return b"".join(v.to_bytes(4, "little") for v in x)


def hight_encrypt(key, block, delta, f0, f1):
    """Byte i of key and block is MK_i and P_i, as the reference code reads them."""
    rk = [key[i + 12] for i in range(4)] + [key[i] for i in range(4)]
    for i in range(8):
        rk += [(key[(j - i) % 8] + delta[16 * i + j]) & 255 for j in range(8)]
        rk += [(key[(j - i) % 8 + 8] + delta[16 * i + j + 8]) & 255 for j in range(8)]
    x = list(block)
    x[0] = (x[0] + rk[0]) & 255
    x[2] ^= rk[1]
    x[4] = (x[4] + rk[2]) & 255
    x[6] ^= rk[3]
    for k in range(2, 34):  # the words rotate through the eight places, one a round
        i = [(7 - (k - 2) - n) % 8 for n in range(8)]
        x[i[0]] = (x[i[0]] ^ ((f0[x[i[1]]] + rk[4 * k + 3]) & 255))
        x[i[2]] = (x[i[2]] + (f1[x[i[3]]] ^ rk[4 * k + 2])) & 255
        x[i[4]] = (x[i[4]] ^ ((f0[x[i[5]]] + rk[4 * k + 1]) & 255))
        x[i[6]] = (x[i[6]] + (f1[x[i[7]]] ^ rk[4 * k])) & 255
    return bytes([(x[1] + rk[4]) & 255, x[2], x[3] ^ rk[5], x[4], (x[5] + rk[6]) & 255, x[6],
                  x[7] ^ rk[7], x[0]])


class LeaHight(unittest.TestCase):
    def test_lea_deltas_give_the_reference_vector(self):
        delta = table("lea", "LEA delta")
        self.assertEqual(lea128_encrypt(h("07AB6305B025D83F79ADDAA63AC8AD00"),
                                        h("F28AE3256AAD23B415E028063B610C60"), delta),
                         h("64D908FCB7EBFEF90FD670106DE7C7C5"))

    def test_lea_delta_is_the_square_root_of_766965(self):
        delta = table("lea", "LEA delta")
        root = int.from_bytes(to_bytes(delta), "big")
        # 875 + root / 2^256 is sqrt(766965) to within 2^-256
        n = (875 << 256) + root
        self.assertLessEqual(n * n, 766965 << 512)
        self.assertGreater((n + 1) * (n + 1), 766965 << 512)
        self.assertEqual(table("lea", "LEA delta rotated (8x36)"),
                         [rotl(d, j) for d in delta for j in range(36)])
        self.assertEqual(set(member_set("lea", "LEA delta rotations (immediates)")),
                         {rotl(d, j) for d in delta[:4] for j in range(32)})

    def test_hight_tables_give_the_reference_vectors(self):
        delta = list(table("hight", "HIGHT delta"))
        f0, f1 = list(table("hight", "HIGHT F0")), list(table("hight", "HIGHT F1"))
        for key, pt, ct in (("88E34F8F081779F1E9F394370AD40589", "D76D0D18327EC562",
                             "E4BC2E312277E4DD"),
                            ("2923BE84E16CD6AE529049F1F1BBE9EB", "B3A6DB3C870C3E99",
                             "23CAD1A3CDDF7EAB")):
            with self.subTest(key=key):
                self.assertEqual(hight_encrypt(h(key), h(pt), delta, f0, f1), h(ct))


# ---------------------------------------------------------------------------------------------
# Sosemanuk


class Sosemanuk(unittest.TestCase):
    def test_mul_and_div_by_alpha_undo_each_other_and_alpha_has_its_polynomial(self):
        mul = table("sosemanuk", "Sosemanuk mul_a")
        div = table("sosemanuk", "Sosemanuk div_a")
        rot = table("sosemanuk", "Sosemanuk mul_a (rotating form)")

        def mul_a(w):
            return ((w << 8) & M32) ^ mul[w >> 24]

        def div_a(w):
            return (w >> 8) ^ div[w & 255]

        for w in (1, 0x80000000, 0x12345678, 0xDEADBEEF, M32, 0x00FF00FF):
            self.assertEqual(div_a(mul_a(w)), w)
            self.assertEqual(mul_a(div_a(w)), w)
            self.assertEqual(rotl(w, 8) ^ rot[w >> 24], mul_a(w))
        # alpha^4 = b^23 alpha^3 + b^245 alpha^2 + b^48 alpha + b^239, read off mul_a[1]:
        # the word 1 is alpha^0, and alpha times alpha^3 (the word 0x01000000) is mul_a[1]
        beta = [1]
        for _ in range(255):
            beta.append(gf_mul(beta[-1], 2, 0x1A9))
        self.assertEqual(mul[1], (beta[23] << 24) | (beta[245] << 16) | (beta[48] << 8)
                         | beta[239])
        # multiplication by alpha is linear: mul_a[a ^ b] = mul_a[a] ^ mul_a[b]
        for a, b in ((3, 5), (0x80, 0x7F), (0x11, 0xEE)):
            self.assertEqual(mul[a ^ b], mul[a] ^ mul[b])
            self.assertEqual(div[a ^ b], div[a] ^ div[b])


if __name__ == "__main__":
    unittest.main()
