#!/usr/bin/env python3
"""Copies the misc topic's hand-kept tables (those that follow no rule) out of crypto libraries'
source code, as sourced.py does for the others; where a second source holds the same table, it
must agree, or nothing is written.

    sourced_misc.py DIR

DIR holds the unpacked Debian 12 source packages: libgcrypt20-1.10.1, openssl-3.0.20,
libengine-gost-openssl-3.0.1 (its .orig tarball), golang-1.19-1.19.8, libzstd-1.5.4+dfsg2,
bzip2-1.0.8 and haskell-skein-1.0.9.4. It also writes tests/data/reference/skein.txt, the
Skein test's reference data.
"""
import functools
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate as g  # noqa: E402
from sourcing import array, reader, write  # noqa: E402
import gen_misc as m  # noqa: E402

read = reader(sys.argv[1]) if len(sys.argv) == 2 else sys.exit(__doc__)


OSSL = 'openssl 3.0.20-1~deb12u2'
GCRY = 'libgcrypt20 1.10.1-3+deb12u1'
GOSTE = 'libengine-gost-openssl 3.0.1-2'
HAND = ('\nHand-kept: these tables follow no rule; catalogue/sourced_misc.py copied them from the '
        'source\nnamed below, never typed, and tests/catalogue/misc_test.py checks them.')


def hex_strings(text):
    """The numbers of a C initializer written as hexadecimal strings, adjacent ones joined."""
    return [int(''.join(re.findall(r'"(?:0x)?([0-9a-fA-F]+)"', group)), 16)
            for group in re.findall(r'((?:"(?:0x)?[0-9a-fA-F]+"\s*(?:/\*[^*]*\*/\s*)*)+)', text)]


def gcrypt_curve(text, name):
    """p, a, b, n, Gx, Gy of a curve of libgcrypt's cipher/ecc-curves.c."""
    at = re.search(r'"%s", \d+, \d,' % name, text).start()
    return hex_strings(text[text.index(',', at):text.index('}', at)])[:6]


def curve_tables(prefix, values, length):
    """generate.curve_tables for the values of 64 bits or more."""
    return g.curve_tables(prefix, [(k, (v, length)) for k, v in values if v >= 1 << 64])


gc = read('libgcrypt20-1.10.1/cipher/ecc-curves.c')
KEYS = ('p', 'a', 'b', 'n', 'Gx', 'Gy')

# SM2: libgcrypt's hex strings, checked against OpenSSL's binary arrays
sm2 = gcrypt_curve(gc, 'sm2p256v1')
oc = read('openssl-3.0.20/crypto/ec/ec_curve.c')
data = array(oc, '} _EC_sm2p256v1 = {')[3:]  # after { seed length, length, cofactor }
assert len(data) == 6 * 32
p, a, b, x, y, n = [int.from_bytes(bytes(data[i * 32:(i + 1) * 32]), 'big') for i in range(6)]
assert [p, a, b, n, x, y] == sm2
write('public-key/sm2-curve.def', 'The SM2 curve\'s domain parameters as binary numbers.',
      [m.family('sm2-curve', 'SM2 curve parameters (sm2p256v1)', 'SM2', 'public-key',
                'GB/T 32918.5-2017', 'libgcrypt cipher/ecc-curves.c (sm2p256v1), ' + GCRY,
                comment=g.EC_FORMS + HAND + '\nEqual to OpenSSL\'s _EC_sm2p256v1 of crypto/ec/'
                'ec_curve.c (%s).\np and a are left out: their bytes are runs of ff and 00.'
                % OSSL)]
      + curve_tables('SM2', zip(KEYS, sm2), 32))

