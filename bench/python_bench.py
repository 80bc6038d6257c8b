#!/usr/bin/python3
"""The Python module against the tabscout executable.

    python3 bench/python_bench.py [--build build/release] [--size-mb 500] [--runs 5] [--calls 100000]

Rows:
  - one file of about 500 MB made of this machine's shared libraries (real code and tables),
    page cache warm: `tabscout --json FILE` (the whole process), and Scanner.scan over an
    mmap of the file, over its path, and over the open file object (each the call alone);
  - many 4 KiB buffers: the time per Scanner.scan call, against one scan of all of them laid
    end to end; the difference per call is what a call costs beyond the scan itself (taking
    the buffer, releasing the GIL, a scanner from the pool, the engine's start of an input,
    the list of finds). An empty buffer's call shows the fixed part alone.

Medians of --runs runs; the machine's other load shows in the spread (min and max are printed).
"""
import argparse
import mmap
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]


def build_corpus(path, size):
    libs = sorted(p for p in pathlib.Path("/usr/lib/x86_64-linux-gnu").glob("*.so*")
                  if p.is_file() and not p.is_symlink())
    written = 0
    with open(path, "wb") as out:
        while written < size:
            for lib in libs:
                data = lib.read_bytes()[: size - written]
                out.write(data)
                written += len(data)
                if written >= size:
                    break


def timed(call, runs):
    times = []
    result = None
    for _ in range(runs):
        started = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - started)
    return times, result


def row(name, size_mb, times, extra=""):
    median = statistics.median(times)
    print(f"{name:<44} {size_mb:8.0f} {median:9.3f} {min(times):7.3f} {max(times):7.3f} "
          f"{size_mb / median:8.0f}  {extra}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--file", help="scan this file instead of building the corpus")
    parser.add_argument("--size-mb", type=int, default=500)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--calls", type=int, default=100_000)
    args = parser.parse_args()

    sys.path.insert(0, os.path.join(args.build, "python"))
    import tabscout
    executable = os.path.join(args.build, "front", "tabscout")

    with tempfile.TemporaryDirectory() as scratch:
        path = args.file
        if path is None:
            path = os.path.join(scratch, "corpus.bin")
            build_corpus(path, args.size_mb * 1_000_000)
        size_mb = os.path.getsize(path) / 1e6
        scanner = tabscout.Scanner()
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # page cache warm

        print(f"{'case':<44} {'size MB':>8} {'median s':>9} {'min s':>7} {'max s':>7} {'MB/s':>8}  finds")
        cli_times, done = timed(lambda: subprocess.run([executable, "--json", "--no-progress", path],
                                                       capture_output=True, check=False), args.runs)
        cli_finds = sum(1 for line in done.stdout.splitlines() if line.startswith(b'{"type":"find"'))
        row("tabscout --json FILE (process)", size_mb, cli_times, str(cli_finds))
        with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
            times, finds = timed(lambda: scanner.scan(mapped), args.runs)
            row("Scanner.scan(mmap)", size_mb, times,
                f"{len(finds)}  ({statistics.median(times) / statistics.median(cli_times) - 1:+.1%} against the process)")
        times, finds = timed(lambda: scanner.scan(path), args.runs)
        row("Scanner.scan(path)", size_mb, times, str(len(finds)))

        def file_object():
            with open(path, "rb", buffering=0) as f:
                return scanner.scan(f)
        times, finds = timed(file_object, args.runs)
        row("Scanner.scan(file object)", size_mb, times, str(len(finds)))

        # Many small buffers: 4 KiB slices of the corpus, each its own bytes object.
        with open(path, "rb") as f:
            blob = f.read(args.calls * 4096)
        calls = len(blob) // 4096
        buffers = [blob[i * 4096:(i + 1) * 4096] for i in range(calls)]
        small = scanner.scan

        def many():
            for buffer in buffers:
                small(buffer)
        many_times, _ = timed(many, args.runs)
        whole_times, _ = timed(lambda: scanner.scan(blob), args.runs)
        empty = b""

        def empties():
            for _ in range(calls):
                small(empty)
        empty_times, _ = timed(empties, args.runs)
        per_call = statistics.median(many_times) / calls * 1e6
        whole_per = statistics.median(whole_times) / calls * 1e6
        mb = len(blob) / 1e6
        print()
        print(f"{'4 KiB buffers':<44} {'calls':>8} {'median s':>9} {'min s':>7} {'max s':>7} {'us/call':>8}")
        print(f"{'Scanner.scan(4 KiB bytes), each':<44} {calls:8d} {statistics.median(many_times):9.3f} "
              f"{min(many_times):7.3f} {max(many_times):7.3f} {per_call:8.2f}")
        print(f"{'Scanner.scan of them end to end, once':<44} {calls:8d} {statistics.median(whole_times):9.3f} "
              f"{min(whole_times):7.3f} {max(whole_times):7.3f} {whole_per:8.2f}  ({mb:.0f} MB)")
        print(f"{'Scanner.scan(empty bytes), each':<44} {calls:8d} {statistics.median(empty_times):9.3f} "
              f"{min(empty_times):7.3f} {max(empty_times):7.3f} {statistics.median(empty_times) / calls * 1e6:8.2f}")
        print(f"cost per call above the scan itself: {per_call - whole_per:.2f} us")

        # The same without the families of constants held in code, whose pass starts anew
        # for every input: what is left is the binding's cost and the table scan's own start.
        code = [f["name"] for f in tabscout.catalogue() if any(t["label"].endswith(" in code") for t in f["tables"])]
        if code:
            tables_only = tabscout.Scanner(exclude=code).scan

            def many_tables():
                for buffer in buffers:
                    tables_only(buffer)
            tables_times, _ = timed(many_tables, args.runs)
            tables_whole, _ = timed(lambda: tables_only(blob), args.runs)
            per = statistics.median(tables_times) / calls * 1e6
            whole = statistics.median(tables_whole) / calls * 1e6
            print(f"{'the same, no code families: each':<44} {calls:8d} {statistics.median(tables_times):9.3f} "
                  f"{min(tables_times):7.3f} {max(tables_times):7.3f} {per:8.2f}")
            print(f"{'the same, no code families: end to end':<44} {calls:8d} {statistics.median(tables_whole):9.3f} "
                  f"{min(tables_whole):7.3f} {max(tables_whole):7.3f} {whole:8.2f}")
            print(f"cost per call above the scan itself, no code families: {per - whole:.2f} us")


if __name__ == "__main__":
    main()
