"""The generated block and stream ciphers of the catalogue's second round: CAST-256's key
schedule constants, Noekeon's round constants, Khazad and Anubis (their S-box from the mini-boxes
P and Q, then the round tables), LEA's deltas, HIGHT's tables and Sosemanuk's multiplications.

Imported by generate.py (all_files() calls files()); it uses gen_common.py's writers and arithmetic.
"""
import gen_common as g


M32 = 0xFFFFFFFF


def words(byte_rows):
    """Big-endian words from rows of bytes."""
    return [int.from_bytes(bytes(r), "big") for r in byte_rows]


# ---------------------------------------------------------------------------------------------
# CAST-256 (RFC 2612): Tm and Tr of the key schedule; the S-boxes are CAST-128's S1..S4


def cast256_tm():
    """Tm in key-schedule order: Cm = 2^30 sqrt(2), stepped by Mm = 2^30 sqrt(3), mod 2^32."""
    cm = g.iroot(2 << 60, 2)
    mm = g.iroot(3 << 60, 2)
    return [(cm + k * mm) & M32 for k in range(192)]


def cast256_tr():
    """Tr in key-schedule order: Cr = 19, stepped by Mr = 17, mod 32."""
    return [(19 + 17 * k) % 32 for k in range(192)]


def by_round(seq):
    """The layout [8][24]: row i holds entries i, i + 8, i + 16, ..."""
    return [seq[8 * j + i] for i in range(8) for j in range(24)]


def fam_cast256():
    tm, tr = cast256_tm(), cast256_tr()
    return g.definition("cipher/cast256.def", "CAST-256 (RFC 2612): the key schedule's masking "
                        "and rotation constants.\nTm: Cm = floor(2^30 sqrt 2) (0x5a827999), then "
                        "+ Mm = floor(2^30 sqrt 3) (0x6ed9eba1)\nfor each of the 192 steps, mod "
                        "2^32; Tr: Cr = 19, then + Mr = 17, mod 32.\nIts S-boxes are CAST-128's "
                        "S1..S4, which the cast family finds.", [
        g.family("cast256", "CAST-256 key-schedule constants (RFC 2612)", "CAST-256",
                 "block-cipher", "RFC 2612"),
        g.table("CAST-256 Tm", 32, tm, 8,
                comment="In step order (Botan's KEY_MASK). Cm and Mm are also SHA-1's first two "
                        "round constants:\nthe match needs the steps after them."),
        g.table("CAST-256 Tm (8x24)", 32, by_round(tm), 8,
                comment="As [8][24], row i the steps i, i + 8, ... (Crypto++'s t_m)."),
        g.byte_table("CAST-256 Tr (32 bytes)", tr[:32],
                     comment="The rotations repeat every 32 steps: Botan keeps those 32 as "
                             "bytes (KEY_ROT)."),
        g.table("CAST-256 Tr (8x24)", 32, by_round(tr), 24,
                comment="As [8][24] ints (Crypto++'s t_r); each row repeats four values."),
    ])


# ---------------------------------------------------------------------------------------------
# Noekeon


def noekeon_rc():
    """The 17 round constants: 0x80, then doubled in GF(2^8) mod x^8+x^4+x^3+x+1."""
    out, r = [], 0x80
    for _ in range(17):
        out.append(r)
        r = g.gf_mul(r, 2, 0x11B)
    return out


def fam_noekeon():
    rc = noekeon_rc()
    return g.definition("cipher/noekeon.def", "Noekeon: the round constants, x^7 .. x^23 in "
                        "GF(2^8) modulo x^8+x^4+x^3+x+1 (AES's field).\nIts other constant, the "
                        "null vector of the indirect key schedule, is all zeros and names\n"
                        "nothing.", [
        g.family("noekeon", "Noekeon round constants", "Noekeon", "block-cipher",
                 comment="These are also entries 7 to 23 of the doubling sequence AES's rcon "
                         "begins: code that keeps\nrcon for Rijndael's larger blocks (30 "
                         "entries: libgcrypt's rijndael.c, as words) holds them\ntoo, so the "
                         "tables name AES as well."),
        g.table("Noekeon RC (words)", 32, rc, shared_with=["AES"],
                comment="One constant a 32-bit word (libtomcrypt)."),
        g.byte_table("Noekeon RC (bytes)", rc, shared_with=["AES"],
                     comment="One constant a byte (Botan)."),
    ])


# ---------------------------------------------------------------------------------------------
# Khazad and Anubis (their tweaked versions, as libraries implement them)

MINI_P = [0x3, 0xF, 0xE, 0x0, 0x5, 0x4, 0xB, 0xC, 0xD, 0xA, 0x9, 0x6, 0x7, 0x8, 0x2, 0x1]
MINI_Q = [0x9, 0xE, 0x5, 0x6, 0xA, 0x2, 0x3, 0xC, 0xF, 0x0, 0x4, 0xD, 0x7, 0xB, 0x1, 0x8]


