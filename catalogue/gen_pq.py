"""The generated families of the post-quantum topic: the number-theoretic transforms' twiddle
tables of ML-KEM (Kyber), ML-DSA (Dilithium), Falcon and NewHope, each computed from its ring
(the prime q, the degree n, the root of unity) in every layout real code was seen to store.

Imported by generate.py (all_files() calls files()); it uses gen_common.py's writers.
"""
import gen_common as g


LEVELS = ("A twiddle table is the same for every parameter set (ML-KEM-512, -768 and -1024 share\n"
          "one ring), so it tells the scheme, not the set: security and quantum_level are the\n"
          "lowest set's.")


def family(name, title, algorithm, standard=None, comment=None, source=None):
    return g.family(name, title, algorithm, "public-key", standard, source, comment)


def brv(x, bits):
    """x with its `bits` low bits in reverse order."""
    return int(format(x, "0%db" % bits)[::-1], 2)


def centred(v, q):
    """v mod q as the representative in -(q-1)/2 .. (q-1)/2."""
    v %= q
    return v - q if v > q // 2 else v


def twos(values, width):
    """Signed numbers as the unsigned words a program stores."""
    return [v & ((1 << width) - 1) for v in values]


# ---------------------------------------------------------------------------------------------
# ML-KEM / Kyber: q = 3329, n = 256, zeta = 17 (a primitive 256th root of unity), 7-bit
# bit reversal; Montgomery form is times 2^16 mod q.

KYBER_Q, KYBER_ZETA = 3329, 17


def kyber_plain():
    """zeta^brv7(i) mod q, i = 0..127: the twiddles in the order the NTT's layers take them."""
    return [pow(KYBER_ZETA, brv(i, 7), KYBER_Q) for i in range(128)]


def kyber_mont():
    return [(1 << 16) * z % KYBER_Q for z in kyber_plain()]


def kyber_gammas():
    """zeta^(2 brv7(i) + 1) mod q: the roots of X^2 - gamma the base multiplication works in."""
    return [pow(KYBER_ZETA, 2 * brv(i, 7) + 1, KYBER_Q) for i in range(128)]


def kyber_inverse_mont():
    """The inverse NTT's table of Kyber's third-round code: the inverses of the forward
    twiddles, layer by layer from the last (indices 64..127, then 32..63, ... 1), in
    Montgomery form, then mont^2 / 128 for the final scaling."""
    q, mont = KYBER_Q, (1 << 16) % KYBER_Q
    order = [i for top in (64, 32, 16, 8, 4, 2, 1) for i in range(top, 2 * top)]
    out = [mont * pow(KYBER_ZETA, -brv(i, 7), q) % q for i in order]
    return out + [mont * mont * pow(128, -1, q) % q]


