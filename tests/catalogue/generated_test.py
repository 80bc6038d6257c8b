#!/usr/bin/env python3
"""The catalogue's tables against independent truths.

The generated files must equal what catalogue/generate.py writes; then every table is put to
work in a small implementation of its algorithm and the result compared with a second party:
Python's hashlib, zlib, binascii and lzma, a library found on the machine, a test vector
printed in the algorithm's standard, or a mathematical property the rule does not imply by
itself (a curve's base point has the curve's order, a DH prime is a safe prime). Hand-kept
tables get the same treatment, and a rule check where they also follow one.

Plain Python 3, no third-party module:  python3 tests/catalogue/generated_test.py
"""
import binascii
import ctypes
import ctypes.util
import functools
import hashlib
import lzma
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
from defs import CATALOGUE, FAMILIES, FILES, MARK, ROOT, member_set, table  # noqa: E402

CODE_FAMILIES = set("generics lzma zlib base64 crc32 sha1 sha256 md5 whirlpool tiger aacs aes "
                    "blowfish cast css des cryptomeria gost safer twofish camellia square "
                    "skipjack kasumi a51 wake mt19937_64 mt19937_32 eccgfp".split())
KINDS = {"block-cipher", "hash", "stream-cipher", "mac", "kdf", "prng", "public-key", "checksum",
         "compression", "encoding"}

# ---------------------------------------------------------------------------------------------
# Small arithmetic helpers


def rotl(x, n, w):
    n %= w
    return ((x << n) | (x >> (w - n))) & ((1 << w) - 1) if n else x


def rotr(x, n, w):
    return rotl(x, w - n, w)


def gf_mul(a, b, poly):
    """a * b in GF(2^8) modulo the polynomial `poly` (with its x^8 bit)."""
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a & 0x100:
            a ^= poly
    return r


