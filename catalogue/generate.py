#!/usr/bin/env python3
"""Writes the catalogue definitions whose tables follow from a rule.

Every table written here is computed from the algorithm's definition (roots of primes, GF(2^n)
arithmetic, LFSRs, CRC recurrences, digits of pi and e...), never copied: the files it writes
start with GENERATED_MARK and are not edited by hand. Tables that follow no rule live in the
hand-kept files beside them.

    generate.py           rewrite every generated file
    generate.py --check   regenerate in memory; exit 1 with a short diff when a file differs
"""
import difflib
import os
import re
import sys

import gen_ciphers
import gen_misc
import gen_pq
from gen_common import (EC_FORMS, GENERATED_MARK, HERE, be_bytes, byte_table, definition,
                        e_bits, family, frac_root_bits, gf_mul, gf_pow, hexword, iroot, pi_bits,
                        pi_decimal_digits, primes, rotl, rotr, table, text_table, word_set)

# What a cryptographic inventory says of each family's algorithm, where it is standard
# knowledge: classical security in bits (collision resistance for hashes, the smallest key for
# ciphers), the NIST post-quantum security level, the OID, CycloneDX's primitive and curve name.
# Public-key families are quantum-vulnerable (level 0) unless they say otherwise.


# ---------------------------------------------------------------------------------------------
# SHA-2 and BLAKE2 IVs


def sha512_k():
    return [frac_root_bits(p, 3, 64) for p in primes(80)]


def sha512_iv():
    return [frac_root_bits(p, 2, 64) for p in primes(8)]


def sha384_iv():
    return [frac_root_bits(p, 2, 64) for p in primes(16)[8:]]


def sha224_iv():
    # the second 32 bits of the fractional parts: SHA-384's words, low halves
    return [w & 0xFFFFFFFF for w in sha384_iv()]


def sha512_compress(state, block):
    M = (1 << 64) - 1
    k = sha512_k()
    w = [int.from_bytes(block[i:i + 8], "big") for i in range(0, 128, 8)]
    for t in range(16, 80):
        s0 = rotr(w[t - 15], 1, 64) ^ rotr(w[t - 15], 8, 64) ^ (w[t - 15] >> 7)
        s1 = rotr(w[t - 2], 19, 64) ^ rotr(w[t - 2], 61, 64) ^ (w[t - 2] >> 6)
        w.append((w[t - 16] + s0 + w[t - 7] + s1) & M)
    a, b, c, d, e, f, g, h = state
    for t in range(80):
        t1 = (h + (rotr(e, 14, 64) ^ rotr(e, 18, 64) ^ rotr(e, 41, 64)) + ((e & f) ^ (~e & g))
              + k[t] + w[t]) & M
        t2 = (rotr(a, 28, 64) ^ rotr(a, 34, 64) ^ rotr(a, 39, 64)) + ((a & b) ^ (a & c) ^ (b & c))
        a, b, c, d, e, f, g, h = (t1 + t2) & M, a, b, c, (d + t1) & M, e, f, g
    return [(x + y) & M for x, y in zip(state, [a, b, c, d, e, f, g, h])]


def sha512_with_iv(iv, message):
    length = len(message)
    data = message + b"\x80" + b"\x00" * ((111 - length) % 128) + (8 * length).to_bytes(16, "big")
    state = list(iv)
    for i in range(0, len(data), 128):
        state = sha512_compress(state, data[i:i + 128])
    return state


def sha512t_iv(t):
    """SHA-512/t's IV: SHA-512 of the text "SHA-512/t" from SHA-512's IV xor a5a5...a5."""
    iv = [w ^ 0xA5A5A5A5A5A5A5A5 for w in sha512_iv()]
    return sha512_with_iv(iv, ("SHA-512/%d" % t).encode())


def fam_sha512():
    return definition("hash/sha512.def", "SHA-512 and the hashes that share its round (SHA-384, "
                      "SHA-512/224, SHA-512/256).\nK: the first 64 bits of the fractional parts "
                      "of the cube roots of the first 80 primes;\nthe IVs: of the square roots of "
                      "the first 8 (SHA-512) and the 9th to 16th primes (SHA-384);\nSHA-512/t: "
                      "SHA-512 of \"SHA-512/t\" from SHA-512's IV xor a5a5..a5.", [
        family("sha512", "SHA-512 (FIPS 180-4)", "SHA-512", "hash", "FIPS 180-4"),
        table("SHA-512 K", 64, sha512_k(), 16, shared_with=["SHA-384", "SHA-512/224",
                                                            "SHA-512/256"]),
        table("SHA-512 K (pairs twice)", 64, [w for i in range(0, 80, 2)
                                               for w in sha512_k()[i:i + 2] * 2], 16,
              shared_with=["SHA-384", "SHA-512/224", "SHA-512/256"],
              comment="The x86-64 assembly of OpenSSL (sha512-x86_64) holds K with each pair "
                      "of constants\nwritten twice, for 256-bit loads."),
        table("SHA-512 IV", 64, sha512_iv(), shared_with=["BLAKE2b"],
              comment="BLAKE2b starts from these very words (RFC 7693)."),
        table("SHA-384 IV", 64, sha384_iv(), algorithm="SHA-384"),
        table("SHA-512/224 IV", 64, sha512t_iv(224), algorithm="SHA-512/224"),
        table("SHA-512/256 IV", 64, sha512t_iv(256), algorithm="SHA-512/256"),
    ])


