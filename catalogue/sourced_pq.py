#!/usr/bin/env python3
"""Copies the post-quantum topic's hand-kept tables (FrodoKEM's error-distribution CDFs, which
follow no rule: their designers fitted them to rounded Gaussians) out of Java and Go source
code, so that no table is typed by hand. Where a second library holds the same table, it must
agree, or nothing is written.

    sourced_pq.py DIR

DIR holds the unpacked Debian 12 source packages bouncycastle-1.72 (`apt-get source
bouncycastle`) and golang-github-cloudflare-circl-1.3.1 (or the binary package
golang-github-cloudflare-circl-dev unpacked there under that name: it ships the Go sources).
"""
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate as g  # noqa: E402
import gen_pq  # noqa: E402

S = os.path.join(sys.argv[1], "") if len(sys.argv) == 2 else sys.exit(__doc__)
BC = 'bouncycastle 1.72-2'
CIRCL = 'golang-github-cloudflare-circl 1.3.1-2'


def read(pattern):
    found = glob.glob(S + pattern, recursive=True)
    assert len(found) == 1, (pattern, found)
    with open(found[0], encoding='utf-8') as f:
        return f.read()


def numbers(text, start):
    """The numbers of the initializer in braces that follows `start`."""
    i = text.index('{', text.index(start)) + 1
    return [int(x) for x in re.findall(r'\d+', text[i:text.index('}', i)])]


BC_FILE = 'core/src/main/java/org/bouncycastle/pqc/crypto/frodo/FrodoParameters.java'
CIRCL_FILE = 'kem/frodo/frodo640shake/noise.go'
bc = read('bouncycastle-1.72/' + BC_FILE)
cdf = {n: numbers(bc, 'short[] cdf_table%d' % n) for n in (640, 976, 1344)}
go = read('golang-github-cloudflare-circl*/**/' + CIRCL_FILE)
assert numbers(go, 'var cdfTable') == cdf[640]
for table in cdf.values():  # a CDF of 15-bit samples: rising to 2^15 - 1
    assert table == sorted(set(table)) and table[-1] == 0x7FFF

LEVELS = {640: (1, 128), 976: (3, 192), 1344: (5, 256)}
sections = [gen_pq.family('frodokem', 'FrodoKEM error-distribution CDFs', 'FrodoKEM',
                          source='Bouncy Castle pqc/crypto/frodo/FrodoParameters.java, %s' % BC,
                          comment='cdf_table640, 976 and 1344 of that file; the first equals '
                                  'cdfTable of CIRCL\'s\nkem/frodo/frodo640shake/noise.go (%s), '
                                  'which has no other set.\nEach table names its parameter set, '
                                  'so the levels are the tables\' own.' % CIRCL)]
for n, table in cdf.items():
    level, bits = LEVELS[n]
    t = g.table('FrodoKEM-%d CDF' % n, 16, table, comment=None if n != 640 else
                'CDF_TABLE of each set: 2^15 times the probability of |e| <= i, less 1 (uint16, '
                'as C code\nholds them).')
    t.add('parameter_set', '"FrodoKEM-%d"' % n).add('security', bits).add('quantum_level', level)
    sections.append(t)

text = ('# FrodoKEM: the CDF tables its noise sampler reads.\n#\n# Hand-kept: these tables '
        'follow no rule; catalogue/sourced_pq.py copied them from the source\n# named below, '
        'never typed, and tests/catalogue/pq_test.py checks them.\n\n'
        + '\n\n'.join(s.render() for s in sections) + '\n')
assert all(len(line) <= 100 for line in text.split('\n'))
with open(os.path.join(HERE, 'public-key', 'frodokem.def'), 'w') as f:
    f.write(text)

# The source lines themselves, for the test to read the tables back from both libraries.
lines = ['# The lines of FrodoKEM\'s CDF tables in two libraries\' source, copied verbatim by',
         '# catalogue/sourced_pq.py; tests/catalogue/pq_test.py compares the definitions with',
         '# them.',
         '# %s %s' % (BC, BC_FILE)]
lines += [l.strip() for l in bc.split('\n') if re.search(r'short\[\] cdf_table\d+ ', l)]
lines += ['# %s %s' % (CIRCL, CIRCL_FILE)]
lines += [l.strip() for l in go.split('\n') if l.startswith('var cdfTable')]
assert len(lines) == 9, lines
with open(os.path.join(HERE, '..', 'tests', 'data', 'reference', 'frodo_cdf.txt'), 'w') as f:
    f.write('\n'.join(lines) + '\n')
