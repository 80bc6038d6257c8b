#!/usr/bin/env python3
"""The post-quantum tables against independent truths.

Each NTT table drives a small model of the loops of the code that holds it (the reference code
and PQClean, CIRCL, Falcon's vrfy.c, NewHope's Java port), written in modular arithmetic with
the Montgomery factor made explicit, and the product it computes must equal schoolbook
multiplication modulo X^n + 1. The 32-bit and plain layouts are checked against the others by
the Montgomery relation. FrodoKEM's CDFs drive the sampler's comparison loop over every input
and must give their sets' standard deviations (2.8, 2.3 and 1.4) and equal the source lines of
Bouncy Castle and CIRCL kept in tests/data/reference/frodo_cdf.txt.

Plain Python 3, no third-party module:  python3 tests/catalogue/pq_test.py
"""
import os
import random
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from defs import FAMILIES, ROOT, table  # noqa: E402


def signed(values, width):
    return [v - (1 << width) if v >> (width - 1) else v for v in values]


def montmul(q, r):
    """Montgomery multiplication modulo q with R = r: a * b / R mod q."""
    r_inv = pow(r, -1, q)
    return lambda a, b: a * b * r_inv % q


def schoolbook(a, b, q):
    """a * b modulo X^n + 1 and q."""
    n = len(a)
    out = [0] * n
    for i, x in enumerate(a):
        if x:
            for j, y in enumerate(b):
                if i + j < n:
                    out[i + j] += x * y
                else:
                    out[i + j - n] -= x * y
    return [v % q for v in out]


def brv(x, bits):
    return int(format(x, "0%db" % bits)[::-1], 2)


RNG = random.Random(2026)


def polys(q, n, count=2):
    return [[RNG.randrange(q) for _ in range(n)] for _ in range(count)]


# ---------------------------------------------------------------------------------------------
# ML-KEM / Kyber: q = 3329, n = 256, R = 2^16

KQ, KR = 3329, 1 << 16


def kyber_ntt(a, zetas, mul):
    """The reference forward NTT: k runs from 1 over the table, layers of 128 down to 2."""
    a, k, length = list(a), 1, 128
    while length >= 2:
        for start in range(0, 256, 2 * length):
            zeta = zetas[k]
            k += 1
            for j in range(start, start + length):
                t = mul(zeta, a[j + length])
                a[j + length] = (a[j] - t) % KQ
                a[j] = (a[j] + t) % KQ
        length //= 2
    return a


def kyber_basemul(a, b, zeta_of, mul):
    """Products in Z_q[X]/(X^2 - zeta) for the 128 pairs; zeta_of(i) is pair i's modulus."""
    out = []
    for i in range(128):
        a0, a1, b0, b1, z = a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1], zeta_of(i)
        out += [(mul(mul(a1, b1), z) + mul(a0, b0)) % KQ, (mul(a0, b1) + mul(a1, b0)) % KQ]
    return out


def kyber_invntt_reference(a, zetas, mul):
    """PQClean's invntt: the forward table read backwards from 127, then mont^2/128."""
    a, k, length = list(a), 127, 2
    while length <= 128:
        for start in range(0, 256, 2 * length):
            zeta = zetas[k]
            k -= 1
            for j in range(start, start + length):
                t = a[j]
                a[j] = (t + a[j + length]) % KQ
                a[j + length] = mul(zeta, a[j + length] - t)
        length *= 2
    f = KR * KR * pow(128, -1, KQ) % KQ
    return [mul(v, f) for v in a]


def kyber_invntt_round3(a, zetas_inv, mul):
    """Kyber's third-round invntt: its own table read forwards, its last entry the scaling."""
    a, k, length = list(a), 0, 2
    while length <= 128:
        for start in range(0, 256, 2 * length):
            zeta = zetas_inv[k]
            k += 1
            for j in range(start, start + length):
                t = a[j]
                a[j] = (t + a[j + length]) % KQ
                a[j + length] = mul(zeta, t - a[j + length])
        length *= 2
    return [mul(v, zetas_inv[127]) for v in a]