def fam_ml_kem():
    q = KYBER_Q
    plain, mont, gammas = kyber_plain(), kyber_mont(), kyber_gammas()
    centred_mont = [centred(v, q) for v in mont]
    kyber = ["Kyber"]
    return g.definition("public-key/ml-kem.def", "ML-KEM (Kyber): the NTT's twiddle factors, "
                        "zeta^brv7(i) mod q for q = 3329, zeta = 17, in the\nlayouts code "
                        "stores them. Each table also holds for Kyber: ML-KEM kept the ring and "
                        "its NTT.\nMontgomery form is times 2^16 mod q.", [
        family("ml-kem", "ML-KEM / Kyber NTT tables (FIPS 203)", "ML-KEM", "FIPS 203",
               comment=LEVELS),
        g.table("ML-KEM zetas (Montgomery, centred)", 16, twos(centred_mont, 16), 16,
                shared_with=kyber,
                comment="int16 zetas[128] of the reference code and PQClean: Montgomery form, "
                        "centred (-1044, -758, ...);\nseen in WebAssembly builds of both."),
        g.table("ML-KEM zetas (Montgomery)", 16, mont, 16, shared_with=kyber,
                comment="The same in 0..q-1 (2285, 2571, ...), as Kyber's third-round "
                        "reference code, CIRCL's\nGo code and Bouncy Castle's Java code "
                        "(nttZetas) hold them."),
        g.table("Kyber inverse zetas (Montgomery)", 16, kyber_inverse_mont(), 16,
                shared_with=["ML-KEM"], algorithm="Kyber",
                comment="zetas_inv[128] of Kyber's third-round reference code (1701, 1807, ...),"
                        " Bouncy Castle's\nnttZetasInv: the inverses of the forward twiddles "
                        "from the last layer back, then\nmont^2/128. Later code runs the "
                        "inverse NTT on the forward table."),
        g.table("ML-KEM zetas (bit-reversed)", 16, plain, 16, shared_with=kyber,
                comment="The twiddles themselves (1, 1729, 2580, ...), as FIPS 203 lists them "
                        "and code that keeps\nplain field elements holds them: Go's ML-KEM "
                        "code (programs built with Go 1.24 or later,\nesbuild, kubectl, hold "
                        "this table and the gammas below as uint16, the gammas first)."),
        g.table("ML-KEM gammas (bit-reversed)", 16, gammas, 16, shared_with=kyber,
                comment="zeta^(2 brv7(i) + 1) mod q (17, 3312, 2761, ...): the base "
                        "multiplication's moduli\nX^2 - gamma, in 0..q-1."),
        g.table("ML-KEM zetas (Montgomery, centred, 32-bit)", 32, twos(centred_mont, 32), 16,
                shared_with=kyber,
                comment="The reference table and the plain one widened to 32-bit ints, for "
                        "code that computes in\nint (no binary at hand holds them)."),
        g.table("ML-KEM zetas (bit-reversed, 32-bit)", 32, plain, 16, shared_with=kyber),
    ])


# ---------------------------------------------------------------------------------------------
# ML-DSA / Dilithium: q = 8380417, n = 256, zeta = 1753 (a primitive 512th root of unity),
# 8-bit bit reversal; Montgomery form is times 2^32 mod q.

DILITHIUM_Q, DILITHIUM_ZETA = 8380417, 1753


def dilithium_plain():
    return [pow(DILITHIUM_ZETA, brv(i, 8), DILITHIUM_Q) for i in range(256)]


def dilithium_mont():
    return [(1 << 32) * z % DILITHIUM_Q for z in dilithium_plain()]


def dilithium_inverse_mont():
    """zeta^(brv8(255 - i) - 256) * 2^32 mod q: CIRCL's inverse table, the forward twiddles'
    inverses (up to sign) from the last one back."""
    q = DILITHIUM_Q
    return [(1 << 32) * pow(DILITHIUM_ZETA, brv(255 - i, 8) - 256, q) % q for i in range(256)]


def fam_ml_dsa():
    q = DILITHIUM_Q
    mont = dilithium_mont()
    dilithium = ["Dilithium"]
    return g.definition("public-key/ml-dsa.def", "ML-DSA (Dilithium): the NTT's twiddle "
                        "factors, zeta^brv8(i) mod q for q = 8380417,\nzeta = 1753, in the "
                        "layouts code stores them. Each table also holds for Dilithium.\n"
                        "Montgomery form is times 2^32 mod q. The forward tables start at "
                        "entry 1: the NTT never\nreads entry 0, which the reference code sets "
                        "to 0 and other code to 1 or 2^32 mod q.", [
        family("ml-dsa", "ML-DSA / Dilithium NTT tables (FIPS 204)", "ML-DSA", "FIPS 204",
               comment=LEVELS.replace("ML-KEM-512, -768 and -1024", "ML-DSA-44, -65 and -87")),
        g.table("ML-DSA zetas (Montgomery, centred)", 32,
                twos([centred(v, q) for v in mont[1:]], 32), 16, shared_with=dilithium,
                comment="int32 zetas[256] of the reference code, PQClean and Bouncy Castle "
                        "(nttZetas): 25847,\n-2608894, ...; seen in WebAssembly builds of the "
                        "first two."),
        g.table("ML-DSA zetas (Montgomery)", 32, mont[1:], 16, shared_with=dilithium,
                comment="The same in 0..q-1 (25847, 5771523, ...), as CIRCL's Go code holds "
                        "them (its Zetas,\nwhose entry 0 is 2^32 mod q)."),
        g.table("ML-DSA inverse zetas (Montgomery)", 32, dilithium_inverse_mont(), 16,
                shared_with=dilithium,
                comment="CIRCL's InvZetas (6403635, 846154, ...): zeta^(brv8(255 - i) - 256) "
                        "times 2^32 mod q."),
        g.table("ML-DSA zetas (bit-reversed)", 32, dilithium_plain()[1:], 16,
                shared_with=dilithium,
                comment="The twiddles themselves (4808194, 3765607, ...), as FIPS 204 lists "
                        "them."),
    ])


