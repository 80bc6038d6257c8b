#!/usr/bin/env python3
"""Writes the code families (constants that compilers keep in instructions) and the constants
header of the reference implementations that the code fixtures are compiled from.

Every constant that follows from a rule is computed here, with integer arithmetic only (square
and cube roots of integers, sines to 60 digits), so nothing is typed from memory. The few that
follow no rule carry their source in the definition.

  scripts/code-families.py            rewrite catalogue/code/code-families.def and
                                      tests/code/ref/consts.h
  scripts/code-families.py --check    exit 1 if either differs from what it would write
"""
import sys
from decimal import Decimal, getcontext
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "catalogue"))
from algorithms import facts  # noqa: E402  (each algorithm's inventory facts, given once)
DEF = ROOT / "catalogue" / "code" / "code-families.def"
HDR = ROOT / "tests" / "code" / "ref" / "consts.h"
M32, M64 = (1 << 32) - 1, (1 << 64) - 1


def isqrt(n):
    x = 1 << ((n.bit_length() + 1) // 2)
    while True:
        y = (x + n // x) // 2
        if y >= x:
            return x
        x = y


def icbrt(n):
    x = 1 << ((n.bit_length() + 2) // 3)
    while True:
        y = (2 * x + n // (x * x)) // 3
        if y >= x:
            while x ** 3 > n:
                x -= 1
            while (x + 1) ** 3 <= n:
                x += 1
            return x
        x = y


def primes(count):
    out, n = [], 2
    while len(out) < count:
        if all(n % p for p in out):
            out.append(n)
        n += 1
    return out


def frac_sqrt(p, bits):  # the first `bits` bits of the fractional part of sqrt(p)
    return isqrt(p << (2 * bits)) & ((1 << bits) - 1)


def frac_cbrt(p, bits):
    return icbrt(p << (3 * bits)) & ((1 << bits) - 1)


def sin_abs_2_32(i):  # floor(|sin(i)| * 2^32), MD5's T[i] (RFC 1321, 3.4)
    getcontext().prec = 60
    x, term, s, k = Decimal(i), Decimal(i), Decimal(0), 1
    while term != 0:
        s += term
        term = -term * x * x / ((k + 1) * (k + 2))
        k += 2
    return int(abs(s) * (1 << 32))


def le_words(data, size=4):
    return [int.from_bytes(data[k:k + size], "little") for k in range(0, len(data), size)]


def be_words(data, size):
    return [int.from_bytes(data[k:k + size], "big") for k in range(0, len(data), size)]


def reflect(v, bits):
    return int(format(v, f"0{bits}b")[::-1], 2)


def rotl32(v, n):
    n %= 32
    return ((v << n) | (v >> (32 - n))) & M32 if n else v


# --- The constants -----------------------------------------------------------------------------

# MD4/MD5/SHA-1/RIPEMD starting words: the bytes 01 23 .. ef fe dc .. 10 (and f0 e1 d2 c3 for the
# fifth word of SHA-1 and RIPEMD-160) read as little-endian words.
IV5 = le_words(bytes.fromhex("0123456789abcdeffedcba9876543210f0e1d2c3"))
IV4 = IV5[:4]
# SHA-1 (RFC 3174, 5): floor(2^30 * sqrt(2, 3, 5, 10)); MD4 (RFC 1320, 3.4) uses the first two.
SHA1_K = [isqrt(n << 60) for n in (2, 3, 5, 10)]
MD4_K = SHA1_K[:2]
# RIPEMD (ISO/IEC 10118-3): left line floor(2^30 * sqrt(n)), right line floor(2^30 * cbrt(n)).
RMD160_L = [isqrt(n << 60) for n in (2, 3, 5, 7)]
RMD160_R = [icbrt(n << 90) for n in (2, 3, 5, 7)]
RMD128_L = RMD160_L[:3]
RMD128_R = RMD160_R[:3]
# RIPEMD's message word order follows from rho and pi (ISO/IEC 10118-3); the rotation amounts
# follow no rule and are as libgcrypt 1.10.1 cipher/rmd160.c applies them, step by step.
RHO = [7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8]


def rho_power(i, k):
    for _ in range(k):
        i = RHO[i]
    return i


RMD_R = [rho_power(i, k) for k in range(5) for i in range(16)]
RMD_RP = [rho_power((9 * i + 5) % 16, k) for k in range(5) for i in range(16)]
RMD_S = [11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8, 7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7,
         13, 12, 11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5, 11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6,
         8, 6, 5, 12, 9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6]
RMD_SP = [8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6, 9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15,
          13, 11, 9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5, 15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9,
          12, 5, 15, 8, 8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11]
MD5_T = [sin_abs_2_32(i) for i in range(1, 65)]
# SHA-2 (FIPS 180-4, 4.2.2, 4.2.3, 5.3.3, 5.3.5): fractional parts of roots of the first primes.
SHA256_K = [frac_cbrt(p, 32) for p in primes(64)]
SHA256_IV = [frac_sqrt(p, 32) for p in primes(8)]
SHA512_K = [frac_cbrt(p, 64) for p in primes(80)]
SHA512_IV = [frac_sqrt(p, 64) for p in primes(8)]
# SM3 (GB/T 32905-2016): the starting words as libgcrypt 1.10.1 cipher/sm3.c holds them, the
# round constants T_j as given there; rounds use T_j rotated left by j (mod 32).
SM3_IV = [0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600, 0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E]
SM3_T = [0x79CC4519, 0x7A879D8A]
SM3_TJ = [rotl32(SM3_T[0] if j < 16 else SM3_T[1], j) for j in range(64)]
# ChaCha (RFC 8439, 2.3) and Salsa20: "expand 32-byte k" and "expand 16-byte k" as LE words.
SIGMA = le_words(b"expand 32-byte k")
TAU = le_words(b"expand 16-byte k")
# TEA/XTEA: delta = floor((sqrt(5) - 1) * 2^31); unrolled rounds hold its multiples (the sum).
TEA_DELTA = isqrt(5 << 62) - (1 << 31)
TEA_SUMS = [(TEA_DELTA * k) & M32 for k in range(1, 33)]
# SipHash: "somepseudorandomlygeneratedbytes" as big-endian 64-bit words.
SIP = be_words(b"somepseudorandomlygeneratedbytes", 8)
# xxHash: its primes as xxhash 0.8.1 xxhash.h defines them (XXH_PRIME32_1..5, XXH_PRIME64_1..5).
XXH32 = [0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D, 0x27D4EB2F, 0x165667B1]
XXH64 = [0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0x85EBCA77C2B2AE63, 0x27D4EB2F165667C5]
# CRC polynomials: CRC-32 (IEEE 802.3) x^32+x^26+x^23+x^22+x^16+x^12+x^11+x^10+x^8+x^7+x^5+x^4+
# x^2+x+1, CRC-32C (Castagnoli) and CRC-64/ECMA-182, normal and bit-reflected.
def poly(exps, bits):
    return sum(1 << e for e in exps if e < bits)


CRC32 = poly([26, 23, 22, 16, 12, 11, 10, 8, 7, 5, 4, 2, 1, 0], 32)
CRC32C = poly([28, 27, 26, 25, 23, 22, 20, 19, 18, 14, 13, 11, 10, 9, 8, 6, 0], 32)
CRC64 = poly([62, 57, 55, 54, 53, 52, 47, 46, 45, 40, 39, 38, 37, 35, 33, 32, 31, 29, 27, 24, 23, 22, 21,
              19, 17, 13, 12, 10, 9, 7, 4, 1, 0], 64)
# FNV-1/FNV-1a: the prime 2^24 + 2^8 + 0x93; the offset basis is the FNV-0 hash of
# "chongo <Landon Curt Noll> /\../\".
FNV32_PRIME = (1 << 24) + (1 << 8) + 0x93


def fnv0(prime, mask):
    h = 0
    for c in b"chongo <Landon Curt Noll> /\\../\\":
        h = ((h * prime) & mask) ^ c
    return h


FNV32_BASIS = fnv0(FNV32_PRIME, M32)
# FNV-64 is left out: its prime (0x100000001b3) is too plain to look for in halves, and looking for
# whole 64-bit words everywhere would cost every decoder a second probe per 8 bytes.

# --- The families ------------------------------------------------------------------------------
# (name, title, algorithm, kind, standard, source, [(label, width, members, need, span, telling[,
#   shared_with])])
FAMILIES = [
    ("sha1-code", "SHA-1 constants in code", "SHA-1", "hash", "RFC 3174", None, [
        ("SHA-1 round constants in code", 32, SHA1_K[:1] + SHA1_K[1:] + IV5, 4, 4096, SHA1_K[2:4]),
    ]),
    ("sha1-start-code", "SHA-0/SHA-1 starting words in code", "SHA-1", "hash", "RFC 3174", None, [
        ("SHA-0/SHA-1 starting words in code", 32, IV5, 5, 512, [], ["SHA-0", "RIPEMD-160"]),
    ]),
    ("md4-code", "MD4 constants in code", "MD4", "hash", "RFC 1320", None, [
        ("MD4 constants in code", 32, IV4 + MD4_K, 6, 4096, MD4_K),
    ]),
    ("md5-code", "MD5 constants in code", "MD5", "hash", "RFC 1321", None, [
        ("MD5 sines in code", 32, MD5_T, 8, 4096, []),
    ]),
    ("ripemd160-code", "RIPEMD-160 constants in code", "RIPEMD-160", "hash", "ISO/IEC 10118-3", None, [
        ("RIPEMD-160 round constants in code", 32, RMD160_L + RMD160_R + IV5, 4, 4096,
         [RMD160_L[3], RMD160_R[3]]),
    ]),
    ("ripemd128-code", "RIPEMD-128 constants in code", "RIPEMD-128", "hash", "ISO/IEC 10118-3", None, [
        ("RIPEMD-128 round constants in code", 32, RMD128_L + RMD128_R + IV4, 4, 4096, [RMD128_R[0]]),
    ]),
    # Unrolled rounds at -O0 take up to 500 bytes each on 32-bit targets: wider spans (eight
    # members of 64 or 80 stay far beyond chance). Six of eight starting words: -Os may derive one
    # or two from another by arithmetic (thumb). BLAKE2s and BLAKE2b start from SHA-256's and
    # SHA-512's starting words: sets of their own, so that BLAKE2 code is not taken for SHA-2.
    ("sha256-code", "SHA-256 constants in code (unrolled)", "SHA-256", "hash", "FIPS 180-4", None, [
        ("SHA-256 round constants in code", 32, SHA256_K, 8, 8192, []),
        ("SHA-256/BLAKE2s starting words in code", 32, SHA256_IV, 6, 512, [], ["BLAKE2s", "BLAKE3"]),
    ]),
    ("sha512-code", "SHA-512 constants in code (unrolled)", "SHA-512", "hash", "FIPS 180-4", None, [
        ("SHA-512 round constants in code", 64, SHA512_K, 8, 16384, []),
        ("SHA-512/BLAKE2b starting words in code", 64, SHA512_IV, 6, 512, [], ["BLAKE2b"]),
    ]),
    ("sm3-code", "SM3 constants in code", "SM3", "hash", "GB/T 32905-2016",
     "starting words: libgcrypt 1.10.1 cipher/sm3.c", [
        ("SM3 constants in code", 32, SM3_IV + sorted(set(SM3_T + SM3_TJ), key=(SM3_T + SM3_TJ).index), 4, 4096, []),
    ]),
    ("chacha-code", "ChaCha/Salsa20 constant words in code", "ChaCha20", "stream-cipher", "RFC 8439", None, [
        ("ChaCha/Salsa20 constant words in code", 32, SIGMA + [w for w in TAU if w not in SIGMA], 4, 1024, []),
    ]),
    ("tea-code", "TEA/XTEA delta in code", "TEA", "block-cipher", "TEA, XTEA", None, [
        # 32 delta, where decryption starts, is required: delta and its first multiples also serve
        # golden-ratio hashing, and 2 delta is one of SHA-256's starting words.
        ("TEA/XTEA delta multiples in code", 32, TEA_SUMS, 2, 1024, [TEA_SUMS[31]]),
    ]),
    ("siphash-code", "SipHash starting words in code", "SipHash", "mac", "SipHash", None, [
        # Three of four: clang for ppc64le builds one from another by a shift (0x3a32b231 << 33).
        ("SipHash starting words in code", 64, SIP, 3, 1024, []),
    ]),
    ("xxhash32-code", "xxHash32 primes in code", "XXH32", "checksum", "xxHash",
     "xxhash 0.8.1 xxhash.h", [
        ("xxHash32 primes in code", 32, XXH32, 3, 4096, []),
    ]),
    ("xxhash64-code", "xxHash64 primes in code", "XXH64", "checksum", "xxHash",
     "xxhash 0.8.1 xxhash.h", [
        ("xxHash64 primes in code", 64, XXH64, 3, 4096, []),
    ]),
    ("crc32-code", "CRC-32 polynomial in code", "CRC-32", "checksum", "IEEE 802.3", None, [
        ("CRC-32 polynomial in code", 32, [reflect(CRC32, 32), CRC32], 1, 4096, []),
    ]),
    ("crc32c-code", "CRC-32C polynomial in code", "CRC-32C", "checksum", "RFC 3720", None, [
        ("CRC-32C polynomial in code", 32, [reflect(CRC32C, 32), CRC32C], 1, 4096, []),
    ]),
    ("crc64-code", "CRC-64/ECMA-182 polynomial in code", "CRC-64", "checksum", "ECMA-182", None, [
        ("CRC-64 polynomial in code", 64, [reflect(CRC64, 64), CRC64], 1, 4096, []),
    ]),
    ("fnv-code", "FNV constants in code", "FNV-1", "checksum", "FNV", None, [
        ("FNV-1 32-bit constants in code", 32, [FNV32_BASIS, FNV32_PRIME], 2, 1024, []),
    ]),
]


def hexes(values, width):
    digits = width // 4
    out, line = [], []
    for v in values:
        line.append(f"0x{v:0{digits}x}")
        if len(line) == (8 if width == 32 else 4):
            out.append(" ".join(line))
            line = []
    if line:
        out.append(" ".join(line))
    return ("\n" + " " * 10).join(out)


def definitions():
    lines = ["# Generated by scripts/code-families.py (constants computed from their rules): do not edit.",
             "# Code families: constants that compilers keep as instruction operands. `need` distinct",
             "# members within `span` bytes, with every `telling` member among them; a 32-bit member is",
             "# also met negated, a 64-bit member also as its two 32-bit halves.", ""]
    for name, title, algorithm, kind, standard, source, sets in FAMILIES:
        lines += [f"[family {name}]", f'title     = "{title}"', f'algorithm = "{algorithm}"', f"kind      = {kind}",
                  f'standard  = "{standard}"']
        if source:
            lines.append(f'source    = "{source}"')
        lines += [f"{key:<9} = {value}" for key, value in facts(algorithm)]
        for label, width, members, need, span, telling, *shared in sets:
            assert len(label) <= 47 and len(set(members)) == len(members)
            lines += [f'[code "{label}"]', f"width   = {width}", f"members = {hexes(members, width)}",
                      f"need    = {need}", f"span    = {span}"]
            if telling:
                lines.append(f"telling = {hexes(telling, width)}")
            if shared:  # other algorithms that start from the very same words
                lines.append(f'shared_with = "{", ".join(shared[0])}"')
        lines.append("")
    return "\n".join(lines)


def header():
    out = ["/* Generated by scripts/code-families.py (constants computed from their rules): do not edit. */",
           "#ifndef TABSCOUT_CODE_REF_CONSTS_H", "#define TABSCOUT_CODE_REF_CONSTS_H", ""]

    def xmacro(name, values, width):
        suffix = "U" if width == 32 else "ULL"
        digits = width // 4
        body = " \\\n".join(f"  X({i}, 0x{v:0{digits}x}{suffix})" for i, v in enumerate(values))
        out.append(f"#define {name}(X) \\\n{body}\n")

    xmacro("MD5_T", MD5_T, 32)
    xmacro("SHA256_K", SHA256_K, 32)
    xmacro("SHA512_K", SHA512_K, 64)
    for name, values, width in [("SHA1_K", SHA1_K, 32), ("IV5", IV5, 32), ("SHA256_IV", SHA256_IV, 32),
                                ("SHA512_IV", SHA512_IV, 64), ("RMD160_L", RMD160_L, 32),
                                ("RMD160_R", RMD160_R, 32), ("SM3_IV", SM3_IV, 32), ("SM3_T", SM3_T, 32),
                                ("XXH32_P", XXH32, 32), ("XXH64_P", XXH64, 64), ("SIP_IV", SIP, 64)]:
        suffix = "U" if width == 32 else "ULL"
        for i, v in enumerate(values):
            out.append(f"#define {name}{i} 0x{v:0{width // 4}x}{suffix}")
    for name, values in [("RMD_R", RMD_R), ("RMD_RP", RMD_RP), ("RMD_S", RMD_S), ("RMD_SP", RMD_SP)]:
        out.append(f"static const unsigned char {name.lower()}[80] = {{" + ", ".join(map(str, values)) + "};")
    out += [f"#define TEA_DELTA 0x{TEA_DELTA:08x}U", f"#define CRC32_POLY_R 0x{reflect(CRC32, 32):08x}U",
            f"#define CRC32C_POLY_R 0x{reflect(CRC32C, 32):08x}U",
            f"#define CRC64_POLY_R 0x{reflect(CRC64, 64):016x}ULL", "", "#endif", ""]
    return "\n".join(out)


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for path, text in ((DEF, definitions()), (HDR, header())):
        if check:
            if not path.exists() or path.read_text() != text:
                stale.append(str(path))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    if stale:
        print("out of date:", *stale, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