class MLKEM(unittest.TestCase):
    def setUp(self):
        self.mont = [v % KQ for v in signed(table("ml-kem", "ML-KEM zetas (Montgomery, centred)"),
                                            16)]
        self.mul = montmul(KQ, KR)

    def test_reference_tables_multiply_polynomials(self):
        mul = self.mul
        unsigned = table("ml-kem", "ML-KEM zetas (Montgomery)")
        inverse = table("ml-kem", "Kyber inverse zetas (Montgomery)")
        for a, b in (polys(KQ, 256), polys(KQ, 256)):
            want = schoolbook(a, b, KQ)
            # PQClean: Montgomery products leave 1/R, the inverse NTT's factor puts R back
            prod = kyber_basemul(kyber_ntt(a, self.mont, mul), kyber_ntt(b, self.mont, mul),
                                 lambda i: self.mont[64 + i // 2] * (-1) ** i, mul)
            self.assertEqual(kyber_invntt_reference(prod, self.mont, mul), want)
            # the third round's unsigned forward table and its own inverse table
            prod = kyber_basemul(kyber_ntt(a, unsigned, mul), kyber_ntt(b, unsigned, mul),
                                 lambda i: unsigned[64 + i // 2] * (-1) ** i, mul)
            self.assertEqual(kyber_invntt_round3(prod, inverse, mul), want)

    def test_plain_tables_multiply_polynomials(self):
        zetas = table("ml-kem", "ML-KEM zetas (bit-reversed)")
        gammas = table("ml-kem", "ML-KEM gammas (bit-reversed)")
        plain = lambda x, y: x * y % KQ  # noqa: E731
        a, b = polys(KQ, 256)
        prod = kyber_basemul(kyber_ntt(a, zetas, plain), kyber_ntt(b, zetas, plain),
                             lambda i: gammas[i], plain)
        # FIPS 203's inverse NTT: the table backwards, (f[j+len] - t) * zeta, then 1/128
        f, k, length = prod, 127, 2
        while length <= 128:
            for start in range(0, 256, 2 * length):
                for j in range(start, start + length):
                    t = f[j]
                    f[j] = (t + f[j + length]) % KQ
                    f[j + length] = zetas[k] * (f[j + length] - t) % KQ
                k -= 1
            length *= 2
        self.assertEqual([v * pow(128, -1, KQ) % KQ for v in f], schoolbook(a, b, KQ))

    def test_layouts_agree(self):
        plain = table("ml-kem", "ML-KEM zetas (bit-reversed)")
        self.assertEqual(plain[:2], [1, 1729])  # 17^64 = 1729: a square root of -1
        self.assertEqual(1729 * 1729 % KQ, KQ - 1)
        self.assertEqual([v * KR % KQ for v in plain], table("ml-kem", "ML-KEM zetas (Montgomery)"))
        self.assertEqual([v * KR % KQ for v in plain], self.mont)
        for narrow, wide in (("ML-KEM zetas (Montgomery, centred)",
                              "ML-KEM zetas (Montgomery, centred, 32-bit)"),
                             ("ML-KEM zetas (bit-reversed)",
                              "ML-KEM zetas (bit-reversed, 32-bit)")):
            self.assertEqual(signed(table("ml-kem", narrow), 16), signed(table("ml-kem", wide), 32))
        self.assertTrue(all(abs(v) <= KQ // 2 for v in signed(
            table("ml-kem", "ML-KEM zetas (Montgomery, centred)"), 16)))


# ---------------------------------------------------------------------------------------------
# ML-DSA / Dilithium: q = 8380417, n = 256, R = 2^32. The forward tables start at entry 1.

DQ, DR = 8380417, 1 << 32


def dilithium_ntt(a, zetas, mul):
    """The reference (and FIPS 204, CIRCL) forward NTT: zetas[1..255], layers 128 down to 1."""
    a, k, length = list(a), 0, 128
    while length >= 1:
        for start in range(0, 256, 2 * length):
            k += 1
            for j in range(start, start + length):
                t = mul(zetas[k], a[j + length])
                a[j + length] = (a[j] - t) % DQ
                a[j] = (a[j] + t) % DQ
        length //= 2
    return a


def dilithium_invntt(a, zeta_of, mul, scale):
    """Gentleman-Sande layers 1 up to 128: block k's butterfly multiplies (a - b) by
    zeta_of(k), then every coefficient by `scale`."""
    a, k, length = list(a), 0, 1
    while length < 256:
        for start in range(0, 256, 2 * length):
            zeta = zeta_of(k)
            k += 1
            for j in range(start, start + length):
                t = a[j]
                a[j] = (t + a[j + length]) % DQ
                a[j + length] = mul(zeta, t - a[j + length])
        length *= 2
    return [mul(v, scale) for v in a]


class MLDSA(unittest.TestCase):
    def test_tables_multiply_polynomials(self):
        mont = montmul(DQ, DR)
        plain = lambda x, y: x * y % DQ  # noqa: E731
        centred = [0] + [v % DQ for v in signed(
            table("ml-dsa", "ML-DSA zetas (Montgomery, centred)"), 32)]
        unsigned = [0] + table("ml-dsa", "ML-DSA zetas (Montgomery)")
        inverse = table("ml-dsa", "ML-DSA inverse zetas (Montgomery)")
        fips = [1] + table("ml-dsa", "ML-DSA zetas (bit-reversed)")
        tomont = DR * DR * pow(256, -1, DQ) % DQ  # the reference's f = mont^2/256
        a, b = polys(DQ, 256)
        want = schoolbook(a, b, DQ)
        # the reference's invntt_tomont reads -zetas[255], -zetas[254], ...
        for zetas, inv in ((centred, lambda k: -centred[255 - k]),
                           (unsigned, lambda k: inverse[k])):
            prod = [mont(x, y) for x, y in zip(dilithium_ntt(a, zetas, mont),
                                               dilithium_ntt(b, zetas, mont))]
            self.assertEqual(dilithium_invntt(prod, inv, mont, tomont), want)
        prod = [x * y % DQ for x, y in zip(dilithium_ntt(a, fips, plain),
                                          dilithium_ntt(b, fips, plain))]
        self.assertEqual(dilithium_invntt(prod, lambda k: -fips[255 - k], plain,
                                          pow(256, -1, DQ)), want)

    def test_layouts_agree(self):
        plain = table("ml-dsa", "ML-DSA zetas (bit-reversed)")
        self.assertEqual(len(plain), 255)
        self.assertEqual(plain[0] * plain[0] % DQ, DQ - 1)  # 1753^128: a square root of -1
        unsigned = table("ml-dsa", "ML-DSA zetas (Montgomery)")
        self.assertEqual([v * DR % DQ for v in plain], unsigned)
        centred = signed(table("ml-dsa", "ML-DSA zetas (Montgomery, centred)"), 32)
        self.assertEqual([v % DQ for v in centred], unsigned)


# ---------------------------------------------------------------------------------------------
# Falcon: q = 12289, R = 2^16; n = 512 reads the first half of each table.

FQ, FR = 12289, 1 << 16


def falcon_product(a, b, gmb, igmb):
    """mq_NTT, a pointwise product, mq_iNTT and the division by n, as vrfy.c runs them."""
    n = len(a)
    mul = montmul(FQ, FR)

    def ntt(f):
        f, t, m = list(f), n, 1
        while m < n:
            ht = t // 2
            for i in range(m):
                s, j1 = gmb[m + i], 2 * i * ht
                for j in range(j1, j1 + ht):
                    u, v = f[j], mul(f[j + ht], s)
                    f[j], f[j + ht] = (u + v) % FQ, (u - v) % FQ
            t, m = ht, 2 * m
        return f

    f = [x * y % FQ for x, y in zip(ntt(a), ntt(b))]
    t, m = 1, n
    while m > 1:
        hm = m // 2
        for i in range(hm):
            s, j1 = igmb[hm + i], 2 * i * t
            for j in range(j1, j1 + t):
                u, v = f[j], f[j + t]
                f[j], f[j + t] = (u + v) % FQ, mul((u - v) % FQ, s)
        t, m = 2 * t, hm
    ni = FR * pow(n, -1, FQ) % FQ  # vrfy.c halves R log2(n) times
    return [mul(v, ni) for v in f]


class Falcon(unittest.TestCase):
    def test_gmb_tables_multiply_polynomials(self):
        gmb, igmb = table("falcon", "Falcon GMb"), table("falcon", "Falcon iGMb")
        self.assertEqual((len(gmb), len(igmb)), (1024, 1024))
        for n in (512, 1024):
            with self.subTest(n=n):
                a, b = polys(FQ, n)
                self.assertEqual(falcon_product(a, b, gmb, igmb), schoolbook(a, b, FQ))


# ---------------------------------------------------------------------------------------------
# NewHope: q = 12289, n = 1024, R = 2^18


class NewHope(unittest.TestCase):
    def test_tables_multiply_polynomials(self):
        q, n = 12289, 1024
        mul = montmul(q, 1 << 18)
        psis = table("newhope", "NewHope psis (bit-reversed, Montgomery)")
        omegas, omegas_inv = psis[:512], table("newhope", "NewHope omegas inverse (Montgomery)")
        psis_inv = table("newhope", "NewHope psis inverse (Montgomery)")

        def core(a, omega):  # NTT.core of the Java port: bit-reversed in, natural order out
            a = list(a)
            for level in range(10):
                distance = 1 << level
                for start in range(distance):
                    for k, j in enumerate(range(start, n - 1, 2 * distance)):
                        u, v = a[j], a[j + distance]
                        a[j], a[j + distance] = (u + v) % q, mul(omega[k], u - v)
            return a

        # toNTT weights coefficient i by psi^brv(i): it takes its input in bit-reversed order
        def to_ntt(a):
            return core([mul(a[brv(i, 10)], psis[i]) for i in range(n)], omegas)

        a, b = polys(q, n)
        prod = [x * y % q for x, y in zip(to_ntt(a), to_ntt(b))]  # pointWise: a plain product
        back = core([prod[brv(i, 10)] for i in range(n)], omegas_inv)
        self.assertEqual([mul(v, w) for v, w in zip(back, psis_inv)], schoolbook(a, b, q))


# ---------------------------------------------------------------------------------------------
# FrodoKEM


class FrodoKEM(unittest.TestCase):
    def test_cdfs_give_the_sets_deviations(self):
        for n, sigma in ((640, 2.8), (976, 2.3), (1344, 1.4)):
            with self.subTest(n=n):
                cdf = table("frodokem", "FrodoKEM-%d CDF" % n)
                # the sampler: a 15-bit r, |e| = the entries below r, as the constant-time
                # loop counts them ((cdf[j] - r) >> 15 on 16 bits), the top entry never counted
                counts = [0] * len(cdf)
                for r in range(1 << 15):
                    counts[sum(((c - r) & 0xFFFF) >> 15 for c in cdf[:-1])] += 1
                self.assertEqual(cdf[-1], (1 << 15) - 1)
                variance = sum(e * e * c for e, c in enumerate(counts)) / (1 << 15)
                self.assertAlmostEqual(variance ** 0.5 / sigma, 1, delta=0.03)
                self.assertEqual(sorted(counts[1:], reverse=True), counts[1:])

    def test_cdfs_are_the_libraries_lines(self):
        # the source lines sourced_pq.py copied: Bouncy Castle's three, CIRCL's Frodo-640
        path = os.path.join(ROOT, "tests", "data", "reference", "frodo_cdf.txt")
        with open(path) as f:
            lines = [l for l in f.read().splitlines() if not l.startswith("#")]
        found = [(re.search(r"cdf_table(\d+)", l), [int(v) for v in
                  re.findall(r"\d+", l[l.index("{"):])]) for l in lines]
        self.assertEqual(len(found), 4)
        for name, values in found:
            self.assertEqual(table("frodokem", "FrodoKEM-%s CDF" % (name.group(1) if name
                                                                    else 640)), values)

    def test_levels_are_the_sets(self):
        for n, level in ((640, 1), (976, 3), (1344, 5)):
            keys = FAMILIES["frodokem"][("table", "FrodoKEM-%d CDF" % n)].keys
            self.assertEqual((keys["parameter_set"], keys["quantum_level"]),
                             ('"FrodoKEM-%d"' % n, str(level)))


if __name__ == "__main__":
    unittest.main()
