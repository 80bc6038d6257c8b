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
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from defs import ROOT, member_set, table  # noqa: E402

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


# ---------------------------------------------------------------------------------------------
# MISTY1 and KASUMI's 32-bit S-boxes


def misty1_encrypt(key, block, s7, s9):
    def fi(x, k):
        d9, d7 = x >> 7, x & 0x7F
        d9 = s9[d9] ^ d7
        d7 = (s7[d7] ^ d9) & 0x7F
        d7 ^= k >> 9
        d9 ^= k & 0x1FF
        d9 = s9[d9] ^ d7
        return (d7 << 9) | d9

    ek = [int.from_bytes(key[i:i + 2], "big") for i in range(0, 16, 2)]
    ek += [fi(ek[i], ek[(i + 1) % 8]) for i in range(8)]

    def fl(x, k):
        d0, d1 = x >> 16, x & 0xFFFF
        if k % 2 == 0:
            d1 ^= d0 & ek[k // 2]
            d0 ^= d1 | ek[(k // 2 + 6) % 8 + 8]
        else:
            d1 ^= d0 & ek[((k - 1) // 2 + 2) % 8 + 8]
            d0 ^= d1 | ek[((k - 1) // 2 + 4) % 8]
        return (d0 << 16) | d1

    def fo(x, k):
        t0, t1 = x >> 16, x & 0xFFFF
        t0 = fi(t0 ^ ek[k], ek[(k + 5) % 8 + 8]) ^ t1
        t1 = fi(t1 ^ ek[(k + 2) % 8], ek[(k + 1) % 8 + 8]) ^ t0
        t0 = fi(t0 ^ ek[(k + 7) % 8], ek[(k + 3) % 8 + 8]) ^ t1
        t1 ^= ek[(k + 4) % 8]
        return (t1 << 16) | t0

    d0, d1 = int.from_bytes(block[:4], "big"), int.from_bytes(block[4:], "big")
    for r in range(0, 8, 2):
        d0, d1 = fl(d0, r), fl(d1, r + 1)
        d1 ^= fo(d0, r)
        d0 ^= fo(d1, r + 1)
    d0, d1 = fl(d0, 8), fl(d1, 9)
    return d1.to_bytes(4, "big") + d0.to_bytes(4, "big")


class Misty1Kasumi(unittest.TestCase):
    def test_misty1_boxes_give_the_rfc_2994_vectors(self):
        s7, s9 = list(table("misty1", "MISTY1 S7")), table("misty1", "MISTY1 S9")
        key = h("00112233445566778899aabbccddeeff")
        for pt, ct in (("0123456789abcdef", "8b1da5f56ab3d07c"),
                       ("fedcba9876543210", "04b68240b13be95d")):
            with self.subTest(pt=pt):
                self.assertEqual(misty1_encrypt(key, h(pt), s7, s9), h(ct))

    def test_kasumi_32_bit_boxes_are_the_kasumi_detectors_tables(self):
        with open(os.path.join(ROOT, "detectors", "kasumi.cpp")) as f:
            text = f.read()
        s7 = text[text.index("kasumi_S7{"):text.index("};", text.index("kasumi_S7{"))]
        s9 = text[text.index("kasumi_S9_values{"):text.index("};", text.index("kasumi_S9_values{"))]
        self.assertEqual(table("misty1", "KASUMI S7 (32-bit)"),
                         [int(x, 16) for x in re.findall(r"0x([0-9a-f]+)", s7)])
        self.assertEqual(table("misty1", "KASUMI S9 (32-bit)"),
                         [int(x, 16) for x in re.findall(r"0x([0-9a-f]+)", s9)])


# ---------------------------------------------------------------------------------------------
# SOBER-128


def sober128_keystream(key, iv, count, multab, sbox):
    r = [1, 1]
    while len(r) < 17:
        r.append((r[-1] + r[-2]) & M32)
    konst = 0x6996C53A

    def cycle():
        new = r[15] ^ r[4] ^ ((r[0] << 8) & M32) ^ multab[r[0] >> 24]
        del r[0]
        r.append(new)

    def nltap():
        t = (r[0] + r[16]) & M32
        t = rotr(t ^ sbox[t >> 24], 8)
        t = (((t + r[1]) & M32) ^ konst) + r[6] & M32
        t ^= sbox[t >> 24]
        return (t + r[13]) & M32

    def load(data):  # words added at 15, folded in at 4, then diffused
        for i in range(0, len(data), 4):
            r[15] = (r[15] + int.from_bytes(data[i:i + 4], "little")) & M32
            cycle()
            r[4] ^= nltap()
        r[15] = (r[15] + len(data)) & M32
        for _ in range(17):
            cycle()
            r[4] ^= nltap()

    load(key)
    while True:
        cycle()
        konst = nltap()
        if konst & 0xFF000000:
            break
    load(iv)
    out = b""
    for _ in range(count):
        cycle()
        out += nltap().to_bytes(4, "little")
    return out


class Sober128(unittest.TestCase):
    def test_tables_give_libtomcrypts_keystream(self):
        self.assertEqual(sober128_keystream(b"test key 128bits", bytes(4), 5,
                                            table("sober128", "SOBER-128 Multab"),
                                            table("sober128", "SOBER-128 S-box (8x32)")),
                         h("43500ccf89919f1daa377495f4b458c240378bbb"))

    def test_multab_multiplies_by_d02b4367_and_the_s_box_holds_skipjacks_f_table(self):
        multab = table("sober128", "SOBER-128 Multab")
        for v in range(256):
            self.assertEqual(multab[v], int.from_bytes(bytes(
                gf_mul(v, c, 0x14D) for c in (0xD0, 0x2B, 0x43, 0x67)), "big"))
        with open(os.path.join(ROOT, "detectors", "skipjack.cpp")) as f:
            text = f.read()
        ftable = [int(x, 16) for x in re.findall(r"0x([0-9a-f]{2})\b", text)][:256]
        self.assertEqual(sorted(ftable), list(range(256)))
        sbox = table("sober128", "SOBER-128 S-box (8x32)")
        self.assertEqual([(w >> 24) ^ i for i, w in enumerate(sbox)], ftable)


# ---------------------------------------------------------------------------------------------
# MARS (with IBM's key-schedule tweak, as Crypto++ implements it)


def mars_encrypt(key, block, sbox):
    def s(a):
        return sbox[a & 0x1FF]

    def s0(a):
        return sbox[a & 0xFF]

    def s1(a):
        return sbox[(a & 0xFF) + 256]

    n = len(key) // 4
    t = [int.from_bytes(key[i:i + 4], "little") for i in range(0, len(key), 4)] + [0] * (15 - n)
    t[n] = n
    k = [0] * 40
    for j in range(4):
        for i in range(15):
            t[i] = t[i] ^ rotl(t[(i + 8) % 15] ^ t[(i + 13) % 15], 3) ^ (4 * i + j)
        for _ in range(4):
            for i in range(15):
                t[i] = rotl((t[i] + sbox[t[(i + 14) % 15] % 512]) & M32, 9)
        for i in range(10):
            k[10 * j + i] = t[4 * i % 15]
    for i in range(5, 37, 2):  # fix the multiplication words' long runs of equal bits
        w = k[i] | 3
        m = (~w ^ (w << 1)) & (~w ^ (w >> 1)) & 0x7FFFFFFE
        m &= m >> 1
        m &= m >> 2
        m &= m >> 4
        m |= m << 1
        m |= m << 2
        m |= m << 4
        m &= 0x7FFFFFFC
        w ^= rotl(sbox[265 + (k[i] & 3)], k[i - 1] & 31) & m
        k[i] = w & M32
    a, b, c, d = [(int.from_bytes(block[i:i + 4], "little") + k[i // 4]) & M32
                  for i in range(0, 16, 4)]
    for i in range(8):
        b = ((b ^ s0(a)) + s1(a >> 8)) & M32
        c = (c + s0(a >> 16)) & M32
        a = rotr(a, 24)
        d ^= s1(a)
        if i % 4 == 0:
            a = (a + d) & M32
        if i % 4 == 1:
            a = (a + b) & M32
        a, b, c, d = b, c, d, a
    for i in range(16):
        t = rotl(a, 13)
        r = rotl((t * k[2 * i + 5]) & M32, 10)
        m = (a + k[2 * i + 4]) & M32
        l_ = rotl(s(m) ^ rotr(r, 5) ^ r, r & 31)
        c = (c + rotl(m, rotr(r, 5) & 31)) & M32
        if i < 8:
            b, d = (b + l_) & M32, d ^ r
        else:
            d, b = (d + l_) & M32, b ^ r
        a, b, c, d = b, c, d, t
    for i in range(8):
        if i % 4 == 2:
            a = (a - d) & M32
        if i % 4 == 3:
            a = (a - b) & M32
        b ^= s1(a)
        c = (c - s0(a >> 24)) & M32
        t = rotl(a, 24)
        d = ((d - s1(a >> 16)) & M32) ^ s0(t)
        a, b, c, d = b, c, d, t
    out = [(a - k[36]) & M32, (b - k[37]) & M32, (c - k[38]) & M32, (d - k[39]) & M32]
    return b"".join(v.to_bytes(4, "little") for v in out)


class Mars(unittest.TestCase):
    def test_s_box_gives_the_published_vectors(self):
        sbox = table("mars", "MARS S-box")
        for key, pt, ct in (("80000000000000000000000000000000", "00" * 16,
                             "B3E2AD5608AC1B6733A7CB4FDF8F9952"),
                            ("00000000000000000000000000000000", "00" * 16,
                             "DCC07B8DFB0738D6E30A22DFCF27E886"),
                            ("CB14A1776ABBC1CDAFE7243DEF2CEA02", "F94512A9B42D034EC4792204D708A69B",
                             "225DA2CB64B73F79069F21A5E3CB8522"),
                            ("86EDF4DA31824CABEF6A4637C40B0BAB", "4DF955AD5B398D66408D620A2B27E1A9",
                             "A4B737340AE6D2CAFD930BA97D86129F"),
                            ("00" * 24, "AA" * 16, "97778747D60E425C2B4202599DB856FB"),
                            ("791739A58B04581A93A953A82C10411DD158860838874D95",
                             "6761C42D3E6142D2A84FBFADB383158F", "F706BC0FD97E28B6F1AF4E17D8755FFF"),
                            ("FBA167983E7AEF22317CE28C02AAE1A3E8E5CC3CEDBEA82A99DBC39AD65E7227",
                             "1344ABA4D3C44708A8A72116D4F49384", "458335D95EA42A9F4DCCD41AECC2390D")):
            with self.subTest(key=key):
                self.assertEqual(mars_encrypt(h(key), h(pt), sbox), h(ct))


# ---------------------------------------------------------------------------------------------
# SHARK and Kalyna: round tables against their S-boxes and matrices


def gf_inverse(a, poly):
    return next(b for b in range(1, 256) if gf_mul(a, b, poly) == 1) if a else 0


def circulant_inverse_check(test, rows_a, rows_b, poly):
    """rows_a times rows_b (8x8 over GF(2^8)) is the identity."""
    for i in range(8):
        for j in range(8):
            v = 0
            for k in range(8):
                v ^= gf_mul(rows_a[i][k], rows_b[k][j], poly)
            test.assertEqual(v, int(i == j), (i, j))


def kalyna128_encrypt(key, block, t):
    """Kalyna with a 128-bit block and key, in the table form of Crypto++'s kalyna.cpp."""
    def g(x, k=None, add=False):
        y = []
        for i in range(2):
            v = 0
            for j in range(8):  # bytes 0..3 from this word, 4..7 from the other one
                v ^= t[j][(x[i if j < 4 else 1 - i] >> (8 * j)) & 255]
            y.append(v if k is None else ((v + k[i]) & M64 if add else v ^ k[i]))
        return y

    def plus(x, k):
        return [(a + b) & M64 for a, b in zip(x, k)]

    k = [int.from_bytes(key[i:i + 8], "little") for i in (0, 8)]
    t1 = [(128 + 128 + 64) // 64, 0]
    ks = g(g(g(plus(t1, k), k), k, True))
    rkeys = []
    constant = 0x0001000100010001
    for r in range(6):
        ksc = [(w + constant) & M64 for w in ks]
        even = g(g(plus(k if r % 2 == 0 else k[::-1], ksc), ksc), ksc, True)
        rkeys.append(even)
        raw = b"".join(w.to_bytes(8, "little") for w in even)
        raw = raw[7:] + raw[:7]  # the odd round key: the even one's bytes rotated by 7
        rkeys.append([int.from_bytes(raw[i:i + 8], "little") for i in (0, 8)])
        constant = (constant << 1) & M64
    state = plus([int.from_bytes(block[i:i + 8], "little") for i in (0, 8)], rkeys[0])
    for r in range(1, 10):
        state = g(state, rkeys[r])
    state = g(state, rkeys[10], True)
    return b"".join(w.to_bytes(8, "little") for w in state)


class SharkKalyna(unittest.TestCase):
    def test_kalyna_round_tables_give_the_reference_vector(self):
        t = [table("kalyna", "Kalyna T%d" % i) for i in range(8)]
        self.assertEqual(kalyna128_encrypt(h("000102030405060708090A0B0C0D0E0F"),
                                           h("101112131415161718191A1B1C1D1E1F"), t),
                         h("81BF1C7D779BAC20E1C9EA39B4D2AD06"))

    def test_shark_s_box_is_affine_over_the_inverse_in_gf_2_8_mod_1f5(self):
        s, si = list(table("shark", "SHARK S-box")), list(table("shark", "SHARK inverse S-box"))
        self.assertTrue(all(si[s[x]] == x for x in range(256)))
        inv = [gf_inverse(y, 0x1F5) for y in range(256)]
        f = [s[inv[y]] ^ s[0] for y in range(256)]
        self.assertTrue(all(f[a ^ b] == f[a] ^ f[b] for a in range(256) for b in range(256)))

    def test_shark_cboxes_are_the_s_boxes_through_mutually_inverse_matrices(self):
        s, si = list(table("shark", "SHARK S-box")), list(table("shark", "SHARK inverse S-box"))
        enc = [table("shark", "SHARK cbox %d" % i) for i in range(8)]
        dec = [table("shark", "SHARK inverse cbox %d" % i) for i in range(8)]

        def matrix(tables, box):
            one = box.index(1)
            rows = [list(t[one].to_bytes(8, "big")) for t in tables]
            for t, row in zip(tables, rows):
                for x in range(256):
                    self.assertEqual(list(t[x].to_bytes(8, "big")),
                                     [gf_mul(box[x], c, 0x1F5) for c in row])
            return rows

        g_rows, h_rows = matrix(enc, s), matrix(dec, si)
        circulant_inverse_check(self, g_rows, h_rows, 0x1F5)

    def test_kalyna_tables_are_the_s_boxes_through_its_mds_matrix_and_its_inverse(self):
        v = [0x01, 0x01, 0x05, 0x01, 0x08, 0x06, 0x07, 0x04]
        w = [0xAD, 0x95, 0x76, 0xA8, 0x2F, 0x49, 0xD7, 0xCA]
        circulant_inverse_check(self, [[v[(i - j) % 8] for j in range(8)] for i in range(8)],
                                [[w[(i - j) % 8] for j in range(8)] for i in range(8)], 0x11D)
        for i in range(4):
            s = list(table("kalyna", "Kalyna S%d" % i))
            si = list(table("kalyna", "Kalyna inverse S%d" % i))
            self.assertTrue(all(si[s[x]] == x for x in range(256)))
        for i in range(8):
            s = list(table("kalyna", "Kalyna S%d" % (i % 4)))
            si = list(table("kalyna", "Kalyna inverse S%d" % (i % 4)))
            t, it = table("kalyna", "Kalyna T%d" % i), table("kalyna", "Kalyna inverse T%d" % i)
            for x in range(256):
                self.assertEqual(list(t[x].to_bytes(8, "little")),
                                 [gf_mul(s[x], v[(i - j) % 8], 0x11D) for j in range(8)])
                self.assertEqual(list(it[x].to_bytes(8, "little")),
                                 [gf_mul(si[x], w[(i - j) % 8], 0x11D) for j in range(8)])


# ---------------------------------------------------------------------------------------------
# LSH-256


LSH_PARAMS = {  # word bits: steps, (alpha, beta) of even and odd steps, gamma
    32: (26, ((29, 1), (5, 17)), (0, 8, 16, 24, 24, 16, 8, 0)),
    64: (28, ((23, 59), (7, 3)), (0, 16, 32, 48, 8, 24, 40, 56)),
}


def lsh_compress(cv, block, sc, width):
    steps, rots, gamma = LSH_PARAMS[width]
    mask, size = (1 << width) - 1, width // 8
    m = [int.from_bytes(block[i:i + size], "little") for i in range(0, 32 * size, size)]
    even, odd = m[:16], m[16:]

    def expand(a, b):  # b plus a permuted, for each half of 8 words
        return [(b[i] + a[p]) & mask for i, p in
                enumerate((3, 2, 0, 1, 7, 4, 5, 6, 11, 10, 8, 9, 15, 12, 13, 14))]

    for step in range(steps):
        if step >= 2:
            if step % 2 == 0:
                even = expand(even, odd)
            else:
                odd = expand(odd, even)
        sub = even if step % 2 == 0 else odd
        alpha, beta = rots[step % 2]
        l = [cv[i] ^ sub[i] for i in range(8)]
        r = [cv[8 + i] ^ sub[8 + i] for i in range(8)]
        for i in range(8):
            l[i] = rotl((l[i] + r[i]) & mask, alpha, width) ^ sc[8 * step + i]
            r[i] = rotl((r[i] + l[i]) & mask, beta, width)
            l[i] = (l[i] + r[i]) & mask
            r[i] = rotl(r[i], gamma[i], width)
        cv = [0] * 16  # the word permutation: word src of (l, r) goes to place dst
        for src, dst in enumerate((9, 10, 8, 11, 1, 2, 0, 3, 12, 15, 14, 13, 4, 7, 6, 5)):
            cv[dst] = (l + r)[src]
    even = expand(even, odd)
    return [cv[i] ^ even[i] for i in range(16)]


def lsh(message, iv, sc, out_bytes, width):
    block = 32 * width // 8
    data = message + b"\x80" + b"\0" * (-(len(message) + 1) % block)
    cv = list(iv)
    for off in range(0, len(data), block):
        cv = lsh_compress(cv, data[off:off + block], sc, width)
    return b"".join((cv[i] ^ cv[8 + i]).to_bytes(width // 8, "little")
                    for i in range(8))[:out_bytes]


class Lsh(unittest.TestCase):
    def test_constants_give_the_published_digests(self):
        sc256, sc512 = table("lsh", "LSH-256 step constants"), table("lsh", "LSH-512 step constants")
        cases = (
            ("LSH-256-256 IV", b"", "f3cd416a03818217726cb47f4e4d2881c9c29fd445c18b66fb19dea1a81007c1"),
            ("LSH-256-256 IV", b"\xce",
             "862f86db654094840d86df7881732fd69b7227ee4f7943868162feb733a9ca5b"),
            ("LSH-256-256 IV", bytes(256),
             "2e8608025f4f89b9393173933d232b4c2ee8300a6442c7f653c601df01f62f81"),
            ("LSH-256-224 IV", b"", "48a0d55b2b3d91f26e06f7110fe9ce8ea0e2656bbe344cb1c5930653"),
            ("LSH-256-224 IV", bytes(256),
             "779b665fa8c905836c92821802ad9b83170d978d3e4245321963631a"),
            ("LSH-512-512 IV", b"", "118a2ff2a99e3b2134125e2baf20ebe3bdd034d5a69b29c22fc4995063340b46"
                                    "697801d7f7fb0070568f78e8ed514215fc70af27d6f27b01aa8a1da72b14ce7c"),
            ("LSH-512-512 IV", bytes(256),
             "fc5f109909295c97a830af7ff09722c202e2e6e8f5c2bdd004fceaeb13695107"
             "baed06220242b74dff05ba58152f7db8a041893b52e5649a920b482c0b6697f7"),
            ("LSH-512-384 IV", b"", "dbb259cf22459368ab2c52b3e1c977288b38670adcb91cae"
                                    "6b8b6a2d646e76f8bd53e5cab0e47c856f55249b895c1730"),
            ("LSH-512-256 IV", bytes(256),
             "884f41cc1730613621e6775f99d56a5744f82a71fcbf60dbf949a413c96c040e"))
        for label, message, digest in cases:
            with self.subTest(iv=label, length=len(message)):
                width = 64 if label.startswith("LSH-512") else 32
                self.assertEqual(lsh(message, table("lsh", label), sc512 if width == 64 else sc256,
                                     len(digest) // 2, width), h(digest))

    def test_each_iv_compresses_a_zero_block_from_the_word_and_output_sizes(self):
        for width, bits in ((32, 256), (32, 224), (64, 512), (64, 384), (64, 256), (64, 224)):
            with self.subTest(width=width, bits=bits):
                sc = table("lsh", "LSH-%d step constants" % (8 * width))
                iv = table("lsh", "LSH-%d-%d IV" % (8 * width, bits))
                self.assertEqual(lsh_compress([width, bits] + [0] * 14, bytes(4 * width), sc,
                                              width), iv)

    def test_step_constants_follow_their_recurrence(self):
        for label, width in (("LSH-256 step constants", 32), ("LSH-512 step constants", 64)):
            sc = table("lsh", label)
            for j in range(8, len(sc)):
                self.assertEqual(sc[j], (sc[j - 8] + rotl(sc[j - 8], 8, width)) % (1 << width),
                                 (label, j))


if __name__ == "__main__":
    unittest.main()
