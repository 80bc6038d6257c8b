"""What the scripts that copy hand-kept tables out of crypto libraries' source code share:
reading a file of the unpacked sources, the numbers of a C initializer, and writing a
definition file of the catalogue."""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))


def reader(root):
    """A function that reads a file below `root` (the unpacked source packages) as text."""
    def read(path):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            return f.read()
    return read


def array(text, start):
    """The numbers of the C initializer that follows `start`, nested braces flattened (a
    wrapper such as W64LIT(...) is read as its number)."""
    i = text.index('{', text.index(start)) + 1
    depth, j = 1, i
    while depth:
        depth += {'{': 1, '}': -1}.get(text[j], 0)
        j += 1
    body = re.sub(r'/\*.*?\*/|//[^\n]*', '', text[i:j-1], flags=re.S)
    return [int(x, 16) if x[:2] in ('0x', '0X') else int(x, 10)
            for x in re.findall(r'\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\b', body)]


def write(rel, heading, sections):
    """Writes catalogue/REL: the heading as comment lines, then the sections; no line past 100
    columns."""
    text = '\n'.join('# ' + l if l else '#' for l in heading.split('\n'))
    text += '\n\n' + '\n\n'.join(s.render() for s in sections) + '\n'
    long_lines = [line for line in text.split('\n') if len(line) > 100]
    assert not long_lines, (rel, long_lines)
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
