#!/usr/bin/env python3
"""Whole-process benchmark of the three scanner builds.

Builds a corpus on the fly (concatenated shared libraries of this machine, zero bytes,
random bytes, and a sparse file past 4 GiB), runs each build on each file several times and
prints, per build and file, the median and best wall time, the throughput, the peak resident
memory and the ratio to reading the file with `cat > /dev/null`. In the same run, for the
distance to the one-pass limit, `cat` and a one-byte `memchr` pass over the mapped file get
rows of their own.

    bench/run.py [--build build/release] [--corpus /tmp/tabscout-bench] [--runs 5]
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import time

MB = 1_000_000
MiB = 1 << 20


def make_corpus(folder):
    os.makedirs(folder, exist_ok=True)
    files = {}
    libs = os.path.join(folder, "libs.bin")
    if not os.path.exists(libs):
        with open(libs + ".tmp", "wb") as out:
            total = 0
            for lib in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/**/*.so*", recursive=True)):
                if total >= 400 * MB or not os.path.isfile(lib) or os.path.islink(lib):
                    continue
                with open(lib, "rb") as f:
                    data = f.read()
                out.write(data)
                total += len(data)
        os.rename(libs + ".tmp", libs)
    files["libs"] = libs
    zeros = os.path.join(folder, "zeros.bin")
    if not os.path.exists(zeros):
        with open(zeros, "wb") as out:
            out.truncate(512 * MiB)
    files["zeros"] = zeros
    rand = os.path.join(folder, "random.bin")
    if not os.path.exists(rand):
        with open(rand + ".tmp", "wb") as out:
            for _ in range(512):
                out.write(os.urandom(MiB))
        os.rename(rand + ".tmp", rand)
    files["random"] = rand
    sparse = os.path.join(folder, "sparse.bin")
    if not os.path.exists(sparse):
        with open(sparse, "wb") as out:
            out.truncate(5 * 1024 * MiB)
    files["sparse"] = sparse
    return files


def memchr_program(folder):
    """The one-byte memchr pass, compiled once into the corpus folder."""
    program = os.path.join(folder, "memchr_pass")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "memchr_pass.c")
    if not os.path.exists(program) or os.path.getmtime(program) < os.path.getmtime(source):
        subprocess.run(["cc", "-O2", "-o", program, source], check=True)
    return program


def timed(argv, env=None):
    """Wall time in seconds and peak RSS in KiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed with status {status}")
    return elapsed, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--corpus", default="/tmp/tabscout-bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--threads", type=int, default=2)

    parser.add_argument("--files", default="libs,zeros,random,sparse",
                        help="comma-separated subset of the corpus")
    args = parser.parse_args()

    files = make_corpus(args.corpus)
    memchr = memchr_program(args.corpus)
    env = dict(os.environ, OMP_NUM_THREADS=str(args.threads))
    print(f"{'build':<16} {'file':<7} {'size MB':>8} {'median s':>9} {'MB/s':>7} "
          f"{'best s':>7} {'MB/s':>6} {'peak RSS MiB':>13} {'x cat':>6}")

    def row(label, name, size, runs, cat):
        wall = statistics.median(r[0] for r in runs)
        best = min(r[0] for r in runs)
        rss = max(r[1] for r in runs) / 1024
        print(f"{label:<16} {name:<7} {size / MB:>8.0f} {wall:>9.3f} {size / MB / wall:>7.0f} "
              f"{best:>7.3f} {size / MB / best:>6.0f} {rss:>13.0f} {wall / cat:>6.1f}", flush=True)

    for name in args.files.split(","):
        path = files[name]
        size = os.path.getsize(path)
        for _ in range(2):  # warm the page cache
            timed(["cat", path])
        # On a shared machine other work only ever adds time: the best run shows the tool's
        # own cost, the median what a user typically sees.
        cat_runs = [timed(["sh", "-c", f"cat '{path}' > /dev/null"]) for _ in range(args.runs)]
        cat = statistics.median(r[0] for r in cat_runs)
        row("cat", name, size, cat_runs, cat)
        row("memchr", name, size, [timed([memchr, path]) for _ in range(args.runs)], cat)
        for build in ("tabscout-serial", "tabscout-quiet", "tabscout-trace"):
            binary = os.path.join(args.build, build)
            row(build, name, size, [timed([binary, path], env) for _ in range(args.runs)], cat)
    print(f"(OMP_NUM_THREADS={args.threads} for the parallel builds; "
          f"{args.runs} runs each; 'x cat' = wall time / wall time of cat > /dev/null)")


if __name__ == "__main__":
    main()
