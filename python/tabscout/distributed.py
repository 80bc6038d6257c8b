"""A tabscout run spread over a Dask cluster.

    python3 -m tabscout.distributed [--scheduler ADDRESS] [OPTIONS] PATH... [--files-from LIST]

The client walks the inputs as tabscout walks them and cuts the files into tasks (up to
--task-files files or --task-bytes bytes each). A worker compiles the selection once per
process and scans each file with tabscout's own runner, returning the JSON Lines records
`tabscout --json` writes for it, followed by one "file" record per file or member scanned
(its bytes and SHA-256). The client writes each input's records whole, as they arrive, to the
output (--json) or to the records file; the per-file summary (-S) and the CycloneDX document
(--format cbom) are then made from those records by tabscout.merge, the same code that
merges shards of separate runs.

Nothing lost, nothing twice: a task whose worker died is run again by the scheduler (up to
its allowed failures); a task that still fails is cut into tasks of one file, and a file
that fails alone becomes an error record. The client holds the records of the tasks in
flight only. Interrupted (Ctrl-C, SIGTERM), it ends after the block of records it is writing;
--resume reads what was written, drops a last block that may be incomplete, and scans only
the inputs not yet done.
"""

import argparse
import collections
import functools
import hashlib
import os
import shutil
import signal
import sqlite3
import sys
import tempfile
import time

from . import merge as _merge
from ._tabscout import _json_error, _json_name, _RecordScanner, _Walk

DEFAULT_TASK_FILES = 256
DEFAULT_TASK_BYTES = 256 << 20
SINGLE_RETRIES = 1


# --- on the workers ------------------------------------------------------------------------

@functools.lru_cache(maxsize=8)
def _scanner(options, hashes):
    """The selection compiled once per worker process, shared by its threads."""
    return _RecordScanner(list(options), hashes)


def _scan_one(scanner, path):
    return scanner.scan([path])[0]


def scan_task(options, paths, hashes=True):
    """The records of each path: [(path, records, files, bytes, finds, errors)]."""
    scanner = _scanner(tuple(options), hashes)
    return [_scan_one(scanner, path) for path in paths]


def hash_task(paths):
    """The SHA-256 of each file, or None where it cannot be read: [(path, hex or None)]."""
    out = []
    for path in paths:
        digest = hashlib.sha256()
        try:
            with open(path, "rb", buffering=0) as f:
                while chunk := f.read(1 << 20):
                    digest.update(chunk)
            out.append((path, digest.hexdigest()))
        except OSError:
            out.append((path, None))
    return out


# --- sizes and batches ----------------------------------------------------------------------

def parse_size(text):
    """"64M" -> 67108864: a number of bytes with K, M or G (powers of 1024)."""
    units = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
    text = text.strip()
    scale = units.get(text[-1:].lower(), 1)
    number = text[:-1] if scale != 1 else text
    if not number.isdigit() or int(number) == 0:
        raise argparse.ArgumentTypeError(f"not a size: {text!r}")
    return int(number) * scale


class Batch:
    """Files gathered into one task, up to a number of files or of bytes."""

    def __init__(self, files, size):
        self.limit_files, self.limit_bytes = files, size
        self.paths, self.bytes = [], 0

    def add(self, path, size):
        """True when the task is full."""
        self.paths.append(path)
        self.bytes += size or 0
        return len(self.paths) >= self.limit_files or self.bytes >= self.limit_bytes

    def take(self):
        paths, self.paths, self.bytes = self.paths, [], 0
        return paths


# --- what was written -----------------------------------------------------------------------

class Totals:
    def __init__(self):
        self.files = self.bytes = self.finds = self.errors = 0

    def add(self, files, size, finds, errors):
        self.files += files
        self.bytes += size
        self.finds += finds
        self.errors += errors


def resume_state(path):
    """What a records file already holds: (inputs done, totals). The file is cut back to its
    last whole input: a torn last line, the last input's block (it may lack records), and a
    summary record go."""
    done, totals = set(), Totals()
    if not os.path.exists(path):
        return done, totals
    with open(path, "r+b") as f:
        data = f.read()
        end = data.rfind(b"\n") + 1  # a torn last line goes
        lines = data[:end].splitlines(keepends=True)
        complete = bool(lines) and b'"type":"summary"' in lines[-1][:30]
        if complete:
            lines.pop()
        paths = [_merge.raw_name(_merge.json.loads(line)["path"]) for line in lines]
        if not complete and paths:
            last = paths[-1]
            while paths and paths[-1] == last:
                paths.pop()
                lines.pop()
        scanned = set()
        for line, input_path in zip(lines, paths):
            record = _merge.json.loads(line)
            done.add(input_path)
            if record["type"] == "find":
                totals.finds += 1
            elif record["type"] == "error":
                totals.errors += 1
            elif record["type"] == "file":
                totals.bytes += record["bytes"]
                scanned.add(input_path)
        totals.files = len(scanned)
        f.seek(sum(len(line) for line in lines))
        f.truncate()
    return done, totals


