"""Merges JSON Lines shards into one per-file summary or one CycloneDX document.

    python3 -m tabscout.merge [-S [--json] | --format cbom] [--catalogue FILE]... SHARD...

A shard is what `tabscout --json` or `python3 -m tabscout.distributed --json` wrote, from any
run on any host. The summary and the document are made by tabscout's own writers, so a merge
of shards gives what one `tabscout -S` or `tabscout --format cbom` run over the same files
gives. A distributed run makes its summary and document through this same merge.

- Each file or archive member counts once: a member or file met again in a later shard (by
  path, and by content where the shards hold SHA-256s) is not counted twice; the first shard
  that holds it gives its finds. A file met with other content in a later shard is named on
  standard error, and the first is kept.
- Errors are kept, each (path, member, message) once.
- Order: files by path, compared name by name as tabscout walks a folder, then member.
- Shards written by the distributed run (or tabscout with file records) also hold one record
  per file scanned, with its size and SHA-256: the document then lists every file, with its
  hash. Shards of plain `tabscout --json` list the files with finds, without hashes.
- A shard's last line cut short (its writer stopped mid-write) is left out.

Memory: one small record per find and per file, as `tabscout --format cbom` holds.
"""

import argparse
import base64
import json
import sys

from ._tabscout import _RecordInventory, _error_line, _json_error, _json_summary


def raw_name(name):
    """A path or member as the records write it ({"text"} or {"bytes"}) as bytes; None stays."""
    if name is None:
        return None
    if "text" in name:
        return name["text"].encode("utf-8", "surrogateescape")
    return base64.b64decode(name["bytes"])


def read_records(path):
    """The records of one shard, one dict each; a torn last line is left out."""
    with open(path, "rb") as shard:
        for number, line in enumerate(shard, 1):
            if not line.endswith(b"\n"):
                return
            if not line.strip():
                continue
            try:
                yield json.loads(line)
            except ValueError as error:
                raise ValueError(f"{path}:{number}: not a JSON record: {error}") from None


def walk_order(key):
    """Files as tabscout walks a folder: name by name in byte order, then by member."""
    path, member = key
    return (path.split(b"/"), member is not None, member or b"")


def find_entry(record):
    """A find record as the inventory takes it."""
    return (record["offset"], record["family"], record["label"], record["byte_order"], record["confidence"],
            record.get("address"), record.get("section"), record.get("architecture"))


class Unit:
    __slots__ = ("finds", "sha256", "bytes", "recorded")

    def __init__(self):
        self.finds = []
        self.sha256 = None
        self.bytes = 0
        self.recorded = False  # a file record was met: it was scanned


