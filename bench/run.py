#!/usr/bin/env python3
"""Whole-process benchmark of the three scanner builds, and of `tabscout` on one file with the
built-in catalogue and with a synthetic one five times its size (`tabscout x5 cat.`).

Builds a corpus on the fly (concatenated shared libraries of this machine, zero bytes,
random bytes, and a sparse file past 4 GiB), runs each build on each file several times and
prints, per build and file, the median and best wall time, the throughput, the peak resident
memory and the ratio to reading the file with `cat > /dev/null`. In the same run, for the
distance to the one-pass limit, `cat` and a one-byte `memchr` pass over the mapped file get
rows of their own.

    bench/run.py [--build build/release] [--corpus /tmp/tabscout-bench] [--runs 5]

With --front, the front end `tabscout` instead: a folder of thousands of real files scanned
by one process with one and two jobs against one `tabscout-serial` process per file (two at
a time, as `xargs -P2` runs them); the cost per file of thousands of tiny files against
starting /bin/true per file; and a tar.gz of libraries read with `-z` against `bsdtar -xOf`
piped into `tabscout -`.

    bench/run.py --front [--tree /usr/lib/x86_64-linux-gnu] [--runs 3]
"""
import argparse
import glob
import os
import shlex
import shutil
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


def synthetic_catalogue(folder, families=150):
    """Definitions of random tables of realistic sizes, about five times the built-in catalogue
    (29 families of about 90 tables and sets): what a catalogue that grew would cost the scan."""
    path = os.path.join(folder, f"synthetic-{families}.def")
    if os.path.exists(path):
        return path
    import random
    rng = random.Random(2026)
    lines = []
    for f in range(families):
        lines += [f"[family synthetic-{f}]", f'title = "synthetic family {f}"', f'algorithm = "S{f}"',
                  "kind = block-cipher"]
        for t in range(3):
            width = rng.choice((8, 16, 32, 32, 64))
            count = rng.choice((16, 64, 256, 256)) if width == 8 else rng.choice((8, 16, 64, 80, 256))
            entries = " ".join(hex(rng.getrandbits(width)) for _ in range(count))
            lines += [f'[table "table {t}"]', f"width = {width}", f"entries = {entries}",
                      f"min = {max(1, 16 // (width // 8))}"]
        if f % 3 == 0:
            members = " ".join(hex(rng.getrandbits(32)) for _ in range(4))
            lines += ['[set "constants"]', "width = 32", f"members = {members}", "span = 256"]
    with open(path + ".tmp", "w") as out:
        out.write("\n".join(lines) + "\n")
    os.rename(path + ".tmp", path)
    return path


def memchr_program(folder):
    """The one-byte memchr pass, compiled once into the corpus folder."""
    program = os.path.join(folder, "memchr_pass")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "memchr_pass.c")
    if not os.path.exists(program) or os.path.getmtime(program) < os.path.getmtime(source):
        subprocess.run(["cc", "-O2", "-o", program, source], check=True)
    return program


def machine():
    """The processor's model, the hypervisor if any, and the logical processors."""
    model, flags = "?", ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key.strip() == "model name" and model == "?":
                model = value.strip()
            if key.strip() == "flags" and not flags:
                flags = value
    virt = subprocess.run(["systemd-detect-virt"], capture_output=True, text=True).stdout.strip() \
        if shutil.which("systemd-detect-virt") else ""
    # systemd-detect-virt names a container before the machine under it; the processor's
    # hypervisor flag tells whether that machine is virtual.
    hypervisor = "yes" if " hypervisor" in flags else "no"
    wide = [name for name in ("avx512vbmi", "avx512bw", "avx2", "sha_ni") if f" {name}" in flags]
    return (f"{model}; {os.cpu_count()} processors; hypervisor: {hypervisor}; "
            f"systemd-detect-virt: {virt or '?'}; {' '.join(wide)}")


def chosen_paths(tabscout, path):
    """The input and probe paths `tabscout` chooses on this machine for the file (--stats)."""
    run = subprocess.run([tabscout, "--no-progress", "--stats", "-c", path], capture_output=True, text=True)
    for line in run.stderr.splitlines():
        if line.startswith("tabscout: input "):
            return line[len("tabscout: "):]
    return "?"


