#!/usr/bin/env python3
"""The cryptographic inventory of `tabscout --format cbom`, checked with independent tools:
every document validates against CycloneDX's published 1.6 JSON schema (with the SPDX and JSF
schemas it refers to, kept in tests/data/cyclonedx), and reads back to exactly the finds that
`tabscout --json` reports for the same inputs (those of cryptographic kinds), with each file's
SHA-256 as Python's hashlib computes it.

    cbom_test.py TABSCOUT
"""
import base64
import gzip
import hashlib
import io
import json
import math
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMAS = os.path.join(HERE, "..", "data", "cyclonedx")
TABSCOUT = None
NOT_ASSETS = {"checksum", "compression", "encoding"}
LIBRARY = os.path.realpath("/usr/lib/x86_64-linux-gnu/libgcrypt.so.20")


def load(name):
    # Kept as published, gzip-compressed.
    with gzip.open(os.path.join(SCHEMAS, name + ".gz"), "rt", encoding="utf-8") as f:
        return json.load(f)


def validator():
    import jsonschema
    schema = load("bom-1.6.SNAPSHOT.schema.json")
    others = {name: load(name) for name in ("spdx.SNAPSHOT.schema.json", "jsf-0.82.SNAPSHOT.schema.json")}
    try:  # jsonschema 4.18 and later
        import referencing
        import referencing.jsonschema
        registry = referencing.Registry().with_resources(
            (name, referencing.Resource.from_contents(s, default_specification=referencing.jsonschema.DRAFT7))
            for name, s in others.items())
        return jsonschema.Draft7Validator(schema, registry=registry, format_checker=jsonschema.FormatChecker())
    except ImportError:  # Debian 12's jsonschema 4.10
        resolver = jsonschema.RefResolver.from_schema(schema, store=others)
        return jsonschema.Draft7Validator(schema, resolver=resolver, format_checker=jsonschema.FormatChecker())


def run(args, cwd, env=None):
    return subprocess.run([TABSCOUT, "--no-progress"] + args, cwd=cwd, capture_output=True,
                          env=dict(os.environ, **(env or {})))