# GOST R 34.10: libgcrypt's curves, checked against the engine's gost_params.c, whose entries
# are { NID, a, b, p, q, x, y, cofactor }
ge = read('libengine-gost-openssl-3.0.1/gost_params.c')
GOST = [  # label prefix, libgcrypt's name, the engine's NID, OID
    ('CryptoPro-A', 'GOST2001-CryptoPro-A', 'id_GostR3410_2001_CryptoPro_A_ParamSet',
     '1.2.643.2.2.35.1'),
    ('CryptoPro-B', 'GOST2001-CryptoPro-B', 'id_GostR3410_2001_CryptoPro_B_ParamSet',
     '1.2.643.2.2.35.2'),
    ('CryptoPro-C', 'GOST2001-CryptoPro-C', 'id_GostR3410_2001_CryptoPro_C_ParamSet',
     '1.2.643.2.2.35.3'),
    ('tc26-256-A', 'GOST2012-256-A', 'id_tc26_gost_3410_2012_256_paramSetA',
     '1.2.643.7.1.2.1.1.1'),
    ('tc26-512-A', 'GOST2012-512-tc26-A', 'id_tc26_gost_3410_2012_512_paramSetA',
     '1.2.643.7.1.2.1.2.1'),
    ('tc26-512-B', 'GOST2012-512-tc26-B', 'id_tc26_gost_3410_2012_512_paramSetB',
     '1.2.643.7.1.2.1.2.2'),
    ('tc26-512-C', 'GOST2012-512-tc26-C', 'id_tc26_gost_3410_2012_512_paramSetC',
     '1.2.643.7.1.2.1.2.3'),
]
MONT = {'CryptoPro-B': 'ecp_id_GostR3410_2001_CryptoPro_B_ParamSet.c',
        'CryptoPro-C': 'ecp_id_GostR3410_2001_CryptoPro_C_ParamSet.c',
        'tc26-512-B': 'ecp_id_tc26_gost_3410_2012_512_paramSetB.c'}
GOST_NOTE = (g.EC_FORMS + '\nValues below 2^64 are left out, and so are those whose bytes are '
             'runs of ff and 00 but\na few (the special-form primes and their p - 3).' + HAND
             + '\nEqual to the R3410_*_paramset entries of the engine\'s gost_params.c\n(%s). '
             'The 2012 256-bit paramsets B, C and D are CryptoPro A, B and C.' % GOSTE)
