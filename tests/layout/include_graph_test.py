#!/usr/bin/env python3
"""scripts/include-graph.py on small trees: each kind of crossing it must refuse, and a tree
that keeps to the faces. The real tree is checked by the test that runs the script itself."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "include-graph.py")

# Every library with its face; the cases add files on top.
FACES = {
    "inputs/inputs.h": '#include "inputs/sources.h"\n',
    "inputs/sources.h": "",
    "executables/executables.h": "",
    "records/records.h": '#include "records/output.h"\n',
    "records/output.h": "",
    "front/front.h": '#include "records/records.h"\n#include "inputs/inputs.h"\n',
    "mapping/mapped_file.h": "",
}


def run(files, *options, without=()):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**FACES, **files}.items():
            if path in without:
                continue
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, *options, root], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


class IncludeGraph(unittest.TestCase):
    def test_faces_only_pass_and_the_graph_says_who_uses_whom(self):
        status, out, err = run({
            "python/module.cpp": '#include "inputs/inputs.h"\n#include <records/records.h>\n#include <archive.h>\n',
            "tests/front/x_test.cpp": '#include "front/front.h"\n',
            "front/main.cpp": '#include "front/front.h"\n#include "mapping/mapped_file.h"\n',
            "build/release/stale.cpp": '#include "records/output.h"\n',  # the build tree is not the source
        }, "--graph")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "executables:\nfront: inputs mapping records\ninputs:\nmapping:\nrecords:\n")

    def test_each_crossing_is_refused_with_its_place_and_the_face_to_use(self):
        cases = [
            ({"tests/front/x_test.cpp": '\n#include "records/output.h"\n'},
             "tests/front/x_test.cpp:2: includes records/output.h, private to records/ (use records/records.h)"),
            ({"python/m.cpp": '#  include <inputs/sources.h>\n'},
             "python/m.cpp:1: includes inputs/sources.h, private to inputs/ (use inputs/inputs.h)"),
            ({"front/runner.cpp": '#include "inputs/sources.h"\n'},
             "front/runner.cpp:1: includes inputs/sources.h, private to inputs/ (use inputs/inputs.h)"),
            ({"records/colour.h": '#include "front/front.h"\n'},
             "libraries use each other: front -> records -> front"),
            ({"inputs/walk.cpp": '#include "executables/executables.h"\n',
              "executables/elf.cpp": '#include "front/front.h"\n'},
             "libraries use each other: executables -> front -> inputs -> executables"),
        ]
        for files, message in cases:
            with self.subTest(message=message):
                status, _, err = run(files)
                self.assertEqual(status, 1)
                self.assertIn(message + "\n", err)

    def test_a_library_without_its_face_is_refused(self):
        status, _, err = run({"executables/elf.cpp": ""}, without={"executables/executables.h"})
        self.assertEqual(status, 1)
        self.assertEqual(err, "executables/ has no face header executables/executables.h\n")


if __name__ == "__main__":
    unittest.main()