# ---------------------------------------------------------------------------------------------
# Falcon: q = 12289, g = 7 (a primitive 2048th root of unity), 10-bit bit reversal, Montgomery
# form times 2^16 mod q; n = 512 and 1024 take the same tables (n = 512 reads their first half).

FALCON_Q, FALCON_G = 12289, 7


def falcon_gmb(root):
    return [(1 << 16) * pow(root, brv(x, 10), FALCON_Q) % FALCON_Q for x in range(1024)]


def fam_falcon():
    return g.definition("public-key/falcon.def", "Falcon: the NTT tables of its verification "
                        "code, R * g^rev10(x) mod q for q = 12289,\ng = 7 and R = 2^16 mod q "
                        "(GMb), and the same with 1/g (iGMb).", [
        family("falcon", "Falcon NTT tables (GMb, iGMb)", "Falcon",
               comment=LEVELS.replace("ML-KEM-512, -768 and -1024", "Falcon-512 and -1024")),
        g.table("Falcon GMb", 16, falcon_gmb(FALCON_G), 16,
                comment="GMb[1024] and iGMb[1024] of the reference code's vrfy.c (PQClean's too);"
                        "\nboth seen in a WebAssembly build of PQClean."),
        g.table("Falcon iGMb", 16, falcon_gmb(pow(FALCON_G, -1, FALCON_Q)), 16),
    ])


# ---------------------------------------------------------------------------------------------
# NewHope (2016): q = 12289, n = 1024, psi = 7 (a primitive 2048th root of unity), omega = psi^2;
# Montgomery form is times 2^18 mod q.

NEWHOPE_Q, NEWHOPE_PSI, NEWHOPE_N = 12289, 7, 1024


def newhope_tables():
    q, psi, n = NEWHOPE_Q, NEWHOPE_PSI, NEWHOPE_N
    r = (1 << 18) % q
    psis = [r * pow(psi, brv(i, 10), q) % q for i in range(n)]
    omegas_inv = [r * pow(psi * psi, -brv(i, 9), q) % q for i in range(n // 2)]
    psis_inv = [r * pow(n, -1, q) * pow(psi, -i, q) % q for i in range(n)]
    return psis, omegas_inv, psis_inv


def fam_newhope():
    psis, omegas_inv, psis_inv = newhope_tables()
    return g.definition("public-key/newhope.def", "NewHope: the tables of its NTT over "
                        "Z_12289[X]/(X^1024 + 1), psi = 7, omega = psi^2, in\nMontgomery form "
                        "(times 2^18 mod q), named as in Bouncy Castle's Precomp.java.", [
        family("newhope", "NewHope NTT tables (n = 1024)", "NewHope",
               comment="The tables hold for n = 1024 alone: quantum_level 5 is NewHope1024's "
                       "claim in NIST's\nprocess (the same ring). security is left out: the "
                       "designers' estimates are costs of\nlattice attacks, not a classical "
                       "level. Seen in Bouncy Castle's Java code\n(Precomp.java), which holds "
                       "them as code, not data."),
        g.table("NewHope psis (bit-reversed, Montgomery)", 16, psis, 16,
                comment="psis_bitrev_montgomery: R * psi^brv10(i) mod q. Its first half is "
                        "omegas_montgomery,\nR * omega^brv9(i), the forward NTT's twiddles."),
        g.table("NewHope omegas inverse (Montgomery)", 16, omegas_inv, 16,
                comment="omegas_inv_montgomery: R * omega^-brv9(i) mod q."),
        g.table("NewHope psis inverse (Montgomery)", 16, psis_inv, 16,
                comment="psis_inv_montgomery: R * psi^-i / n mod q, natural order (256, "
                        "10570, ...)."),
    ])


def files():
    return [fam_ml_kem(), fam_ml_dsa(), fam_falcon(), fam_newhope()]