def repath(records, old, new):
    """An input's records, said of another path holding the same content."""
    before, after = b'"path":' + _json_name(old).encode() + b",", b'"path":' + _json_name(new).encode() + b","
    return b"".join(line.replace(before, after, 1) for line in records.splitlines(keepends=True))


def content_key(path, records):
    """(bytes, SHA-256) of a plain file's records: one file record, no member, no error."""
    key = None
    for line in records.splitlines():
        if line.startswith(b'{"type":"error"') or b'"member":' in line[:2000] and line.startswith(b'{"type":"file"'):
            return None
        if line.startswith(b'{"type":"file"'):
            record = _merge.json.loads(line)
            if key is not None or record["sha256"] is None:
                return None
            key = (record["bytes"], record["sha256"])
    return key


class Contents:
    """--once: each distinct content (size and SHA-256) is scanned once, and its records are
    written for every path that holds it. Kept on disk: memory does not grow with the corpus."""

    def __init__(self, folder):
        self.db = sqlite3.connect(os.path.join(folder, "contents.sqlite"))
        self.db.execute("create table content (size integer, sha256 text, path blob, records blob, counts text,"
                        " primary key (size, sha256))")
        self.sizes = collections.Counter()          # inputs met of each size
        self.unknown = collections.Counter()        # size -> scans in flight whose content is not known yet
        self.scanning = set()                       # contents being scanned
        self.by_key = collections.defaultdict(list)   # content -> inputs waiting for its scan
        self.by_size = collections.defaultdict(list)  # size -> inputs waiting for unknown scans of it
        self.known = {}                             # input -> its content, hashed before its scan

    def get(self, key):
        return self.db.execute("select path, records, counts from content where size = ? and sha256 = ?",
                               key).fetchone()

    def put(self, key, path, records, counts):
        self.db.execute("insert or ignore into content values (?, ?, ?, ?, ?)",
                        (*key, path, records, ",".join(map(str, counts))))


# --- the run ----------------------------------------------------------------------------------

class Interrupted(Exception):
    pass


class Progress:
    """Files and bytes done, the rate and the time left, on standard error when it is a terminal."""

    def __init__(self, enabled):
        self.enabled = enabled and sys.stderr.isatty()
        self.started = time.monotonic()
        self.drawn = 0.0
        self.files = self.bytes = 0
        self.total_files = self.total_bytes = 0
        self.walked = False

    def walk(self, size):
        self.total_files += 1
        self.total_bytes += size or 0

    def done(self, files, size):
        self.files += files
        self.bytes += size
        now = time.monotonic()
        if self.enabled and now - self.drawn >= 0.2 and now - self.started >= 1:
            self.drawn = now
            elapsed = now - self.started
            rate = self.bytes / elapsed
            line = f"{self.files}/{self.total_files}{'' if self.walked else '+'} files, {self.bytes / 2**30:.1f}/" \
                   f"{self.total_bytes / 2**30:.1f} GiB, {rate / 2**20:.1f} MiB/s"
            if self.walked and rate > 0:
                left = max(0, self.total_bytes - self.bytes) / rate
                line += f", {int(left) // 60}:{int(left) % 60:02d} left"
            sys.stderr.write("\r\x1b[K" + line)
            sys.stderr.flush()

    def finish(self):
        if self.enabled and self.drawn:
            sys.stderr.write("\r\x1b[K")
            sys.stderr.flush()


