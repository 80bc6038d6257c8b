"""What an inventory says of each algorithm the catalogue names, given once per algorithm: its
kind, and the facts a definition's family or table carries (primitive, functions, security,
quantum_level, oid, curve). Every family, table, set and code family names its algorithm; the
generators write the facts of that algorithm from here, and tests/catalogue/facts_test.py holds
every definition file to them.

How the levels are read:
- `security` is the classical security in bits as the CycloneDX inventory states it. A hash's
  is its collision resistance (half its output), or the cost of the best published collision
  attack where one is known (MD5 2^18, SHA-1 2^63). A block cipher's is its shortest key, but
  never above 64 bits for a cipher of 64-bit blocks: such a block wears out after about 2^32
  blocks under one key and its whole codebook holds 2^64 entries, so Blowfish, CAST-128,
  KASUMI, Khazad, MISTY1, HIGHT, SHARK, Skipjack, TEA and GOST 28147-89 are stated at 64 bits
  whatever their keys; DES and Cryptomeria, with 56-bit keys, at 56.
- `quantum_level` is NIST's post-quantum category; public-key algorithms that a quantum
  computer breaks get 0 without stating it (their kind implies it).
- Checksums, compression and encodings have no primitive: they are no cryptographic assets.
- `per_set`: the facts that differ between an algorithm's parameter sets (a GOST curve's name
  and OID, a FrodoKEM set's levels) are stated by the family or table that holds that set.
"""


def _a(kind, security=None, oid=None, primitive=None, functions=None, quantum_level=None,
       curve=None, per_set=False):
    return {"kind": kind, "security": security, "oid": oid, "primitive": primitive,
            "functions": functions, "quantum_level": quantum_level, "curve": curve,
            "per_set": per_set}


def _ec(security, oid, curve, primitive="signature"):
    return _a("public-key", security, oid, primitive, curve=curve)