def scanner_families(tabscout):
    """The families of the scanner builds, as --only takes them."""
    import json
    listing = subprocess.run([tabscout, "--list", "--json"], capture_output=True, text=True, check=True).stdout
    return ",".join(f["name"] for f in map(json.loads, listing.splitlines()) if f.get("detector"))


def finds_file(folder, finds):
    """SHA-1's starting words `finds` times, with three random bytes after every ten copies."""
    path = os.path.join(folder, f"finds-{finds}.bin")
    if not os.path.exists(path):
        import struct
        words = struct.pack("<5I", 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0)
        with open(path + ".tmp", "wb") as out:
            for block in range(0, finds, 10_000):
                out.write(b"".join(words * 10 + os.urandom(3) for _ in range(min(10_000, finds - block) // 10)))
        os.rename(path + ".tmp", path)
    return path


def dense_finds(args):
    """Time per find and peak memory of files of 1 to 20 million finds: both stay flat."""
    os.makedirs(args.corpus, exist_ok=True)
    tabscout = os.path.join(args.build, "front", "tabscout")
    serial = os.path.join(args.build, "tabscout-serial")
    print(machine())
    print(f"{'build':<26} {'finds':>9} {'size MB':>8} {'median s':>9} {'us/find':>8} {'peak RSS MiB':>13}")
    for finds in (1_000_000, 2_000_000, 5_000_000, 10_000_000, 20_000_000):
        path = finds_file(args.corpus, finds)
        size = os.path.getsize(path)
        timed(["cat", path])
        for label, argv in (("tabscout-serial", [serial, path]), ("tabscout", [tabscout, "--no-progress", path]),
                            ("tabscout --json", [tabscout, "--no-progress", "--json", path])):
            runs = [timed(argv) for _ in range(args.runs)]
            wall = statistics.median(r[0] for r in runs)
            print(f"{label:<26} {finds:>9} {size / MB:>8.0f} {wall:>9.3f} {wall / finds * 1e6:>8.3f} "
                  f"{max(r[1] for r in runs) / 1024:>13.0f}", flush=True)
        os.remove(path)


def timed(argv, env=None, ok=(0,)):
    """Wall time in seconds and peak RSS in KiB of one run (of its largest process)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in ok:
        sys.exit(f"{argv} failed with status {status}")
    return elapsed, usage.ru_maxrss


def front_corpus(folder, tree):
    """Thousands of tiny files, and a tar.gz of about 200 MB of the tree's libraries."""
    tiny = os.path.join(folder, "tiny")
    if not os.path.isdir(tiny):
        os.makedirs(tiny + ".tmp", exist_ok=True)
        for k in range(2000):
            with open(os.path.join(tiny + ".tmp", f"f{k:04d}"), "wb") as out:
                out.write(os.urandom(64))
        os.rename(tiny + ".tmp", tiny)
    archive = os.path.join(folder, "libs.tar.gz")
    if not os.path.exists(archive):
        names, total = [], 0
        for lib in sorted(glob.glob(os.path.join(tree, "*.so*"))):
            if total >= 200 * MB or not os.path.isfile(lib) or os.path.islink(lib):
                continue
            names.append(os.path.relpath(lib, tree))
            total += os.path.getsize(lib)
        subprocess.run(["tar", "-czf", archive + ".tmp", "-C", tree] + names, check=True)
        os.rename(archive + ".tmp", archive)
    return tiny, archive


def tree_bytes(tree):
    """Files and bytes of the regular files below `tree`, links not followed (as both walk it)."""
    files = size = 0
    for root, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files += 1
                size += os.path.getsize(path)
    return files, size


def front(args):
    """The front end against one process per file, per-file overhead, and archives."""
    os.makedirs(args.corpus, exist_ok=True)
    tabscout = os.path.join(args.build, "front", "tabscout")
    serial = os.path.join(args.build, "tabscout-serial")
    tiny, archive = front_corpus(args.corpus, args.tree)
    found = (0, 1)  # tabscout: something found, or nothing
    print(f"{'case':<44} {'files':>6} {'size MB':>8} {'median s':>9} {'best s':>7} {'MB/s':>6} "
          f"{'us/file':>8} {'peak RSS MiB':>13}")

    def row(label, files, size, argv, ok=(0,), shell=False):
        command = ["sh", "-c", argv] if shell else argv
        runs = [timed(command, ok=ok) for _ in range(args.runs)]
        wall = statistics.median(r[0] for r in runs)
        best = min(r[0] for r in runs)
        rss = max(r[1] for r in runs) / 1024
        print(f"{label:<44} {files:>6} {size / MB:>8.0f} {wall:>9.3f} {best:>7.3f} {size / MB / wall:>6.0f} "
              f"{wall / files * 1e6:>8.0f} {rss:>13.0f}", flush=True)

    quoted = shlex.quote

    # A folder of real files; the first run warms the page cache.
    files, size = tree_bytes(args.tree)
    tree = quoted(args.tree)
    timed(["sh", "-c", f"find {tree} -type f -print0 | xargs -0 cat > /dev/null"])
    row("cat (find | xargs cat)", files, size, f"find {tree} -type f -print0 | xargs -0 cat > /dev/null",
        shell=True)
    row("tabscout -j1 DIR", files, size, [tabscout, "--no-progress", "-j1", args.tree], ok=found)
    row("tabscout -j2 DIR", files, size, [tabscout, "--no-progress", "-j2", args.tree], ok=found)
    # xargs exits with 123 when any scanner exits non-zero.
    row("find | xargs -P2 -n1 tabscout-serial", files, size,
        f"find {tree} -type f -print0 | xargs -0 -P2 -n1 {quoted(serial)}", ok=(0, 123), shell=True)

    # The cost of a file: 2000 files of 64 bytes.
    files, size = tree_bytes(tiny)
    timed(["sh", "-c", f"cat {quoted(tiny)}/* > /dev/null"])
    row("tiny: find | xargs -n1 /bin/true", files, size,
        f"find {quoted(tiny)} -type f -print0 | xargs -0 -n1 /bin/true", shell=True)
    row("tiny: tabscout -j1 DIR", files, size, [tabscout, "--no-progress", "-j1", tiny], ok=found)
    row("tiny: tabscout -j2 DIR", files, size, [tabscout, "--no-progress", "-j2", tiny], ok=found)
    row("tiny: find | xargs -n1 tabscout-serial", files, size,
        f"find {quoted(tiny)} -type f -print0 | xargs -0 -n1 {quoted(serial)}", shell=True)

    # An archive: members as libarchive streams them, against an extracting pipe. The size is
    # the decompressed bytes.
    listing = subprocess.run(["tar", "-tvzf", archive], capture_output=True, text=True, check=True).stdout
    members = [line.split() for line in listing.splitlines()]
    size = sum(int(fields[2]) for fields in members)
    files = len(members)
    timed(["cat", archive])
    row("archive: gzip -dc > /dev/null", files, size, f"gzip -dc {quoted(archive)} > /dev/null", shell=True)
    row("archive: tabscout -z ARCHIVE", files, size, [tabscout, "--no-progress", "-z", archive], ok=found)
    row("archive: bsdtar -xOf ARCHIVE | tabscout -", files, size,
        f"bsdtar -xOf {quoted(archive)} | {quoted(tabscout)} --no-progress -", ok=found, shell=True)
    print(f"({args.runs} runs each; sizes in MB of 10^6 bytes, decompressed for the archive; "
          f"us/file = median wall time / files; peak RSS of the largest process)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--corpus", default="/tmp/tabscout-bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--threads", type=int, default=2)

    parser.add_argument("--files", default="libs,zeros,random,sparse",
                        help="comma-separated subset of the corpus")
    parser.add_argument("--front", action="store_true",
                        help="benchmark the front end tabscout instead of the scanner builds")
    parser.add_argument("--tree", default="/usr/lib/x86_64-linux-gnu",
                        help="--front: the folder of real files to scan")
    parser.add_argument("--finds", action="store_true",
                        help="time per find of files of 1 to 20 million finds instead")
    args = parser.parse_args()
    if args.front:
        front(args)
        return
    if args.finds:
        dense_finds(args)
        return

    files = make_corpus(args.corpus)
    memchr = memchr_program(args.corpus)
    synthetic = synthetic_catalogue(args.corpus)
    env = dict(os.environ, OMP_NUM_THREADS=str(args.threads))
    print(machine())
    print(f"{'build':<16} {'file':<7} {'size MB':>8} {'median s':>9} {'MB/s':>7} "
          f"{'best s':>7} {'MB/s':>6} {'peak RSS MiB':>13} {'x cat':>6} {'x memchr':>8}")

    def row(label, name, size, runs, cat, memchr_wall=None):
        wall = statistics.median(r[0] for r in runs)
        best = min(r[0] for r in runs)
        rss = max(r[1] for r in runs) / 1024
        ratio = f"{wall / memchr_wall:>8.1f}" if memchr_wall else f"{'':>8}"
        print(f"{label:<16} {name:<7} {size / MB:>8.0f} {wall:>9.3f} {size / MB / wall:>7.0f} "
              f"{best:>7.3f} {size / MB / best:>6.0f} {rss:>13.0f} {wall / cat:>6.1f} {ratio}", flush=True)
        return wall

    # Start-up: a 4 KiB file, against starting /bin/true; many runs, since each takes a few ms.
    small = os.path.join(args.corpus, "small-4k.bin")
    if not os.path.exists(small):
        with open(files["libs"], "rb") as f, open(small, "wb") as out:
            out.write(f.read(4096))
    startup_runs = max(20, 4 * args.runs)
    true_runs = [timed(["/bin/true"]) for _ in range(startup_runs)]
    true_wall = statistics.median(r[0] for r in true_runs)
    for label, argv in [("/bin/true", ["/bin/true"])] + [
            (build, [os.path.join(args.build, build), small])
            for build in ("tabscout-serial", "tabscout-quiet", "tabscout-trace")] + [
            ("tabscout", [os.path.join(args.build, "front", "tabscout"), "--no-progress", small])]:
        runs = true_runs if label == "/bin/true" else [timed(argv, env, ok=(0, 1)) for _ in range(startup_runs)]
        wall = statistics.median(r[0] for r in runs)
        print(f"{label:<16} {'4 KiB':<7} {'':>8} {wall:>9.4f} {'':>7} {min(r[0] for r in runs):>7.4f} {'':>6} "
              f"{max(r[1] for r in runs) / 1024:>13.0f} {'+%.1f ms' % ((wall - true_wall) * 1e3):>9}", flush=True)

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
        mc = row("memchr", name, size, [timed([memchr, path]) for _ in range(args.runs)], cat)
        for build in ("tabscout-serial", "tabscout-quiet", "tabscout-trace"):
            binary = os.path.join(args.build, build)
            row(build, name, size, [timed([binary, path], env) for _ in range(args.runs)], cat, mc)
        # The front end with the built-in catalogue, with the scanner builds' families alone, and
        # with a catalogue five times larger; the paths it chose on this machine first.
        front_bin = os.path.join(args.build, "front", "tabscout")
        print(f"  tabscout chose: {chosen_paths(front_bin, path)}")
        tabscout = [front_bin, "--no-progress", "-j1"]
        builds_families = scanner_families(front_bin)
        found = (0, 1)
        row("tabscout", name, size, [timed(tabscout + [path], ok=found) for _ in range(args.runs)], cat, mc)
        row("tabscout builds'", name, size,
            [timed(tabscout + ["--only", builds_families, "--byte-order", "le", path], ok=found)
             for _ in range(args.runs)], cat, mc)
        row("tabscout x5 cat.", name, size,
            [timed(tabscout + ["--catalogue", synthetic, path], ok=found) for _ in range(args.runs)], cat, mc)
    print(f"(OMP_NUM_THREADS={args.threads} for the parallel builds; "
          f"{args.runs} runs each; 'x cat' = wall time / wall time of cat > /dev/null; "
          f"4 KiB rows: median of {startup_runs} runs, and the time over /bin/true's; "
          f"'tabscout builds'': --only the scanner builds' families, --byte-order le)")


if __name__ == "__main__":
    main()