def icbrt(n):
    x = 1 << (n.bit_length() // 3 + 1)
    while True:
        y = (2 * x + n // (x * x)) // 3
        if y >= x:
            return x
        x = y


def probable_prime(n, bases=(2,)):
    """Strong probable-prime test to the given bases."""
    if n < 2 or n % 2 == 0:
        return n == 2
    d, r = n - 1, 0
    while d % 2 == 0:
        d //= 2
        r += 1
    for a in bases:
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def pi_scaled(one):
    """pi * one, within a few units (Machin's formula)."""
    def arctan_inv(x):
        total = term = one // x
        k, sign = 1, -1
        while term:
            term //= x * x
            total += sign * (term // (2 * k + 1))
            sign, k = -sign, k + 1
        return total

    return 4 * (4 * arctan_inv(5) - arctan_inv(239))


def sha256_k():
    primes = [p for p in range(2, 312) if all(p % q for q in range(2, math.isqrt(p) + 1))]
    return [icbrt(p << 96) & 0xFFFFFFFF for p in primes[:64]]


def sha256_iv():
    return [math.isqrt(p << 64) & 0xFFFFFFFF for p in (2, 3, 5, 7, 11, 13, 17, 19)]


# ---------------------------------------------------------------------------------------------
# Hash implementations driven by the catalogue's tables


def md_pad(message, block, length_bytes):
    n = len(message)
    pad = b"\x80" + b"\x00" * ((block - length_bytes - 1 - n) % block)
    return message + pad + (8 * n).to_bytes(length_bytes, "big")


def sha512_family(iv, k, message, out_bytes):
    M = (1 << 64) - 1
    h = list(iv)
    data = md_pad(message, 128, 16)
    for off in range(0, len(data), 128):
        w = [int.from_bytes(data[off + i:off + i + 8], "big") for i in range(0, 128, 8)]
        for t in range(16, 80):
            s0 = rotr(w[t - 15], 1, 64) ^ rotr(w[t - 15], 8, 64) ^ (w[t - 15] >> 7)
            s1 = rotr(w[t - 2], 19, 64) ^ rotr(w[t - 2], 61, 64) ^ (w[t - 2] >> 6)
            w.append((w[t - 16] + s0 + w[t - 7] + s1) & M)
        a, b, c, d, e, f, g, hh = h
        for t in range(80):
            t1 = (hh + (rotr(e, 14, 64) ^ rotr(e, 18, 64) ^ rotr(e, 41, 64))
                  + ((e & f) ^ (~e & g)) + k[t] + w[t]) & M
            t2 = ((rotr(a, 28, 64) ^ rotr(a, 34, 64) ^ rotr(a, 39, 64))
                  + ((a & b) ^ (a & c) ^ (b & c)))
            a, b, c, d, e, f, g, hh = (t1 + t2) & M, a, b, c, (d + t1) & M, e, f, g
        h = [(x + y) & M for x, y in zip(h, (a, b, c, d, e, f, g, hh))]
    return b"".join(x.to_bytes(8, "big") for x in h)[:out_bytes]


def sha256_family(iv, k, message, out_bytes):
    M = 0xFFFFFFFF
    h = list(iv)
    data = md_pad(message, 64, 8)
    for off in range(0, len(data), 64):
        w = [int.from_bytes(data[off + i:off + i + 4], "big") for i in range(0, 64, 4)]
        for t in range(16, 64):
            s0 = rotr(w[t - 15], 7, 32) ^ rotr(w[t - 15], 18, 32) ^ (w[t - 15] >> 3)
            s1 = rotr(w[t - 2], 17, 32) ^ rotr(w[t - 2], 19, 32) ^ (w[t - 2] >> 10)
            w.append((w[t - 16] + s0 + w[t - 7] + s1) & M)
        a, b, c, d, e, f, g, hh = h
        for t in range(64):
            t1 = (hh + (rotr(e, 6, 32) ^ rotr(e, 11, 32) ^ rotr(e, 25, 32))
                  + ((e & f) ^ (~e & g)) + k[t] + w[t]) & M
            t2 = ((rotr(a, 2, 32) ^ rotr(a, 13, 32) ^ rotr(a, 22, 32))
                  + ((a & b) ^ (a & c) ^ (b & c)))
            a, b, c, d, e, f, g, hh = (t1 + t2) & M, a, b, c, (d + t1) & M, e, f, g
        h = [(x + y) & M for x, y in zip(h, (a, b, c, d, e, f, g, hh))]
    return b"".join(x.to_bytes(4, "big") for x in h)[:out_bytes]


def blake2(iv, sigma, message, out_bytes, w, rounds, rot):
    """BLAKE2b (w = 64) or BLAKE2s (w = 32), unkeyed."""
    M = (1 << w) - 1
    bb = 16 * w // 8  # block bytes
    h = list(iv)
    h[0] ^= 0x01010000 ^ out_bytes
    chunks = [message[i:i + bb] for i in range(0, len(message), bb)] or [b""]
    for n, chunk in enumerate(chunks, 1):
        last = n == len(chunks)
        m = [int.from_bytes(chunk.ljust(bb, b"\0")[i:i + w // 8], "little")
             for i in range(0, bb, w // 8)]
        t = min(n * bb, len(message))
        v = h + list(iv)
        v[12] ^= t & M
        v[13] ^= t >> w
        if last:
            v[14] ^= M
        for r in range(rounds):
            s = sigma[16 * (r % 10):16 * (r % 10) + 16]
            for i, (a, b, c, d) in enumerate(((0, 4, 8, 12), (1, 5, 9, 13), (2, 6, 10, 14),
                                              (3, 7, 11, 15), (0, 5, 10, 15), (1, 6, 11, 12),
                                              (2, 7, 8, 13), (3, 4, 9, 14))):
                x, y = m[s[2 * i]], m[s[2 * i + 1]]
                v[a] = (v[a] + v[b] + x) & M
                v[d] = rotr(v[d] ^ v[a], rot[0], w)
                v[c] = (v[c] + v[d]) & M
                v[b] = rotr(v[b] ^ v[c], rot[1], w)
                v[a] = (v[a] + v[b] + y) & M
                v[d] = rotr(v[d] ^ v[a], rot[2], w)
                v[c] = (v[c] + v[d]) & M
                v[b] = rotr(v[b] ^ v[c], rot[3], w)
        h = [h[i] ^ v[i] ^ v[i + 8] for i in range(8)]
    return b"".join(x.to_bytes(w // 8, "little") for x in h)[:out_bytes]


def keccak_f(lanes, rc, rho):
    """Keccak-f[1600] on 25 lanes, lane (x, y) at x + 5y; rho: offsets in that order."""
    M = (1 << 64) - 1
    a = list(lanes)
    for rnd in range(24):
        c = [a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20] for x in range(5)]
        for x in range(5):
            d = c[(x - 1) % 5] ^ rotl(c[(x + 1) % 5], 1, 64)
            for y in range(5):
                a[x + 5 * y] ^= d
        b = [0] * 25
        for x in range(5):
            for y in range(5):
                b[y + 5 * ((2 * x + 3 * y) % 5)] = rotl(a[x + 5 * y], rho[x + 5 * y], 64)
        a = [b[x + 5 * y] ^ (~b[(x + 1) % 5 + 5 * y] & M & b[(x + 2) % 5 + 5 * y])
             for y in range(5) for x in range(5)]
        a[0] ^= rc[rnd]
    return a


def keccak_f_walk(lanes, rc, rotc, piln):
    """The same permutation written as compact code does: rho and pi in one walk."""
    M = (1 << 64) - 1
    st = list(lanes)
    for rnd in range(24):
        bc = [st[i] ^ st[i + 5] ^ st[i + 10] ^ st[i + 15] ^ st[i + 20] for i in range(5)]
        for i in range(5):
            t = bc[(i + 4) % 5] ^ rotl(bc[(i + 1) % 5], 1, 64)
            for j in range(0, 25, 5):
                st[j + i] ^= t
        t = st[1]
        for i in range(24):
            j = piln[i]
            st[j], t = rotl(t, rotc[i], 64), st[j]
        for j in range(0, 25, 5):
            row = st[j:j + 5]
            for i in range(5):
                st[j + i] ^= ~row[(i + 1) % 5] & M & row[(i + 2) % 5]
        st[0] ^= rc[rnd]
    return st


def sha3(message, out_bytes, permute):
    rate = 200 - 2 * out_bytes
    data = bytearray(message + b"\x06" + b"\0" * ((rate - len(message) - 1) % rate))
    data[-1] |= 0x80
    lanes = [0] * 25
    for off in range(0, len(data), rate):
        for i in range(rate // 8):
            lanes[i] ^= int.from_bytes(data[off + 8 * i:off + 8 * i + 8], "little")
        lanes = permute(lanes)
    return b"".join(x.to_bytes(8, "little") for x in lanes)[:out_bytes]


def sm3(message, iv, k):
    M = 0xFFFFFFFF
    p0 = lambda x: x ^ rotl(x, 9, 32) ^ rotl(x, 17, 32)
    p1 = lambda x: x ^ rotl(x, 15, 32) ^ rotl(x, 23, 32)
    v = list(iv)
    data = md_pad(message, 64, 8)
    for off in range(0, len(data), 64):
        w = [int.from_bytes(data[off + i:off + i + 4], "big") for i in range(0, 64, 4)]
        for j in range(16, 68):
            w.append(p1(w[j - 16] ^ w[j - 9] ^ rotl(w[j - 3], 15, 32)) ^ rotl(w[j - 13], 7, 32)
                     ^ w[j - 6])
        a, b, c, d, e, f, g, h = v
        for j in range(64):
            ss1 = rotl((rotl(a, 12, 32) + e + k[j]) & M, 7, 32)
            ss2 = ss1 ^ rotl(a, 12, 32)
            ff = a ^ b ^ c if j < 16 else (a & b) | (a & c) | (b & c)
            gg = e ^ f ^ g if j < 16 else (e & f) | (~e & M & g)
            tt1 = (ff + d + ss2 + (w[j] ^ w[j + 4])) & M
            tt2 = (gg + h + ss1 + w[j]) & M
            a, b, c, d, e, f, g, h = tt1, a, rotl(b, 9, 32), c, p0(tt2), e, rotl(f, 19, 32), g
        v = [x ^ y for x, y in zip(v, (a, b, c, d, e, f, g, h))]
    return b"".join(x.to_bytes(4, "big") for x in v)


def md2(message, s):
    n = 16 - len(message) % 16
    data = message + bytes([n]) * n
    checksum, last = [0] * 16, 0
    for off in range(0, len(data), 16):
        for j in range(16):
            checksum[j] ^= s[data[off + j] ^ last]
            last = checksum[j]
    data += bytes(checksum)
    x = [0] * 48
    for off in range(0, len(data), 16):
        for j in range(16):
            x[16 + j] = data[off + j]
            x[32 + j] = x[16 + j] ^ x[j]
        t = 0
        for j in range(18):
            for i in range(48):
                x[i] ^= s[t]
                t = x[i]
            t = (t + j) & 0xFF
    return bytes(x[:16])


def siphash24(key, message, init):
    M = (1 << 64) - 1
    k0, k1 = int.from_bytes(key[:8], "little"), int.from_bytes(key[8:], "little")
    v = [init[0] ^ k0, init[1] ^ k1, init[2] ^ k0, init[3] ^ k1]

    def rounds(n):
        for _ in range(n):
            v[0] = (v[0] + v[1]) & M; v[1] = rotl(v[1], 13, 64) ^ v[0]; v[0] = rotl(v[0], 32, 64)
            v[2] = (v[2] + v[3]) & M; v[3] = rotl(v[3], 16, 64) ^ v[2]
            v[0] = (v[0] + v[3]) & M; v[3] = rotl(v[3], 21, 64) ^ v[0]
            v[2] = (v[2] + v[1]) & M; v[1] = rotl(v[1], 17, 64) ^ v[2]; v[2] = rotl(v[2], 32, 64)

    tail = len(message) % 8
    blocks = [int.from_bytes(message[i:i + 8], "little") for i in range(0, len(message) - tail, 8)]
    last = int.from_bytes(message[len(message) - tail:], "little")
    blocks.append(last | ((len(message) & 0xFF) << 56))
    for m in blocks:
        v[3] ^= m
        rounds(2)
        v[0] ^= m
    v[2] ^= 0xFF
    rounds(4)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def xxh32(data, seed, p):
    M = 0xFFFFFFFF
    n = len(data)
    i = 0
    if n >= 16:
        v = [(seed + p[0] + p[1]) & M, (seed + p[1]) & M, seed, (seed - p[0]) & M]
        while i + 16 <= n:
            for j in range(4):
                lane = int.from_bytes(data[i + 4 * j:i + 4 * j + 4], "little")
                v[j] = (rotl((v[j] + lane * p[1]) & M, 13, 32) * p[0]) & M
            i += 16
        h = (rotl(v[0], 1, 32) + rotl(v[1], 7, 32) + rotl(v[2], 12, 32) + rotl(v[3], 18, 32)) & M
    else:
        h = (seed + p[4]) & M
    h = (h + n) & M
    while i + 4 <= n:
        h = (rotl((h + int.from_bytes(data[i:i + 4], "little") * p[2]) & M, 17, 32) * p[3]) & M
        i += 4
    while i < n:
        h = (rotl((h + data[i] * p[4]) & M, 11, 32) * p[0]) & M
        i += 1
    h = ((h ^ (h >> 15)) * p[1]) & M
    h = ((h ^ (h >> 13)) * p[2]) & M
    return h ^ (h >> 16)


def xxh64(data, seed, p):
    M = (1 << 64) - 1

    def rnd(acc, lane):
        return (rotl((acc + lane * p[1]) & M, 31, 64) * p[0]) & M

    def merge(acc, val):
        return ((acc ^ rnd(0, val)) * p[0] + p[3]) & M

    n, i = len(data), 0
    if n >= 32:
        v = [(seed + p[0] + p[1]) & M, (seed + p[1]) & M, seed, (seed - p[0]) & M]
        while i + 32 <= n:
            for j in range(4):
                v[j] = rnd(v[j], int.from_bytes(data[i + 8 * j:i + 8 * j + 8], "little"))
            i += 32
        h = (rotl(v[0], 1, 64) + rotl(v[1], 7, 64) + rotl(v[2], 12, 64) + rotl(v[3], 18, 64)) & M
        for j in range(4):
            h = merge(h, v[j])
    else:
        h = (seed + p[4]) & M
    h = (h + n) & M
    while i + 8 <= n:
        h = (rotl(h ^ rnd(0, int.from_bytes(data[i:i + 8], "little")), 27, 64) * p[0] + p[3]) & M
        i += 8
    if i + 4 <= n:
        h = (rotl(h ^ (int.from_bytes(data[i:i + 4], "little") * p[0]) & M, 23, 64) * p[1]
             + p[2]) & M
        i += 4
    while i < n:
        h = (rotl(h ^ (data[i] * p[4]) & M, 11, 64) * p[0]) & M
        i += 1
    h = ((h ^ (h >> 33)) * p[1]) & M
    h = ((h ^ (h >> 29)) * p[2]) & M
    return h ^ (h >> 32)


def xxh3_empty(secret, p64):
    """XXH3_64bits of the empty input, seed 0: the avalanche of two secret words."""
    h = int.from_bytes(secret[56:64], "little") ^ int.from_bytes(secret[64:72], "little")
    M = (1 << 64) - 1
    h = ((h ^ (h >> 33)) * p64[1]) & M
    h = ((h ^ (h >> 29)) * p64[2]) & M
    return h ^ (h >> 32)


# ---------------------------------------------------------------------------------------------
# Cipher implementations driven by the catalogue's tables


def aes128_encrypt(key, block, te, te4, rcon):
    w = [int.from_bytes(key[i:i + 4], "big") for i in range(0, 16, 4)]
    for i in range(4, 44):
        t = w[i - 1]
        if i % 4 == 0:
            t = ((te4[(t >> 16) & 0xFF] & 0xFF000000) ^ (te4[(t >> 8) & 0xFF] & 0x00FF0000)
                 ^ (te4[t & 0xFF] & 0x0000FF00) ^ (te4[t >> 24] & 0x000000FF) ^ rcon[i // 4 - 1])
        w.append(w[i - 4] ^ t)
    s = [int.from_bytes(block[i:i + 4], "big") ^ w[i // 4] for i in range(0, 16, 4)]
    for r in range(1, 10):
        s = [te[0][s[c] >> 24] ^ te[1][(s[(c + 1) % 4] >> 16) & 0xFF]
             ^ te[2][(s[(c + 2) % 4] >> 8) & 0xFF] ^ te[3][s[(c + 3) % 4] & 0xFF] ^ w[4 * r + c]
             for c in range(4)]
    s = [(te4[s[c] >> 24] & 0xFF000000) ^ (te4[(s[(c + 1) % 4] >> 16) & 0xFF] & 0x00FF0000)
         ^ (te4[(s[(c + 2) % 4] >> 8) & 0xFF] & 0x0000FF00) ^ (te4[s[(c + 3) % 4] & 0xFF] & 0xFF)
         ^ w[40 + c] for c in range(4)]
    return b"".join(x.to_bytes(4, "big") for x in s), w


def aes128_decrypt(w, block, td, td4, te4):
    # the decryption key schedule: InvMixColumns of the middle round keys, as Td0[S[x]] gives it
    def inv_mix(x):
        return (td[0][te4[x >> 24] & 0xFF] ^ td[1][te4[(x >> 16) & 0xFF] & 0xFF]
                ^ td[2][te4[(x >> 8) & 0xFF] & 0xFF] ^ td[3][te4[x & 0xFF] & 0xFF])

    rk = [w[4 * r:4 * r + 4] for r in range(11)][::-1]
    rk = [rk[0]] + [[inv_mix(x) for x in k] for k in rk[1:10]] + [rk[10]]
    s = [int.from_bytes(block[i:i + 4], "big") ^ rk[0][i // 4] for i in range(0, 16, 4)]
    for r in range(1, 10):
        s = [td[0][s[c] >> 24] ^ td[1][(s[(c + 3) % 4] >> 16) & 0xFF]
             ^ td[2][(s[(c + 2) % 4] >> 8) & 0xFF] ^ td[3][s[(c + 1) % 4] & 0xFF] ^ rk[r][c]
             for c in range(4)]
    s = [(td4[s[c] >> 24] & 0xFF000000) ^ (td4[(s[(c + 3) % 4] >> 16) & 0xFF] & 0x00FF0000)
         ^ (td4[(s[(c + 2) % 4] >> 8) & 0xFF] & 0x0000FF00) ^ (td4[s[(c + 1) % 4] & 0xFF] & 0xFF)
         ^ rk[10][c] for c in range(4)]
    return b"".join(x.to_bytes(4, "big") for x in s)


def sm4_encrypt(key, block, sbox, fk, ck):
    def tau(x):
        return int.from_bytes(bytes(sbox[b] for b in x.to_bytes(4, "big")), "big")

    def t(x):
        b = tau(x)
        return b ^ rotl(b, 2, 32) ^ rotl(b, 10, 32) ^ rotl(b, 18, 32) ^ rotl(b, 24, 32)

    def t_key(x):
        b = tau(x)
        return b ^ rotl(b, 13, 32) ^ rotl(b, 23, 32)

    k = [int.from_bytes(key[i:i + 4], "big") ^ fk[i // 4] for i in range(0, 16, 4)]
    rk = []
    for i in range(32):
        k.append(k[i] ^ t_key(k[i + 1] ^ k[i + 2] ^ k[i + 3] ^ ck[i]))
        rk.append(k[-1])
    x = [int.from_bytes(block[i:i + 4], "big") for i in range(0, 16, 4)]
    for i in range(32):
        x.append(x[i] ^ t(x[i + 1] ^ x[i + 2] ^ x[i + 3] ^ rk[i]))
    return b"".join(v.to_bytes(4, "big") for v in x[-1:-5:-1])


def rc2_encrypt(key, bits, block, pitable):
    t8 = (bits + 7) // 8
    tm = 255 % (1 << (8 + bits - 8 * t8))
    l = list(key) + [0] * (128 - len(key))
    for i in range(len(key), 128):
        l[i] = pitable[(l[i - 1] + l[i - len(key)]) & 0xFF]
    l[128 - t8] = pitable[l[128 - t8] & tm]
    for i in range(127 - t8, -1, -1):
        l[i] = pitable[l[i + 1] ^ l[i + t8]]
    k = [l[2 * i] | (l[2 * i + 1] << 8) for i in range(64)]
    r = [block[2 * i] | (block[2 * i + 1] << 8) for i in range(4)]
    j = 0
    for rnd in range(16):
        for i in range(4):
            r[i] = (r[i] + k[j] + (r[i - 1] & r[i - 2]) + (~r[i - 1] & r[i - 3])) & 0xFFFF
            j += 1
            r[i] = rotl(r[i], (1, 2, 3, 5)[i], 16)
        if rnd in (4, 10):
            for i in range(4):
                r[i] = (r[i] + k[r[i - 1] & 63]) & 0xFFFF
    return b"".join(x.to_bytes(2, "little") for x in r)


def seed_encrypt(key, block, ss, kc):
    M = 0xFFFFFFFF

    def g(x):
        return ss[3][x >> 24] ^ ss[2][(x >> 16) & 0xFF] ^ ss[1][(x >> 8) & 0xFF] ^ ss[0][x & 0xFF]

    a, b, c, d = (int.from_bytes(key[i:i + 4], "big") for i in range(0, 16, 4))
    keys = []
    for i in range(16):
        keys.append((g((a + c - kc[i]) & M), g((b - d + kc[i]) & M)))
        if i % 2 == 0:
            ab = rotr((a << 32) | b, 8, 64)
            a, b = ab >> 32, ab & M
        else:
            cd = rotl((c << 32) | d, 8, 64)
            c, d = cd >> 32, cd & M
    l0, l1, r0, r1 = (int.from_bytes(block[i:i + 4], "big") for i in range(0, 16, 4))
    for k0, k1 in keys:
        t0, t1 = r0 ^ k0, r1 ^ k1
        t1 = g(t1 ^ t0)
        t0 = g((t0 + t1) & M)
        t1 = g((t1 + t0) & M)
        t0 = (t0 + t1) & M
        l0, l1, r0, r1 = r0, r1, l0 ^ t0, l1 ^ t1
    return b"".join(v.to_bytes(4, "big") for v in (r0, r1, l0, l1))


# the coefficients of Kuznyechik's linear map, a15 first (GOST R 34.12-2015, 5.1.2; also the
# grasshopper_lvec of the GOST engine)
KUZNYECHIK_L = (148, 32, 133, 16, 194, 192, 1, 251, 1, 192, 194, 16, 133, 32, 148, 1)


def kuznyechik(key, block, pi, pi_inv, decrypt=False):
    """One block; bytes in memory order, a15 first."""
    def l(a):
        out = 0
        for coeff, byte in zip(KUZNYECHIK_L, a):
            out ^= gf_mul(coeff, byte, 0x1C3)
        return out

    def lin(a):
        for _ in range(16):
            a = [l(a)] + a[:15]
        return a

    def lin_inv(a):
        for _ in range(16):
            a = a[1:] + [l(a[1:] + a[:1])]
        return a

    def xor(a, b):
        return [x ^ y for x, y in zip(a, b)]

    def lsx(k, a):
        return lin([pi[v] for v in xor(k, a)])

    k1, k2 = list(key[:16]), list(key[16:])
    keys = [k1, k2]
    for i in range(4):
        for j in range(8):
            c = lin([0] * 15 + [8 * i + j + 1])
            k1, k2 = xor(lsx(c, k1), k2), k1
        keys += [k1, k2]
    a = list(block)
    if not decrypt:
        for k in keys[:9]:
            a = lsx(k, a)
        return bytes(xor(keys[9], a))
    a = xor(keys[9], a)
    for k in reversed(keys[:9]):
        a = xor(k, [pi_inv[v] for v in lin_inv(a)])
    return bytes(a)


def streebog(message, lps_table, c, out_bytes):
    """GOST R 34.11-2012 with the table-driven round function; bytes as little-endian words."""
    M = (1 << 64) - 1

    def words(data):
        return [int.from_bytes(data[i:i + 8], "little") for i in range(0, 64, 8)]

    def lps(x):
        return [functools.reduce(operator.xor, (lps_table[256 * j + ((x[j] >> (8 * i)) & 0xFF)]
                                                for j in range(8))) for i in range(8)]

    def xor(a, b):
        return [p ^ q for p, q in zip(a, b)]

    def g(n, h, m):
        k = lps(xor(h, n))
        t = m
        for i in range(12):
            t = lps(xor(k, t))
            k = lps(xor(k, c[8 * i:8 * i + 8]))
        return xor(xor(xor(k, t), h), m)

    def add(a, b):
        total = sum(w << (64 * i) for i, w in enumerate(a)) + sum(w << (64 * i)
                                                                  for i, w in enumerate(b))
        return [(total >> (64 * i)) & M for i in range(8)]

    h = words(b"\x01" * 64 if out_bytes == 32 else bytes(64))
    n, sigma, zero = [0] * 8, [0] * 8, [0] * 8
    while len(message) >= 64:
        m = words(message[:64])
        h = g(n, h, m)
        n, sigma = add(n, [512] + [0] * 7), add(sigma, m)
        message = message[64:]
    m = words(message + b"\x01" + bytes(63 - len(message)))
    h = g(n, h, m)
    n, sigma = add(n, [8 * len(message)] + [0] * 7), add(sigma, m)
    h = g(zero, g(zero, h, n), sigma)
    return b"".join(w.to_bytes(8, "little") for w in h)[64 - out_bytes:]



# ARIA's diffusion layer: output byte i is the xor of these input bytes (as OpenSSL's aria.c
# writes it)
ARIA_A = ((3, 4, 6, 8, 9, 13, 14), (2, 5, 7, 8, 9, 12, 15), (1, 4, 6, 10, 11, 12, 15),
          (0, 5, 7, 10, 11, 13, 14), (0, 2, 5, 8, 11, 14, 15), (1, 3, 4, 9, 10, 14, 15),
          (0, 2, 7, 9, 10, 12, 13), (1, 3, 6, 8, 11, 12, 13), (0, 1, 4, 7, 10, 13, 15),
          (0, 1, 5, 6, 11, 12, 14), (2, 3, 5, 6, 8, 13, 15), (2, 3, 4, 7, 9, 12, 14),
          (1, 2, 6, 7, 9, 11, 12), (0, 3, 6, 7, 8, 10, 13), (0, 3, 4, 5, 9, 11, 14),
          (1, 2, 4, 5, 8, 10, 15))


def aria128_encrypt(key, block, sb, ck):
    """sb: SB1..SB4; ck: CK1..CK3 as 128-bit numbers."""
    def sl(x, odd):
        order = (0, 1, 2, 3) if odd else (2, 3, 0, 1)
        return [sb[order[i % 4]][v] for i, v in enumerate(x)]

    def diffuse(x):
        return [functools.reduce(operator.xor, (x[j] for j in row)) for row in ARIA_A]

    def f(x, k, odd):
        return diffuse(sl([a ^ b for a, b in zip(x, k)], odd))

    num = lambda b: int.from_bytes(bytes(b), "big")
    vec = lambda n: list(n.to_bytes(16, "big"))
    w0 = list(key)
    w1 = vec(num(f(w0, vec(ck[0]), True)))
    w2 = vec(num(f(w1, vec(ck[1]), False)) ^ num(w0))
    w3 = vec(num(f(w2, vec(ck[2]), True)) ^ num(w1))
    w = [num(v) for v in (w0, w1, w2, w3)]
    keys = []
    for turn, n in ((rotr, 19), (rotr, 31), (rotl, 61), (rotl, 31), (rotl, 19)):
        for i in range(4):
            keys.append(vec(w[i] ^ turn(w[(i + 1) % 4], n, 128)))
    x = list(block)
    for r in range(11):
        x = f(x, keys[r], r % 2 == 0)
    x = sl([a ^ b for a, b in zip(x, keys[11])], False)
    return bytes(a ^ b for a, b in zip(x, keys[12]))



def serpent_encrypt(key, block, boxes):
    """Serpent in its bitslice form, with S-boxes as tables; words little-endian."""
    M = 0xFFFFFFFF

    def sbox(n, x):
        out = [0, 0, 0, 0]
        for bit in range(32):
            v = boxes[16 * (n % 8) + sum(((x[k] >> bit) & 1) << k for k in range(4))]
            for k in range(4):
                out[k] |= ((v >> k) & 1) << bit
        return out

    def lt(x):
        x0, x1, x2, x3 = x
        x0, x2 = rotl(x0, 13, 32), rotl(x2, 3, 32)
        x1, x3 = x1 ^ x0 ^ x2, x3 ^ x2 ^ ((x0 << 3) & M)
        x1, x3 = rotl(x1, 1, 32), rotl(x3, 7, 32)
        x0, x2 = x0 ^ x1 ^ x3, x2 ^ x3 ^ ((x1 << 7) & M)
        return [rotl(x0, 5, 32), x1, rotl(x2, 22, 32), x3]

    w = [int.from_bytes(key[i:i + 4], "little") for i in range(0, len(key), 4)]
    w += [1] + [0] * (7 - len(w)) if len(w) < 8 else []
    for i in range(132):
        w.append(rotl(w[i] ^ w[i + 3] ^ w[i + 5] ^ w[i + 7] ^ 0x9E3779B9 ^ i, 11, 32))
    w = w[8:]
    keys = [sbox(3 - i, w[4 * i:4 * i + 4]) for i in range(33)]
    x = [int.from_bytes(block[i:i + 4], "little") for i in range(0, 16, 4)]
    for r in range(32):
        x = sbox(r, [a ^ b for a, b in zip(x, keys[r])])
        x = lt(x) if r < 31 else [a ^ b for a, b in zip(x, keys[32])]
    return b"".join(v.to_bytes(4, "little") for v in x)



# ---------------------------------------------------------------------------------------------
# CRC by table


def crc_by_table(tab, width, reflected, init, xorout, data):
    mask = (1 << width) - 1
    c = init
    for byte in data:
        if reflected:
            c = (c >> 8) ^ tab[(c ^ byte) & 0xFF]
        else:
            c = ((c << 8) & mask) ^ tab[((c >> (width - 8)) ^ byte) & 0xFF]
    return c ^ xorout


# (family, label, width, reflected, init, xorout, check value of "123456789", model)
CRC_CASES = [
    ("crc16-ccitt", "CRC-16/CCITT table (0x1021)", 16, False, 0, 0, 0x31C3, "CRC-16/XMODEM"),
    ("crc16-ccitt", "CRC-16/CCITT table (0x1021)", 16, False, 0xFFFF, 0, 0x29B1,
     "CRC-16/IBM-3740"),
    ("crc16-arc", "CRC-16/ARC table (0xa001)", 16, True, 0, 0, 0xBB3D, "CRC-16/ARC"),
    ("crc16-arc", "CRC-16/ARC table (0xa001)", 16, True, 0xFFFF, 0, 0x4B37, "CRC-16/MODBUS"),
    ("crc24-openpgp", "CRC-24 table (0x864cfb)", 24, False, 0xB704CE, 0, 0x21CF02,
     "CRC-24/OPENPGP"),
    ("crc32-tables", "CRC-32 table (0xedb88320)", 32, True, 0xFFFFFFFF, 0xFFFFFFFF, 0xCBF43926,
     "CRC-32/ISO-HDLC"),
    ("crc32-tables", "CRC-32 table (0x04c11db7)", 32, False, 0xFFFFFFFF, 0xFFFFFFFF, 0xFC891918,
     "CRC-32/BZIP2"),
    ("crc32-tables", "CRC-32 table (0x04c11db7)", 32, False, 0xFFFFFFFF, 0, 0x0376E6E7,
     "CRC-32/MPEG-2"),
    ("crc32c", "CRC-32C table (0x82f63b78)", 32, True, 0xFFFFFFFF, 0xFFFFFFFF, 0xE3069283,
     "CRC-32/ISCSI"),
    ("crc64-ecma", "CRC-64/ECMA table (0x42f0e1eba9ea3693)", 64, False, 0, 0,
     0x6C40DF5F0B497347, "CRC-64/ECMA-182"),
    ("crc64-ecma", "CRC-64/ECMA table (0x42f0e1eba9ea3693)", 64, False, (1 << 64) - 1,
     (1 << 64) - 1, 0x62EC59E3F1A4F00A, "CRC-64/WE"),
    ("crc64-xz", "CRC-64/XZ table (0xc96c5795d7870f42)", 64, True, (1 << 64) - 1, (1 << 64) - 1,
     0x995DC9BBDF1939FA, "CRC-64/XZ"),
]


def xz_crc64(data):
    """The CRC-64 an .xz stream stores for `data`: the 8 bytes before the stream's index."""
    stream = lzma.compress(data, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64)
    backward = int.from_bytes(stream[-8:-4], "little")
    index_start = len(stream) - 12 - (backward + 1) * 4
    return int.from_bytes(stream[index_start - 8:index_start], "little")


# ---------------------------------------------------------------------------------------------
# Curve arithmetic


def weierstrass_mul(k, point, a, p):
    def add(P, Q):
        if P is None:
            return Q
        if Q is None:
            return P
        if P[0] == Q[0] and (P[1] + Q[1]) % p == 0:
            return None
        if P == Q:
            lam = (3 * P[0] * P[0] + a) * pow(2 * P[1], -1, p) % p
        else:
            lam = (Q[1] - P[1]) * pow(Q[0] - P[0], -1, p) % p
        x = (lam * lam - P[0] - Q[0]) % p
        return x, (lam * (P[0] - x) - P[1]) % p

    result = None
    for bit in bin(k)[2:]:
        result = add(result, result)
        if bit == "1":
            result = add(result, point)
    return result


# ---------------------------------------------------------------------------------------------


class GeneratedFiles(unittest.TestCase):
    def run_generator(self, root, *args):
        return subprocess.run([sys.executable, os.path.join(root, "catalogue", "generate.py"),
                               *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def test_files_on_disk_equal_the_generator_output(self):
        out = self.run_generator(ROOT, "--check")
        self.assertEqual(out.returncode, 0, out.stdout)
        self.assertEqual(out.stdout, "")

    def test_check_reports_a_changed_a_missing_and_a_stale_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copytree(CATALOGUE, os.path.join(tmp, "catalogue"))
            ref = os.path.join(tmp, "tests", "data", "reference")
            os.makedirs(ref)
            shutil.copy(os.path.join(ROOT, "tests", "data", "reference", "ec_curves.txt"), ref)
            changed = os.path.join(tmp, "catalogue", "hash", "sha512.def")
            with open(changed) as f:
                text = f.read()
            with open(changed, "w") as f:
                f.write(text.replace("0x428a2f98d728ae22", "0x428a2f98d728ae23"))
            os.remove(os.path.join(tmp, "catalogue", "hash", "keccak.def"))
            with open(os.path.join(tmp, "catalogue", "hash", "old.def"), "w") as f:
                f.write(MARK + "\n")
            out = self.run_generator(tmp, "--check")
            self.assertEqual(out.returncode, 1)
            self.assertIn("-entries     = 0x428a2f98d728ae23", out.stdout)
            self.assertIn("+entries     = 0x428a2f98d728ae22", out.stdout)
            self.assertIn("hash/keccak.def: missing", out.stdout)
            self.assertIn("hash/old.def: generated file the generator no longer writes",
                          out.stdout)
            self.assertLess(len(out.stdout.splitlines()), 40)  # a short diff, not the files
            # rewriting repairs all three and leaves hand-kept files alone
            self.assertEqual(self.run_generator(tmp).returncode, 0)
            self.assertEqual(self.run_generator(tmp, "--check").returncode, 0)
            self.assertFalse(os.path.exists(os.path.join(tmp, "catalogue", "hash", "old.def")))
            self.assertTrue(os.path.exists(os.path.join(tmp, "catalogue", "cipher", "sm4.def")))


class Format(unittest.TestCase):
    def test_every_file_follows_the_format(self):
        names = []
        for f in FILES:
            rel = os.path.relpath(f.path, CATALOGUE)
            self.assertTrue(f.families, rel)
            for line in f.lines:
                self.assertLessEqual(len(line), 100, rel)
            for fam, parts in f.families:
                k = fam.keys
                if "detector" in k:  # labels and facts only; the tables are the detector's
                    continue
                names.append(fam.name)
                self.assertTrue({"title", "algorithm", "kind"} <= set(k), fam.name)
                self.assertIn(k["kind"], KINDS, fam.name)
                if not f.generated:
                    self.assertIn("source", k, "%s: hand-kept without a source" % fam.name)
                self.assertTrue(parts, fam.name)
                for (kind, label), s in parts.items():
                    where = "%s/%s" % (fam.name, label)
                    self.assertLessEqual(len(label.encode()), 47, where)
                    forms = {"entries", "bytes", "text"} if kind == "table" else \
                        {"members", "bytes", "text"}
                    self.assertEqual(len(forms & set(s.keys)), 1, where)
                    if "width" in s.keys:
                        width = int(s.keys["width"])
                        self.assertIn(width, (8, 16, 32, 64), where)
                        values = s.data()
                        self.assertTrue(all(0 <= v < 1 << width for v in values), where)
                    images = s.data() if kind == "set" else [s.as_bytes()]
                    if kind == "set" and "width" in s.keys:
                        images = [v.to_bytes(int(s.keys["width"]) // 8, "little") for v in images]
                    for image in images:  # the engine's bounds: 4 bytes to 8 KiB
                        self.assertTrue(4 <= len(image) <= 8192, where)
                    if "min" in s.keys:
                        self.assertLessEqual(int(s.keys["min"]), s.size(), where)
                        unit = int(s.keys["width"]) // 8 if "width" in s.keys else 1
                        self.assertGreaterEqual(int(s.keys["min"]) * unit, 4, where)
                    if kind == "set" and "need" in s.keys:
                        self.assertLessEqual(int(s.keys["need"]), s.size(), where)
        self.assertEqual(len(names), len(set(names)), "family names repeat")
        self.assertFalse(set(names) & CODE_FAMILIES)
        for n in names:
            self.assertRegex(n, r"^[a-z0-9_-]+$")

    def test_a_table_prefix_names_one_table(self):
        """No table's matched prefix (its min, or all of it) begins another table: a find would
        otherwise name the wrong algorithm."""
        tables = [(fam, label, s.as_bytes(), s) for fam, parts in FAMILIES.items()
                  for (kind, label), s in parts.items() if kind == "table"]
        for fam, label, data, s in tables:
            unit = int(s.keys.get("width", 8)) // 8 if "width" in s.keys else 1
            prefix = data[:int(s.keys["min"]) * unit] if "min" in s.keys else data
            for fam2, label2, data2, _ in tables:
                if (fam, label) != (fam2, label2):
                    self.assertFalse(data2.startswith(prefix),
                                     "%s/%s begins %s/%s" % (fam, label, fam2, label2))


class Hashes(unittest.TestCase):
    def test_sha512_family_hashes_equal_hashlib(self):
        k = table("sha512", "SHA-512 K")
        twice = table("sha512", "SHA-512 K (pairs twice)")
        self.assertEqual(twice[0::4] + twice[1::4], k[0::2] + k[1::2])
        self.assertEqual(twice[2::4] + twice[3::4], k[0::2] + k[1::2])
        cases = [("SHA-512 IV", hashlib.sha512, 64), ("SHA-384 IV", hashlib.sha384, 48),
                 ("SHA-512/224 IV", lambda m: hashlib.new("sha512_224", m), 28),
                 ("SHA-512/256 IV", lambda m: hashlib.new("sha512_256", m), 32)]
        for label, reference, size in cases:
            for message in (b"", b"abc", bytes(range(256)) * 2):
                with self.subTest(label=label, length=len(message)):
                    self.assertEqual(sha512_family(table("sha512", label), k, message, size),
                                     reference(message).digest())
        self.assertEqual(k[:4], [0x428A2F98D728AE22, 0x7137449123EF65CD, 0xB5C0FBCFEC4D3B2F,
                                 0xE9B5DBA58189DBBC])  # as FIPS 180-4 prints them

    def test_sha256_k_in_quads_twice_hashes_as_hashlib(self):
        quads = table("sha256-layouts", "SHA-256 K (quads twice)")
        k = [w for i in range(0, 128, 8) for w in quads[i:i + 4]]
        self.assertEqual([w for i in range(0, 128, 8) for w in quads[i + 4:i + 8]], k)
        for message in (b"", b"abc", bytes(range(256))):
            self.assertEqual(sha256_family(sha256_iv(), k, message, 32),
                             hashlib.sha256(message).digest())

    def test_sha224_iv_hashes_as_hashlib(self):
        for message in (b"", b"abc", b"x" * 100):
            self.assertEqual(sha256_family(table("sha224", "SHA-224 IV"), sha256_k(), message, 28),
                             hashlib.sha224(message).digest())

    def test_blake2_with_the_sha2_ivs_and_sigma_equals_hashlib(self):
        for label in ("BLAKE2 sigma", "BLAKE2 sigma (32-bit)"):
            sigma = table("blake2", label)
            for message in (b"", b"abc", bytes(range(200))):
                self.assertEqual(blake2(table("sha512", "SHA-512 IV"), sigma, message, 64, 64,
                                        12, (32, 24, 16, 63)), hashlib.blake2b(message).digest())
                self.assertEqual(blake2(sha256_iv(), sigma, message, 32, 32, 10,
                                        (16, 12, 8, 7)), hashlib.blake2s(message).digest())

    def test_keccak_tables_give_hashlib_sha3(self):
        rc = table("keccak", "Keccak round constants")
        grid = table("keccak", "Keccak rho offsets (grid)")
        rotc = table("keccak", "Keccak rho offsets (walk)")
        piln = table("keccak", "Keccak pi lanes (walk)")
        for message in (b"", b"abc", bytes(200)):
            self.assertEqual(sha3(message, 32, lambda s: keccak_f(s, rc, grid)),
                             hashlib.sha3_256(message).digest())
            self.assertEqual(sha3(message, 64, lambda s: keccak_f_walk(s, rc, rotc, piln)),
                             hashlib.sha3_512(message).digest())
        self.assertEqual(rc[23], 0x8000000080008008)  # the last constant, as FIPS 202 lists it

    def test_keccak_interleaved_pairs_are_even_then_odd_bits(self):
        rc = table("keccak", "Keccak round constants")
        pairs = table("keccak", "Keccak RC (bit-interleaved)")
        for i, lane in enumerate(rc):
            even, odd = pairs[2 * i], pairs[2 * i + 1]
            back = 0
            for b in range(32):
                back |= ((even >> b) & 1) << (2 * b) | ((odd >> b) & 1) << (2 * b + 1)
            self.assertEqual(back, lane, i)

    def test_sm3(self):
        iv, k = table("sm3", "SM3 IV"), table("sm3", "SM3 K (T_j rotated by j)")
        t = member_set("sm3", "SM3 T constants")
        self.assertEqual(k, [rotl(t[0] if j < 16 else t[1], j, 32) for j in range(64)])
        try:
            reference = lambda m: hashlib.new("sm3", m).digest()
            reference(b"")
        except ValueError:  # an OpenSSL without SM3: the GB/T 32905 example alone
            reference = None
        self.assertEqual(sm3(b"abc", iv, k).hex(),
                         "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0")
        if reference:
            for message in (b"", b"abcd" * 16, bytes(range(256))):
                self.assertEqual(sm3(message, iv, k), reference(message))

    def test_streebog_tables_give_the_m1_digests(self):
        lps = [v for j in range(8) for v in table("streebog", "Streebog LPS table %d" % j)]
        c = table("streebog", "Streebog C")
        m1 = b"012345678901234567890123456789012345678901234567890123456789012"
        # RFC 6986, 10.1.1 and 10.1.2 (digests in memory order)
        self.assertEqual(streebog(m1, lps, c, 64).hex(),
                         "1b54d01a4af5b9d5cc3d86d68d285462b19abc2475222f35c085122be4ba1ffa"
                         "00ad30f8767b3a82384c6574f024c311e2a481332b08ef7f41797891c1646f48")
        self.assertEqual(streebog(m1, lps, c, 32).hex(),
                         "9d151eefd8590b89daa6ba6cb74af9275dd051026bb149a452fd84e5e57b5500")

    def test_md2_from_pi_gives_the_rfc_1319_digests(self):
        s = table("md2", "MD2 S table (pi)")
        self.assertEqual(sorted(s), list(range(256)))
        for message, digest in ((b"", "8350e5a3e24c153df2275c9f80692773"),
                                (b"abc", "da853b0d3f88d99b30283a69e6ded6bb"),
                                (b"message digest", "ab4f496bfb2a530b219ff33031fe06b0")):
            self.assertEqual(md2(message, s).hex(), digest)

    def test_siphash_words_give_the_papers_vector(self):
        words = member_set("siphash", "SipHash initial words")
        text = table("siphash", "SipHash constant text")
        self.assertEqual(b"".join(w.to_bytes(8, "big") for w in words), text)
        # SipHash-2-4, key 00..0f, message 00..0e (appendix A of the SipHash paper)
        self.assertEqual(siphash24(bytes(range(16)), bytes(range(15)), words), 0xA129CA6149BE45E5)

    def test_xxhash_primes_and_secret(self):
        p32 = member_set("xxhash", "XXH32 primes")
        p64 = member_set("xxhash", "XXH64 primes")
        secret = table("xxhash", "XXH3 default secret")
        self.assertEqual(xxh32(b"", 0, p32), 0x02CC5D05)  # xxHash's documented empty-input hashes
        self.assertEqual(xxh64(b"", 0, p64), 0xEF46DB3751D8E999)
        self.assertEqual(xxh3_empty(secret, p64), 0x2D06800538D394C2)
        self.assertTrue(all(probable_prime(p, (2, 3, 5, 7)) for p in p32 + p64))
        name = ctypes.util.find_library("xxhash")
        if not name:
            self.skipTest("no libxxhash to compare longer inputs with")
        lib = ctypes.CDLL(name)
        lib.XXH32.restype, lib.XXH64.restype = ctypes.c_uint32, ctypes.c_uint64
        lib.XXH32.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint32]
        lib.XXH64.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint64]
        rng = random.Random(7)
        for n in (1, 3, 4, 15, 16, 31, 32, 33, 100):
            data, seed = bytes(rng.randrange(256) for _ in range(n)), rng.randrange(1 << 32)
            self.assertEqual(xxh32(data, seed, p32), lib.XXH32(data, n, seed))
            self.assertEqual(xxh64(data, seed, p64), lib.XXH64(data, n, seed))


class Ciphers(unittest.TestCase):
    def test_aes_tables_encrypt_and_decrypt_the_fips_197_example(self):
        te = [table("aes-tables", "AES Te%d" % n) for n in range(4)]
        td = [table("aes-tables", "AES Td%d" % n) for n in range(4)]
        te4 = table("aes-tables", "AES Te4 (S-box x4)")
        td4 = table("aes-tables", "AES Td4 (inverse S-box x4)")
        rcon = table("aes-tables", "AES rcon")
        key, plain = bytes(range(16)), bytes.fromhex("00112233445566778899aabbccddeeff")
        cipher, w = aes128_encrypt(key, plain, te, te4, rcon)
        self.assertEqual(cipher.hex(), "69c4e0d86a7b0430d8cdb78070b4c55a")  # FIPS 197 C.1
        self.assertEqual(aes128_decrypt(w, cipher, td, td4, te4), plain)
        self.assertEqual(table("aes-tables", "AES Te0 (entries twice)"),
                         [w for v in te[0] for w in (v, v)])
        self.assertEqual(table("aes-tables", "AES Td0 (entries twice)"),
                         [w for v in td[0] for w in (v, v)])
        sbox = [v & 0xFF for v in te4]
        self.assertEqual(table("aes-tables", "AES Te4_0"), sbox)
        self.assertEqual(table("aes-tables", "AES Te4_1"), [v << 8 for v in sbox])
        with open(os.path.join(ROOT, "tests", "data", "reference", "aes_sbox.txt")) as f:
            reference = bytes.fromhex("".join(l for l in f if not l.startswith("#")))
        self.assertEqual(bytes(sbox), reference)

    def test_sm4(self):
        sbox, fk, ck = table("sm4", "SM4 S-box"), table("sm4", "SM4 FK"), table("sm4", "SM4 CK")
        self.assertEqual(ck, [int.from_bytes(bytes((4 * i + j) * 7 % 256 for j in range(4)), "big")
                              for i in range(32)])
        key = bytes.fromhex("0123456789abcdeffedcba9876543210")
        self.assertEqual(sm4_encrypt(key, key, sbox, fk, ck).hex(),
                         "681edf34d206965e86b3e94f536e4246")  # GB/T 32907 example 1
        lin = lambda b: b ^ rotl(b, 2, 32) ^ rotl(b, 10, 32) ^ rotl(b, 18, 32) ^ rotl(b, 24, 32)
        self.assertEqual(table("sm4", "SM4 S-box with L (32-bit)"), [lin(s << 24) for s in sbox])

    def test_rc2_pitable_gives_the_rfc_2268_vectors(self):
        pitable = table("rc2", "RC2 PITABLE")
        for key, bits, plain, cipher in (
                ("0000000000000000", 63, "0000000000000000", "ebb773f993278eff"),
                ("ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"),
                ("3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2")):
            self.assertEqual(rc2_encrypt(bytes.fromhex(key), bits, bytes.fromhex(plain),
                                         pitable).hex(), cipher)

    def test_seed_tables_give_the_rfc_4269_vector(self):
        s1, s2 = table("seed", "SEED S1"), table("seed", "SEED S2")
        ss = [table("seed", "SEED SS%d" % i) for i in range(4)]
        kc = table("seed", "SEED KC")
        self.assertEqual(kc, [rotl(0x9E3779B9, i, 32) for i in range(16)])
        masks = (0xFC, 0xF3, 0xCF, 0x3F)
        for i in range(4):  # SS_i spreads S1 (i even) or S2 over the bytes with rotated masks
            box = s1 if i % 2 == 0 else s2
            self.assertEqual(ss[i], [int.from_bytes(bytes(box[x] & masks[(b + i) % 4]
                                                          for b in range(3, -1, -1)), "big")
                                     for x in range(256)])
        self.assertEqual(seed_encrypt(bytes(16), bytes(range(16)), ss, kc).hex(),
                         "5ebac6e0054e166819aff1cc6d346cdb")  # RFC 4269, appendix B.1

    def test_kuznyechik_pi_gives_the_gost_vector_both_ways(self):
        pi = table("kuznyechik", "GOST pi (Kuznyechik, Streebog)")
        pi_inv = table("kuznyechik", "Kuznyechik pi inverse")
        key = bytes.fromhex("8899aabbccddeeff0011223344556677fedcba98765432100123456789abcdef")
        plain = bytes.fromhex("1122334455667700ffeeddccbbaa9988")
        cipher = kuznyechik(key, plain, pi, pi_inv)
        self.assertEqual(cipher.hex(), "7f679d90bebc24305a468d42b9d4edcd")  # GOST R 34.12 A.1
        self.assertEqual(kuznyechik(key, cipher, pi, pi_inv, decrypt=True), plain)

    def test_aria_tables_give_the_rfc_5794_vector(self):
        sb2, sb4 = table("aria", "ARIA SB2"), table("aria", "ARIA SB4")
        sb1 = [v & 0xFF for v in table("aes-tables", "AES Te4_0")]  # ARIA's SB1 is AES's S-box
        sb3 = [0] * 256
        for i, v in enumerate(sb1):
            sb3[v] = i
        for label, box, spread in (("ARIA S1 (SB1 x3)", sb1, 0x00010101),
                                   ("ARIA S2 (SB2 x3)", sb2, 0x01000101),
                                   ("ARIA X1 (SB3 x3)", sb3, 0x01010001),
                                   ("ARIA X2 (SB4 x3)", sb4, 0x01010100)):
            self.assertEqual(table("aria", label), [v * spread for v in box], label)
        for i, v in enumerate(sb2):
            self.assertEqual(sb4[v], i)
        rc = table("aria", "ARIA key constants")
        ck = [sum(w << (32 * (3 - j)) for j, w in enumerate(rc[4 * i:4 * i + 4])) for i in range(3)]
        # CK1 || CK2 || CK3: the first 384 bits of the fractional part of 1/pi
        one = 1 << 480
        inv_pi = one * one // pi_scaled(one)
        self.assertEqual((ck[0] << 256) | (ck[1] << 128) | ck[2], (inv_pi >> 96) % (1 << 384))
        self.assertEqual(aria128_encrypt(bytes(range(16)),
                                         bytes.fromhex("00112233445566778899aabbccddeeff"),
                                         (sb1, sb2, sb3, sb4), ck).hex(),
                         "d718fbd6ab644c739da95f3be6451778")  # RFC 5794, appendix A.1

    def test_serpent_boxes_give_libgcrypts_vectors(self):
        boxes = table("serpent", "Serpent S-boxes")
        inverses = table("serpent", "Serpent inverse S-boxes")
        for n in range(8):
            for v in range(16):
                self.assertEqual(inverses[16 * n + boxes[16 * n + v]], v)
        # the selftest vectors of libgcrypt's cipher/serpent.c
        for key, plain, cipher in (
                ("00" * 16, "d29d576fcea3a3a7ed9099f29273d78e", "b2288b968ae8b08648d1ce9606fd992d"),
                ("00" * 32, "00000000010000000200000003000000",
                 "2061a42782bd52ec691ec383b03ba77c")):
            self.assertEqual(serpent_encrypt(bytes.fromhex(key), bytes.fromhex(plain), boxes).hex(),
                             cipher)

    def test_tea_delta_is_two_to_the_32_over_the_golden_ratio(self):
        delta, total = member_set("tea", "TEA delta and delta*32")
        self.assertEqual(delta, int(2 ** 32 / ((1 + 5 ** 0.5) / 2)))
        self.assertEqual(total, delta * 32 % 2 ** 32)

    def test_rc5_magic_constants_follow_e_and_the_golden_ratio(self):
        # Odd((e - 2) 2^w) and Odd((phi - 1) 2^w) with decimal arithmetic, not the generator's.
        from decimal import Decimal, getcontext
        getcontext().prec = 60
        e = sum(Decimal(1) / Decimal(__import__("math").factorial(k)) for k in range(40))
        phi = (1 + Decimal(5).sqrt()) / 2

        def odd(x):  # the odd integer nearest to x (x is irrational: no ties)
            n = int(x)
            return n if n % 2 else n + 1
        for width, label in ((32, "RC5 P32 and Q32"), (64, "RC5 P64 and Q64")):
            self.assertEqual(member_set("rc5", label),
                             [odd((e - 2) * 2 ** width), odd((phi - 1) * 2 ** width)], label)

    def test_rc5_starting_table_encrypts_the_published_vectors(self):
        # RC5-32/12/16 (Rivest 1994, and RFC 2040's first test): key and block of zeros
        s_init = table("rc5", "RC5 S initial (P32 + iQ32)")[:26]
        rotl = lambda x, n: ((x << (n & 31)) | (x >> (32 - (n & 31)))) & 0xFFFFFFFF
        for key, block, want in ((bytes(16), bytes(8), "21a5dbee154b8f6d"),
                                 (bytes.fromhex("915f4619be41b2516355a50110a9ce91"),
                                  bytes.fromhex("21a5dbee154b8f6d"), "f7c013ac5b2b8952")):
            S, L = list(s_init), [int.from_bytes(key[i:i + 4], "little") for i in (0, 4, 8, 12)]
            a = b = i = j = 0
            for _ in range(3 * 26):
                a = S[i] = rotl((S[i] + a + b) & 0xFFFFFFFF, 3)
                b = L[j] = rotl((L[j] + a + b) & 0xFFFFFFFF, a + b)
                i, j = (i + 1) % 26, (j + 1) % 4
            a = (int.from_bytes(block[:4], "little") + S[0]) & 0xFFFFFFFF
            b = (int.from_bytes(block[4:], "little") + S[1]) & 0xFFFFFFFF
            for r in range(1, 13):
                a = (rotl(a ^ b, b) + S[2 * r]) & 0xFFFFFFFF
                b = (rotl(b ^ a, a) + S[2 * r + 1]) & 0xFFFFFFFF
            self.assertEqual((a.to_bytes(4, "little") + b.to_bytes(4, "little")).hex(), want)

    def test_chacha_words_are_the_texts(self):
        for text, words in (("ChaCha sigma (expand 32-byte k)", "ChaCha sigma words"),
                            ("ChaCha tau (expand 16-byte k)", "ChaCha tau words")):
            self.assertEqual(b"".join(w.to_bytes(4, "little")
                                      for w in member_set("chacha-salsa", words)),
                             table("chacha-salsa", text))


class Checksums(unittest.TestCase):
    def test_crc_tables_give_the_check_values(self):
        for fam, label, width, reflected, init, xorout, check, model in CRC_CASES:
            with self.subTest(model=model):
                self.assertEqual(crc_by_table(table(fam, label), width, reflected, init, xorout,
                                              b"123456789"), check)

    def test_byte_reversed_crc24_table_computes_the_same_crc(self):
        swapped = table("crc24-openpgp", "CRC-24 table (bytes reversed)")
        c = 0xCE04B7  # RFC 4880's init 0xb704ce, bytes reversed
        for byte in b"123456789":
            c = (c >> 8) ^ swapped[(c ^ byte) & 0xFF]
        self.assertEqual(c, 0x02CF21)  # the check value 0x21cf02, bytes reversed

    def test_crc_tables_agree_with_python_and_xz(self):
        rng = random.Random(1)
        crc32 = table("crc32-tables", "CRC-32 table (0xedb88320)")
        ccitt = table("crc16-ccitt", "CRC-16/CCITT table (0x1021)")
        xz = table("crc64-xz", "CRC-64/XZ table (0xc96c5795d7870f42)")
        for n in (0, 1, 7, 64, 1000):
            data = bytes(rng.randrange(256) for _ in range(n))
            self.assertEqual(crc_by_table(crc32, 32, True, 0xFFFFFFFF, 0xFFFFFFFF, data),
                             zlib.crc32(data))
            self.assertEqual(crc_by_table(ccitt, 16, False, 0, 0, data), binascii.crc_hqx(data, 0))
            if data:  # an empty .xz stream has no block, so no check field
                self.assertEqual(crc_by_table(xz, 64, True, (1 << 64) - 1, (1 << 64) - 1, data),
                                 xz_crc64(data))


CURVE_DEFAULTS = {  # parameters the catalogue leaves out as identifying nothing
    "ec-p192": {"p": 2 ** 192 - 2 ** 64 - 1},
    "ec-p224": {"p": 2 ** 224 - 2 ** 96 + 1},
    "ec-p256": {"p": 2 ** 256 - 2 ** 224 + 2 ** 192 + 2 ** 96 - 1},
    "ec-p384": {"p": 2 ** 384 - 2 ** 128 - 2 ** 96 + 2 ** 32 - 1},
    "ec-p521": {"p": 2 ** 521 - 1},
    "ec-secp256k1": {"p": 2 ** 256 - 2 ** 32 - 977, "a": 0, "b": 7},
}


class PublicKey(unittest.TestCase):
    def test_curves_base_point_has_the_curve_order(self):
        fams = [f for f in FAMILIES if f.startswith("ec-")]
        self.assertEqual(len(fams), 9)
        for fam in fams:
            with self.subTest(curve=fam):
                values = dict(CURVE_DEFAULTS.get(fam, {}))
                for (kind, label), s in FAMILIES[fam].items():
                    key, form = re.fullmatch(r"\S+ (\S+) \((be|le limbs)\)", label).groups()
                    data = s.data()
                    number = int.from_bytes(data, "big" if form == "be" else "little")
                    self.assertEqual(values.setdefault(key, number), number, label)
                p, b, n = values["p"], values["b"], values["n"]
                a = values.setdefault("a", p - 3)
                G = (values["Gx"], values["Gy"])
                self.assertTrue(probable_prime(p, (2, 3, 5)) and probable_prime(n, (2, 3, 5)))
                self.assertEqual((G[1] ** 2 - G[0] ** 3 - a * G[0] - b) % p, 0)
                self.assertIsNone(weierstrass_mul(n, G, a, p))

    def test_curve25519_constants(self):
        get = lambda key: int.from_bytes(table("curve25519", "25519 %s (be)" % key), "big")
        p, d, l, i, by = get("p"), get("d"), get("l"), get("sqrt(-1)"), get("By")
        for key in ("p", "d", "l", "sqrt(-1)", "By"):
            self.assertEqual(table("curve25519", "25519 %s (le limbs)" % key)[::-1],
                             table("curve25519", "25519 %s (be)" % key))
        for key, value in (("d", d), ("2d", 2 * d % p), ("sqrt(-1)", i)):
            limbs = table("curve25519", "25519 %s (radix 2^51)" % key)
            self.assertEqual(sum(v << (51 * n) for n, v in enumerate(limbs)), value)
            # ten signed limbs, 26 and 25 bits alternately: limb n weighs 2^ceil(25.5 n)
            limbs = [v - (1 << 32) * (v >> 31) for v in
                     table("curve25519", "25519 %s (radix 2^25.5)" % key)]
            self.assertTrue(all(abs(v) <= 1 << 25 for v in limbs))
            self.assertEqual(sum(v << ((51 * n + 1) // 2) for n, v in enumerate(limbs)) % p,
                             value)
        self.assertEqual(p, 2 ** 255 - 19)
        self.assertTrue(probable_prime(p, (2, 3)) and probable_prime(l, (2, 3)))
        self.assertEqual(i * i % p, p - 1)
        self.assertEqual(d * 121666 % p, (-121665) % p)
        # the base point: x from y = By on -x^2 + y^2 = 1 + d x^2 y^2, then l * B = identity
        u, v = (by * by - 1) % p, (d * by * by + 1) % p
        x = u * pow(v, -1, p) % p
        x = pow(x, (p + 3) // 8, p)
        if (x * x * v - u) % p:
            x = x * i % p
        self.assertEqual((x * x * v - u) % p, 0)

        def add(P, Q):
            (x1, y1), (x2, y2) = P, Q
            t = d * x1 * x2 * y1 * y2 % p
            return ((x1 * y2 + x2 * y1) * pow(1 + t, -1, p) % p,
                    (y1 * y2 + x1 * x2) * pow(1 - t, -1, p) % p)

        R, B = (0, 1), (x, by)
        for bit in bin(l)[2:]:
            R = add(R, R)
            if bit == "1":
                R = add(R, B)
        self.assertEqual(R, (0, 1))

    def test_dh_primes_are_safe_primes_and_their_mins_name_one_group(self):
        parts = FAMILIES["dh-groups"]
        be = {label: s for (kind, label), s in parts.items() if label.endswith("(be)")}
        self.assertEqual(len(be), 13)
        for label, s in be.items():
            with self.subTest(group=label):
                data = s.data()
                self.assertEqual(parts[("table", label.replace("(be)", "(le limbs)"))].data(),
                                 data[::-1])
                p = int.from_bytes(data, "big")
                self.assertEqual(p.bit_length(), len(data) * 8)
                self.assertTrue(probable_prime(p) and probable_prime((p - 1) // 2))
                prefix = data[:int(s.keys["min"])]
                others = [o.data() for l2, o in be.items() if l2 != label]
                self.assertFalse(any(o.startswith(prefix) for o in others))
                # and one byte less would not do, unless the floor of 32 bytes decided
                if int(s.keys["min"]) > 32:
                    shorter = data[:int(s.keys["min"]) - 8]
                    self.assertTrue(any(o.startswith(shorter) for o in others))


if __name__ == "__main__":
    unittest.main()