class Merge:
    """The units and errors of any number of shards, each unit once."""

    def __init__(self, catalogues=(), warn=None):
        self.catalogues = tuple(catalogues)
        self.units = {}
        self.errors = {}
        self.elapsed_s = 0.0
        self.warn = warn or (lambda text: sys.stderr.write(text))

    def add(self, records):
        """Adds one shard's records (an iterable of dicts)."""
        given = set()  # the units this shard gives
        for record in records:
            kind = record.get("type")
            if kind == "summary":
                # The shards of one corpus ran side by side: the longest is the merge's time.
                self.elapsed_s = max(self.elapsed_s, record.get("elapsed_s") or 0.0)
                continue
            if kind not in ("find", "file", "error"):
                continue
            key = (raw_name(record["path"]), raw_name(record.get("member")))
            if kind == "error":
                self.errors.setdefault((key, record["message"]), None)
                continue
            unit = self.units.get(key)
            if unit is None:
                unit = self.units[key] = Unit()
                given.add(key)
            elif key not in given:
                if kind == "file" and unit.sha256 and record["sha256"] and record["sha256"] != unit.sha256:
                    self.warn(_error_line(key[0], key[1], "other content in a later shard; the first is kept")
                              .decode("utf-8", "replace"))
                continue
            if kind == "find":
                unit.finds.append(find_entry(record))
            else:
                unit.sha256 = record["sha256"]
                unit.bytes = record["bytes"]
                unit.recorded = True

    def add_files(self, paths):
        for path in paths:
            self.add(read_records(path))

    def summary(self):
        """(files, bytes, finds, errors), as tabscout's summary record counts them."""
        recorded = [key for key, unit in self.units.items() if unit.recorded]
        files = len({path for path, _ in (recorded or self.units)})
        return (files, sum(u.bytes for u in self.units.values()), sum(len(u.finds) for u in self.units.values()),
                len(self.errors))

    def status(self):
        """tabscout's exit status: 2 with errors, else 0 with finds, 1 without."""
        if self.errors:
            return 2
        return 0 if any(unit.finds for unit in self.units.values()) else 1

    def _in_order(self):
        """(key, unit or None, error message or None), in walk order, a unit before its errors."""
        items = [(walk_order(key), 0, key, unit, None) for key, unit in self.units.items()]
        items += [(walk_order(key), 1, key, None, message) for key, message in self.errors]
        items.sort(key=lambda item: (item[0], item[1]))
        for _, _, key, unit, message in items:
            yield key, unit, message

    def write_summary(self, out, json_lines, err):
        """-S: a line (or inventory object) per file with finds; errors as tabscout writes them."""
        inventory = _RecordInventory(self.catalogues)
        for (path, member), unit, message in self._in_order():
            if unit is not None:
                if unit.finds:
                    out.write(inventory.summary(path, member, unit.finds, json_lines))
            else:
                err.write(_error_line(path, member, message))
                if json_lines:
                    out.write(_json_error(path, member, message).encode())
        if json_lines:
            out.write(_json_summary(*self.summary(), self.elapsed_s).encode())

    def write_document(self, out, err, addresses=False):
        """--format cbom: one CycloneDX document; errors on standard error. As tabscout's, its
        occurrences name addresses and sections with --addresses only."""
        inventory = _RecordInventory(self.catalogues)
        for (path, member), unit, message in self._in_order():
            if unit is not None:
                finds = unit.finds if addresses else [find[:5] + (None, None) + find[7:] for find in unit.finds]
                inventory.add(path, member, unit.sha256, finds)
            else:
                err.write(_error_line(path, member, message))
        out.write(inventory.document())


def output_options(parser):
    """The output options the merge and the distributed run share."""
    parser.add_argument("-S", "--summary", action="store_true",
                        help="one line per file or member with finds: the algorithms found")
    parser.add_argument("--json", action="store_true", help="JSON Lines (with -S: one inventory object per file)")
    parser.add_argument("--format", choices=("json", "cbom"), help="json: as --json; cbom: one CycloneDX 1.6 document")
    parser.add_argument("--addresses", action="store_true",
                        help="with --format cbom: the occurrences' addresses and sections, as tabscout's --addresses")
    parser.add_argument("--catalogue", action="append", default=[], metavar="FILE",
                        help="definition files the records were made with, as tabscout's --catalogue")


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m tabscout.merge",
        description="Merges JSON Lines shards of tabscout runs into one summary or one CycloneDX document.")
    output_options(parser)
    parser.add_argument("shards", nargs="+", metavar="SHARD", help="JSON Lines files")
    args = parser.parse_args(argv)
    cbom = args.format == "cbom"
    if cbom and (args.summary or args.json):
        parser.error("--format cbom takes neither --json nor -S")
    if not cbom and not args.summary:
        parser.error("choose -S (the per-file summary) or --format cbom")
    merge = Merge(args.catalogue)
    try:
        merge.add_files(args.shards)
    except (OSError, ValueError) as error:
        sys.stderr.write(f"tabscout.merge: {error}\n")
        return 2
    out = sys.stdout.buffer
    if cbom:
        merge.write_document(out, sys.stderr.buffer, args.addresses)
    else:
        merge.write_summary(out, args.json or args.format == "json", sys.stderr.buffer)
    out.flush()
    return merge.status()


if __name__ == "__main__":
    sys.exit(main())