class Run:
    def __init__(self, client, args, selection, out, totals, done):
        from distributed import as_completed
        self.client, self.args, self.selection, self.out = client, args, tuple(selection), out
        self.totals, self.done = totals, done
        # The results come with the futures, fetched by the client's own thread while this one
        # writes: a result asked for once its task ended would cost a round trip each.
        self.pending = as_completed(with_results=True, raise_errors=False)
        self.in_flight = {}  # future -> (kind, [(path, size)])
        self.scans = Batch(args.task_files, args.task_bytes)
        self.hashes = Batch(args.task_files, args.task_bytes)
        self.sizes = {}  # path -> size, for the files in batches and tasks
        self.window = 2 * max(1, sum(client.nthreads().values())) + 2
        self.progress = Progress(not args.no_progress)
        self.folder = tempfile.mkdtemp(prefix="tabscout-")
        self.contents = Contents(self.folder) if args.once else None
        self.writing = False
        self.stop = False
        self.tries = collections.Counter()  # files given a task of their own again

    # Signals: a block of records is written whole; the stop comes after it.
    def on_signal(self, number, frame):
        if self.writing:
            self.stop = True
            return
        raise Interrupted()

    def write(self, block):
        self.writing = True
        try:
            self.out.write(block)
            self.out.flush()
        finally:
            self.writing = False
        if self.stop:
            raise Interrupted()

    def submit(self, kind, paths):
        if not paths:
            return
        if kind == "scan":
            future = self.client.submit(scan_task, self.selection, paths, not self.args.no_hashes, pure=False)
        else:
            future = self.client.submit(hash_task, paths, pure=False)
        self.in_flight[future] = (kind, paths)
        self.pending.add(future)

    def scan(self, path, size):
        self.sizes[path] = size
        if self.scans.add(path, size):
            self.submit("scan", self.scans.take())

    def flush(self):
        self.submit("scan", self.scans.take())
        self.submit("hash", self.hashes.take())

    def input(self, path, size):
        """A file of the walk."""
        self.progress.walk(size)
        contents = self.contents
        if contents is None or size is None:
            return self.scan(path, size)
        contents.sizes[size] += 1
        if contents.sizes[size] == 1:
            contents.unknown[size] += 1
            return self.scan(path, size)
        self.sizes[path] = size
        if self.hashes.add(path, size):
            self.submit("hash", self.hashes.take())

    def hashed(self, path, sha256):
        """--once: a file's content is known before its scan."""
        contents, size = self.contents, self.sizes[path]
        if sha256 is None:
            contents.unknown[size] += 1
            return self.scan(path, size)
        key = (size, sha256)
        if contents.get(key) is not None:
            return self.copy(path, key)
        if key in contents.scanning:
            return contents.by_key[key].append(path)
        if contents.unknown[size]:
            return contents.by_size[size].append((path, sha256))
        contents.scanning.add(key)
        contents.known[path] = key
        self.scan(path, size)

    def copy(self, path, key):
        first, records, counts = self.contents.get(key)
        self.sizes.pop(path, None)
        self.result(path, repath(records, first, path), *map(int, counts.split(",")))

    def scanned(self, path, records, counts):
        """--once: the content of a file scanned is kept for the other paths holding it."""
        contents, size = self.contents, self.sizes.get(path)
        key = contents.known.pop(path, None)
        if key is None and size is not None:
            contents.unknown[size] -= 1
        found = content_key(path, records)
        if found is not None and found[0] == size:
            contents.put(found, path, records, counts)
        if key is not None:
            contents.scanning.discard(key)
            for waiting in contents.by_key.pop(key, []):
                self.hashed(waiting, key[1])
        if size is not None and not contents.unknown[size]:
            for waiting, sha256 in contents.by_size.pop(size, []):
                self.hashed(waiting, sha256)

    def result(self, path, records, files, size, finds, errors):
        """Writes an input's records whole; its errors are also told on standard error."""
        self.write(records)
        if errors:
            for line in records.splitlines():
                if line.startswith(b'{"type":"error"'):
                    error = _merge.json.loads(line)
                    sys.stderr.buffer.write(_merge._error_line(
                        _merge.raw_name(error["path"]), _merge.raw_name(error.get("member")), error["message"]))
        self.totals.add(files, size, finds, errors)
        self.progress.done(files, size)

    def failed(self, exception, kind, paths):
        """A task that failed (its worker died each time it ran): its files one by one, then
        a file that fails alone as an error record."""
        if len(paths) > 1:
            for path in paths:
                self.submit(kind, [path])
            return
        path = paths[0]
        if kind == "hash":
            return self.hashed(path, None)
        # A task waiting on a worker that died counts as having failed there too: a file gets
        # one more task of its own before it is given up.
        self.tries[path] += 1
        if self.tries[path] <= SINGLE_RETRIES:
            return self.submit(kind, [path])
        del self.tries[path]
        message = f"not scanned: the scan failed each time it ran ({type(exception).__name__}: {exception})"
        self.sizes.pop(path, None)
        if self.contents is not None:
            self.scanned(path, b"", (0, 0, 0, 1))
        self.result(path, _json_error(path, None, message).encode(), 0, 0, 0, 1)

    def collect(self, done):
        future, results = done
        kind, paths = self.in_flight.pop(future)
        finished = future.status == "finished"
        future.release()
        if not finished:  # an error comes as (type, exception, traceback), a cancel as the exception
            return self.failed(results[1] if isinstance(results, tuple) else results, kind, paths)
        if kind == "hash":
            for path, sha256 in results:
                self.hashed(path, sha256)
            return
        for path, records, files, size, finds, errors in results:
            if self.contents is not None:
                self.scanned(path, records, (files, size, finds, errors))
            self.sizes.pop(path, None)
            self.result(path, records, files, size, finds, errors)

    def run(self, walk):
        for path, size, records in walk:
            if path in self.done:
                continue
            if records is not None:
                self.result(path, records, 0, 0, 0, 1)
                continue
            self.input(path, size)
            while len(self.in_flight) >= self.window:
                self.collect(next(self.pending))
        self.progress.walked = True
        self.flush()
        while self.in_flight:
            self.collect(next(self.pending))
            self.flush()
        self.progress.finish()

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m tabscout.distributed",
        description="Scans files on a Dask cluster as tabscout scans them on one machine.")
    parser.add_argument("paths", nargs="*", metavar="PATH", help="files and folders (folders are walked)")
    cluster = parser.add_argument_group("the cluster")
    cluster.add_argument("--scheduler", metavar="ADDRESS",
                         help="the Dask scheduler (tcp://HOST:8786); without it, a cluster on this machine")
    cluster.add_argument("--workers", type=int, default=None, metavar="N",
                         help="workers of the cluster on this machine (default: its cores)")
    cluster.add_argument("--threads", type=int, default=1, metavar="N", help="threads of each such worker (default 1)")
    cluster.add_argument("--task-files", type=int, default=DEFAULT_TASK_FILES, metavar="N",
                         help=f"files per task, at most (default {DEFAULT_TASK_FILES})")
    cluster.add_argument("--task-bytes", type=parse_size, default=DEFAULT_TASK_BYTES, metavar="SIZE",
                         help="bytes per task, at most, but one file (default 256M)")
    inputs = parser.add_argument_group("inputs and selection (as tabscout's)")
    inputs.add_argument("--files-from", metavar="LIST")
    inputs.add_argument("-0", "--null", action="store_true")
    inputs.add_argument("-L", "--follow", action="store_true")
    inputs.add_argument("-z", "--decompress", action="store_true")
    inputs.add_argument("-g", "--glob", action="append", default=[])
    inputs.add_argument("--iglob", action="append", default=[])
    inputs.add_argument("--max-filesize", metavar="SIZE")
    inputs.add_argument("--only", action="append", default=[], metavar="FAMILIES")
    inputs.add_argument("--skip", "--exclude", action="append", default=[], metavar="FAMILIES")
    inputs.add_argument("--byte-order", choices=("le", "be", "both"))
    inputs.add_argument("--min-confidence", choices=("low", "medium", "high"))
    output = parser.add_argument_group("output")
    _merge.output_options(output)
    output.add_argument("-o", "--output", metavar="FILE", help="write here rather than to standard output")
    output.add_argument("--records", metavar="FILE",
                        help="with -S or --format cbom: keep the JSON Lines records here (what --resume reads)")
    output.add_argument("--resume", action="store_true",
                        help="keep what the output (--json) or records file holds and scan only the rest")
    output.add_argument("--once", action="store_true",
                        help="scan each distinct content (size and SHA-256) once, reported for every path holding it")
    output.add_argument("--no-hashes", action="store_true",
                        help="no SHA-256 in the file records (a third less time; the document then has no hashes)")
    output.add_argument("--no-progress", action="store_true", help="no progress line on standard error")
    args = parser.parse_args(argv)
    cbom = args.format == "cbom"
    if cbom and (args.summary or args.json):
        parser.error("--format cbom takes neither --json nor -S")
    if args.resume and not (args.records if (cbom or args.summary) else args.output):
        parser.error("--resume needs the file to resume: -o FILE (JSON Lines) or --records FILE (-S, cbom)")
    if args.records and not (cbom or args.summary):
        parser.error("--records goes with -S or --format cbom; with JSON Lines the output is the records")
    if not args.paths and not args.files_from:
        parser.error("no input: name files, folders or --files-from LIST")
    if args.once and args.no_hashes:
        parser.error("--once needs the hashes: it takes no --no-hashes")
    if args.task_files < 1 or (args.workers is not None and args.workers < 1) or args.threads < 1:
        parser.error("--task-files, --workers and --threads take a positive number")
    return args


