#!/usr/bin/env python3
"""Writes the families defined in catalogue/ into the catalogue tables of README.md and
doc/tabscout.1, from what the built program lists (`tabscout --list --json`), so that the
documentation cannot drift from the definitions. The detectors' own families (the rows before)
are kept as written. A test compares both tables with the catalogue.

    scripts/catalogue_docs.py [build/release/front/tabscout]
"""
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def families(tabscout):
    out = subprocess.run([tabscout, "--list", "--json"], capture_output=True, text=True, check=True).stdout
    rows = [json.loads(line) for line in out.splitlines()]
    return [(n, f) for n, f in enumerate(rows) if not f["detector"]]


def roff(text):
    return text.replace("\\", "\\e").replace("-", "\\-").replace('"', '\\(dq')


def readme(defined):
    path = os.path.join(ROOT, "README.md")
    lines = open(path, encoding="utf-8").read().split("\n")
    start = lines.index("## What it finds")
    # The table's last row of a detector's own family, then the defined ones up to the blank line.
    end = next(k for k in range(start, len(lines)) if lines[k].startswith("| 28 |"))
    stop = next(k for k in range(end, len(lines)) if lines[k] == "")
    rows = [f"| {n} | {f['title']} | " + ", ".join(f"`{t['label']}`" for t in f["tables"]) + " |"
            for n, f in defined]
    lines[end + 1:stop] = rows
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


def manual(defined):
    path = os.path.join(ROOT, "doc", "tabscout.1")
    lines = open(path, encoding="utf-8").read().split("\n")
    first = next(k for k, line in enumerate(lines) if line.startswith('.BR "28 eccgfp"'))
    last = next(k for k in range(first, len(lines)) if lines[k].startswith(".SH "))
    # family 28's tag line and its labels, the last one written `.B`
    entry_end = next(k for k in range(first + 1, last) if lines[k].startswith('.B "')) + 1
    out = []
    for n, f in defined:
        out += [".TP", f'.BR "{n} {roff(f["name"])}" ": {roff(f["title"])}"']
        labels = [t["label"] for t in f["tables"]]
        out += [f'.BR "{roff(label)}" ,' for label in labels[:-1]] + [f'.B "{roff(labels[-1])}"']
    lines[entry_end:last] = out
    with open(path, "w", encoding="utf-8") as out_file:
        out_file.write("\n".join(lines))


def main():
    tabscout = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release", "front", "tabscout")
    defined = families(tabscout)
    readme(defined)
    manual(defined)


if __name__ == "__main__":
    main()