def khazad_sbox():
    """Three layers of the 4-bit mini-boxes (P Q, Q P, P Q on the high and low nibble), the two
    middle bits of the byte exchanged between layers."""
    def cross(u, l):
        return (u & 0xC) | (l >> 2), ((u & 3) << 2) | (l & 3)

    out = []
    for x in range(256):
        u, l = MINI_P[x >> 4], MINI_Q[x & 15]
        u, l = cross(u, l)
        u, l = MINI_Q[u], MINI_P[l]
        u, l = cross(u, l)
        out.append(MINI_P[u] << 4 | MINI_Q[l])
    return out


def hadamard_tables(row, entries, poly=0x11D):
    """Table k: entry x multiplied by row k of the Hadamard matrix had(row) (entry k ^ j at
    column j), big-endian over len(row) bytes, in GF(2^8) modulo x^8+x^4+x^3+x^2+1."""
    n = len(row)
    return [words([[g.gf_mul(v, row[k ^ j], poly) for j in range(n)] for v in entries])
            for k in range(n)]


KHAZAD_H = [0x01, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0B, 0x07]
ANUBIS_H = [0x01, 0x02, 0x04, 0x06]
ANUBIS_KEY_H = [0x01, 0x02, 0x06, 0x08]


def khazad_c():
    s = khazad_sbox()
    return words([s[8 * r:8 * r + 8] for r in range(9)])


def anubis_rc():
    s = khazad_sbox()
    return words([s[4 * r:4 * r + 4] for r in range(19)])


def fam_khazad():
    s = khazad_sbox()
    sections = [g.family("khazad", "Khazad (NESSIE, tweaked)", "Khazad", "block-cipher",
                         comment="Tables as libtomcrypt's khazad.c holds them (64-bit words).")]
    sections.append(g.byte_table("Khazad/Anubis S-box", s, 32, shared_with=["Anubis"],
                                 comment="The S-box both ciphers share, as bytes."))
    for k, t in enumerate(hadamard_tables(KHAZAD_H, s)):
        sections.append(g.table("Khazad T%d" % k, 64, t, 16, comment=None if k else
                                "S[x] times row k of had(01, 03, 04, 05, 06, 08, 0b, 07), "
                                "big-endian word."))
    sections.append(g.table("Khazad round constants", 64, khazad_c(), comment=(
        "c[r]: the S-box entries 8r .. 8r + 7 as a big-endian word, r = 0..8.")))
    sections.append(g.word_set("Khazad round constants (immediates)", 64, khazad_c(), need=6,
                               span=1024, comment=(
                                   "The same words as 64-bit immediates of an unrolled key "
                                   "schedule (libtomcrypt's build:\nabout 110 bytes apart).")))
    return g.definition("cipher/khazad.def", "Khazad: the S-box built from the mini-boxes P "
                        "and Q, and the round tables made from it\nwith the MDS matrix "
                        "had(01, 03, 04, 05, 06, 08, 0b, 07) over GF(2^8) mod\nx^8+x^4+x^3+x^2+1 "
                        "(0x11d).", sections)


def fam_anubis():
    s = khazad_sbox()
    sections = [g.family("anubis", "Anubis (NESSIE, tweaked)", "Anubis", "block-cipher",
                         comment="Tables as libtomcrypt's anubis.c holds them with "
                                 "LTC_ANUBIS_TWEAK (its default). Its\nS-box is Khazad's (family "
                                 "khazad).")]
    for k, t in enumerate(hadamard_tables(ANUBIS_H, s)):
        sections.append(g.table("Anubis T%d" % k, 32, t, 32, comment=None if k else
                                "S[x] times row k of had(01, 02, 04, 06), big-endian word."))
    sections += [
        g.table("Anubis T4 (S-box x4)", 32, [v * 0x01010101 for v in s], 32),
        g.table("Anubis T5 (key schedule)", 32, hadamard_tables(ANUBIS_KEY_H, range(256))[0],
                32, comment="x (not S[x]) times had(01, 02, 06, 08)'s first row, for the key "
                            "schedule. Its first entries\nare small (0, then 0x01020608)."),
        g.table("Anubis round constants", 32, anubis_rc(), 8, comment=(
            "rc[r]: the S-box entries 4r .. 4r + 3 as a big-endian word.")),
    ]
    return g.definition("cipher/anubis.def", "Anubis: round tables from Khazad's S-box and the "
                        "MDS matrix had(01, 02, 04, 06) over\nGF(2^8) mod x^8+x^4+x^3+x^2+1.",
                        sections)


# ---------------------------------------------------------------------------------------------
# LEA (TTAK.KO-12.0223)


def lea_delta():
    """The first 256 bits of the fractional part of sqrt(766965) (76, 69, 65: "LEA" in ASCII)
    as eight words."""
    bits = g.frac_root_bits(766965, 2, 256)
    return [(bits >> (32 * (7 - i))) & M32 for i in range(8)]