class Cbom(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.inputs = []
        if os.path.exists(LIBRARY):
            shutil.copy(LIBRARY, os.path.join(cls.dir, "libgcrypt.so"))
            cls.inputs.append("libgcrypt.so")
        # An archive with members: a library with tables, and a file with none.
        with open(os.path.join(cls.dir, "empty.bin"), "wb") as f:
            f.write(b"nothing to see" * 100)
        with tarfile.open(os.path.join(cls.dir, "bundle.tar.gz"), "w:gz") as tar:
            if os.path.exists(LIBRARY):
                tar.add(LIBRARY, arcname="lib/libgcrypt.so")
            tar.add(os.path.join(cls.dir, "empty.bin"), arcname="empty.bin")
        cls.inputs += ["bundle.tar.gz", "empty.bin", "missing.bin"]
        cls.validator = validator()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def document(self, inputs, env=None):
        r = run(["--format", "cbom", "-z"] + inputs, self.dir, env)
        self.assertEqual(r.stdout.count(b"\n"), 1)
        return r, json.loads(r.stdout)

    def test_documents_follow_the_schema(self):
        for inputs in (self.inputs, ["empty.bin"], ["missing.bin"]):
            r, doc = self.document(inputs)
            errors = ["%s at %s" % (e.message[:200], list(e.path)) for e in self.validator.iter_errors(doc)]
            self.assertEqual(errors, [], inputs)
            self.assertEqual(r.returncode, 2 if "missing.bin" in inputs else 1 if inputs == ["empty.bin"] else 0)

    def test_occurrences_are_the_finds_and_files_carry_their_hashes(self):
        _, doc = self.document(self.inputs)
        finds = set()
        for line in run(["--json", "-z"] + self.inputs, self.dir).stdout.decode().splitlines():
            o = json.loads(line)
            if o["type"] != "find" or o["kind"] in NOT_ASSETS:
                continue
            location = o["path"]["text"] + ("!" + o["member"]["text"] if "member" in o else "")
            finds.add((o["algorithm"], location, o["offset"], o["label"], o["confidence"]))
        occurrences = set()
        for c in doc["components"]:
            if c["type"] != "cryptographic-asset":
                continue
            self.assertEqual(c["bom-ref"], "crypto:" + c["name"])
            for o in c["evidence"]["occurrences"]:
                context = dict(part.split(": ", 1) for part in o["additionalContext"].split("; "))
                occurrences.add((c["name"], o["location"], o["offset"], context["label"], context["confidence"]))
                # Tables in data and constants in code (with their instruction set) told apart.
                self.assertIn(context["form"], ("table", "code"))
                self.assertEqual("architecture" in context, context["form"] == "code")
        self.assertEqual(occurrences, finds)
        if os.path.exists(LIBRARY):
            self.assertIn("AES", {f[0] for f in finds})
        files = {c["bom-ref"]: c for c in doc["components"] if c["type"] == "file"}
        expected = {"file:empty.bin", "file:bundle.tar.gz!empty.bin"}
        if os.path.exists(LIBRARY):
            expected |= {"file:libgcrypt.so", "file:bundle.tar.gz!lib/libgcrypt.so"}
            with open(LIBRARY, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            for ref in ("file:libgcrypt.so", "file:bundle.tar.gz!lib/libgcrypt.so"):
                self.assertEqual(files[ref]["hashes"], [{"alg": "SHA-256", "content": digest}])
        self.assertEqual(set(files), expected)
        # Each file depends on exactly the algorithms found in it.
        held = {}
        for name, location, *_ in finds:
            held.setdefault("file:" + location, set()).add("crypto:" + name)
        for d in doc["dependencies"]:
            self.assertEqual(set(d["dependsOn"]), held.get(d["ref"], set()), d["ref"])

    def test_quantum_exposure_is_counted(self):
        if not os.path.exists(LIBRARY):
            self.skipTest("no libgcrypt here")
        _, doc = self.document(["libgcrypt.so"])
        props = {p["name"]: int(p["value"]) for p in doc["metadata"]["properties"]}
        assets = {c["name"]: c for c in doc["components"] if c["type"] == "cryptographic-asset"}
        vulnerable = sum(len(c["evidence"]["occurrences"]) for c in assets.values()
                         if c["cryptoProperties"]["algorithmProperties"].get("nistQuantumSecurityLevel") == 0)
        weak = sum(len(c["evidence"]["occurrences"]) for c in assets.values()
                   if c["cryptoProperties"]["algorithmProperties"].get("classicalSecurityLevel", 128) < 128)
        self.assertEqual(props["tabscout:quantum-vulnerable-finds"], vulnerable)
        self.assertEqual(props["tabscout:below-128-bits-finds"], weak)
        self.assertGreater(weak, 0)  # DES, MD5 and Blowfish live in libgcrypt
        self.assertEqual(assets["AES"]["cryptoProperties"]["oid"], "2.16.840.1.101.3.4.1")

    def test_each_algorithm_carries_its_own_facts(self):
        # SHA-256's and SHA-384's starting words (fractional parts of the primes' square roots)
        # and xxHash32's primes, a few hundred bytes apart.
        primes = [n for n in range(2, 60) if all(n % d for d in range(2, n))]
        root = lambda p, bits: math.isqrt(p << (2 * bits)) & ((1 << bits) - 1)
        data = b"".join(root(p, 32).to_bytes(4, "little") for p in primes[:8]) + bytes(300)
        data += b"".join(root(p, 64).to_bytes(8, "little") for p in primes[8:16]) + bytes(300)
        data += b"".join(v.to_bytes(4, "little") for v in (0x9e3779b1, 0x85ebca77, 0xc2b2ae3d,
                                                            0x27d4eb2f, 0x165667b1))
        with open(os.path.join(self.dir, "words.bin"), "wb") as f:
            f.write(data)
        _, doc = self.document(["words.bin"])
        assets = {c["name"]: c for c in doc["components"] if c["type"] == "cryptographic-asset"}
        self.assertEqual(sorted(assets), ["SHA-256", "SHA-384"])  # xxHash is a checksum
        sha384 = assets["SHA-384"]["cryptoProperties"]
        self.assertEqual((sha384["oid"], sha384["algorithmProperties"]["classicalSecurityLevel"]),
                         ("2.16.840.1.101.3.4.2.2", 192))
        context = assets["SHA-256"]["evidence"]["occurrences"][0]["additionalContext"]
        self.assertIn("; shared with: BLAKE2s, BLAKE3", context)

    def test_the_same_inputs_give_the_same_document(self):
        env = {"SOURCE_DATE_EPOCH": "1700000000"}
        first = self.document(self.inputs, env)[0].stdout
        self.assertEqual(self.document(self.inputs, env)[0].stdout, first)
        self.assertEqual(run(["--format", "cbom", "-j1", "-z"] + self.inputs, self.dir, env).stdout, first)
        self.assertIn(b'"timestamp":"2023-11-14T22:13:20Z"', first)
        # Without it, a new serial number each time.
        a, b = self.document(["empty.bin"])[1], self.document(["empty.bin"])[1]
        self.assertNotEqual(a["serialNumber"], b["serialNumber"])

    def test_source_date_epoch_is_refused_unless_it_is_a_moment_the_schema_takes(self):
        # Decimal digits only, up to the last second of year 9999; refused before any scan.
        for value in ("abc", "-1", "1.5", "0x10", " 123", "+5", "123 ", "99999999999999999999", "253402300800"):
            r = run(["--format", "cbom", "empty.bin"], self.dir, {"SOURCE_DATE_EPOCH": value})
            self.assertEqual((r.returncode, r.stdout), (2, b""), value)
            self.assertTrue(r.stderr.startswith(b"tabscout: SOURCE_DATE_EPOCH='%s' is " % value.encode()), r.stderr)
        for value, timestamp in (("0", "1970-01-01T00:00:00Z"), ("253402300799", "9999-12-31T23:59:59Z"),
                                 ("0001700000000", "2023-11-14T22:13:20Z")):
            r, doc = self.document(["empty.bin"], {"SOURCE_DATE_EPOCH": value})
            self.assertEqual(doc["metadata"]["timestamp"], timestamp)
            self.assertEqual(list(self.validator.iter_errors(doc)), [], value)
        # Set but empty: as if unset.
        self.assertEqual(self.document(["empty.bin"], {"SOURCE_DATE_EPOCH": ""})[0].returncode, 1)
        # Without --format cbom the variable is not read.
        self.assertEqual(run(["empty.bin"], self.dir, {"SOURCE_DATE_EPOCH": "abc"}).returncode, 1)

    def test_every_unit_has_a_reference_of_its_own(self):
        # Inputs that name one file twice, members of one name (also nested), and names whose
        # printed forms meet: every document validates, each bom-ref is unique, and each
        # dependency names a file component.
        d = tempfile.mkdtemp(dir=self.dir)
        plain = bytes(range(256))  # no table
        with open(os.path.join(HERE, "..", "data", "reference", "aes_sbox.txt")) as f:
            sbox = bytes(int(x, 16) for line in f if not line.startswith("#") for x in line.split())
        os.makedirs(os.path.join(d, "dir"))
        for name, data in (("dir/a.bin", sbox), ("b.bin", plain)):
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)

        def member(tar, name, data):
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))

        inner = io.BytesIO()
        with tarfile.open(fileobj=inner, mode="w") as tar:
            member(tar, "x", sbox)
            member(tar, "x", plain)
        with tarfile.open(os.path.join(d, "same.tar"), "w") as tar:
            member(tar, "x", sbox)
            member(tar, "x", plain)
            member(tar, "x", sbox)
            member(tar, "in.tar", inner.getvalue())
            member(tar, "in.tar", inner.getvalue())
        # A file named as the archive's member is, and one named as a name that is no UTF-8
        # is printed.
        with open(os.path.join(d, "same.tar!x"), "wb") as f:
            f.write(sbox)
        raw = b"x\xff.bin"  # printed as its base64, which holds no "/"
        with open(os.path.join(d.encode(), raw), "wb") as f:
            f.write(sbox)
        with open(os.path.join(d, "base64:" + base64.b64encode(raw).decode()), "wb") as f:
            f.write(sbox)
        with open(os.path.join(d, "list"), "w") as f:
            f.write("b.bin\nb.bin\n")
        cases = (["dir/a.bin", "dir/a.bin"], ["dir", "dir/a.bin"], ["--files-from", "list"], ["same.tar"],
                 ["same.tar", "same.tar!x"], [raw, "base64:" + base64.b64encode(raw).decode()], ["."])
        for inputs in cases:
            r = subprocess.run([TABSCOUT, "--no-progress", "--format", "cbom", "-z"] + inputs, cwd=d,
                               capture_output=True)
            doc = json.loads(r.stdout)
            errors = ["%s at %s" % (e.message[:200], list(e.path)) for e in self.validator.iter_errors(doc)]
            self.assertEqual(errors, [], inputs)
            refs = [c["bom-ref"] for c in doc["components"]]
            self.assertEqual(len(refs), len(set(refs)), inputs)
            files = {c["bom-ref"] for c in doc["components"] if c["type"] == "file"}
            self.assertEqual([d["ref"] for d in doc["dependencies"] if d["ref"] not in files], [], inputs)
        # The same file read twice is one component; members of one name and other content
        # are each one.
        r = subprocess.run([TABSCOUT, "--no-progress", "--format", "cbom", "-z", "same.tar"], cwd=d,
                           capture_output=True)
        files = sorted(c["bom-ref"] for c in json.loads(r.stdout)["components"] if c["type"] == "file")
        self.assertEqual(files, ["file:same.tar!in.tar!x", "file:same.tar!in.tar!x#2",
                                 "file:same.tar!x", "file:same.tar!x#2"])


if __name__ == "__main__":
    TABSCOUT = os.path.abspath(sys.argv.pop(1))
    try:
        import jsonschema  # noqa: F401
    except ImportError:
        print("no jsonschema module: skipped")
        sys.exit(77)
    unittest.main()