def sha256_k():
    return [frac_root_bits(p, 3, 32) for p in primes(64)]


def fam_sha256_layouts():
    k = sha256_k()
    return definition("hash/sha256-layouts.def", "SHA-256's round constants (the first 32 bits "
                      "of the fractional parts of the cube roots of\nthe first 64 primes) as "
                      "vector code lays them out; the plain table is the sha256 family's.", [
        family("sha256-layouts", "SHA-256 round constants in vector layouts", "SHA-256", "hash",
               "FIPS 180-4"),
        table("SHA-256 K (quads twice)", 32, [w for i in range(0, 64, 4) for w in k[i:i + 4] * 2],
              16, shared_with=["SHA-224"],
              comment="Each group of four constants written twice, for 256-bit loads (OpenSSL's "
                      "sha256-x86_64,\nGnuTLS, libgcrypt's AVX2 code)."),
    ])


def fam_sha224():
    return definition("hash/sha224.def", "SHA-224: its IV is the second 32 bits of the "
                      "fractional parts of the square roots of\nthe 9th to 16th primes (the low "
                      "halves of SHA-384's IV); its round constants are SHA-256's.", [
        family("sha224", "SHA-224 (FIPS 180-4)", "SHA-224", "hash", "FIPS 180-4"),
        table("SHA-224 IV", 32, sha224_iv()),
    ])


# ---------------------------------------------------------------------------------------------
# Keccak / SHA-3


def keccak_rc():
    """The 24 round constants of Keccak-f[1600], from the LFSR x^8 + x^6 + x^5 + x^4 + 1."""
    state = 1

    def rc_bit():
        nonlocal state
        bit = state & 1
        state <<= 1
        if state & 0x100:
            state ^= 0x171
        return bit

    out = []
    for _ in range(24):
        rc = 0
        for j in range(7):
            if rc_bit():
                rc |= 1 << ((1 << j) - 1)
        out.append(rc)
    return out


