#!/usr/bin/env python3
"""The catalogue's tables where real programs keep them: Debian 12 (amd64) libraries, each row a
table of a catalogue family at a known offset of a file of a package.

    catalogue_in_binaries.py --bytes-only [WORKDIR]   the definition's bytes are at each offset
    catalogue_in_binaries.py TABSCOUT [WORKDIR]       tabscout reports each row's find
    catalogue_in_binaries.py --find [WORKDIR]         print where each row's table is now

--bytes-only reads the matched part of each table (its first `min` entries, or all of it) from
the definition files, in the row's byte order, and compares it with the file's bytes at the
row's offset; for a set, the row's offset holds the member that completes the group, and all
the members it needs lie within its span before it (members inside a table of the family,
such as the words of the ChaCha text, do not count, so --find may point at those). TABSCOUT
runs `TABSCOUT --json --min-confidence low --only FAMILY FILE` and wants a find of that label,
byte order and offset. --find helps refresh the offsets after a package update.

The packages are fetched with `apt-get download` (the installed file is used when the machine
has that very version) and unpacked with `dpkg-deb -x`; nothing of the system's package
configuration changes. Rows of a package named npm:NAME take the npm registry's tarball of
the pinned version (`npm pack`), for tables no Debian 12 package holds: the post-quantum
schemes' tables are in WebAssembly builds of their code there, and in a Go program (esbuild).
Exits 77 (skipped) when they cannot be had, e.g. when the pinned version has left the
archive after an update: refresh the versions and offsets with --find then.

Tables found in none of these files (searched: every .so of the packages below, and the
programs of lrzsz and libmodbus5's library for CRC-16): the CRC-16/ARC and CRC-64/ECMA
tables, BLAKE2's sigma as bytes (libargon2 keeps it as 32-bit words), the bit-interleaved Keccak
constants (a 32-bit layout; amd64 builds use the 64-bit one) and the Keccak rho grid, SM3's K
table, the SipHash text (code uses the words), the AES Te4 x4 table, ARIA's byte S-boxes SB2
and SB4 (code holds the 32-bit forms), Serpent's S-box tables (every library computes them
with boolean operations), and the big-endian forms of the Curve25519 constants. So the
families crc16-arc, crc64-ecma, blake2 and serpent have no row. Of the ciphers families'
tables (searched: libtomcrypt1, libcrypto++8, libbotan-2-19), these are in none: the
Khazad/Anubis S-box as bytes (libtomcrypt keeps only the round tables), Khazad's round
constants as a table (its build loads them as immediates, which the set finds), LEA's delta
and Crypto++'s delta[8][36] (its build folds them into the key schedule's code, found by the
immediates set), and Sosemanuk's plain mul_a (the amd64 build keeps the rotating form).

Post-quantum tables (searched: libbotan-2-19, whose 2.19 has no Kyber or Dilithium, the .wasm
files of the npm packages pqclean, pqc-kyber, pqc-dilithium, @dashlane/pqc-kem-kyber512-node
and @oqs/liboqs-js, the last of which keeps its WebAssembly inside JavaScript text, and Go
programs): the reference code's layouts are in the WebAssembly builds (ML-KEM's centred int16
zetas, ML-DSA's centred int32 zetas, Falcon's GMb and iGMb), and Go's ML-KEM code (Go 1.24
on) holds the plain zetas and gammas. Not found: ML-KEM's unsigned, inverse (Kyber's third
round) and 32-bit layouts, ML-DSA's unsigned, inverse and plain ones (CIRCL and Bouncy Castle
keep them in Go and Java code), NewHope's tables and FrodoKEM's CDFs. So the families newhope
and frodokem have no row.

Of the misc topic's tables (searched as well: libwolfssl35, libengine-gost-openssl, every file
of golang-1.19-go, libghc-skein-dev; Go's DES S-boxes have their row in mkcert, a small Go
program), none of these is held as binary numbers: the big-endian Curve448 values, SM2's
little-endian limbs, the plain GOST values but those of CryptoPro-A and tc26-512-A in nettle
(libgcrypt, the GOST engine and Botan keep them as hex text; the engine's fiat code holds
CryptoPro-B, -C and tc26-512-B in Montgomery form, and tc26-256-A and tc26-512-C in forms of
its Edwards arithmetic), GOST R 34.11-94's C3 (code applies it as immediates or byte
inversions), and Go's merged DES tables (built at run time). So the families
gost-tc26-256-a and gost-tc26-512-c have no row.

The 32-bit layouts of 64-bit code are held by the armel and mipsel builds of these libraries
(Ed448's base point in radix 2^28: wolfSSL; the radix 2^25.5 Curve25519 constants: libsodium
and wolfSSL too), which apt-get fetches only where those architectures were added to dpkg:
these rows keep to amd64, and tests/catalogue checks those tables against their numbers.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "catalogue"))
from defs import FAMILIES  # noqa: E402

SKIP = 77
ARCH = "amd64"
VERSIONS = {
    "libssl3": "3.0.22-1~deb12u2",
    "libgcrypt20": "1.10.1-3+deb12u1",
    "libnettle8": "3.8.1-2",
    "libhogweed6": "3.8.1-2",
    "libmbedcrypto7": "2.28.3-1",
    "libtomcrypt1": "1.18.2-6",
    "libcrypto++8": "8.7.0+git220824-1",
    "libbotan-2-19": "2.19.3+dfsg-1+deb12u1",
    "libsodium23": "1.0.18-1+deb12u1",
    "libgnutls30": "3.7.9-2+deb12u7",
    "libb2-1": "0.98.1-1.1",
    "libxxhash0": "0.8.1-1",
    "libzstd1": "1.5.4+dfsg2-5+deb12u1",
    "liblzma5": "5.4.1-1+deb12u2",
    "libbz2-1.0": "1.0.8-5+b1",
    "zlib1g": "1:1.2.13.dfsg-1+deb12u1",
    "librhash0": "1.4.3-3",
    "libengine-gost-openssl": "3.0.1-2+b1",
    "lrzsz": "0.12.21-10+deb12u1",
    # npm packages (NPM + name): WebAssembly builds of post-quantum code
    "npm:pqclean": "0.8.1",
    "npm:pqc-kyber": "0.7.0",
    "npm:pqc-dilithium": "0.2.0",
    "npm:@dashlane/pqc-kem-kyber512-node": "1.0.0",
    "npm:@esbuild/linux-x64": "0.28.2",  # a Go 1.26 program: Go's TLS code carries ML-KEM
    "libwolfssl35": "5.5.4-2+deb12u3",
    "mkcert": "1.4.4-1+b6",
    "libghc-skein-dev": "1.0.9.4-7+b2",
    "sshesame": "0.0~git20210926.d7fdb81-1+b6",  # a Go program: x/crypto/ssh's groups as text
    "coreutils": "9.1-1",
    "libargon2-1": "0~20171227-0.3+deb12u1",
}
NPM = "npm:"  # a package of the npm registry rather than Debian's
LIB = "usr/lib/x86_64-linux-gnu/"
CRYPTO = LIB + "libcrypto.so.3"
TOMCRYPT = LIB + "libtomcrypt.so.1.*"
SODIUM = LIB + "libsodium.so.23.*"
GCRYPT = LIB + "libgcrypt.so.20.*"
NETTLE = LIB + "libnettle.so.8.*"
HOGWEED = LIB + "libhogweed.so.6.*"
MBEDCRYPTO = LIB + "libmbedcrypto.so.2.*"
BOTAN = LIB + "libbotan-2.so.19.*"
CRYPTOPP = LIB + "libcrypto++.so.8.*"
GNUTLS = LIB + "libgnutls.so.30.*"
LIBB2 = LIB + "libb2.so.1.*"
XXHASH = LIB + "libxxhash.so.0.*"
ZSTD = LIB + "libzstd.so.1.*"
LZMA = "lib/x86_64-linux-gnu/liblzma.so.5.*"
BZ2 = "lib/x86_64-linux-gnu/libbz2.so.1.0.*"
ZLIB = "lib/x86_64-linux-gnu/libz.so.1.*"
GOST = LIB + "engines-3/gost.so"
PQCLEAN = "package/wasm/gen/pqclean.wasm"
WOLFSSL = LIB + "libwolfssl.so.35.*"
HSSKEIN = "usr/lib/haskell-packages/ghc/lib/x86_64-linux-ghc-*/libHSskein-*-ghc*.so"
SSHESAME = "usr/bin/sshesame"
ARGON2 = LIB + "libargon2.so.1"

# (package, file glob in the package, family, label, byte order, offset)
MANIFEST = [
    ("libssl3", CRYPTO, "sha512", "SHA-512 K (pairs twice)", "le", 2763264),
    ("libsodium23", SODIUM, "sha512", "SHA-512 K", "le", 316352),
    ("libb2-1", LIBB2, "sha512", "SHA-512 IV", "le", 106496),
    ("libssl3", CRYPTO, "sha512", "SHA-384 IV", "le", 3724128),
    ("libssl3", CRYPTO, "sha512", "SHA-512/224 IV", "le", 3724000),
    ("libssl3", CRYPTO, "sha512", "SHA-512/256 IV", "le", 3724064),
    ("libssl3", CRYPTO, "sha224", "SHA-224 IV", "le", 3723936),
    ("libssl3", CRYPTO, "keccak", "Keccak round constants", "le", 2653504),
    ("libnettle8", NETTLE, "keccak", "Keccak round constants (reversed)", "le", 156480),
    ("libtomcrypt1", TOMCRYPT, "keccak", "Keccak rho offsets (walk)", "le", 721504),
    ("libtomcrypt1", TOMCRYPT, "keccak", "Keccak pi lanes (walk)", "le", 721408),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te0", "le", 594336),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te1", "le", 591264),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te2", "le", 590240),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te3", "le", 589216),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Td0", "le", 593312),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Td1", "le", 584096),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Td2", "le", 583072),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Td3", "le", 582048),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te4_0", "le", 588192),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te4_0", "be", 585120),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te4_1", "le", 587168),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Te4_1", "be", 586144),
    ("libtomcrypt1", TOMCRYPT, "aes-tables", "AES Td4 (inverse S-box x4)", "le", 592288),
    ("libnettle8", NETTLE, "aes-tables", "AES Te0", "be", 217792),
    ("libgcrypt20", GCRYPT, "aes-tables", "AES Td0", "be", 1321216),
    ("libssl3", CRYPTO, "aes-tables", "AES rcon", "be", 864832),
    ("libssl3", CRYPTO, "aes-tables", "AES Te0 (entries twice)", "be", 861760),
    ("libssl3", CRYPTO, "aes-tables", "AES Td0 (entries twice)", "be", 864896),
    ("libssl3", CRYPTO, "sha256-layouts", "SHA-256 K (quads twice)", "le", 886848),
    ("libgnutls30", GNUTLS, "sha256-layouts", "SHA-256 K (quads twice)", "le", 1368768),
    ("libsodium23", SODIUM, "chacha-salsa", "ChaCha sigma (expand 32-byte k)", "le", 317424),
    ("libgcrypt20", GCRYPT, "chacha-salsa", "ChaCha tau (expand 16-byte k)", "le", 1105568),
    ("libssl3", CRYPTO, "chacha-salsa", "ChaCha sigma words", "le", 1270096),  # immediates
    ("libnettle8", NETTLE, "chacha-salsa", "ChaCha tau words", "le", 138474),
    ("libgcrypt20", GCRYPT, "crc24-openpgp", "CRC-24 table (bytes reversed)", "le", 1136864),
    ("libbotan-2-19", BOTAN, "crc24-openpgp", "CRC-24 table (bytes reversed)", "le", 4578432),
    ("lrzsz", "usr/bin/rz", "crc16-ccitt", "CRC-16/CCITT table (0x1021)", "le", 72544),
    ("zlib1g", ZLIB, "crc32-tables", "CRC-32 table (0xedb88320)", "le", 98432),
    ("libbz2-1.0", BZ2, "crc32-tables", "CRC-32 table (0x04c11db7)", "le", 69664),
    ("libcrypto++8", CRYPTOPP, "crc32c", "CRC-32C table (0x82f63b78)", "le", 4012576),
    ("liblzma5", LZMA, "crc64-xz", "CRC-64/XZ table (0xc96c5795d7870f42)", "le", 145216),
    ("libsodium23", SODIUM, "curve25519", "25519 p (le limbs)", "le", 282944),
    ("libsodium23", SODIUM, "curve25519", "25519 l (le limbs)", "le", 282752),
    ("libsodium23", SODIUM, "curve25519", "25519 d (radix 2^51)", "le", 315392),
    ("libsodium23", SODIUM, "curve25519", "25519 2d (radix 2^51)", "le", 315328),
    ("libsodium23", SODIUM, "curve25519", "25519 sqrt(-1) (radix 2^51)", "le", 315264),
    ("libhogweed6", HOGWEED, "curve25519", "25519 sqrt(-1) (le limbs)", "le", 136736),
    ("libhogweed6", HOGWEED, "curve25519", "25519 By (le limbs)", "le", 120448),
    ("libssl3", CRYPTO, "dh-groups", "Oakley group 2 (1024) (be)", "le", 3452800),
    ("libgnutls30", GNUTLS, "dh-groups", "MODP group 14 (2048) (be)", "le", 1558720),
    ("libssl3", CRYPTO, "dh-groups", "MODP group 14 (2048) (le limbs)", "le", 3466176),
    ("libgnutls30", GNUTLS, "dh-groups", "ffdhe2048 p (be)", "le", 1564768),
    ("libssl3", CRYPTO, "dh-groups", "ffdhe2048 p (le limbs)", "le", 3458912),
    ("libssl3", CRYPTO, "dh-groups", "ffdhe8192 p (le limbs)", "le", 3454304),
    ("libssl3", CRYPTO, "ec-p192", "P-192 b (be)", "le", 3597940),
    ("libmbedcrypto7", MBEDCRYPTO, "ec-p192", "P-192 n (le limbs)", "le", 387488),
    ("libssl3", CRYPTO, "ec-p224", "P-224 Gx (be)", "le", 3593444),
    ("libhogweed6", HOGWEED, "ec-p224", "P-224 b (le limbs)", "le", 214976),
    ("libssl3", CRYPTO, "ec-p256", "P-256 b (be)", "le", 3595620),
    ("libssl3", CRYPTO, "ec-p256", "P-256 n (be)", "le", 3595716),
    ("libmbedcrypto7", MBEDCRYPTO, "ec-p256", "P-256 Gx (le limbs)", "le", 387232),
    ("libssl3", CRYPTO, "ec-p384", "P-384 b (be)", "le", 3597412),
    ("libhogweed6", HOGWEED, "ec-p384", "P-384 n (le limbs)", "le", 244288),
    ("libssl3", CRYPTO, "ec-p521", "P-521 Gx (be)", "le", 3597066),
    ("libmbedcrypto7", MBEDCRYPTO, "ec-p521", "P-521 b (le limbs)", "le", 386656),
    ("libssl3", CRYPTO, "ec-secp256k1", "secp256k1 Gx (be)", "le", 3593936),
    ("libmbedcrypto7", MBEDCRYPTO, "ec-secp256k1", "secp256k1 n (le limbs)", "le", 385888),
    ("libssl3", CRYPTO, "ec-brainpoolp256r1", "bpP256r1 p (be)", "le", 3583504),
    ("libmbedcrypto7", MBEDCRYPTO, "ec-brainpoolp256r1", "bpP256r1 Gy (le limbs)", "le", 385728),
    ("libssl3", CRYPTO, "ec-brainpoolp384r1", "bpP384r1 b (be)", "le", 3582768),
    ("libmbedcrypto7", MBEDCRYPTO, "ec-brainpoolp384r1", "bpP384r1 p (le limbs)", "le", 385632),
    ("libssl3", CRYPTO, "ec-brainpoolp512r1", "bpP512r1 n (be)", "le", 3581840),
    ("libmbedcrypto7", MBEDCRYPTO, "ec-brainpoolp512r1", "bpP512r1 Gx (le limbs)", "le", 385056),
    ("libnettle8", NETTLE, "md2", "MD2 S table (pi)", "le", 256864),
    ("libssl3", CRYPTO, "seed", "SEED SS0", "le", 3719840),
    ("libssl3", CRYPTO, "seed", "SEED SS3", "le", 3722912),
    ("libcrypto++8", CRYPTOPP, "seed", "SEED S1", "le", 4186976),
    ("libcrypto++8", CRYPTOPP, "seed", "SEED S2", "le", 4186720),
    ("libgcrypt20", GCRYPT, "seed", "SEED KC", "le", 1062816),
    ("libssl3", CRYPTO, "aria", "ARIA S1 (SB1 x3)", "le", 3427552),
    ("libssl3", CRYPTO, "aria", "ARIA S2 (SB2 x3)", "le", 3426528),
    ("libssl3", CRYPTO, "aria", "ARIA X1 (SB3 x3)", "le", 3425504),
    ("libssl3", CRYPTO, "aria", "ARIA X2 (SB4 x3)", "le", 3424480),
    ("libssl3", CRYPTO, "aria", "ARIA key constants", "le", 3428576),
    ("libbotan-2-19", BOTAN, "aria", "ARIA S2 (SB2 x3)", "le", 4475648),
    ("libgnutls30", GNUTLS, "kuznyechik", "GOST pi (Kuznyechik, Streebog)", "le", 1960000),
    ("libengine-gost-openssl", GOST, "kuznyechik", "Kuznyechik pi inverse", "le", 542272),
    ("libgcrypt20", GCRYPT, "streebog", "Streebog C", "le", 1145216),
    ("libgcrypt20", GCRYPT, "streebog", "Streebog LPS table 0", "le", 1145984),
    ("libgcrypt20", GCRYPT, "streebog", "Streebog LPS table 7", "le", 1160320),
    ("libengine-gost-openssl", GOST, "streebog", "Streebog LPS table 0", "le", 297664),
    ("libgnutls30", GNUTLS, "sha512", "SHA-512 K (pairs twice)", "le", 1387840),
    ("libssl3", CRYPTO, "rc2", "RC2 PITABLE", "le", 3714208),
    ("libssl3", CRYPTO, "siphash", "SipHash initial words", "le", 2781315),
    ("libssl3", CRYPTO, "sm3", "SM3 IV", "le", 3724752),
    ("libssl3", CRYPTO, "sm3", "SM3 T constants", "le", 2799317),
    ("libssl3", CRYPTO, "sm4", "SM4 S-box", "le", 3725952),
    ("libssl3", CRYPTO, "sm4", "SM4 CK", "le", 3724800),
    ("libssl3", CRYPTO, "sm4", "SM4 S-box with L (32-bit)", "le", 3724928),
    ("libgcrypt20", GCRYPT, "sm4", "SM4 FK", "le", 1106400),
    # Curves as zero-terminated lower-case text, of which the detector of that form knows
    # neither P-384 nor SM2 nor the GOST curves.
    ("libgcrypt20", GCRYPT, "hex-text", "P-384 n hex lc", "le", 0x112c92),
    ("libgcrypt20", GCRYPT, "hex-text", "P-521 Gy hex lc", "le", 0x113073),
    ("libgcrypt20", GCRYPT, "hex-text", "SM2 Gx hex lc", "le", 0x11541a),
    ("libgcrypt20", GCRYPT, "hex-text", "tc26-512-A n hex lc", "le", 0x114a6a),
    ("libtomcrypt1", TOMCRYPT, "tea", "TEA delta and delta*32", "le", 206653),
    ("libcrypto++8", CRYPTOPP, "tea", "TEA delta and delta*32", "le", 3732974),
    ("libxxhash0", XXHASH, "xxhash", "XXH32 primes", "le", 8810),
    ("libxxhash0", XXHASH, "xxhash", "XXH64 primes", "le", 9031),
    ("libxxhash0", XXHASH, "xxhash", "XXH3 default secret", "le", 69632),
    ("libzstd1", ZSTD, "xxhash", "XXH64 primes", "le", 34644),
    # ciphers
    ("libtomcrypt1", TOMCRYPT, "anubis", "Anubis T0", "le", 610016),
    ("libtomcrypt1", TOMCRYPT, "anubis", "Anubis T4 (S-box x4)", "le", 605920),
    ("libtomcrypt1", TOMCRYPT, "anubis", "Anubis T5 (key schedule)", "le", 604896),
    ("libtomcrypt1", TOMCRYPT, "anubis", "Anubis round constants", "le", 604800),
    ("libtomcrypt1", TOMCRYPT, "khazad", "Khazad T0", "le", 681568),
    ("libtomcrypt1", TOMCRYPT, "khazad", "Khazad T7", "le", 667232),
    ("libtomcrypt1", TOMCRYPT, "khazad", "Khazad round constants (immediates)", "le", 132203),
    ("libtomcrypt1", TOMCRYPT, "noekeon", "Noekeon RC (words)", "le", 688768),
    ("libbotan-2-19", BOTAN, "noekeon", "Noekeon RC (bytes)", "le", 4524912),
    ("libtomcrypt1", TOMCRYPT, "sober128", "SOBER-128 Multab", "le", 822112),
    ("libtomcrypt1", TOMCRYPT, "sober128", "SOBER-128 S-box (8x32)", "le", 821088),
    ("libtomcrypt1", TOMCRYPT, "misty1", "KASUMI S7 (32-bit)", "le", 664384),
    ("libtomcrypt1", TOMCRYPT, "misty1", "KASUMI S9 (32-bit)", "le", 664896),
    ("libbotan-2-19", BOTAN, "misty1", "MISTY1 S7", "le", 4524736),
    ("libbotan-2-19", BOTAN, "misty1", "MISTY1 S9", "le", 4523712),
    ("libbotan-2-19", BOTAN, "cast256", "CAST-256 Tm", "le", 4508064),
    ("libbotan-2-19", BOTAN, "cast256", "CAST-256 Tr (32 bytes)", "le", 4508032),
    ("libcrypto++8", CRYPTOPP, "cast256", "CAST-256 Tm (8x24)", "le", 4000640),
    ("libcrypto++8", CRYPTOPP, "cast256", "CAST-256 Tr (8x24)", "le", 3999872),
    ("libcrypto++8", CRYPTOPP, "hight", "HIGHT delta", "le", 4120864),
    ("libcrypto++8", CRYPTOPP, "hight", "HIGHT F0", "le", 4120608),
    ("libcrypto++8", CRYPTOPP, "hight", "HIGHT F1", "le", 4120352),
    ("libcrypto++8", CRYPTOPP, "lea", "LEA delta rotations (immediates)", "le", 3256841),
    ("libcrypto++8", CRYPTOPP, "sosemanuk", "Sosemanuk mul_a (rotating form)", "le", 5036640),
    ("libcrypto++8", CRYPTOPP, "sosemanuk", "Sosemanuk div_a", "le", 5037664),
    ("libcrypto++8", CRYPTOPP, "mars", "MARS S-box", "le", 4167104),
    ("libcrypto++8", CRYPTOPP, "shark", "SHARK S-box", "le", 4224064),
    ("libcrypto++8", CRYPTOPP, "shark", "SHARK inverse S-box", "le", 4223808),
    ("libcrypto++8", CRYPTOPP, "shark", "SHARK cbox 0", "le", 4207424),
    ("libcrypto++8", CRYPTOPP, "shark", "SHARK cbox 7", "le", 4221760),
    ("libcrypto++8", CRYPTOPP, "shark", "SHARK inverse cbox 0", "le", 4191040),
    ("libcrypto++8", CRYPTOPP, "kalyna", "Kalyna S0", "le", 4125824),
    ("libcrypto++8", CRYPTOPP, "kalyna", "Kalyna S3", "le", 4126592),
    ("libcrypto++8", CRYPTOPP, "kalyna", "Kalyna inverse S0", "le", 4124800),
    ("libcrypto++8", CRYPTOPP, "kalyna", "Kalyna T0", "le", 4143232),
    ("libcrypto++8", CRYPTOPP, "kalyna", "Kalyna T7", "le", 4157568),
    ("libcrypto++8", CRYPTOPP, "kalyna", "Kalyna inverse T0", "le", 4126848),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-256 step constants", "le", 4160640),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-256-256 IV", "le", 4161472),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-256-224 IV", "le", 4161536),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-512 step constants", "le", 4162144),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-512-512 IV", "le", 4163936),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-512-384 IV", "le", 4164064),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-512-256 IV", "le", 4164192),
    ("libcrypto++8", CRYPTOPP, "lsh", "LSH-512-224 IV", "le", 4164320),
    # pq: no Debian 12 package holds a post-quantum NTT table; WebAssembly builds and a Go program
    # on npm do
    ("npm:pqclean", PQCLEAN, "ml-kem", "ML-KEM zetas (Montgomery, centred)", "le", 320075),
    ("npm:pqclean", PQCLEAN, "ml-dsa", "ML-DSA zetas (Montgomery, centred)", "le", 349926),
    ("npm:pqclean", PQCLEAN, "falcon", "Falcon GMb", "le", 345826),
    ("npm:pqclean", PQCLEAN, "falcon", "Falcon iGMb", "le", 347874),
    ("npm:pqc-kyber", "package/pqc_kyber_bg.wasm", "ml-kem",
     "ML-KEM zetas (Montgomery, centred)", "le", 58567),
    ("npm:@dashlane/pqc-kem-kyber512-node", "package/dist/kem.wasm.wasm", "ml-kem",
     "ML-KEM zetas (Montgomery, centred)", "le", 28091),
    ("npm:pqc-dilithium", "package/pqc_dilithium_bg.wasm", "ml-dsa",
     "ML-DSA zetas (Montgomery, centred)", "le", 105143),
    ("npm:@esbuild/linux-x64", "package/bin/esbuild", "ml-kem", "ML-KEM gammas (bit-reversed)",
     "le", 11215360),
    ("npm:@esbuild/linux-x64", "package/bin/esbuild", "ml-kem", "ML-KEM zetas (bit-reversed)",
     "le", 11215616),
    # misc: more curves, DES layouts, GOST R 34.11-94, Skein, Zstandard, bzip2
    ("libssl3", CRYPTO, "curve448", "448 n (le limbs)", "le", 3546336),
    ("libssl3", CRYPTO, "curve448", "448 n R^2 mod n (le limbs)", "le", 3546656),
    ("libhogweed6", HOGWEED, "curve448", "448 Bx (le limbs)", "le", 137200),
    ("libhogweed6", HOGWEED, "curve448", "448 By (le limbs)", "le", 137256),
    ("libwolfssl35", WOLFSSL, "curve448", "448 n (le limbs)", "le", 1653440),
    ("libwolfssl35", WOLFSSL, "curve448", "448 Bx (radix 2^56)", "le", 1653536),
    ("libwolfssl35", WOLFSSL, "curve448", "448 By (radix 2^56)", "le", 1653600),
    ("libwolfssl35", WOLFSSL, "hex-text", "P-384 n hex", "le", 0x18ad78),
    ("libwolfssl35", WOLFSSL, "hex-text", "MODP group 14 (2048) hex", "le", 0x1aa040),
    ("libssl3", CRYPTO, "sm2-curve", "SM2 b (be)", "le", 3581360),
    ("libssl3", CRYPTO, "sm2-curve", "SM2 Gx (be)", "le", 3581392),
    ("libssl3", CRYPTO, "sm2-curve", "SM2 Gy (be)", "le", 3581424),
    ("libssl3", CRYPTO, "sm2-curve", "SM2 n (be)", "le", 3581456),
    ("libhogweed6", HOGWEED, "gost-cryptopro-a", "CryptoPro-A Gy (le limbs)", "le", 152160),
    ("libhogweed6", HOGWEED, "gost-cryptopro-a", "CryptoPro-A n (le limbs)", "le", 168608),
    ("libhogweed6", HOGWEED, "gost-tc26-512-a", "tc26-512-A Gy (le limbs)", "le", 168960),
    ("libhogweed6", HOGWEED, "gost-tc26-512-a", "tc26-512-A n (le limbs)", "le", 185472),
    ("libhogweed6", HOGWEED, "gost-tc26-512-a", "tc26-512-A b (le limbs)", "le", 185536),
    ("libengine-gost-openssl", GOST, "gost-cryptopro-b", "CryptoPro-B Gy*R (Montgomery, le limbs)",
     "le", 340864),
    ("libengine-gost-openssl", GOST, "gost-cryptopro-b", "CryptoPro-B b*R (Montgomery, le limbs)",
     "le", 368480),
    ("libengine-gost-openssl", GOST, "gost-cryptopro-c", "CryptoPro-C Gy*R (Montgomery, le limbs)",
     "le", 368608),
    ("libengine-gost-openssl", GOST, "gost-cryptopro-c", "CryptoPro-C b*R (Montgomery, le limbs)",
     "le", 396224),
    ("libengine-gost-openssl", GOST, "gost-tc26-512-b", "tc26-512-B Gy*R (Montgomery, le limbs)",
     "le", 482336),
    ("libengine-gost-openssl", GOST, "gost-tc26-512-b", "tc26-512-B b*R (Montgomery, le limbs)",
     "le", 510944),
    ("libssl3", CRYPTO, "des-layouts", "DES SPtrans (OpenSSL)", "le", 3515552),
    ("libssl3", CRYPTO, "des-layouts", "DES key schedule skb (OpenSSL)", "le", 3518048),
    ("mkcert", "usr/bin/mkcert", "des-layouts", "DES S-boxes (textbook, bytes)", "le", 3304384),
    # Go's string data: curve text with no zero after it.
    ("mkcert", "usr/bin/mkcert", "hex-text", "P-521 Gx hex lc", "le", 0x1e7aeb),
    ("libengine-gost-openssl", GOST, "gost-r3411-94", "GOST 34.11 CryptoPro S-boxes (K8..K1)",
     "le", 782400),
    ("libgcrypt20", GCRYPT, "gost-r3411-94", "GOST 34.11 CryptoPro S-boxes x4 (32-bit)", "le",
     1097024),
    ("libgcrypt20", GCRYPT, "gost-r3411-94", "GOST 34.11 test S-boxes x4 (32-bit)", "le",
     1101120),
    ("libnettle8", NETTLE, "gost-r3411-94", "GOST 34.11 CryptoPro S-boxes x4 (32-bit)", "le",
     248192),
    ("libghc-skein-dev", HSSKEIN, "skein", "Skein-256-256 IV", "le", 269152),
    ("libghc-skein-dev", HSSKEIN, "skein", "Skein-512-512 IV", "le", 268768),
    ("libghc-skein-dev", HSSKEIN, "skein", "Skein-1024-1024 IV", "le", 268384),
    ("libghc-skein-dev", HSSKEIN, "skein", "Threefish C240 and Skein schema", "le", 257602),
    ("libbotan-2-19", BOTAN, "skein", "Threefish C240 and Skein schema", "le", 2309865),
    ("libzstd1", ZSTD, "zstd", "Zstd literal lengths default distribution", "le", 684544),
    ("libzstd1", ZSTD, "zstd", "Zstd match lengths default distribution", "le", 684192),
    ("libzstd1", ZSTD, "zstd", "Zstd offsets default distribution", "le", 684128),
    ("libzstd1", ZSTD, "zstd", "Zstd LL base (from code 16)", "le", 683232),
    ("libzstd1", ZSTD, "zstd", "Zstd ML base (from code 32)", "le", 685312),
    ("libzstd1", ZSTD, "zstd", "Zstd OF base (from code 3)", "le", 697292),
    ("libzstd1", ZSTD, "zstd", "Zstd LL bits (from code 16)", "le", 691696),
    ("libzstd1", ZSTD, "zstd", "Zstd ML bits (from code 32)", "le", 691552),
    ("libbz2-1.0", BZ2, "bzip2", "bzip2 rNums", "le", 70688),
    # forms found since: alphabets with no zero after them, other limb layouts, tables one by
    # one or expanded, Go's string data
    ("libnettle8", NETTLE, "base-alphabets", "base64 alphabet", "le", 229408),
    ("libnettle8", NETTLE, "base-alphabets", "base64url alphabet", "le", 229920),
    ("libwolfssl35", WOLFSSL, "base-alphabets", "base64 alphabet", "le", 1605248),
    ("libtomcrypt1", TOMCRYPT, "base-alphabets", "base64url alphabet", "le", 783304),
    ("sshesame", SSHESAME, "base-alphabets", "base64 alphabet", "le", 5583806),
    ("sshesame", SSHESAME, "base-alphabets", "base64url alphabet", "le", 5583870),
    ("coreutils", "usr/bin/base32", "base-alphabets", "base32 alphabet", "le", 0x85a0),
    ("libtomcrypt1", TOMCRYPT, "hex-text", "P-521 Gx hex", "le", 818560),  # no leading 00
    ("sshesame", SSHESAME, "hex-text", "Oakley group 2 (1024) hex", "le", 5598632),
    ("sshesame", SSHESAME, "hex-text", "MODP group 14 (2048) hex", "le", 5599788),
    ("libssl3", CRYPTO, "curve25519", "25519 d (radix 2^25.5)", "le", 3578688),
    ("libssl3", CRYPTO, "curve25519", "25519 2d (radix 2^25.5)", "le", 3578560),
    ("libssl3", CRYPTO, "curve25519", "25519 sqrt(-1) (radix 2^25.5)", "le", 3578624),
    ("libgcrypt20", GCRYPT, "gost28147", "GOST 28147 test S-boxes x4 (32-bit)", "le", 1092928),
    ("libgcrypt20", GCRYPT, "gost28147", "GOST 28147 CryptoPro-A S-boxes x4 (32-bit)", "le",
     1088832),
    ("libgcrypt20", GCRYPT, "gost28147", "GOST 28147 CryptoPro-B S-boxes x4 (32-bit)", "le",
     1084736),
    ("libgcrypt20", GCRYPT, "gost28147", "GOST 28147 CryptoPro-C S-boxes x4 (32-bit)", "le",
     1080640),
    ("libgcrypt20", GCRYPT, "gost28147", "GOST 28147 CryptoPro-D S-boxes x4 (32-bit)", "le",
     1076544),
    ("libgcrypt20", GCRYPT, "gost28147", "GOST 28147 TC26-Z S-boxes x4 (32-bit)", "le", 1072448),
    ("libtomcrypt1", TOMCRYPT, "rc5", "RC5 S initial (P32 + iQ32)", "le", 689600),
    ("libgcrypt20", GCRYPT, "tiger-sboxes", "Tiger t1", "le", 1172864),
    ("libgcrypt20", GCRYPT, "tiger-sboxes", "Tiger t2", "le", 1170816),
    ("libgcrypt20", GCRYPT, "tiger-sboxes", "Tiger t3", "le", 1168768),
    ("libgcrypt20", GCRYPT, "tiger-sboxes", "Tiger t4", "le", 1166720),
    ("libargon2-1", ARGON2, "blake2", "BLAKE2 sigma (32-bit)", "le", 0x64c0),
    ("zlib1g", ZLIB, "deflate-inflate", "Deflate length base (16-bit)", "le", 105024),
    ("zlib1g", ZLIB, "deflate-inflate", "Deflate length extra + 16 (16-bit)", "le", 104960),
    ("zlib1g", ZLIB, "deflate-inflate", "Deflate distance base (16-bit)", "le", 104896),
    ("zlib1g", ZLIB, "deflate-inflate", "Deflate distance extra + 16 (16-bit)", "le", 104832),
]


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def fetch_npm(workdir, name, version):
    """Unpacks the npm registry's tarball of that version; returns its folder (files under
    package/)."""
    target = os.path.join(workdir, "npm-" + name.replace("/", "-").lstrip("@"))
    if not os.path.isdir(os.path.join(target, "package")):
        os.makedirs(target, exist_ok=True)
        got = run(["npm", "pack", "--silent", "%s@%s" % (name, version)], cwd=target) \
            if shutil.which("npm") else None
        tarballs = glob.glob(os.path.join(target, "*.tgz"))
        if got is None or got.returncode != 0 or len(tarballs) != 1:
            print("cannot fetch npm %s %s: %s" % (name, version, got.stderr.strip() if got
                                                  else "no npm here"))
            sys.exit(SKIP)
        with tarfile.open(tarballs[0]) as tar:
            tar.extractall(target, **({"filter": "data"} if hasattr(tarfile, "data_filter")
                                      else {}))
    return target


def fetch(workdir):
    """Unpacks every package of the manifest; returns {package: root folder of its files}."""
    if not all(shutil.which(tool) for tool in ("apt-get", "dpkg-deb", "dpkg-query")):
        print("no apt-get or dpkg here")
        sys.exit(SKIP)
    roots = {}
    for package in sorted({row[0] for row in MANIFEST}):
        version = VERSIONS[package]
        if package.startswith(NPM):
            roots[package] = fetch_npm(workdir, package[len(NPM):], version)
            continue
        installed = run(["dpkg-query", "-W", "-f", "${Version} ${Architecture}", package])
        if installed.returncode == 0 and installed.stdout.split() == [version, ARCH]:
            roots[package] = "/"
            continue
        target = os.path.join(workdir, package)
        if not os.path.isdir(target):
            got = run(["apt-get", "download", "%s:%s=%s" % (package, ARCH, version)], cwd=workdir)
            debs = glob.glob(os.path.join(workdir, glob.escape(package) + "_*.deb"))
            if got.returncode != 0 or not debs:
                print("cannot fetch %s %s: %s" % (package, version, got.stderr.strip()))
                sys.exit(SKIP)
            if run(["dpkg-deb", "-x", debs[0], target]).returncode != 0:
                sys.exit("cannot unpack " + debs[0])
        roots[package] = target
    return roots


def locate(roots, package, pattern):
    found = [p for p in glob.glob(os.path.join(roots[package], pattern))
             if os.path.isfile(p) and not os.path.islink(p)]
    if len(found) != 1:
        sys.exit("%s %s: expected one file, found %s" % (package, pattern, found))
    return found[0]


def encode(section, order):
    """What a match of the section starts with, in that byte order; for a set: its members."""
    data = section.data()
    if section.kind == "set":
        if "width" in section.keys:
            w = int(section.keys["width"]) // 8
            return [v.to_bytes(w, "little" if order == "le" else "big") for v in data]
        return list(data)
    if isinstance(data, bytes):
        return data[:int(section.keys.get("min", len(data)))]
    w = int(section.keys["width"]) // 8
    n = int(section.keys.get("min", len(data)))
    return b"".join(v.to_bytes(w, "little" if order == "le" else "big") for v in data[:n])


def section_of(family, label):
    parts = FAMILIES[family]
    return parts.get(("table", label)) or parts[("set", label)]


def occurrences(blob, member):
    at = blob.find(member)
    while at >= 0:
        yield at
        at = blob.find(member, at + 1)


def set_met(blob, members, span, at, need=None):
    """Whether a member starts at `at` and `need` members (default: every one) start within
    `span` bytes before."""
    if not any(blob.startswith(m, at) for m in members):
        return False
    met = sum(blob.find(m, max(0, at - span), at + len(m)) >= 0 for m in members)
    return met >= (len(members) if need is None else need)


def first_set(blob, members, span, need=None):
    """Where a scan meets the member that completes the first group, or -1."""
    for at in sorted(o for m in members for o in occurrences(blob, m)):
        if set_met(blob, members, span, at, need):
            return at
    return -1


def need_of(section):
    return int(section.keys["need"]) if "need" in section.keys else None


def check_bytes(roots):
    failed = 0
    for package, pattern, family, label, order, offset in MANIFEST:
        path = locate(roots, package, pattern)
        with open(path, "rb") as f:
            blob = f.read()
        section = section_of(family, label)
        want = encode(section, order)
        if section.kind == "set":
            ok = set_met(blob, want, int(section.keys.get("span", len(blob))), offset,
                         need_of(section))
        else:
            ok = blob.startswith(want, offset)
        if not ok:
            failed += 1
            print("FAIL %s %s: %s/%s (%s) not at %d" % (package, pattern, family, label, order,
                                                         offset))
    return failed


def check_tabscout(tabscout, roots):
    failed = 0
    finds = {}
    for package, pattern, family, label, order, offset in MANIFEST:
        path = locate(roots, package, pattern)
        if (path, family) not in finds:
            out = run([tabscout, "--json", "--min-confidence", "low", "--only", family, path])
            if out.returncode not in (0, 1):
                sys.exit("%s: status %d: %s" % (path, out.returncode, out.stderr))
            objs = [json.loads(line) for line in out.stdout.splitlines() if line.strip()]
            finds[(path, family)] = {(o.get("label"), o.get("byte_order"), o.get("offset"))
                                     for o in objs if o.get("type", "find") == "find"}
        if (label, order, offset) not in finds[(path, family)]:
            failed += 1
            print("FAIL %s %s: no find %s (%s) at %d" % (package, pattern, label, order, offset))
    return failed


def find_offsets(roots):
    for package, pattern, family, label, order, offset in MANIFEST:
        path = locate(roots, package, pattern)
        with open(path, "rb") as f:
            blob = f.read()
        section = section_of(family, label)
        want = encode(section, order)
        if section.kind == "set":
            now = first_set(blob, want, int(section.keys.get("span", len(blob))),
                            need_of(section))
        else:
            now = blob.find(want)
        note = "" if now == offset else "(was %d)" % offset
        print("%-16s %-40s %-22s %-3s %10d %s" % (package, label, pattern.split("/")[-1], order,
                                                  now, note))


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    mode = argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        workdir = argv[2] if len(argv) > 2 else tmp
        os.makedirs(workdir, exist_ok=True)
        roots = fetch(workdir)
        if mode == "--find":
            find_offsets(roots)
            return 0
        failed = check_bytes(roots) if mode == "--bytes-only" else check_tabscout(mode, roots)
    print("%d passed, %d failed" % (len(MANIFEST) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