ALGORITHMS = {
    # Hashes
    "MD2": _a("hash", 63, "1.2.840.113549.2.2"),
    "MD4": _a("hash", 2, "1.2.840.113549.2.4"),  # collisions in a few MD4 computations
    "MD5": _a("hash", 18, "1.2.840.113549.2.5"),
    "SHA-0": _a("hash", 33),
    "SHA-1": _a("hash", 63, "1.3.14.3.2.26"),
    "SHA-224": _a("hash", 112, "2.16.840.1.101.3.4.2.4"),
    "SHA-256": _a("hash", 128, "2.16.840.1.101.3.4.2.1"),
    "SHA-384": _a("hash", 192, "2.16.840.1.101.3.4.2.2"),
    "SHA-512": _a("hash", 256, "2.16.840.1.101.3.4.2.3"),
    "SHA-512/224": _a("hash", 112, "2.16.840.1.101.3.4.2.5"),
    "SHA-512/256": _a("hash", 128, "2.16.840.1.101.3.4.2.6"),
    "SHA-3": _a("hash", 128),
    "SHAKE": _a("hash", 128),
    "Keccak": _a("hash", 128),
    "RIPEMD-128": _a("hash", 64, "1.3.36.3.2.2"),
    "RIPEMD-160": _a("hash", 80, "1.3.36.3.2.1"),
    "BLAKE2b": _a("hash", 256),
    "BLAKE2s": _a("hash", 128),
    "BLAKE3": _a("hash", 128),
    "Whirlpool": _a("hash", 256, "1.0.10118.3.0.55"),
    "Tiger": _a("hash", 96),
    "SM3": _a("hash", 128, "1.2.156.10197.1.401"),
    "Streebog": _a("hash", 256),
    "GOST R 34.11-94": _a("hash", 128, "1.2.643.2.2.9"),
    "Skein": _a("hash", 256),
    "Threefish": _a("block-cipher", 256, primitive="block-cipher"),
    "LSH-256": _a("hash", 128),
    "LSH-256-224": _a("hash", 112),
    "LSH-512": _a("hash", 256),
    "LSH-512-224": _a("hash", 112),
    "LSH-512-256": _a("hash", 128),
    "LSH-512-384": _a("hash", 192),
    "FNV-1": _a("checksum"),
    "xxHash": _a("checksum"),
    "XXH32": _a("checksum"),
    "XXH64": _a("checksum"),
    "XXH3": _a("checksum"),
    # Block ciphers
    "AES": _a("block-cipher", 128, "2.16.840.1.101.3.4.1", quantum_level=1),
    "AACS": _a("block-cipher"),
    "AACS AES-G": _a("block-cipher"),
    "ARIA": _a("block-cipher", 128),
    "Anubis": _a("block-cipher", 128),
    "Blowfish": _a("block-cipher", 64),
    "CAST-128": _a("block-cipher", 64, "1.2.840.113533.7.66.10"),
    "CAST-256": _a("block-cipher", 128),
    "Camellia": _a("block-cipher", 128),
    "Cryptomeria": _a("block-cipher", 56),
    "DES": _a("block-cipher", 56, "1.3.14.3.2.7"),
    "TDES": _a("block-cipher", 64),
    "GOST 28147-89": _a("block-cipher", 64),
    "HIGHT": _a("block-cipher", 64),
    "KASUMI": _a("block-cipher", 64),
    "Kalyna": _a("block-cipher", 128),
    "Khazad": _a("block-cipher", 64),
    "Kuznyechik": _a("block-cipher", 256),
    "LEA": _a("block-cipher", 128),
    "MARS": _a("block-cipher", 128),
    "MISTY1": _a("block-cipher", 64),
    "Noekeon": _a("block-cipher", 128),
    "RC2": _a("block-cipher", 64),
    "RC5": _a("block-cipher", 64),
    "RC5-64": _a("block-cipher", 128),
    "RC6": _a("block-cipher", 128),
    "SAFER": _a("block-cipher", 64),
    "SEED": _a("block-cipher", 128, "1.2.410.200004.1.4"),
    "SHARK": _a("block-cipher", 64),
    "SM4": _a("block-cipher", 128, "1.2.156.10197.1.104"),
    "Serpent": _a("block-cipher", 128),
    "Skipjack": _a("block-cipher", 64),
    "Square": _a("block-cipher", 128),
    "TEA": _a("block-cipher", 64),
    "XTEA": _a("block-cipher", 64),
    "Twofish": _a("block-cipher", 128),
    # Stream ciphers, MACs, generators
    "ChaCha20": _a("stream-cipher", 256),
    "Salsa20": _a("stream-cipher", 256),
    "CSS": _a("stream-cipher", 40),
    "GMR-1 A5/1": _a("stream-cipher", 64),
    "SOBER-128": _a("stream-cipher", 128),
    "Sosemanuk": _a("stream-cipher", 128),
    "Turing": _a("stream-cipher"),
    "WAKE": _a("stream-cipher"),
    "SipHash": _a("mac", 128),
    "MT19937": _a("prng", primitive="other"),
    "MT19937-64": _a("prng", primitive="other"),
    # Public keys
    "P-192": _ec(96, "1.2.840.10045.3.1.1", "nist/P-192"),
    "P-224": _ec(112, "1.3.132.0.33", "nist/P-224"),
    "P-256": _ec(128, "1.2.840.10045.3.1.7", "nist/P-256"),
    "P-384": _ec(192, "1.3.132.0.34", "nist/P-384"),
    "P-521": _ec(256, "1.3.132.0.35", "nist/P-521"),
    "secp256k1": _ec(128, "1.3.132.0.10", "secg/secp256k1"),
    "brainpoolP256r1": _ec(128, "1.3.36.3.3.2.8.1.1.7", "brainpool/brainpoolP256r1"),
    "brainpoolP384r1": _ec(192, "1.3.36.3.3.2.8.1.1.11", "brainpool/brainpoolP384r1"),
    "brainpoolP512r1": _ec(256, "1.3.36.3.3.2.8.1.1.13", "brainpool/brainpoolP512r1"),
    "SM2": _ec(128, "1.2.156.10197.1.301", "sm2p256v1"),
    "secp192k1": _ec(96, "1.3.132.0.31", "secg/secp192k1"),
    "secp224k1": _ec(112, "1.3.132.0.32", "secg/secp224k1"),
    "brainpoolP160r1": _ec(80, "1.3.36.3.3.2.8.1.1.1", "brainpool/brainpoolP160r1"),
    "brainpoolP160t1": _ec(80, "1.3.36.3.3.2.8.1.1.2", "brainpool/brainpoolP160t1"),
    "brainpoolP192r1": _ec(96, "1.3.36.3.3.2.8.1.1.3", "brainpool/brainpoolP192r1"),
    "brainpoolP192t1": _ec(96, "1.3.36.3.3.2.8.1.1.4", "brainpool/brainpoolP192t1"),
    "brainpoolP224r1": _ec(112, "1.3.36.3.3.2.8.1.1.5", "brainpool/brainpoolP224r1"),
    "brainpoolP224t1": _ec(112, "1.3.36.3.3.2.8.1.1.6", "brainpool/brainpoolP224t1"),
    "brainpoolP256t1": _ec(128, "1.3.36.3.3.2.8.1.1.8", "brainpool/brainpoolP256t1"),
    "brainpoolP320r1": _ec(160, "1.3.36.3.3.2.8.1.1.9", "brainpool/brainpoolP320r1"),
    "brainpoolP320t1": _ec(160, "1.3.36.3.3.2.8.1.1.10", "brainpool/brainpoolP320t1"),
    "brainpoolP384t1": _ec(192, "1.3.36.3.3.2.8.1.1.12", "brainpool/brainpoolP384t1"),
    "brainpoolP512t1": _ec(256, "1.3.36.3.3.2.8.1.1.14", "brainpool/brainpoolP512t1"),
    "X25519": _ec(128, "1.3.101.110", "curve25519", "key-agree"),
    "Ed25519": _ec(128, "1.3.101.112", "curve25519"),
    "X448": _ec(224, "1.3.101.111", "curve448", "key-agree"),
    "Ed448": _ec(224, "1.3.101.113", "curve448"),
    "GOST R 34.10-2001": _a("public-key", 128, primitive="signature", per_set=True),
    "GOST R 34.10-2012": _a("public-key", primitive="signature", per_set=True),
    "AACS ECDSA-160": _a("public-key", primitive="signature"),
    "ECC": _a("public-key", primitive="signature"),
    "Diffie-Hellman": _a("public-key", primitive="key-agree"),
    "Diffie-Hellman (RFC 2409)": _a("public-key", primitive="key-agree"),
    "Diffie-Hellman (RFC 3526)": _a("public-key", primitive="key-agree"),
    "Diffie-Hellman (RFC 7919)": _a("public-key", primitive="key-agree"),
    # Every parameter set of a lattice scheme shares its ring, so a twiddle table tells the
    # scheme and not the set: the levels are the lowest set's, the least a program offers.
    "ML-KEM": _a("public-key", 128, primitive="kem", quantum_level=1,
                 functions="keygen encapsulate decapsulate"),
    "Kyber": _a("public-key", 128, primitive="kem", quantum_level=1,
                functions="keygen encapsulate decapsulate"),
    "ML-DSA": _a("public-key", 128, primitive="signature", quantum_level=2,
                 functions="keygen sign verify"),
    "Dilithium": _a("public-key", 128, primitive="signature", quantum_level=2,
                    functions="keygen sign verify"),
    "Falcon": _a("public-key", 128, primitive="signature", quantum_level=1,
                 functions="keygen sign verify"),
    "FrodoKEM": _a("public-key", primitive="kem", functions="keygen encapsulate decapsulate",
                   per_set=True),
    "NewHope": _a("public-key", primitive="key-agree", quantum_level=5, functions="keygen"),
    # Checksums, compression, encodings
    "CRC-16/ARC": _a("checksum"),
    "CRC-16/CCITT": _a("checksum"),
    "CRC-16/IBM-3740": _a("checksum"),
    "CRC-16/MODBUS": _a("checksum"),
    "CRC-16/USB": _a("checksum"),
    "CRC-16/XMODEM": _a("checksum"),
    "CRC-24/OpenPGP": _a("checksum"),
    "CRC-32": _a("checksum"),
    "CRC-32/BZIP2": _a("checksum"),
    "CRC-32/MPEG-2": _a("checksum"),
    "CRC-32/POSIX": _a("checksum"),
    "CRC-32C": _a("checksum"),
    "CRC-32K": _a("checksum"),
    "CRC-32Q": _a("checksum"),
    "CRC-64": _a("checksum"),
    "CRC-64/ECMA-182": _a("checksum"),
    "CRC-64/GO-ECMA": _a("checksum"),
    "CRC-64/WE": _a("checksum"),
    "CRC-64/XZ": _a("checksum"),
    "Deflate": _a("compression"),
    "LZMA": _a("compression"),
    "Zstandard": _a("compression"),
    "bzip2": _a("compression"),
    "Base64": _a("encoding"),
    "Base32": _a("encoding"),
    "bit reversal": _a("encoding"),
}

# The keys a definition writes, in the order it writes them, and how.
FACT_KEYS = ("security", "quantum_level", "primitive", "functions", "curve", "oid")
_QUOTED = {"curve", "oid"}


def facts(algorithm):
    """The (key, value) lines of a definition that state this algorithm's facts."""
    entry = ALGORITHMS[algorithm]
    out = []
    for key in FACT_KEYS:
        value = entry[key]
        if value is not None:
            out.append((key, '"%s"' % value if key in _QUOTED else value))
    return out
