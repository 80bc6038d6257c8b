"""The misc topic's generated family (Curve448 / Ed448) and the GOST curve families' own
facts (their parameter sets'); every other fact is its algorithm's, in algorithms.py.

Imported by generate.py (all_files() calls all_files()); it uses the writers of gen_common.py.
"""
import gen_common as g

# The facts of each GOST curve family's parameter set (its algorithm's facts are in
# algorithms.py); the other misc families state none of their own.
FACTS = {
    'gost-cryptopro-a': [
        ('curve', '"gost/id-GostR3410-2001-CryptoPro-A-ParamSet"'), ('oid', '"1.2.643.2.2.35.1"')],
    'gost-cryptopro-b': [
        ('curve', '"gost/id-GostR3410-2001-CryptoPro-B-ParamSet"'), ('oid', '"1.2.643.2.2.35.2"')],
    'gost-cryptopro-c': [
        ('curve', '"gost/id-GostR3410-2001-CryptoPro-C-ParamSet"'), ('oid', '"1.2.643.2.2.35.3"')],
    'gost-tc26-256-a': [('security', 128),
                        ('curve', '"gost/id-tc26-gost-3410-2012-256-paramSetA"'), ('oid', '"1.2.643.7.1.2.1.1.1"')],
    'gost-tc26-512-a': [('security', 256),
                        ('curve', '"gost/id-tc26-gost-3410-2012-512-paramSetA"'), ('oid', '"1.2.643.7.1.2.1.2.1"')],
    'gost-tc26-512-b': [('security', 256),
                        ('curve', '"gost/id-tc26-gost-3410-2012-512-paramSetB"'), ('oid', '"1.2.643.7.1.2.1.2.2"')],
    'gost-tc26-512-c': [('security', 256),
                        ('curve', '"gost/id-tc26-gost-3410-2012-512-paramSetC"'), ('oid', '"1.2.643.7.1.2.1.2.3"')],
}


def family(name, title, algorithm, kind, standard=None, source=None, comment=None):
    g.FACTS.update(FACTS)
    return g.family(name, title, algorithm, kind, standard, source, comment)


# ---------------------------------------------------------------------------------------------
# Curve448 / Ed448


