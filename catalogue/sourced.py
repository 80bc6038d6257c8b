#!/usr/bin/env python3
"""Copies the catalogue's hand-kept tables (those that follow no rule) out of crypto libraries'
source code, so that no table is typed by hand; run once per source update, its output is
committed and reviewed like any change. Where a second library holds the same table, it must
agree, or nothing is written.

    sourced.py DIR

DIR holds the unpacked Debian 12 source packages: openssl-3.0.20, libgcrypt20-1.10.1,
libtomcrypt-1.18.2, nettle-3.8.1, xxhash-0.8.1 and libengine-gost-openssl-3.0.1 (e.g. from
`apt-get source`, or the .orig tarball of the last).
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate as g  # noqa: E402
from sourcing import array, reader, write  # noqa: E402

read = reader(sys.argv[1]) if len(sys.argv) == 2 else sys.exit(__doc__)
OSSL = 'openssl 3.0.20-1~deb12u2'
GCRY = 'libgcrypt20 1.10.1-3+deb12u1'


HAND = ('\nHand-kept: these tables follow no rule; catalogue/sourced.py copied them from the '
        'source\nnamed below, never typed, and tests/catalogue/generated_test.py checks them.')

# BLAKE2 sigma
gb = read('libgcrypt20-1.10.1/cipher/blake2.c')
s_s = array(gb, 'blake2s_sigma[10][16] =')
s_b = array(gb, 'blake2b_sigma[12][16] =')
assert len(s_s) == 160 and s_b == s_s + s_s[:32]
write('hash/blake2.def', 'BLAKE2: the message schedule sigma.' + HAND + '\nBLAKE2b starts from '
      'SHA-512\'s IV (family sha512) and BLAKE2s from SHA-256\'s (the sha256 family).', [
    g.family('blake2', 'BLAKE2b / BLAKE2s (RFC 7693)', 'BLAKE2b', 'hash', 'RFC 7693',
             'libgcrypt cipher/blake2.c (blake2s_sigma), %s' % GCRY, comment=
             'blake2b_sigma of the same file is this table and its rows 0 and 1 again.'),
    g.byte_table('BLAKE2 sigma', s_s, 48, shared_with=['BLAKE2s'], comment=
                 'Ten permutations of 0..15, one a row; BLAKE2b repeats rows 0 and 1 for its '
                 'rounds 10 and 11,\nso its 12-row copy begins with this table. The first row '
                 'is 0..15 in order: min takes\nthree rows.'),
    g.table('BLAKE2 sigma (32-bit)', 32, s_s, 48, shared_with=['BLAKE2s'], comment=
            'The same permutations as 32-bit words (libargon2\'s blake2b_sigma, WebAssembly '
            'builds).'),
])

# SM3
o3 = read('openssl-3.0.20/crypto/sm3/sm3_local.h')
iv = [int(re.search(r'#define SM3_%s (0x[0-9a-fA-F]+)' % c, o3).group(1), 16) for c in 'ABCDEFGH']
gs = read('libgcrypt20-1.10.1/cipher/sm3.c')
assert iv == [int(x, 16) for x in re.findall(r'hd->h\[\d\] = (0x[0-9a-f]+);', gs)]
k = array(gs, 'static const u32 K[64] =')
o3c = read('openssl-3.0.20/crypto/sm3/sm3.c')
t = [k[0], k[32]]  # T_j <<< (j mod 32) at j = 0 and 32: the two T constants themselves
assert all('0x%08X' % v in o3c for v in t)
write('hash/sm3.def', 'SM3.' + HAND, [
    g.family('sm3', 'SM3 (GB/T 32905-2016)', 'SM3', 'hash', 'GB/T 32905-2016',
             'OpenSSL crypto/sm3/ (%s); libgcrypt cipher/sm3.c' % OSSL, comment=
             'IV: SM3_A..SM3_H of OpenSSL\'s sm3_local.h, equal to libgcrypt\'s sm3_init; '
             'K: libgcrypt\'s\nK[64] (%s); T: its entries 0 and 32, both also round '
             'constants in\nOpenSSL\'s sm3.c.' % GCRY),
    g.table('SM3 IV', 32, iv),
    g.word_set('SM3 T constants', 32, t, span=8192, comment=
               'T_j of rounds 0-15 and 16-63, as immediates in code: an unrolled compression '
               'function\nholds them 5 KB apart (OpenSSL, libgcrypt, Botan).'),
    g.table('SM3 K (T_j rotated by j)', 32, k, 16, comment=
            'T_j <<< (j mod 32) for j = 0..63, as table-driven code precomputes it.'),
])

# SM4
o4 = read('openssl-3.0.20/crypto/sm4/sm4.c')
sbox = array(o4, 'SM4_S[256] =')
g4 = read('libgcrypt20-1.10.1/cipher/sm4.c')
gi = g4.index('sbox_table ATTR_ALIGNED_64 =')
gsb = [int(x, 16) for x in re.findall(r'0x([0-9a-f]{2})\b', g4[gi:gi + 4000])][:256]
assert sbox == gsb
fk = array(o4, 'FK[4] =')
ck = array(o4, 'CK[32] =')
assert fk == array(g4, 'static const u32 fk[4] =') and ck == array(g4, 'static const u32 ck[] =')
sbt = array(o4, 'SM4_SBOX_T[256] =')
write('cipher/sm4.def', 'SM4.' + HAND + '\nCK and the 32-bit table also follow from a rule; the '
      'test checks them against it.', [
    g.family('sm4', 'SM4 (GB/T 32907-2016)', 'SM4', 'block-cipher', 'GB/T 32907-2016',
             'OpenSSL crypto/sm4/sm4.c, %s' % OSSL, comment=
             'SM4_S, FK, CK and SM4_SBOX_T of OpenSSL; the S-box, FK and CK equal libgcrypt\'s\n'
             'cipher/sm4.c (%s).' % GCRY),
    g.byte_table('SM4 S-box', sbox, 32),
    g.table('SM4 FK', 32, fk),
    g.table('SM4 CK', 32, ck, 8, comment='ck[i] byte j = (4i + j) * 7 mod 256.'),
    g.table('SM4 S-box with L (32-bit)', 32, sbt, 32, comment=
            'L(S[x]): the S-box byte through the linear map L, OpenSSL\'s table.'),
])

# RC2
orc = array(read('openssl-3.0.20/crypto/rc2/rc2_skey.c'), 'key_table[256] =')
trc = array(read('libtomcrypt-1.18.2/src/ciphers/rc2.c'), 'permute[256] =')
assert orc == trc and sorted(orc) == list(range(256))
write('cipher/rc2.def', 'RC2.' + HAND, [
    g.family('rc2', 'RC2 (RFC 2268)', 'RC2', 'block-cipher', 'RFC 2268',
             'OpenSSL crypto/rc2/rc2_skey.c (key_table), %s' % OSSL, comment=
             'Equal to libtomcrypt 1.18.2\'s src/ciphers/rc2.c (permute).'),
    g.byte_table('RC2 PITABLE', orc, 32, comment='A permutation of 0..255 from the digits of pi.'),
])

# xxHash
xx = read('xxhash-0.8.1/xxhash.h')
p32 = [int(re.search(r'#define XXH_PRIME32_%d +(0x[0-9A-F]+)U' % i, xx).group(1), 16)
       for i in range(1, 6)]
p64 = [int(re.search(r'#define XXH_PRIME64_%d +(0x[0-9A-F]+)ULL' % i, xx).group(1), 16)
       for i in range(1, 6)]
secret = array(xx, 'XXH3_kSecret[XXH_SECRET_DEFAULT_SIZE]')
assert len(secret) == 192
write('hash/xxhash.def', 'xxHash.' + HAND, [
    g.family('xxhash', 'xxHash (XXH32, XXH64, XXH3)', 'xxHash', 'checksum', None,
             'xxhash.h (XXH_PRIME32_*, XXH_PRIME64_*, XXH3_kSecret), xxhash 0.8.1-1'),
    g.word_set('XXH32 primes', 32, p32, span=1024, algorithm='XXH32', comment=
               'The five primes, as immediates or a small array; PRIME32_1 alone is close to the '
               'golden-ratio\nconstant and common.'),
    g.word_set('XXH64 primes', 64, p64, span=1024, algorithm='XXH64'),
    g.byte_table('XXH3 default secret', secret, 32, algorithm='XXH3'),
])

# P-384 and P-521 (not in the reference curve file): OpenSSL's binary arrays, checked against
# libgcrypt's hex strings
oc = read('openssl-3.0.20/crypto/ec/ec_curve.c')
gc = read('libgcrypt20-1.10.1/cipher/ecc-curves.c')
for bits, name in ((384, 'P-384'), (521, 'P-521')):
    vals = array(oc, '} _EC_NIST_PRIME_%d = {' % bits)
    hdr, data = vals[:3], vals[3:]  # { NID, seed length, field length, cofactor }
    seedlen, plen = hdr[0], hdr[1]
    data = data[seedlen:]
    parts = [data[i * plen:(i + 1) * plen] for i in range(6)]
    p, a, b, x, y, n = [int.from_bytes(bytes(v), 'big') for v in parts]
    gi = gc.index('"NIST %s", %d, 1,' % (name, bits))
    gh = [int(''.join(re.findall(r'"([0-9a-fx]+)"', m)).replace('0x', ''), 16)
          for m in re.findall(r'((?:"[0-9a-fx]+"\s*)+)', gc[gi:gi + 3000])[0:6]]
    assert gh == [p, a, b, n, x, y], name
    sections = [g.family('ec-p%d' % bits, 'NIST %s curve parameters' % name, name,
                         'public-key', 'FIPS 186-4', 'OpenSSL crypto/ec/ec_curve.c, %s' % OSSL,
                         comment=g.EC_NOTE + HAND + '\nThe arrays of _EC_NIST_PRIME_%d; equal to\n'
                         'libgcrypt cipher/ecc-curves.c (%s).' % (bits, GCRY))]
    sections += g.curve_tables(name, [('p', (p, plen)), ('a', (a, plen)), ('b', (b, plen)),
                                      ('Gx', (x, plen)), ('Gy', (y, plen)), ('n', (n, plen))])
    write('public-key/ec-p%d.def' % bits,
          'The NIST %s curve\'s domain parameters as binary numbers.' % name, sections)

# SEED
oseed = read('openssl-3.0.20/crypto/seed/seed.c')
ss = array(oseed, 'static const seed_word SS[4][256] =')
sb = array(oseed, 'static const unsigned char SEED_Sbox[2][256] =')
assert len(ss) == 1024 and len(sb) == 512
gsd = read('libgcrypt20-1.10.1/cipher/seed.c')
for i in range(4):
    assert array(gsd, 'static const u32 SS%d[256] =' % i) == ss[256 * i:256 * (i + 1)]
kc = array(gsd, 'static const u32 KC[NUMKC] =')
assert kc == [int(re.search(r'#define KC%d (0x[0-9a-f]+)' % i, oseed).group(1), 16)
              for i in range(16)]
GOSTE = 'libengine-gost-openssl 3.0.1-2'
write('cipher/seed.def', 'SEED.' + HAND + '\nKC also follows a rule (KC_i = KC_0 <<< i, KC_0 = '
      'floor(2^32 / golden ratio)); the test checks it.', [
    g.family('seed', 'SEED (RFC 4269)', 'SEED', 'block-cipher', 'RFC 4269',
             'OpenSSL crypto/seed/seed.c (SS, SEED_Sbox), %s' % OSSL, comment=
             'SS0..SS3 equal libgcrypt\'s cipher/seed.c (%s);\nKC is libgcrypt\'s KC, equal to '
             'the KC0..KC15 of OpenSSL\'s seed.c.' % GCRY),
    g.byte_table('SEED S1', sb[:256], 32),
    g.byte_table('SEED S2', sb[256:], 32),
] + [g.table('SEED SS%d' % i, 32, ss[256 * i:256 * (i + 1)], 32, comment=None if i else
             'The G function\'s tables: S1 or S2 (alternating by index) spread over four bytes '
             'with the\nmasks fc, f3, cf, 3f, rotated by byte for SS1..SS3.') for i in range(4)] + [
    g.table('SEED KC', 32, kc, 8),
])

# Kuznyechik and Streebog
gg = read('libengine-gost-openssl-3.0.1/gost_grasshopper_defines.c')
pi = array(gg, 'const uint8_t grasshopper_pi[0x100] =')
pi_inv = array(gg, 'const uint8_t grasshopper_pi_inv[0x100] =')
assert sorted(pi) == list(range(256)) and all(pi_inv[pi[i]] == i for i in range(256))
write('cipher/kuznyechik.def', 'Kuznyechik (GOST R 34.12-2015) and Streebog (GOST R 34.11-2012) '
      'share the substitution pi.' + HAND, [
    g.family('kuznyechik', 'Kuznyechik (GOST R 34.12-2015)', 'Kuznyechik', 'block-cipher',
             'GOST R 34.12-2015', 'gost_grasshopper_defines.c (grasshopper_pi), ' + GOSTE),
    g.byte_table('GOST pi (Kuznyechik, Streebog)', pi, 32, shared_with=['Streebog']),
    g.byte_table('Kuznyechik pi inverse', pi_inv, 32,
                 comment='grasshopper_pi_inv of the same file.'),
])
gs16 = read('libgcrypt20-1.10.1/cipher/stribog.c')
c16 = array(gs16, 'static const u64 C16[12][8] =')
ge = read('libengine-gost-openssl-3.0.1/gosthash2012_const.h')
le_part = ge[ge.index('#ifndef __GOST3411_BIG_ENDIAN__\nALIGN(16)\n'
                      'static const union uint512_u C[12]'):]
assert array(le_part, 'static const union uint512_u C[12] =') == c16 and len(c16) == 96
ax = array(gs16, 'static const u64 stribog_table[8][256] =')
assert len(ax) == 2048 and ax == array(read('nettle-3.8.1/streebog.c'),
                                       'static const uint64_t streebog_table[8][256] =')
write('hash/streebog.def', 'Streebog.' + HAND, [
    g.family('streebog', 'Streebog (GOST R 34.11-2012)', 'Streebog', 'hash', 'GOST R 34.11-2012',
             'libgcrypt cipher/stribog.c (C16), ' + GCRY, comment=
             'Equal to the little-endian C[12] of gosthash2012_const.h (%s).' % GOSTE),
    g.table('Streebog C', 64, c16, 16, comment='The twelve 512-bit round constants, each as '
            'eight 64-bit words, least significant first.'),
] + [g.table('Streebog LPS table %d' % j, 64, ax[256 * j:256 * (j + 1)], 32,
              comment=None if j else
              'The round function L(P(S(x))) as eight tables of 256 words: table j, entry v is '
              'the linear\nmap A applied to pi[v] at byte j of a row, as table-driven code holds '
              'it (libgcrypt\nstribog_table, equal to nettle 3.8.1\'s streebog_table; eight '
              'tables, since the engine\ntakes at most 8 KiB a table).') for j in range(8)])

# ARIA
oa = read('openssl-3.0.20/crypto/aria/aria.c')
rc = array(oa, 'static const uint32_t Key_RC[5][4] =')
assert rc[12:] == rc[:8]
words = {n: array(oa, 'static const uint32_t %s[256] =' % n) for n in ('S1', 'S2', 'X1', 'X2')}
small = oa[oa.index('#else\n\nstatic const unsigned char sb1[256]'):]
sbs = {n: array(small, 'static const unsigned char %s[256] =' % n)
       for n in ('sb1', 'sb2', 'sb3', 'sb4')}
assert sbs['sb1'] == g.aes_sbox() and sbs['sb3'] == g.aes_inv_sbox()
assert words['S1'] == [v * 0x00010101 for v in sbs['sb1']]
write('cipher/aria.def', 'ARIA.' + HAND + '\nThe 32-bit tables and the key constants also follow '
      'from a rule; the test checks them.', [
    g.family('aria', 'ARIA (RFC 5794)', 'ARIA', 'block-cipher', 'RFC 5794',
             'OpenSSL crypto/aria/aria.c, %s' % OSSL, comment=
             'ARIA\'s SB1 and SB3 are AES\'s S-box and its inverse (the aes family finds them as '
             'bytes).\nSB2 and SB4 are sb2 and sb4 of the file\'s small-footprint code; S1, S2, '
             'X1, X2 and\nKey_RC are of its table-driven code.'),
    g.byte_table('ARIA SB2', sbs['sb2'], 32),
    g.byte_table('ARIA SB4', sbs['sb4'], 32),
    g.table('ARIA S1 (SB1 x3)', 32, words['S1'], 32, comment=
            'Each S-box byte copied into three of the four bytes, as table-driven code holds '
            'them:\nS1 = SB1 * 0x00010101, S2 = SB2 * 0x01000101, X1 = SB3 * 0x01010001, '
            'X2 = SB4 * 0x01010100.'),
    g.table('ARIA S2 (SB2 x3)', 32, words['S2'], 32),
    g.table('ARIA X1 (SB3 x3)', 32, words['X1'], 32),
    g.table('ARIA X2 (SB4 x3)', 32, words['X2'], 32),
    g.table('ARIA key constants', 32, rc[:12], 8, comment=
            'CK1, CK2, CK3: the first 384 bits of the fractional part of 1/pi (OpenSSL\'s Key_RC '
            'repeats\nCK1 and CK2 after them).'),
])

# Serpent: libgcrypt writes its S-boxes as bitsliced boolean code; running that code on the 16
# inputs at once (bit x of register k = bit k of input x) reads each S-box out as a table.
gsp = read('libgcrypt20-1.10.1/cipher/serpent.c')


def serpent_box(name):
    m = re.search(r'#define %s\(r0, r1, r2, r3, w, x, y, z\) \\\n(.*?)\n\n' % name, gsp, re.S)
    body = m.group(1).replace('\\\n', '\n').replace('{', '').replace('}', '')
    regs = {'r%d' % k: sum(((v >> k) & 1) << v for v in range(16)) for k in range(4)}
    regs['r4'] = 0
    for stmt in [t.strip() for t in body.split(';') if t.strip() and 'u32' not in t]:
        mm = re.fullmatch(r'(\w+)\s*(\^=|&=|\|=|=)\s*(~?)(\w+)', stmt)
        dst, op, neg, src = mm.groups()
        val = regs[src] ^ (0xFFFF if neg else 0)
        if op == '=':
            regs[dst] = val
        elif op == '^=':
            regs[dst] ^= val
        elif op == '&=':
            regs[dst] &= val
        else:
            regs[dst] |= val
    outs = [regs[r] for r in ('w', 'x', 'y', 'z')]
    return [sum(((outs[k] >> v) & 1) << k for k in range(4)) for v in range(16)]


sboxes, inverses = [], []
for i in range(8):
    box, inv = serpent_box('SBOX%d' % i), serpent_box('SBOX%d_INVERSE' % i)
    assert sorted(box) == list(range(16)) and all(inv[box[v]] == v for v in range(16))
    sboxes += box
    inverses += inv
write('cipher/serpent.def', 'Serpent.' + HAND + '\nThe S-boxes were read out of libgcrypt\'s '
      'bitsliced code by running it on all 16 inputs at once.', [
    g.family('serpent', 'Serpent (AES finalist)', 'Serpent', 'block-cipher', None,
             'libgcrypt cipher/serpent.c (SBOX0..SBOX7), %s' % GCRY, comment=
             'Fast code computes the S-boxes with boolean operations and holds no table: these '
             'find the\ntable-driven reference code (one byte a 4-bit entry, S0 first).'),
    g.byte_table('Serpent S-boxes', sboxes, 32),
    g.byte_table('Serpent inverse S-boxes', inverses, 32),
])