def selection_of(args):
    """The options of tabscout's that every worker scans with."""
    out = []
    for families in args.only:
        out += ["--only", families]
    for families in args.skip:
        out += ["--skip", families]
    for name, value in (("--byte-order", args.byte_order), ("--min-confidence", args.min_confidence),
                        ("--max-filesize", args.max_filesize)):
        if value:
            out += [name, value]
    for path in args.catalogue:
        out += ["--catalogue", os.path.abspath(path)]
    if args.decompress:
        out.append("-z")
    return out


def walk_of(args, selection):
    out = list(selection)
    if args.files_from:
        out += ["--files-from", args.files_from]
    if args.null:
        out.append("-0")
    if args.follow:
        out.append("-L")
    for glob in args.glob:
        out += ["--glob", glob]
    for glob in args.iglob:
        out += ["--iglob", glob]
    return out + ["--"] + args.paths


def start_client(args):
    """A client of the scheduler named, or of a cluster started on this machine."""
    import dask
    from distributed import Client, LocalCluster
    if args.scheduler:
        return Client(args.scheduler), None
    # Each worker a process of one thread by default: the scans release the GIL, but the
    # tasks' bookkeeping does not.
    # One task at a time on each worker thread: a worker that dies then takes only the tasks
    # it was running with it, and a file that kills workers is told from its neighbours.
    # No sampling profiler on the workers: it wakes every 10 ms for a dashboard not started.
    dask.config.set({"distributed.worker.daemon": False, "logging.distributed": "error",
                     "distributed.scheduler.worker-saturation": 1.0, "distributed.worker.profile.enabled": False})
    workers = args.workers or len(os.sched_getaffinity(0))
    cluster = LocalCluster(n_workers=workers, threads_per_worker=args.threads, processes=True,
                           dashboard_address=None, silence_logs=40)
    return Client(cluster), cluster