sections = []
seen = set()
for label, name, nid, oid in GOST:
    values = gcrypt_curve(gc, name)
    at = ge.index('{NID_%s,' % nid)
    a, b, p, q, x, y = hex_strings(ge[at:ge.index('}', at)])[:6]
    assert [p, a, b, q, x, y] == values, label
    assert ('oid', '"%s"' % oid) in m.FACTS['gost-' + label.lower()], label
    length = 64 if '512' in label else 32
    tables = curve_tables(label, zip(KEYS, values), length)
    for t in tables:
        image = dict(t.items)['bytes'][0:32]
        assert tuple(image) not in seen, label  # no value stands for two curves
        seen.add(tuple(image))
    sections.append(m.family('gost-' + label.lower(), 'GOST R 34.10 %s curve parameters' % label,
                             'GOST R 34.10-%s' % ('2001' if 'Pro' in label else '2012'),
                             'public-key', 'RFC 4357' if 'Pro' in label else 'RFC 7836',
                             'libgcrypt cipher/ecc-curves.c (%s), %s' % (name, GCRY),
                             comment=None if sections else GOST_NOTE))
    sections += tables
    if label in MONT:  # the engine's fiat code keeps Gy and b times R = 2^(8 length) mod p
        fiat = read('libengine-gost-openssl-3.0.1/' + MONT[label])
        fiat = fiat[:fiat.index('word_by_word_montgomery', fiat.index('word_by_word_montgomery')
                                + 1)]  # the 64-bit code, before the 32-bit one
        limbs = lambda words: sum(w << (64 * i) for i, w in enumerate(words))
        lut = array(fiat, 'static const pt_aff_t lut_cmb[')[:2 * length // 8]
        assert limbs(array(fiat, 'static const limb_t const_b[')) == b * (1 << 8 * length) % p
        assert limbs(lut[length // 8:]) == y * (1 << 8 * length) % p
        for key, value in (('Gy', y), ('b', b)):
            sections.append(g.byte_table('%s %s*R (Montgomery, le limbs)' % (label, key), g.be_bytes(
                value * (1 << 8 * length) % p, length)[::-1], comment=None if key != 'Gy' else (
                    'Gy and b times R = 2^%d mod p, the Montgomery form of the engine\'s fiat\n'
                    'code (%s).' % (8 * length, MONT[label]))))
write('public-key/gost-curves.def', 'The GOST R 34.10 curves\' domain parameters as '
      'binary numbers.', sections)

# DES: Go's textbook S-boxes, and OpenSSL's merged tables the des family does not find
GO = 'golang-1.19 1.19.8-2'
gd = read('golang-1.19-1.19.8/src/crypto/des/const.go')
sboxes = array(gd, 'var sBoxes = [8][4][16]uint8')
assert len(sboxes) == 512
assert all(sorted(sboxes[16 * r:16 * r + 16]) == list(range(16)) for r in range(32))
sptrans = array(read('openssl-3.0.20/crypto/des/spr.h'), 'const DES_LONG DES_SPtrans[8][64] =')
skb = array(read('openssl-3.0.20/crypto/des/set_key.c'), 'static const DES_LONG des_skb[8][64] =')
assert len(sptrans) == len(skb) == 512
# each SPtrans table is its S-box's output, four bits spread over the word: 16 values, each
# four times
assert all(len(set(sptrans[64 * k:64 * k + 64])) == 16 for k in range(8))
write('cipher/des-layouts.def', 'DES tables in the layouts the des family does not find.' + HAND, [
    m.family('des-layouts', 'DES S-boxes and OpenSSL\'s merged tables', 'DES', 'block-cipher',
             'FIPS 46-3', 'Go src/crypto/des/const.go (sBoxes), ' + GO, comment=(
                 'The des family finds the S-boxes merged with P as one 32-bit word an input '
                 '(libgcrypt,\nmbedTLS, wolfSSL, Botan) and the key-swap table; OpenSSL keeps '
                 'its own arrangement of\nboth: DES_SPtrans of crypto/des/spr.h and des_skb of '
                 'crypto/des/set_key.c\n(%s). Go builds its merged tables at run time, so a Go '
                 'program holds\nonly the textbook S-boxes.' % OSSL)),
    g.byte_table('DES S-boxes (textbook, bytes)', sboxes, 32, shared_with=['TDES'], comment=(
        'S1..S8, each four rows of 16 outputs, one byte an entry: the selection functions as '
        'the\nstandard prints them.')),
    g.table('DES SPtrans (OpenSSL)', 32, sptrans, 16, shared_with=['TDES'], comment=(
        'S-box k\'s output for each 6-bit input, moved to the bits P and OpenSSL\'s order of '
        'the\nhalf-block give it; eight tables of 64 words.')),
    g.table('DES key schedule skb (OpenSSL)', 32, skb, 16, shared_with=['TDES'], comment=(
        'The permuted choice 2 as eight tables of 64 words, each spreading six bits of a key '
        'half\nover a round key.')),
])

# GOST R 34.11-94: the CryptoPro S-boxes as the engine holds them, C3, and libgcrypt's 32-bit
# tables of both S-box sets


def gost_expanded(rows):
    """libgcrypt's sbox table (cipher/gost-s-box.c): for byte i of the word, entry j is S-boxes
    2i+1 and 2i+2 (K1 first) applied to j's nibbles, moved to byte i and rotated left by 11."""
    out = []
    for i in range(4):
        for j in range(256):
            v = (rows[2 * i][j & 15] | rows[2 * i + 1][j >> 4] << 4) << (8 * i)
            out.append(((v << 11) | (v >> 21)) & 0xFFFFFFFF)
    return out


g89 = read('libengine-gost-openssl-3.0.1/gost89.c')
cp_rows = array(g89, 'gost_subst_block GostR3411_94_CryptoProParamSet =')  # K8 .. K1
gsb = read('libgcrypt20-1.10.1/cipher/gost-s-box.c')
columns = {name: array(gsb[gsb.index('{ "%s", "' % name) + 1:], '",')  # past name and OID
           for name in ('test_3411', 'CryptoPro_3411')}
assert all(len(c) == 128 for c in columns.values())
k_rows = {name: [[c[v * 8 + k] for v in range(16)] for k in range(8)]
          for name, c in columns.items()}  # K1 .. K8
assert [v for row in k_rows['CryptoPro_3411'][::-1] for v in row] == cp_rows
# the test set is the gost family's S-box (detectors/gost.cpp); the engine agrees
assert [v for row in k_rows['test_3411'][::-1] for v in row] == array(
    g89, 'gost_subst_block GostR3411_94_TestParamSet =')
gh = read('libgcrypt20-1.10.1/cipher/gostr3411-94.c')
body = gh[gh.index('do_apply_c2 (u32 *u)'):]
c3_words = [int(x, 16) for x in re.findall(r'u\[ ?\d\] \^= (0x[0-9a-f]{8});', body)[:8]]
c3 = b''.join(w.to_bytes(4, 'little') for w in c3_words)
gh94 = read('libengine-gost-openssl-3.0.1/gosthash.c')
flipped = sorted(int(i) for i in re.findall(r'U\[(\d+)\] = ~U\[\d+\];', gh94))
assert [i for i in range(32) if c3[i] == 0xFF] == flipped and set(c3) == {0, 0xFF}
write('hash/gost-r3411-94.def', 'GOST R 34.11-94: its S-boxes and the constant C3.' + HAND, [
    m.family('gost-r3411-94', 'GOST R 34.11-94 hash', 'GOST R 34.11-94', 'hash',
             'GOST R 34.11-94, RFC 5831', 'gost89.c (GostR3411_94_CryptoProParamSet), '
             + GOSTE, comment=(
                 'The S-boxes equal libgcrypt\'s cipher/gost-s-box.c (test_3411, '
                 'CryptoPro_3411;\n%s), C3 its do_apply_c2 and the bytes the\nengine\'s '
                 'gosthash.c inverts. The "test" S-boxes as bytes are the gost family\'s; the\n'
                 'hash runs GOST 28147-89 with either set.' % GCRY)),
    g.byte_table('GOST 34.11 CryptoPro S-boxes (K8..K1)', cp_rows, 32,
                 shared_with=['GOST 28147-89'], comment=(
                     'Eight 4-bit S-boxes of 16 entries, one byte an entry, K8 first as the '
                     'engine\'s\ngost_subst_block holds them (id-GostR3411-94-CryptoProParamSet, '
                     '1.2.643.2.2.30.1).')),
    g.byte_table('GOST 34.11 C3', c3, comment=(
        'C3 as the 32 bytes of a little-endian 256-bit number: runs of ff and 00 that code '
        'often\napplies as immediates, and so a weak find.')),
    g.table('GOST 34.11 test S-boxes x4 (32-bit)', 32, gost_expanded(k_rows['test_3411']), 32,
            shared_with=['GOST 28147-89'], comment=(
                'S-box pairs K1/K2, K3/K4, K5/K6, K7/K8 as four tables of 256 words: the pair '
                'applied to the\nbyte\'s nibbles, moved to byte i of the word and rotated left '
                'by 11, as libgcrypt builds\nthem (test set 1.2.643.2.2.30.0).')),
    g.table('GOST 34.11 CryptoPro S-boxes x4 (32-bit)', 32,
            gost_expanded(k_rows['CryptoPro_3411']), 32, shared_with=['GOST 28147-89']),
])

# GOST 28147-89: the cipher's own parameter sets (RFC 4357, RFC 7836), expanded as for the hash
CIPHER_SETS = [('test', 'Test_89', '1.2.643.2.2.31.0'),
               ('CryptoPro-A', 'CryptoPro_A', '1.2.643.2.2.31.1'),
               ('CryptoPro-B', 'CryptoPro_B', '1.2.643.2.2.31.2'),
               ('CryptoPro-C', 'CryptoPro_C', '1.2.643.2.2.31.3'),
               ('CryptoPro-D', 'CryptoPro_D', '1.2.643.2.2.31.4'),
               ('TC26-Z', 'TC26_Z', '1.2.643.7.1.2.5.1.1')]
sections = [m.family('gost28147', 'GOST 28147-89 S-boxes as 32-bit tables', 'GOST 28147-89',
                     'block-cipher', 'GOST 28147-89, RFC 4357, RFC 7836',
                     'libgcrypt cipher/gost-s-box.c, ' + GCRY, comment=(
                         'The hash\'s two sets are the gost-r3411-94 family\'s; the test set as '
                         'bytes is the gost\nfamily\'s.'))]
for label, name, oid in CIPHER_SETS:
    at = gsb.index('{ "%s", "' % name)
    assert gsb[at:].startswith('{ "%s", "%s",' % (name, oid)), name
    column = array(gsb[at + 1:], '",')
    assert len(column) == 128 and all(sorted(column[k::8]) == list(range(16)) for k in range(8))
    rows = [[column[v * 8 + k] for v in range(16)] for k in range(8)]  # K1 .. K8
    sections.append(g.table('GOST 28147 %s S-boxes x4 (32-bit)' % label, 32, gost_expanded(rows),
                            32, comment=None if len(sections) > 1 else (
                                'Each parameter set\'s S-box pairs as four tables of 256 words '
                                '(see the gost-r3411-94\nfamily), one table a set:\n%s.' % ',\n'.join(
                                    '%s %s' % (n, o) for _, n, o in CIPHER_SETS))))
write('cipher/gost28147.def', 'GOST 28147-89: the S-boxes of the cipher\'s parameter sets as '
      'libgcrypt builds them.' + HAND, sections)

# Tiger: libgcrypt's four S-boxes, separate arrays that its builds lay out in any order; they
# must equal the tiger family's (the designers' tables, tests/data/reference/tiger_sboxes.txt)
gt = read('libgcrypt20-1.10.1/cipher/tiger.c')
tiger = [array(gt, 'static u64 sbox%d[256] =' % i) for i in range(1, 5)]
with open(os.path.join(HERE, '..', 'tests', 'data', 'reference', 'tiger_sboxes.txt')) as f:
    published = [int(x, 16) for line in f if not line.startswith('#') for x in line.split()]
assert [v for box in tiger for v in box] == published
write('hash/tiger-sboxes.def', 'Tiger: its four S-boxes, each a table of its own.' + HAND, [
    m.family('tiger-sboxes', 'Tiger S-boxes, one by one', 'Tiger', 'hash',
             'Anderson, Biham 1996', 'libgcrypt cipher/tiger.c (sbox1..sbox4), ' + GCRY,
             comment=('The four together in their order are the tiger family\'s find; '
                      'libgcrypt\'s builds lay\nthem out in another order (sbox4 first on '
                      'amd64). 32 entries name a box.')),
] + [g.table('Tiger t%d' % (i + 1), 64, box, 32) for i, box in enumerate(tiger)])

# Skein: the IVs of its common output sizes, computed by running Threefish on the configuration
# block, with the rotation constants and word order of the reference code (the Skein team's
# C code as the Haskell skein package ships it); they must equal its skein_iv.h
SK = 'haskell-skein-1.0.9.4/c_impl/'
SKEIN = 'haskell-skein 1.0.9.4-7'
C240 = 0x1BD11BDAA9FC1A22
sh = read(SK + 'reference/skein.h')
assert 'SKEIN_MK_64(0x1BD11BDA,0xA9FC1A22)' in sh
rot = {int(size): {} for size in ('256', '512', '1024')}
for size, r, i, value in re.findall(r'R_?(256|512|1024)_(\d)_(\d)\s*=\s*(\d+)', sh):
    rot[int(size)][(int(r), int(i))] = int(value)
sb = read(SK + 'reference/skein_block.c')
mix = {size: {} for size in rot}  # (round mod 8, mix number) -> the two words it mixes
for a, b, b2, size, r, i in re.findall(r'X\[ ?(\d+)\] \+= X\[ ?(\d+)\]; X\[ ?(\d+)\] = '
                                       r'RotL_64\(X\[ ?\d+\],R_?(256|512|1024)_(\d)_(\d)\)', sb):
    assert b == b2
    mix[int(size)][(int(r), int(i))] = (int(a), int(b))
assert all(len(mix[s]) == len(rot[s]) == s // 64 // 2 * 8 for s in rot)


def threefish(size, key, tweak, block):
    n = size // 64
    rounds = 80 if size == 1024 else 72
    ks = key + [C240 ^ functools.reduce(lambda x, y: x ^ y, key)]
    ts = tweak + [tweak[0] ^ tweak[1]]
    x = list(block)
    for r in range(rounds):
        if r % 4 == 0:
            s = r // 4
            x = [(x[i] + ks[(s + i) % (n + 1)]) % 2 ** 64 for i in range(n)]
            x[n - 3] = (x[n - 3] + ts[s % 3]) % 2 ** 64
            x[n - 2] = (x[n - 2] + ts[(s + 1) % 3]) % 2 ** 64
            x[n - 1] = (x[n - 1] + s) % 2 ** 64
        for i in range(n // 2):
            a, b = mix[size][(r % 8, i)]
            d = rot[size][(r % 8, i)]
            x[a] = (x[a] + x[b]) % 2 ** 64
            x[b] = ((x[b] << d | x[b] >> (64 - d)) % 2 ** 64) ^ x[a]
    s = rounds // 4
    x = [(x[i] + ks[(s + i) % (n + 1)]) % 2 ** 64 for i in range(n)]
    x[n - 3] = (x[n - 3] + ts[s % 3]) % 2 ** 64
    x[n - 2] = (x[n - 2] + ts[(s + 1) % 3]) % 2 ** 64
    x[n - 1] = (x[n - 1] + s) % 2 ** 64
    return x


def skein_iv(size, bits):
    """UBI of the configuration block ("SHA3", version 1, output bits) from a zero chain."""
    config = [0x0000000133414853, bits] + [0] * (size // 64 - 2)
    tweak = [32, (1 << 62) | (1 << 63) | (4 << 56)]  # 32 bytes, first and final, type Cfg
    return [c ^ m for c, m in zip(threefish(size, [0] * (size // 64), tweak, config), config)]


si = read(SK + 'optimized/skein_iv.h')
ivs = []
for size, bits in ((256, 128), (256, 160), (256, 224), (256, 256), (512, 128), (512, 160),
                   (512, 224), (512, 256), (512, 384), (512, 512), (1024, 384), (1024, 512),
                   (1024, 1024)):
    name = 'SKEIN%s_IV_%d' % ('1024' if size == 1024 else '_%d' % size, bits)
    body = si[si.index(name + '[]'):]
    words = [int(hi + lo, 16) for hi, lo in re.findall(r'MK_64\(0x([0-9A-F]{8}),0x([0-9A-F]{8})\)',
                                                       body[:body.index('};')])]
    assert skein_iv(size, bits) == words, name
    ivs.append((size, bits, words))
write('hash/skein.def', 'Skein: the precomputed IVs and Threefish\'s key-schedule constant.'
      + HAND, [
          m.family('skein', 'Skein hash / Threefish', 'Skein', 'hash', 'Skein 1.3',
                   'reference skein_iv.h (%s)' % SKEIN, comment=(
                       'Each IV is the chain value after the configuration block, computed here '
                       'by running\nThreefish; they equal the reference code\'s skein_iv.h, '
                       'which its optimized code holds.')),
      ] + [g.table('Skein-%d-%d IV' % (size, bits), 64, words, None if size == 256 else 4)
           for size, bits, words in ivs] + [
          g.word_set('Threefish C240 and Skein schema', 64, [C240, 0x0000000133414853],
                     algorithm='Threefish', shared_with=['Skein'], comment=(
                         'C240, the key schedule\'s parity constant, with the first word of '
                         'Skein\'s configuration\nblock ("SHA3", version 1): code that computes '
                         'the IVs holds both, often far apart.')),
      ])

# The test's reference data: the rotation constants, the words each mix takes, and a few of
# the Skein team's known answers for the sizes above
kat = read('haskell-skein-1.0.9.4/tests/skein_golden_kat.txt')
lines = ['# Skein and Threefish reference data, written by catalogue/sourced_misc.py from the',
         '# reference code of %s (skein.h, skein_block.c, skein_golden_kat.txt).' % SKEIN,
         '# rot SIZE ROUND: the rotation of each mix; mix SIZE ROUND: the words a, b of each mix;',
         '# kat SIZE BITS MESSAGE DIGEST (hexadecimal; "-" for no message).']
for size in sorted(rot):
    for r in range(8):
        n = size // 128
        lines.append('rot %d %d %s' % (size, r, ' '.join(str(rot[size][(r, i)]) for i in range(n))))
        lines.append('mix %d %d %s' % (size, r, ' '.join('%d %d' % mix[size][(r, i)]
                                                           for i in range(n))))
taken = {}
wanted = {(size, bits) for size, bits, _ in ivs}
for size, bits, length, body in re.findall(r':Skein-(\d+): +(\d+)-bit hash, msgLen = +(\d+) bits, '
                                           r"data = '(?:zero|incrementing|random)'\n(.*?)-{8}",
                                           kat, re.S):
    size, bits, length = int(size), int(bits), int(length)
    if (size, bits) not in wanted or length % 8:
        continue
    data, result = body.split('Result:')
    msg = ''.join(re.findall(r'\b[0-9A-F]{2}\b', data))
    assert len(msg) == length // 4
    taken.setdefault((size, bits), []).append((msg, ''.join(re.findall(r'[0-9A-F]{2}', result))))
for (size, bits), answers in sorted(taken.items()):
    for msg, digest in answers[:3]:
        lines.append('kat %d %d %s %s' % (size, bits, msg.lower() or '-', digest.lower()))
with open(os.path.join(HERE, '..', 'tests', 'data', 'reference', 'skein.txt'), 'w') as f:
    f.write('\n'.join(lines) + '\n')

# Zstandard: the predefined FSE distributions and the sequence codes' extra bits and bases;
# the educational decoder of the same source holds its own copies, which must agree
ZSTD = 'libzstd 1.5.4+dfsg2-5'
zi = read('libzstd-1.5.4+dfsg2/lib/common/zstd_internal.h')
zd = read('libzstd-1.5.4+dfsg2/lib/decompress/zstd_decompress_internal.h')
ed = read('libzstd-1.5.4+dfsg2/doc/educational_decoder/zstd_decompress.c')


def signed_array(text, start):
    i = text.index('{', text.index(start))
    return [int(v) for v in re.findall(r'-?\d+', text[i:text.index('}', i)])]


norm = {k: signed_array(zi, 'const S16 %s_defaultNorm[' % k) for k in ('LL', 'ML', 'OF')}
bits = {k: array(zi, 'const U8 %s_bits[' % k) for k in ('LL', 'ML')}
bits['OF'] = array(zd, 'const U8 OF_bits[')
base = {k: array(zd, 'const U32 %s_base[' % k) for k in ('LL', 'ML', 'OF')}
assert norm['LL'] == signed_array(ed, 'SEQ_LITERAL_LENGTH_DEFAULT_DIST[36] =')
assert norm['ML'] == signed_array(ed, 'SEQ_MATCH_LENGTH_DEFAULT_DIST[53] =')
assert norm['OF'] == signed_array(ed, 'SEQ_OFFSET_DEFAULT_DIST[29] =')
assert base['LL'] == array(ed, 'SEQ_LITERAL_LENGTH_BASELINES[36] =')
assert base['ML'] == array(ed, 'SEQ_MATCH_LENGTH_BASELINES[53] =')
assert bits['LL'] == array(ed, 'SEQ_LITERAL_LENGTH_EXTRA_BITS[36] =')
assert bits['ML'] == array(ed, 'SEQ_MATCH_LENGTH_EXTRA_BITS[53] =')
for k, first in (('LL', 0), ('ML', 3)):  # each base is the one before plus its range
    assert base[k] == [first + sum(1 << b for b in bits[k][:i]) for i in range(len(bits[k]))]
assert base['OF'][2:] == [(1 << n) - 3 for n in range(2, 32)] and bits['OF'] == list(range(32))
u16 = lambda values: [v & 0xFFFF for v in values]
write('compression/zstd.def', 'Zstandard: its predefined sequence distributions and code '
      'tables.' + HAND, [
          m.family('zstd', 'Zstandard (RFC 8878)', 'Zstandard', 'compression', 'RFC 8878',
                   'lib/common/zstd_internal.h, zstd_decompress_internal.h, ' + ZSTD, comment=(
                       'Equal to the copies of the source\'s doc/educational_decoder. The '
                       'tables of codes begin\nwith runs of zeros or counting numbers that name '
                       'nothing: those are matched from the\nfirst code with extra bits.')),
          g.table('Zstd literal lengths default distribution', 16, u16(norm['LL']), comment=(
              'The predefined FSE distributions of literal lengths, match lengths and offsets, '
              'as 16-bit\nsigned counts (-1: a "less than 1" probability).')),
          g.table('Zstd match lengths default distribution', 16, u16(norm['ML'])),
          g.table('Zstd offsets default distribution', 16, u16(norm['OF'])),
          g.table('Zstd LL base (from code 16)', 32, base['LL'][16:], comment=(
              'The first value of each literal-length code, from code 16 on (the codes below '
              'are their\nown values).')),
          g.table('Zstd ML base (from code 32)', 32, base['ML'][32:], comment=(
              'The first value of each match-length code, from code 32 on (the codes below are '
              '3 to 34).')),
          g.table('Zstd OF base (from code 3)', 32, base['OF'][3:], comment=(
              'The offset code bases 2^n - 3, from code 3 on.')),
          g.byte_table('Zstd LL bits (from code 16)', bits['LL'][16:], comment=(
              'The extra bits of each literal-length and match-length code from the same '
              'codes on, one\nbyte an entry (the compressor also keeps 32-bit copies).')),
          g.byte_table('Zstd ML bits (from code 32)', bits['ML'][32:]),
      ])

# bzip2: the table of the randomised-block mode
BZ = 'bzip2 1.0.8-5'
rnums = array(read('bzip2-1.0.8/randtable.c'), 'Int32 BZ2_rNums[512] =')
assert len(rnums) == 512
write('compression/bzip2.def', 'bzip2: the randomisation table.' + HAND, [
    m.family('bzip2', 'bzip2', 'bzip2', 'compression', None,
             'randtable.c (BZ2_rNums), ' + BZ, comment=(
                 'Blocks written with the "randomised" bit set (by bzip2 0.9.0 and before) are '
                 'undone with\nthis table: every decoder keeps it.')),
    g.table('bzip2 rNums', 32, rnums, 16, comment='512 numbers below 1000, as 32-bit ints.'),
])
