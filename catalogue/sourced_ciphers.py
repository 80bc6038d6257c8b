#!/usr/bin/env python3
"""Copies the hand-kept tables of the ciphers topic (SOBER-128, MISTY1 and KASUMI's 32-bit
S-boxes, MARS, SHARK, Kalyna, LSH) out of crypto libraries' source code, as sourced.py does for the
others; where a second library holds the same table it must agree, and where a table also
follows a rule the rule must give it, or nothing is written.

    sourced_ciphers.py DIR

DIR holds the unpacked Debian 12 source packages libtomcrypt-1.18.2, botan-2.19.3+dfsg and
libcrypto++-8.7.0+git220824 (e.g. from `apt-get source`).
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate as g  # noqa: E402
from sourcing import array, reader, write  # noqa: E402

read = reader(sys.argv[1]) if len(sys.argv) == 2 else sys.exit(__doc__)
TOM = 'libtomcrypt 1.18.2-6'
BOTAN = 'botan 2.19.3+dfsg-1+deb12u1'
CPP = 'libcrypto++ 8.7.0+git220824-1'
TOMDIR, BOTANDIR, CPPDIR = 'libtomcrypt-1.18.2/', 'botan-2.19.3+dfsg/', 'libcrypto++-8.7.0+git220824/'



HAND = ('\nHand-kept: these tables follow no rule; catalogue/sourced_ciphers.py copied them from '
        'the\nsource named below, never typed, and tests/catalogue/ciphers_test.py checks them.')


def rows(values, n):
    return [values[i * n:(i + 1) * n] for i in range(len(values) // n)]


# SOBER-128: Multab follows from GF(2^8) (multiplication by 0xd02b4367, field 0x14d); the
# S-box's high byte is Skipjack's F table xored with the index, its low 24 bits are hand-made
sob = read(TOMDIR + 'src/stream/sober128/sober128tab.c')
multab = array(sob, 'static const ulong32 Multab[256] =')
sobox = array(sob, 'static const ulong32 Sbox[256] =')
assert multab == [sum(g.gf_mul(v, c, 0x14D) << (24 - 8 * k)
                      for k, c in enumerate((0xD0, 0x2B, 0x43, 0x67))) for v in range(256)]
assert len(sobox) == 256
write('stream/sober128.def', 'SOBER-128.' + HAND + '\nMultab also follows from a rule '
      '(entry v: v times d0, 2b, 43, 67 in GF(2^8) mod 0x14d); the\nsource script and the test '
      'check it.', [
    g.family('sober128', 'SOBER-128 (QUALCOMM)', 'SOBER-128', 'stream-cipher', None,
             'libtomcrypt src/stream/sober128/sober128tab.c (Multab, Sbox), %s' % TOM),
    g.table('SOBER-128 Multab', 32, multab, 16, shared_with=['Turing'], comment=
            'The LFSR\'s multiplication by 0xd02b4367, which Turing (the same authors\' cipher) '
            'also uses.'),
    g.table('SOBER-128 S-box (8x32)', 32, sobox, 16, comment=
            'High byte: Skipjack\'s F table xored with the index (the skipjack family finds '
            'that table);\nlow 24 bits: those of an 8x32 S-box of Millan et al. (Turing keeps '
            'that box whole, so its\ntable differs).'),
])

# MISTY1 (Botan), and KASUMI's S7 and S9 as 32-bit words (libtomcrypt), which the kasumi
# detector, looking for bytes and 16-bit words, does not find
bm = read(BOTANDIR + 'src/lib/block/misty1/misty1.cpp')
m7 = array(bm, 'MISTY1_SBOX_S7[128] =')
m9 = array(bm, 'MISTY1_SBOX_S9[512] =')
assert sorted(m7) == list(range(128)) and sorted(m9) == list(range(512))
tk = read(TOMDIR + 'src/ciphers/kasumi.c')
assert 'typedef unsigned u16;' in tk  # its "u16" tables are of 32-bit words
k7 = array(tk, 'static const u16 S7[128] =')
k9 = array(tk, 'static const u16 S9[512] =')
bk = read(BOTANDIR + 'src/lib/block/kasumi/kasumi.cpp')
assert k7 == array(bk, 'KASUMI_SBOX_S7[128] =') and k9 == array(bk, 'KASUMI_SBOX_S9[512] =')
write('cipher/misty1.def', 'MISTY1 (RFC 2994), and KASUMI\'s S-boxes as 32-bit words.' + HAND, [
    g.family('misty1', 'MISTY1 (RFC 2994)', 'MISTY1', 'block-cipher', 'RFC 2994',
             'Botan src/lib/block/misty1/misty1.cpp (MISTY1_SBOX_S7/S9), ' + BOTAN,
             comment='KASUMI: libtomcrypt src/ciphers/kasumi.c (S7, S9), %s, equal to Botan\'s\n'
                     'KASUMI_SBOX_S7/S9. KASUMI\'s S7 as bytes and S9 as 16-bit words are the '
                     'kasumi family\'s.' % TOM),
    g.byte_table('MISTY1 S7', m7, 32),
    g.table('MISTY1 S9', 16, m9, 16),
    g.table('KASUMI S7 (32-bit)', 32, k7, 16, algorithm='KASUMI', comment=
            'KASUMI derives from MISTY1 but has S-boxes of its own. libtomcrypt declares both '
            'tables\n"u16" but of type unsigned: 32-bit words.'),
    g.table('KASUMI S9 (32-bit)', 32, k9, 16, algorithm='KASUMI'),
])

# MARS
mars = array(read(CPPDIR + 'marss.cpp'), 'const word32 MARS::Base::Sbox[512] =')
assert len(mars) == 512
write('cipher/mars.def', 'MARS (IBM, AES finalist).' + HAND, [
    g.family('mars', 'MARS (AES finalist)', 'MARS', 'block-cipher', None,
             'Crypto++ marss.cpp (MARS::Base::Sbox), ' + CPP, comment=
             'Its designers made the S-box from SHA-1 outputs and then fixed some entries by '
             'hand:\ncopied, and checked by a MARS model against the published vectors.'),
    g.table('MARS S-box', 32, mars, 16, comment='S0 (entries 0..255) and S1 (256..511) in one '
            'table; the key schedule reads S[265..268].'),
])

# SHARK
sh = read(CPPDIR + 'sharkbox.cpp')
se = array(sh, 'const byte SHARK::Enc::sbox[256] =')
sd = array(sh, 'const byte SHARK::Dec::sbox[256] =')
assert all(sd[se[x]] == x for x in range(256))
ce = rows(array(sh, 'const word64 SHARK::Enc::cbox[8][256] ='), 256)
cd = rows(array(sh, 'const word64 SHARK::Dec::cbox[8][256] ='), 256)
assert len(ce) == len(cd) == 8
write('cipher/shark.def', 'SHARK (Rijmen et al. 1996).' + HAND + '\nThe cbox tables are the '
      'S-box through the MDS matrix; the test checks them against the S-box.', [
    g.family('shark', 'SHARK (64-bit block, 1996)', 'SHARK', 'block-cipher', None,
             'Crypto++ sharkbox.cpp (SHARK::Enc/Dec sbox and cbox), ' + CPP),
    g.byte_table('SHARK S-box', se, 32),
    g.byte_table('SHARK inverse S-box', sd, 32),
] + [g.table('SHARK cbox %d' % i, 64, ce[i], 16, comment=None if i else
             'Encryption round tables: S[x] times column i of the MDS matrix, a 64-bit word '
             'each.') for i in range(8)]
  + [g.table('SHARK inverse cbox %d' % i, 64, cd[i], 16, comment=None if i else
             'Decryption round tables, from the inverse S-box and the inverse matrix.')
     for i in range(8)])

# Kalyna
kt = read(CPPDIR + 'kalynatab.cpp')
ks = rows(array(kt, 'const byte S[4][256] ='), 256)
kis = rows(array(kt, 'const byte IS[4][256] ='), 256)
kT = rows(array(kt, 'const word64 T[8][256] ='), 256)
kIT = rows(array(kt, 'const word64 IT[8][256] ='), 256)
assert all(kis[i][ks[i][x]] == x for i in range(4) for x in range(256))
assert all((kT[i][x] >> (8 * i)) & 0xFF == ks[i % 4][x] for i in range(8) for x in range(256))
write('cipher/kalyna.def', 'Kalyna (DSTU 7624:2014).' + HAND + '\nThe T tables are the S-boxes '
      'through the MDS matrix; the test checks them against the S-boxes.', [
    g.family('kalyna', 'Kalyna (DSTU 7624:2014)', 'Kalyna', 'block-cipher', 'DSTU 7624:2014',
             'Crypto++ kalynatab.cpp (S, IS, T, IT), ' + CPP),
] + [g.byte_table('Kalyna S%d' % i, ks[i], 32, comment=None if i else
                  'The four S-boxes pi0..pi3 and their inverses.') for i in range(4)]
  + [g.byte_table('Kalyna inverse S%d' % i, kis[i], 32) for i in range(4)]
  + [g.table('Kalyna T%d' % i, 64, kT[i], 16, comment=None if i else
             'Round tables: byte i of a row through S-box i mod 4 and the MDS matrix (circulant '
             'of 01 01\n05 01 08 06 07 04), one 64-bit word an entry.') for i in range(8)]
  + [g.table('Kalyna inverse T%d' % i, 64, kIT[i], 16, comment=None if i else
             'Decryption tables: the inverse S-box i mod 4 through the inverse matrix (circulant '
             'of ad 95\n76 a8 2f 49 d7 ca).') for i in range(8)])

# LSH
l2 = read(CPPDIR + 'lsh256.cpp')
l5 = read(CPPDIR + 'lsh512.cpp')
iv256 = {n: array(l2, 'const word32 LSH256_IV%d[CV_WORD_LEN] =' % n) for n in (224, 256)}
sc256 = array(l2, 'const word32 LSH256_StepConstants[CONST_WORD_LEN * NUM_STEPS] =')
iv512 = {n: array(l5, 'const word64 LSH512_IV%d[CV_WORD_LEN] =' % n) for n in (224, 256, 384, 512)}
sc512 = array(l5, 'const word64 LSH512_StepConstants[CONST_WORD_LEN * NUM_STEPS] =')
assert len(sc256) == 8 * 26 and len(sc512) == 8 * 28
assert all(len(v) == 16 for v in list(iv256.values()) + list(iv512.values()))
write('hash/lsh.def', 'LSH (KS X 3262), the Korean hash family.' + HAND + '\nThe step '
      'constants also follow from a rule (each step\'s eight words are the previous\nones plus '
      'themselves rotated left by 8), and so do the IVs (the compression of a zero block\nfrom '
      'the chaining value (word bits, output bits, 0, ...)); the test checks both.', [
    g.family('lsh', 'LSH-256 / LSH-512 (KS X 3262)', 'LSH-256', 'hash', 'KS X 3262',
             'Crypto++ lsh256.cpp and lsh512.cpp (IVs, StepConstants), ' + CPP),
    g.table('LSH-256 step constants', 32, sc256, 16),
    g.table('LSH-256-256 IV', 32, iv256[256]),
    g.table('LSH-256-224 IV', 32, iv256[224], algorithm='LSH-256-224'),
    g.table('LSH-512 step constants', 64, sc512, 16, algorithm='LSH-512'),
] + [g.table('LSH-512-%d IV' % n, 64, iv512[n], algorithm='LSH-512' if n == 512 else
             'LSH-512-%d' % n) for n in (512, 384, 256, 224)])