def main(argv=None):
    args = parse_arguments(argv)
    started = time.monotonic()
    cbom = args.format == "cbom"
    json_lines = args.json or args.format == "json" or not (cbom or args.summary)
    try:
        selection = selection_of(args)
        walk = _Walk(walk_of(args, selection))
        _RecordScanner(selection)  # a bad selection or catalogue is refused here, not by each worker
    except ValueError as error:
        sys.stderr.write(f"tabscout.distributed: {error}\n")
        return 2
    records_path = args.output if not (cbom or args.summary) else args.records
    done, totals = resume_state(records_path) if args.resume else (set(), Totals())
    scratch = None
    if records_path is None and not (json_lines and not args.summary):
        scratch = tempfile.NamedTemporaryFile(prefix="tabscout-records-", suffix=".jsonl", delete=False)
        records_path = scratch.name
    if records_path is None:
        records = sys.stdout.buffer
    else:
        records = open(records_path, "ab" if args.resume else "wb")
    client, cluster = start_client(args)
    run = Run(client, args, selection, records, totals, done)
    previous = {s: signal.signal(s, run.on_signal) for s in (signal.SIGINT, signal.SIGTERM)}
    status = None
    try:
        run.run(walk)
    except Interrupted:
        sys.stderr.write("tabscout.distributed: interrupted; the records written are whole (--resume goes on)\n")
        status = 130
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        run.progress.finish()
        run.close()
        client.close()
        if cluster is not None:
            cluster.close()
    if status is not None:
        records.flush()
        if scratch is not None:
            os.unlink(records_path)
        return status
    elapsed = time.monotonic() - started
    if records is sys.stdout.buffer or not (cbom or args.summary):
        if json_lines and not args.summary:
            records.write(_merge._json_summary(totals.files, totals.bytes, totals.finds, totals.errors,
                                               elapsed).encode())
        records.close() if records is not sys.stdout.buffer else records.flush()
        return 2 if totals.errors else (0 if totals.finds else 1)
    records.close()
    merged = _merge.Merge(args.catalogue, warn=lambda text: None)
    merged.add(_merge.read_records(records_path))
    merged.elapsed_s = elapsed
    out = open(args.output, "wb") if args.output else sys.stdout.buffer
    # The errors were told on standard error as they came.
    quiet = open(os.devnull, "wb")
    if cbom:
        merged.write_document(out, quiet, args.addresses)
    else:
        merged.write_summary(out, json_lines, quiet)
    quiet.close()
    out.flush()
    if out is not sys.stdout.buffer:
        out.close()
    if scratch is not None:
        os.unlink(records_path)
    return merged.status()


if __name__ == "__main__":
    # Run as tabscout.distributed, not __main__: the tasks are sent to the workers by name.
    from tabscout import distributed as _named
    sys.exit(_named.main())
