#!/usr/bin/env python3
"""Checks the include graph of the front end's libraries: every file outside a library includes
only its face, and no two libraries use each other, directly or through others.

    scripts/include-graph.py [ROOT]          exits 1 and names each offending include
    scripts/include-graph.py --graph [ROOT]  prints who uses whom, one "user: used..." a line

ROOT is the source tree (the one holding this script by default). Includes are read as the
build resolves them: relative to the tree's root, "folder/header.h".
"""

import os
import re
import sys

# Each library's folder and the one header other folders may include.
FACES = {
    "inputs": "inputs/inputs.h",
    "executables": "executables/executables.h",
    "records": "records/records.h",
    "front": "front/front.h",
    "mapping": "mapping/mapped_file.h",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
SKIPPED_FOLDERS = {"build", "node_modules", "__pycache__"}
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def sources(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and d not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def includes(root, relative):
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def library_of(path):
    head = path.split("/", 1)[0]
    return head if head in FACES and "/" in path else None


def check(root):
    """The offending includes (as messages) and the graph of library uses."""
    problems = []
    uses = {library: set() for library in FACES}
    for library, face in FACES.items():
        if os.path.isdir(os.path.join(root, library)) and not os.path.isfile(os.path.join(root, face)):
            problems.append(f"{library}/ has no face header {face}")
    for path in sources(root):
        user = library_of(path)
        for number, target in includes(root, path):
            used = library_of(target)
            if used is None or used == user:
                continue
            if target != FACES[used]:
                problems.append(f"{path}:{number}: includes {target}, private to {used}/ (use {FACES[used]})")
            if user is not None:
                uses[user].add(used)
    problems.extend(cycles(uses))
    return problems, uses


def cycles(uses):
    """A message per library that reaches itself through the libraries it uses."""
    found = []
    for start in sorted(uses):
        path, seen = [start], set()
        stack = [(start, iter(sorted(uses[start])))]
        while stack:
            _, following = stack[-1]
            step = next(following, None)
            if step is None:
                stack.pop()
                path.pop()
            elif step == start:
                found.append("libraries use each other: " + " -> ".join(path + [start]))
                break
            elif step not in seen:
                seen.add(step)
                path.append(step)
                stack.append((step, iter(sorted(uses[step]))))
    return found


def main(arguments):
    graph = "--graph" in arguments
    rest = [a for a in arguments if a != "--graph"]
    root = rest[0] if rest else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems, uses = check(root)
    if graph:
        for library in sorted(uses):
            print(f"{library}: {' '.join(sorted(uses[library]))}".rstrip())
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