def keccak_rho_walk():
    """Rotation offsets and lanes in the order of the pi walk from lane (1, 0), as compact
    implementations loop over them: offset t of step t is (t+1)(t+2)/2 mod 64."""
    x, y = 1, 0
    rot, lanes = [], []
    for t in range(24):
        rot.append(((t + 1) * (t + 2) // 2) % 64)
        x, y = y, (2 * x + 3 * y) % 5
        lanes.append(x + 5 * y)
    return rot, lanes


def keccak_rho_grid():
    """Rotation offsets of the 25 lanes, lane (x, y) at index x + 5y."""
    grid = [0] * 25
    x, y = 1, 0
    for t in range(24):
        grid[x + 5 * y] = ((t + 1) * (t + 2) // 2) % 64
        x, y = y, (2 * x + 3 * y) % 5
    return grid


def interleave(word64):
    """A 64-bit lane as its even-indexed and its odd-indexed bits, each packed in 32 bits."""
    even = odd = 0
    for i in range(32):
        even |= ((word64 >> (2 * i)) & 1) << i
        odd |= ((word64 >> (2 * i + 1)) & 1) << i
    return even, odd


def fam_keccak():
    rot, lanes = keccak_rho_walk()
    pairs = []
    for rc in keccak_rc():
        pairs += interleave(rc)
    return definition("hash/keccak.def", "Keccak-f[1600] (SHA-3, SHAKE): round constants from "
                      "the degree-8 LFSR, rotation offsets\nfrom the rho walk.", [
        family("keccak", "Keccak-f[1600] (SHA-3, FIPS 202)", "SHA-3", "hash", "FIPS 202"),
        table("Keccak round constants", 64, keccak_rc(), 8, shared_with=["Keccak", "SHAKE"]),
        table("Keccak round constants (reversed)", 64, keccak_rc()[::-1], 8,
              shared_with=["Keccak", "SHAKE"],
              comment="The last first, for assembly that counts its rounds down to zero "
                      "(nettle's x86-64\nsha3-permute)."),
        table("Keccak RC (bit-interleaved)", 32, pairs, 16, shared_with=["Keccak", "SHAKE"],
              comment="Each constant as the pair (even bits, odd bits), the order of the Keccak "
                      "team's 32-bit\nbit-interleaved code: word 0 of a lane holds its even bits"
                      ", so the even half comes first."),
        table("Keccak rho offsets (grid)", 8, keccak_rho_grid(),
              comment="The 25 offsets as a 5x5 byte grid, lane (x, y) at x + 5y."),
        table("Keccak rho offsets (walk)", 32, rot,
              comment="The 24 offsets in the order of the pi walk, as compact code stores them "
                      "(ints)."),
        table("Keccak pi lanes (walk)", 32, lanes,
              comment="The lane visited at each step of that walk (ints)."),
    ])


# ---------------------------------------------------------------------------------------------
# AES tables


def aes_sbox():
    """AES S-box: inverse in GF(2^8) mod x^8+x^4+x^3+x+1, then the affine map with 0x63."""
    box = []
    for x in range(256):
        inv = gf_pow(x, 254, 0x11B) if x else 0
        b = inv
        for n in (1, 2, 3, 4):
            b ^= rotl(inv, n, 8)
        box.append(b ^ 0x63)
    return box


def aes_inv_sbox():
    box = aes_sbox()
    inv = [0] * 256
    for i, v in enumerate(box):
        inv[v] = i
    return inv


def aes_column(value, coeffs):
    b = [gf_mul(value, c, 0x11B) for c in coeffs]
    return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]


def aes_te(n):
    """Te_n as OpenSSL's aes_core.c holds it: S[x]*(02,01,01,03) rotated right by 8n."""
    return [rotr(aes_column(s, (2, 1, 1, 3)), 8 * n, 32) for s in aes_sbox()]


def aes_td(n):
    return [rotr(aes_column(s, (0x0E, 0x09, 0x0D, 0x0B)), 8 * n, 32) for s in aes_inv_sbox()]


def aes_rcon():
    out, r = [], 1
    for _ in range(10):
        out.append(r)
        r = gf_mul(r, 2, 0x11B)
    return out


def fam_aes_tables():
    s, si = aes_sbox(), aes_inv_sbox()
    sections = [family("aes-tables", "AES round tables (FIPS 197)", "AES", "block-cipher",
                       "FIPS 197", comment="The byte S-boxes themselves are the aes family's.")]
    for n in range(4):
        sections.append(table("AES Te%d" % n, 32, aes_te(n), 32, comment=None if n else
                              "Encryption round tables: S[x] times the MixColumns column "
                              "(02, 01, 01, 03), big-endian\nword, rotated right by 8n bits "
                              "for Te_n. Libraries that build words little-endian\n(mbed TLS "
                              "FT0..3) hold the byte-swapped words, the big-endian twin."))
    for n in range(4):
        sections.append(table("AES Td%d" % n, 32, aes_td(n), 32, comment=None if n else
                              "Decryption round tables: InvS[x] times (0e, 09, 0d, 0b)."))
    sections += [
        table("AES Te0 (entries twice)", 32, [w for v in aes_te(0) for w in (v, v)], 32,
              comment="Te0 and Td0 with each entry written twice, as OpenSSL's x86-64 assembly "
                      "(aes-x86_64)\nholds them: an unaligned 32-bit load then reads any "
                      "rotation of an entry."),
        table("AES Td0 (entries twice)", 32, [w for v in aes_td(0) for w in (v, v)], 32),
        table("AES Te4 (S-box x4)", 32, [v * 0x01010101 for v in s], 32,
              comment="The last round's tables as 32-bit words: each S-box byte in all four "
                      "bytes (OpenSSL 0.9.x,\nlibtomcrypt's Te4), or in one byte (libtomcrypt's "
                      "Te4_0..Te4_3). Te4_3 is Te4_0's big-endian\ntwin and Te4_2 is Te4_1's,"
                      " so two tables find all four. (Te4_n's bytes are also\nTe4_0's moved by n"
                      " bytes: a find at an offset that is not a multiple of 4 is such a\n"
                      "shifted view.)"),
        table("AES Te4_0", 32, s, 32),
        table("AES Te4_1", 32, [v << 8 for v in s], 32),
        table("AES Td4 (inverse S-box x4)", 32, [v * 0x01010101 for v in si], 32),
        table("AES rcon", 32, [r << 24 for r in aes_rcon()],
              comment="Key-schedule round constants x^(i-1) in GF(2^8), in the top byte of a "
                      "32-bit word\n(OpenSSL); its big-endian twin is the form with the byte "
                      "at the bottom (mbed TLS)."),
    ]
    return definition("cipher/aes-tables.def", "AES lookup tables computed from the S-box "
                      "(GF(2^8) inverse + affine map) and MixColumns.", sections)


# ---------------------------------------------------------------------------------------------
# CRC lookup tables


def crc_table(width, poly, reflected):
    top = 1 << (width - 1)
    mask = (1 << width) - 1
    out = []
    for b in range(256):
        if reflected:
            c = b
            for _ in range(8):
                c = (c >> 1) ^ poly if c & 1 else c >> 1
        else:
            c = b << (width - 8)
            for _ in range(8):
                c = ((c << 1) ^ poly) & mask if c & top else (c << 1) & mask
        out.append(c)
    return out


# (family, title, algorithm, width, entry width, polynomial (normal form), reflected, label
#  prefix, shared_with); a reflected table uses the polynomial bit-reversed, which the label shows
CRCS = [
    ("crc16-ccitt", "CRC-16/CCITT lookup table (polynomial 0x1021)", "CRC-16/CCITT", 16, 16,
     0x1021, False, "CRC-16/CCITT table", ["CRC-16/XMODEM", "CRC-16/IBM-3740"]),
    ("crc16-arc", "CRC-16/ARC lookup table (0x8005 reflected)", "CRC-16/ARC", 16, 16, 0x8005,
     True, "CRC-16/ARC table", ["CRC-16/MODBUS", "CRC-16/USB"]),
    ("crc24-openpgp", "CRC-24/OpenPGP lookup table (RFC 4880)", "CRC-24/OpenPGP", 24, 32,
     0x864CFB, False, "CRC-24 table", None),
    ("crc32-tables", "CRC-32 lookup tables (IEEE 802.3 polynomial)", "CRC-32", 32, 32,
     0x04C11DB7, True, "CRC-32 table", None),
    ("crc32-tables", None, "CRC-32/BZIP2", 32, 32, 0x04C11DB7, False, "CRC-32 table",
     ["CRC-32/MPEG-2", "CRC-32/POSIX"]),
    ("crc32c", "CRC-32C lookup table (Castagnoli, reflected)", "CRC-32C", 32, 32, 0x1EDC6F41,
     True, "CRC-32C table", None),
    ("crc64-ecma", "CRC-64/ECMA-182 lookup table (normal)", "CRC-64/ECMA-182", 64, 64,
     0x42F0E1EBA9EA3693, False, "CRC-64/ECMA table", ["CRC-64/WE"]),
    ("crc64-xz", "CRC-64/XZ lookup table (ECMA-182 reflected)", "CRC-64/XZ", 64, 64,
     0x42F0E1EBA9EA3693, True, "CRC-64/XZ table", ["CRC-64/GO-ECMA"]),
]


def reflect(value, width):
    return int(format(value, "0%db" % width)[::-1], 2)


CRC_NOTE = ("Entry 0 of a CRC table is 0 and entry 128 (reflected) or 1 (normal) is the polynomial"
            "\nitself; a match is taken from the first 16 entries, since code may keep the table"
            " in\npieces (zlib's braided tables hold it as the first of several). The leading "
            "zero\nentry adds little: the engine scores zero bytes as weak evidence, and the 15 "
            "entries\nafter it carry the match. A matcher that anchors on a table's first bytes "
            "would meet\nentry 0 in every run of zeros: entry 1 is the one to anchor on.")


def fam_crcs():
    files = {}
    for fam, title, algorithm, width, entry_width, poly, reflected, label, shared in CRCS:
        if reflected:
            poly = reflect(poly, width)
        label = "%s (%s)" % (label, hexword(poly, width))
        if fam not in files:
            files[fam] = [family(fam, title, algorithm, "checksum", comment=CRC_NOTE)]
        files[fam].append(table(label, entry_width, crc_table(width, poly, reflected), 16,
                                algorithm=None if len(files[fam]) == 1 else algorithm,
                                shared_with=shared))
    files["crc24-openpgp"].append(table(
        "CRC-24 table (bytes reversed)", 32,
        [int.from_bytes(v.to_bytes(3, "big")[::-1], "big")
         for v in crc_table(24, 0x864CFB, False)], 16,
        comment="The same table with each entry's three bytes in the opposite order, for code "
                "that keeps\nthe register byte-swapped to feed it little-endian words "
                "(libgcrypt, Botan)."))
    return [definition("checksum/%s.def" % fam, "CRC lookup tables: entry b is the CRC register "
                       "after shifting byte b through it,\nfrom the polynomial alone.", sections)
            for fam, sections in files.items()]


# ---------------------------------------------------------------------------------------------
# Stream ciphers, MACs, small constants


def le_words(text, size=4):
    data = text.encode()
    return [int.from_bytes(data[i:i + size], "little") for i in range(0, len(data), size)]


def be_words(text, size=8):
    data = text.encode()
    return [int.from_bytes(data[i:i + size], "big") for i in range(0, len(data), size)]


def fam_chacha():
    sigma, tau = "expand 32-byte k", "expand 16-byte k"
    return definition("stream/chacha-salsa.def", "ChaCha and Salsa20: the constant words of "
                      "their state are these texts read as\nlittle-endian 32-bit words.", [
        family("chacha-salsa", "ChaCha20 / Salsa20 constants", "ChaCha20", "stream-cipher",
               "RFC 8439"),
        text_table("ChaCha sigma (expand 32-byte k)", sigma, shared_with=["Salsa20"]),
        text_table("ChaCha tau (expand 16-byte k)", tau, shared_with=["Salsa20"]),
        word_set("ChaCha sigma words", 32, le_words(sigma), span=64, shared_with=["Salsa20"],
                 comment="Code that loads the words as immediates keeps them within a few "
                         "instructions."),
        word_set("ChaCha tau words", 32, le_words(tau), span=64, shared_with=["Salsa20"]),
    ])


def fam_siphash():
    text = "somepseudorandomlygeneratedbytes"
    return definition("mac/siphash.def", "SipHash: the state starts from the text below read as "
                      "four big-endian 64-bit words\n(xored with the key).", [
        family("siphash", "SipHash (Aumasson, Bernstein 2012)", "SipHash", "mac"),
        text_table("SipHash constant text", text),
        word_set("SipHash initial words", 64, be_words(text), span=128),
    ])


def tea_delta():
    """floor(2^32 / golden ratio) = floor(2^31 (sqrt 5 - 1))."""
    return (iroot(5 << 64, 2) - (1 << 32)) >> 1


def fam_tea():
    delta = tea_delta()
    return definition("cipher/tea.def", "TEA and XTEA: delta = floor(2^32 / golden ratio); "
                      "decryption starts from delta * 32.", [
        family("tea", "TEA / XTEA key-schedule constant", "TEA", "block-cipher"),
        word_set("TEA delta and delta*32", 32, [delta, (delta * 32) & 0xFFFFFFFF], span=4096,
                 shared_with=["XTEA"],
                 comment="delta alone is far too common (golden-ratio hashing); with the "
                         "decryption sum it is\nTEA or XTEA, their two routines lying close."),
    ])


# ---------------------------------------------------------------------------------------------
# RC5 / RC6


def rc5_magic(width):
    """P = Odd((e - 2) 2^w) and Q = Odd((phi - 1) 2^w), Odd() the nearest odd integer."""
    def odd(scaled):  # scaled = floor(x * 2^w), x not an integer: the odd integer nearest to x
        return scaled if scaled % 2 == 1 else scaled + 1
    p = odd(e_bits(width) - (2 << width))
    q = odd((iroot(5 << (2 * width), 2) - (1 << width)) >> 1)
    return p, q


def fam_rc5():
    p32, q32 = rc5_magic(32)
    p64, q64 = rc5_magic(64)
    return definition("cipher/rc5.def", "RC5 and RC6 (RFC 2040): the key schedule's magic constants, "
                      "P = Odd((e - 2) 2^w)\nand Q = Odd((phi - 1) 2^w).", [
        family("rc5", "RC5 / RC6 key-schedule constants", "RC5", "block-cipher", "RFC 2040"),
        word_set("RC5 P32 and Q32", 32, [p32, q32], span=256, shared_with=["RC6"],
                 comment="Q alone is the golden-ratio constant of hashing and TEA; with P, "
                         "loaded a few\ninstructions apart, it is the RC5/RC6 key schedule."),
        word_set("RC5 P64 and Q64", 64, [p64, q64], span=256, algorithm="RC5-64"),
        table("RC5 S initial (P32 + iQ32)", 32, [(p32 + i * q32) & 0xFFFFFFFF for i in range(44)],
              16, shared_with=["RC6"],
              comment="The key schedule's starting table S[i] = P + iQ mod 2^32, kept whole by "
                      "code that\ncopies it (libtomcrypt's stab): 26 words for RC5-32/12, 44 "
                      "for RC6-32/20."),
    ])


# ---------------------------------------------------------------------------------------------
# MD2


def md2_sbox():
    """RFC 1319's S: a permutation of 0..255 shuffled with the decimal digits of pi."""
    digits = iter(pi_decimal_digits(2000))

    def rand(n):
        while True:
            x, y = next(digits), 10
            if n > 10:
                x, y = x * 10 + next(digits), 100
            if n > 100:
                x, y = x * 10 + next(digits), 1000
            if x < n * (y // n):  # refuse the biased tail
                return x % n

    s = list(range(256))
    for i in range(2, 257):
        j = rand(i)
        s[j], s[i - 1] = s[i - 1], s[j]
    return s


def fam_md2():
    return definition("hash/md2.def", "MD2: its S table is a permutation of 0..255 made from "
                      "the digits of pi.", [
        family("md2", "MD2 (RFC 1319)", "MD2", "hash", "RFC 1319"),
        byte_table("MD2 S table (pi)", md2_sbox(), 32),
    ])


# ---------------------------------------------------------------------------------------------
# Elliptic curves


def read_curves():
    path = os.path.join(HERE, "..", "tests", "data", "reference", "ec_curves.txt")
    curves, name = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, value = [x.strip() for x in line.split(":", 1)]
            if key == "curve":
                name = value
                curves[name] = {}
            else:
                curves[name][key] = (int(value, 16), len(value) // 2)
    return curves


def curve25519_values():
    p = (1 << 255) - 19
    inv = lambda v: pow(v, p - 2, p)
    d = (-121665 * inv(121666)) % p
    l = (1 << 252) + 27742317777372353535851937790883648493
    sqrt_m1 = pow(2, (p - 1) // 4, p)
    by = (4 * inv(5)) % p
    return p, d, l, sqrt_m1, by


def limbs51(n):
    return [(n >> (51 * i)) & ((1 << 51) - 1) for i in range(5)]


def limbs25_5(n):
    """n mod 2^255 - 19 as ten signed limbs of 26 and 25 bits alternately (radix 2^25.5), each
    in [-2^(b-1), 2^(b-1)), as 32-bit two's complement words: the form the ref10 code's
    constants are written in (a limb's carry goes to the next; the last one's wraps as 19)."""
    widths = [26, 25] * 5
    out, carry = [], 0
    for b in widths:
        v = (n & ((1 << b) - 1)) + carry
        n >>= b
        carry = 1 if v >= 1 << (b - 1) else 0
        out.append(v - (carry << b))
    out[0] += 19 * carry
    assert all(-(1 << (b - 1)) <= v < 1 << (b - 1) for v, b in zip(out, widths))
    return [v & 0xFFFFFFFF for v in out]


def curve_tables(prefix, values, algorithm=None):
    out = []
    for key, (n, length) in values:
        data = be_bytes(n, length)
        if sum(b not in (0x00, 0xFF) for b in data) <= 4:
            continue  # a special-form prime (or p - 3): runs of ff and 00 that name nothing
        out.append(byte_table("%s %s (be)" % (prefix, key), data, algorithm=algorithm))
        out.append(byte_table("%s %s (le limbs)" % (prefix, key), data[::-1], algorithm=algorithm))
    return out


EC_FROM_REFERENCE = [
    ("ec-p192", "NIST P-192", "ANSIP192R1", "FIPS 186-4"),
    ("ec-p224", "NIST P-224", "ANSIP224R1", "FIPS 186-4"),
    ("ec-p256", "NIST P-256", "ANSIP256R1", "FIPS 186-4"),
    ("ec-secp256k1", "secp256k1", "SECP256K1", "SEC 2"),
    ("ec-brainpoolp256r1", "brainpoolP256r1", "BRAINP256R1", "RFC 5639"),
    ("ec-brainpoolp384r1", "brainpoolP384r1", "BRAINP384R1", "RFC 5639"),
    ("ec-brainpoolp512r1", "brainpoolP512r1", "BRAINP512R1", "RFC 5639"),
]

EC_NOTE = (EC_FORMS + "\nValues that identify nothing are left out: special-form primes and "
           "their p - 3 (the p and\na of the NIST curves, secp256k1's p), whose bytes are runs of "
           "ff and 00 that begin\none another (P-192's p begins P-224's a), and secp256k1's "
           "a = 0 and b = 7.")


def fam_curves():
    curves = read_curves()
    out = []
    for fam, name, ref, standard in EC_FROM_REFERENCE:
        c = curves[ref]
        keys = [k for k in ("p", "a", "b", "gx", "gy", "n") if c[k][0] >= 1 << 64]
        short = name.replace("NIST ", "").replace("brainpool", "bp")
        values = [(k.replace("gx", "Gx").replace("gy", "Gy"), c[k]) for k in keys]
        out.append(definition("public-key/%s.def" % fam, "The %s curve's domain parameters as "
                              "binary numbers,\nfrom tests/data/reference/ec_curves.txt." % name,
                              [family(fam, "%s curve parameters" % name, name.replace("NIST ", ""),
                                      "public-key", standard, comment=EC_NOTE)]
                              + curve_tables(short, values)))
    p, d, l, sqrt_m1, by = curve25519_values()
    values = [("p", (p, 32)), ("d", (d, 32)), ("l", (l, 32)), ("sqrt(-1)", (sqrt_m1, 32)),
              ("By", (by, 32))]
    sections = [family("curve25519", "Curve25519 / Ed25519 field and curve constants", "X25519",
                       "public-key", "RFC 7748, RFC 8032",
                       comment="p = 2^255 - 19, d = -121665/121666, l = 2^252 + "
                               "27742317777372353535851937790883648493,\nsqrt(-1) = 2^((p-1)/4),"
                               " By = 4/5, all mod p.\n" + EC_FORMS
                               + "\np is kept although its bytes are ff but the first and last:"
                               " it begins no other\ntable, and libsodium, NSS, nettle and "
                               "Crypto++ hold it.")]
    for key, (n, length) in values:
        algorithm = None if key in ("p", "l") else "Ed25519"
        shared = ["Ed25519"] if key in ("p", "l") else None
        data = be_bytes(n, length)
        sections.append(byte_table("25519 %s (be)" % key, data, algorithm=algorithm,
                                   shared_with=shared))
        sections.append(byte_table("25519 %s (le limbs)" % key, data[::-1], algorithm=algorithm,
                                   shared_with=shared))
    for key, n in (("d", d), ("2d", 2 * d % p), ("sqrt(-1)", sqrt_m1)):
        sections.append(table("25519 %s (radix 2^51)" % key, 64, limbs51(n), algorithm="Ed25519",
                              comment=None if key != "d" else
                              "The same numbers as five 51-bit limbs in 64-bit words, the field "
                              "layout of 64-bit\ncode (libsodium's fe51, curve25519-donna-64)."))
    for key, n in (("d", d), ("2d", 2 * d % p), ("sqrt(-1)", sqrt_m1)):
        sections.append(table("25519 %s (radix 2^25.5)" % key, 32, limbs25_5(n),
                              algorithm="Ed25519", comment=None if key != "d" else
                              "As ten signed limbs of 26 and 25 bits in 32-bit words, the "
                              "field layout of the ref10\nlineage (OpenSSL, libsodium and "
                              "wolfSSL on 32-bit targets, OpenSSL on amd64 too)."))
    out.append(definition("public-key/curve25519.def", "Curve25519 and Ed25519 constants, "
                          "computed from their definitions.", sections))
    return out


# ---------------------------------------------------------------------------------------------
# Diffie-Hellman groups

# (label, bits, offset X) of p = 2^b - 2^(b-64) - 1 + 2^64 * (floor(2^(b-130) pi) + X)
MODP_PI = [("Oakley group 1 (768)", 768, 149686, "RFC 2409"),
           ("Oakley group 2 (1024)", 1024, 129093, "RFC 2409"),
           ("MODP group 5 (1536)", 1536, 741804, "RFC 3526"),
           ("MODP group 14 (2048)", 2048, 124476, "RFC 3526"),
           ("MODP group 15 (3072)", 3072, 1690314, "RFC 3526"),
           ("MODP group 16 (4096)", 4096, 240904, "RFC 3526"),
           ("MODP group 17 (6144)", 6144, 929484, "RFC 3526"),
           ("MODP group 18 (8192)", 8192, 4743158, "RFC 3526")]
# the same with e in place of pi (RFC 7919 appendix A); every p and (p-1)/2 here is prime
FFDHE_E = [("ffdhe2048", 2048, 560316), ("ffdhe3072", 3072, 2625351),
           ("ffdhe4096", 4096, 5736041), ("ffdhe6144", 6144, 15705020),
           ("ffdhe8192", 8192, 10965728)]


def dh_prime(bits, offset, constant_bits):
    return (1 << bits) - (1 << (bits - 64)) - 1 + ((constant_bits(bits - 130) + offset) << 64)


def modp_primes():
    return ([(label, bits, dh_prime(bits, x, pi_bits), ref) for label, bits, x, ref in MODP_PI]
            + [(label + " p", bits, dh_prime(bits, x, e_bits), "RFC 7919")
               for label, bits, x in FFDHE_E])


def distinct_prefix(data, others):
    """The shortest prefix of `data` no other table begins with, rounded up to 8 bytes, >= 32."""
    longest = 0
    for o in others:
        n = 0
        while n < min(len(data), len(o)) and data[n] == o[n]:
            n += 1
        longest = max(longest, n)
    return min(len(data), max(32, (longest + 1 + 7) // 8 * 8))


def fam_dh():
    groups = modp_primes()
    be = [be_bytes(p, bits // 8) for _, bits, p, _ in groups]
    sections = [family("dh-groups", "Diffie-Hellman MODP and FFDHE primes", "Diffie-Hellman",
                       "public-key", "RFC 2409, RFC 3526, RFC 7919", comment=(
                           "All these primes begin with 64 one bits and then the bits of pi "
                           "(RFC 2409/3526)\nor e (RFC 7919): their big-endian forms share long "
                           "prefixes, so each one's min is\nthe shortest prefix that names its "
                           "group alone. Little-endian limbs begin with 64 one\nbits and then "
                           "the low bits of the group's own offset: 32 bytes name the group."))]
    for i, (label, bits, p, ref) in enumerate(groups):
        algorithm = "Diffie-Hellman (%s)" % ref
        sections.append(byte_table(label + " (be)", be[i], distinct_prefix(
            be[i], be[:i] + be[i + 1:]), algorithm=algorithm))
        sections.append(byte_table(label + " (le limbs)", be[i][::-1], 32, algorithm=algorithm))
    return definition("public-key/dh-groups.def", "Diffie-Hellman groups whose primes are "
                      "defined by a formula with pi or e:\np = 2^b - 2^(b-64) - 1 + 2^64 * "
                      "(floor(2^(b-130) * c) + X), c = pi or e, X the group's offset.", sections)


# ---------------------------------------------------------------------------------------------
# Curve parameters and Diffie-Hellman primes as hexadecimal text


HEX_KEYS = (" n (be)", " Gx (be)", " Gy (be)", ")) (be)", ") (be)", " p (be)")


def big_endian_values(files):
    """(label, algorithm, family, bytes) of every public-key family's big-endian value tables that a
    program may keep as hexadecimal text: a curve's n and base point, a group's prime (a
    curve's p, a, b are left to the zero-terminated form, where they are found as a set)."""
    texts = dict(files)
    folder = os.path.join(HERE, "public-key")
    for name in sorted(os.listdir(folder)):
        path = "public-key/" + name
        if path not in texts and name.endswith(".def"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                texts[path] = f.read()
    # The curves the detector of zero-terminated text knows are its own: two finders of one
    # text would race for its bytes.
    with open(os.path.join(HERE, "detectors.def"), encoding="utf-8") as f:
        detected = set(re.findall(r'^\[set "EC [^"]+"\]\nalgorithm = "([^"]+)"', f.read(), re.M))
    out = []
    for path in sorted(texts):
        if not path.startswith("public-key/") or path == "public-key/hex-text.def":
            continue
        family_name, family_algorithm, label, keys = None, None, None, {}
        for line in (texts[path] + "\n[end]").split("\n"):
            line = line.split("#")[0].rstrip() if not line.lstrip().startswith("#") else ""
            if line.startswith("["):
                if label and "bytes" in keys and label.endswith(HEX_KEYS) and \
                        (" p (be)" not in label or "ffdhe" in label) and \
                        keys.get("algorithm", family_algorithm) not in detected:
                    out.append((label[:-len(" (be)")], keys.get("algorithm", family_algorithm),
                                family_name, bytes.fromhex(keys["bytes"])))
                if line.startswith("[family "):
                    family_name = line[len("[family "):-1]
                label, keys = (line.split('"')[1] if '"' in line else None), {}
                continue
            if "=" in line and not line[0].isspace():
                key, value = (x.strip() for x in line.split("=", 1))
                keys[key] = value.strip('"') if key == "algorithm" else value
                if key == "algorithm" and label is None:
                    family_algorithm = keys[key]
            elif line.strip() and "bytes" in keys:
                keys["bytes"] += " " + line.strip()
    return out


def fam_hex_text(files):
    sections = [family("hex-text", "curve parameters and Diffie-Hellman primes as hexadecimal "
                       "text", "ECC", "public-key", comment=(
                           "The catalogue's own values (the big-endian tables of the curve and "
                           "group families)\nas a program keeps them in text, upper or lower case, "
                           "with or without a zero after\nthem (Go keeps its strings without "
                           "one), from the first significant digit: a table found\nat the digit "
                           "after a leading 0 or 00 (P-521's values) is the same number."))]
    for label, algorithm, source, data in big_endian_values(files):
        digits = data.hex().lstrip("0")  # some keep leading zeros (P-521's 00c6...), some not
        for case, text in (("", digits.upper()), (" lc", digits)):
            s = byte_table("%s hex%s" % (label, case), text.encode(), algorithm=algorithm)
            for key, value in gen_misc.FACTS.get(source, []):  # a parameter set's own facts
                s.add(key, value)
            sections.append(s)
    return definition("public-key/hex-text.def", "Curve parameters and Diffie-Hellman primes "
                      "as hexadecimal text, from the catalogue's values; each\ntable holds the text's ASCII bytes.", sections)


# ---------------------------------------------------------------------------------------------


def all_files():
    out = [fam_sha512(), fam_sha224(), fam_sha256_layouts(), fam_keccak(), fam_aes_tables()]
    out += fam_crcs()
    out += [fam_chacha(), fam_siphash(), fam_tea(), fam_md2(), fam_rc5()]
    out += fam_curves()
    out.append(fam_dh())
    out += gen_ciphers.files()
    out += gen_pq.files()
    out += gen_misc.all_files()
    out.append(fam_hex_text(out))
    return dict(out)


def generated_on_disk():
    found = set()
    for root, _, names in os.walk(HERE):
        for name in names:
            if name.endswith(".def"):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    if f.readline().rstrip("\n") == GENERATED_MARK:
                        found.add(os.path.relpath(path, HERE))
    return found


def check(files):
    status = 0
    for rel, text in sorted(files.items()):
        path = os.path.join(HERE, rel)
        try:
            with open(path, encoding="utf-8") as f:
                old = f.read()
        except FileNotFoundError:
            print("%s: missing" % rel)
            status = 1
            continue
        if old != text:
            diff = list(difflib.unified_diff(old.splitlines(), text.splitlines(), "disk/" + rel,
                                             "generated/" + rel, n=1, lineterm=""))
            print("\n".join(diff[:20] + (["... (%d more lines)" % (len(diff) - 20)]
                                         if len(diff) > 20 else [])))
            status = 1
    for rel in sorted(generated_on_disk() - set(files)):
        print("%s: generated file the generator no longer writes" % rel)
        status = 1
    return status


def main(argv):
    files = all_files()
    if argv[1:] == ["--check"]:
        return check(files)
    if argv[1:]:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    for rel in sorted(generated_on_disk() - set(files)):
        os.remove(os.path.join(HERE, rel))
    for rel, text in files.items():
        path = os.path.join(HERE, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