def fam_lea():
    delta = lea_delta()
    return g.definition("cipher/lea.def", "LEA: the key schedule's constants, the fractional "
                        "part of sqrt(766965) (76, 69, 65 being\n\"LEA\" in ASCII) as eight "
                        "32-bit words.", [
        g.family("lea", "LEA (KS X 3246)", "LEA", "block-cipher", "KS X 3246"),
        g.table("LEA delta", 32, delta),
        g.table("LEA delta rotated (8x36)", 32, [g.rotl(d, j, 32) for d in delta
                                                  for j in range(36)], 16,
                comment="Each delta rotated left by 0..35 bits, as Crypto++ precomputes them "
                        "(delta[8][36])."),
        g.word_set("LEA delta rotations (immediates)", 32,
                   [g.rotl(d, j, 32) for d in delta[:4] for j in range(32)], need=8, span=1024,
                   comment="The rotated deltas 0..3 (all LEA-128 uses) as immediates: Crypto++'s"
                           " compiled key\nschedule folds its delta table into the code."),
    ])


# ---------------------------------------------------------------------------------------------
# HIGHT (ISO/IEC 18033-3)


def hight_delta():
    """The 128 key-schedule constants: 7-bit states of the LFSR s(i+7) = s(i+3) ^ s(i) from
    0x5a (bit k of delta i is s(i+k))."""
    s = [(0x5A >> k) & 1 for k in range(7)]
    while len(s) < 134:
        s.append(s[-4] ^ s[-7])
    return [sum(s[i + k] << k for k in range(7)) for i in range(128)]


def fam_hight():
    f0 = [g.rotl(x, 1, 8) ^ g.rotl(x, 2, 8) ^ g.rotl(x, 7, 8) for x in range(256)]
    f1 = [g.rotl(x, 3, 8) ^ g.rotl(x, 4, 8) ^ g.rotl(x, 6, 8) for x in range(256)]
    return g.definition("cipher/hight.def", "HIGHT: the key schedule's LFSR constants and the "
                        "round functions F0 and F1 as byte tables.", [
        g.family("hight", "HIGHT (ISO/IEC 18033-3)", "HIGHT", "block-cipher",
                 "ISO/IEC 18033-3"),
        g.byte_table("HIGHT delta", hight_delta(), 32,
                     comment="delta[i] = (s(i+6) .. s(i)), s(i+7) = s(i+3) xor s(i), delta[0] "
                             "= 0x5a."),
        g.byte_table("HIGHT F0", f0, 32, comment="F0(x) = x<<<1 ^ x<<<2 ^ x<<<7."),
        g.byte_table("HIGHT F1", f1, 32, comment="F1(x) = x<<<3 ^ x<<<4 ^ x<<<6."),
    ])


# ---------------------------------------------------------------------------------------------
# Sosemanuk


def sosemanuk_word(v, exponents):
    """v times beta^e for each e, as the bytes of a big-endian word; beta = x in GF(2^8) mod
    x^8+x^7+x^5+x^3+1."""
    return sum(g.gf_mul(v, g.gf_pow(2, e, 0x1A9), 0x1A9) << (24 - 8 * k)
               for k, e in enumerate(exponents))


def sosemanuk_mul_a():
    """The LFSR's multiplication by alpha, a root of X^4 + b^23 X^3 + b^245 X^2 + b^48 X + b^239
    over GF(2^8): mul_a(w) = (w << 8) ^ mul_a[w >> 24]."""
    return [sosemanuk_word(v, (23, 245, 48, 239)) for v in range(256)]


def sosemanuk_div_a():
    """Division by alpha: div_a(w) = (w >> 8) ^ div_a[w & 0xff]."""
    return [sosemanuk_word(v, (16, 39, 6, 64)) for v in range(256)]


def fam_sosemanuk():
    mul, div = sosemanuk_mul_a(), sosemanuk_div_a()
    return g.definition("stream/sosemanuk.def", "Sosemanuk: the LFSR's multiplication and "
                        "division by alpha in GF(2^32), built as\nGF(2^8)[X] / (X^4 + b^23 X^3 + "
                        "b^245 X^2 + b^48 X + b^239), b = x mod x^8+x^7+x^5+x^3+1.\nIts "
                        "nonlinear part is Serpent's S-box 2, computed with boolean operations.", [
        g.family("sosemanuk", "Sosemanuk (eSTREAM)", "Sosemanuk", "stream-cipher"),
        g.table("Sosemanuk mul_a", 32, mul, 32,
                comment="Entry v: v times (b^23, b^245, b^48, b^239), one byte each, high byte "
                        "first."),
        g.table("Sosemanuk mul_a (rotating form)", 32, [m ^ v for v, m in enumerate(mul)], 32,
                comment="mul_a[v] xor v, for code that rotates the word left by 8 and xors "
                        "the table entry\nof its new low byte (Crypto++'s x86 and x86-64 "
                        "code)."),
        g.table("Sosemanuk div_a", 32, div, 32,
                comment="Entry v: v times (b^16, b^39, b^6, b^64)."),
    ])


def files():
    return [fam_cast256(), fam_noekeon(), fam_khazad(), fam_anubis(), fam_lea(), fam_hight(),
            fam_sosemanuk()]