def curve448_values():
    """p, the Edwards d, the group order n and the Ed448 base point B (RFC 7748, RFC 8032).

    B is the point of order n over the Montgomery base u = 5 (u = y^2 / x^2 on edwards448)
    with x even: y^2 = 5 x^2 in x^2 + y^2 = 1 + d x^2 y^2 gives 5d X^2 - 6X + 1 = 0 in
    X = x^2; of the two signs of y, the other is B plus the point (0, -1) of order 2."""
    p = (1 << 448) - (1 << 224) - 1
    d = p - 39081
    n = (1 << 446) - 13818066809895115352007386748515426880336692474882178609894547503885
    sqrt = lambda z: pow(z, (p + 1) // 4, p)  # p = 3 mod 4
    inv = lambda z: pow(z, p - 2, p)
    a, root = 5 * d % p, sqrt((36 - 20 * d) % p)
    for big_x in ((6 + root) * inv(2 * a) % p, (6 - root) * inv(2 * a) % p):
        x = sqrt(big_x)
        if x * x % p != big_x:
            continue
        x = x if x % 2 == 0 else p - x
        y = sqrt(5 * big_x % p)
        for y in (y, p - y):
            if _edwards_mul(n, (x, y), d, p) == (0, 1):
                return p, d, n, x, y
    raise AssertionError("no base point")


def _edwards_mul(k, point, d, p):
    def add(P, Q):
        (x1, y1), (x2, y2) = P, Q
        t = d * x1 * x2 * y1 * y2 % p
        return ((x1 * y2 + x2 * y1) * pow(1 + t, p - 2, p) % p,
                (y1 * y2 - x1 * x2) * pow(1 - t, p - 2, p) % p)

    result = (0, 1)
    for bit in bin(k)[2:]:
        result = add(result, result)
        if bit == "1":
            result = add(result, point)
    return result


def limbs(n, bits, count):
    return [(n >> (bits * i)) & ((1 << bits) - 1) for i in range(count)]


def fam_curve448():
    p, d, n, x, y = curve448_values()
    sections = [family("curve448", "Curve448 / Ed448 group order and base point", "X448",
                       "public-key", "RFC 7748, RFC 8032", comment=(
                           "p = 2^448 - 2^224 - 1, d = -39081,\nn = 2^446 - 138180668098951153520"
                           "07386748515426880336692474882178609894547503885;\nthe base point B "
                           "= (Bx, By) is the point of order n over the Montgomery base\nu = 5, "
                           "x even.\n" + g.EC_FORMS + "\np, d and X448's u = 5 are left out: "
                           "their bytes are runs of ff and 00, or nothing."))]
    for key, value in (("n", n), ("Bx", x), ("By", y)):
        algorithm = None if key == "n" else "Ed448"
        shared = ["Ed448"] if key == "n" else None
        data = g.be_bytes(value, 56)
        sections.append(g.byte_table("448 %s (be)" % key, data, algorithm=algorithm,
                                     shared_with=shared))
        sections.append(g.byte_table("448 %s (le limbs)" % key, data[::-1], algorithm=algorithm,
                                     shared_with=shared))
    for key, value in (("Bx", x), ("By", y)):
        sections.append(g.table("448 %s (radix 2^56)" % key, 64, limbs(value, 56, 8),
                                algorithm="Ed448", comment=None if key != "Bx" else
                                "Eight 56-bit limbs in 64-bit words, the field layout of 64-bit "
                                "Ed448 code (wolfSSL)."))
    for key, value in (("Bx", x), ("By", y)):
        sections.append(g.table("448 %s (radix 2^28)" % key, 32, limbs(value, 28, 16),
                                algorithm="Ed448", comment=None if key != "Bx" else
                                "Sixteen 28-bit limbs in 32-bit words, the layout of the same "
                                "code built for 32-bit\ntargets (wolfSSL on armel and mipsel)."))
    sections.append(g.byte_table("448 n R^2 mod n (le limbs)", g.be_bytes(pow(2, 896, n), 56)[::-1],
                                 shared_with=["Ed448"], comment=(
                                     "R^2 mod n with R = 2^448, the constant of Montgomery "
                                     "multiplication modulo n\n(OpenSSL's sc_r2).")))
    return g.definition("public-key/curve448.def", "Curve448 and Ed448 constants, computed from "
                        "their definitions.", sections)


# ---------------------------------------------------------------------------------------------
# Alphabets of the base-n encodings (RFC 4648)


def base64_alphabet(last_two):
    upper = "".join(chr(c) for c in range(ord("A"), ord("Z") + 1))
    return upper + upper.lower() + "".join(str(i) for i in range(10)) + last_two


def base32_alphabet():
    return base64_alphabet("")[:26] + "234567"


def fam_base_alphabets():
    return g.definition("encoding/base-alphabets.def", "The alphabets of RFC 4648's encodings, "
                        "value 0 first: base64 is A-Z a-z 0-9 and two more\ncharacters (+ / "
                        "or, URL-safe, - _), base32 A-Z and 2-7.", [
        family("base-alphabets", "base64 and base32 alphabets (RFC 4648)", "Base64", "encoding",
               "RFC 4648", comment=(
                   "The alphabets as a program holds them in an array of its own, with no zero "
                   "after them\n(nettle, wolfSSL, GRUB, Go's string data); the zero-terminated "
                   "base64 text is the base64\nfamily's. base32hex (0-9 A-V) is left out: it "
                   "begins every table of the 36 digits and\nletters (0-9 A-Z).")),
        g.text_table("base64 alphabet", base64_alphabet("+/")),
        g.text_table("base64url alphabet", base64_alphabet("-_")),
        g.text_table("base32 alphabet", base32_alphabet(), algorithm="Base32"),
    ])


# ---------------------------------------------------------------------------------------------
# Deflate's inflate tables (RFC 1951)


def deflate_codes():
    """(length bases, length extra bits, distance bases, distance extra bits) of RFC 1951's
    codes 257..285 and 0..29: each code starts where the one before ends; codes 265-284 carry
    one more extra bit each four codes, distance codes 4-29 one more each two; code 285 is the
    single length 258."""
    length_extra = [0] * 8 + [(c - 4) // 4 for c in range(8, 28)] + [0]
    distance_extra = [0] * 4 + [c // 2 - 1 for c in range(4, 30)]

    def bases(extra, first):
        out = [first]
        for e in extra[:-1]:
            out.append(out[-1] + (1 << e))
        return out

    length_base = bases(length_extra, 3)[:28] + [258]
    return length_base, length_extra, bases(distance_extra, 1), distance_extra


def fam_deflate_inflate():
    lbase, lext, dbase, dext = deflate_codes()
    return g.definition("compression/deflate-inflate.def", "Deflate (RFC 1951): the bases and "
                        "extra bits of its length and distance codes as 16-bit\ntables, the "
                        "form of inflate code.", [
        family("deflate-inflate", "Deflate inflate tables (16-bit)", "Deflate", "compression",
               "RFC 1951", comment=(
                   "zlib's inftrees.c (lbase, lext, dbase, dext) and Rust's inflate code hold "
                   "them so; zlib\nstores each extra-bit count plus 16, and follows the "
                   "tables with entries of its own\n(two invalid codes, which change with its "
                   "version), so each table is the codes alone.\nThe tables of other widths "
                   "are the zlib family's.")),
        g.table("Deflate length base (16-bit)", 16, lbase),
        g.table("Deflate length extra + 16 (16-bit)", 16, [16 + e for e in lext]),
        g.table("Deflate distance base (16-bit)", 16, dbase),
        g.table("Deflate distance extra + 16 (16-bit)", 16, [16 + e for e in dext]),
    ])


def all_files():
    return [fam_curve448(), fam_base_alphabets(), fam_deflate_inflate()]
