#!/usr/bin/python3
"""The distributed run against `tabscout -j2`, and what the client and the scheduler cost.

    python3 bench/distributed_bench.py [--build build/release] [--corpus /usr/lib/x86_64-linux-gnu] [--runs 3]

A cluster as on real hosts is started first (`dask-scheduler` and 2 `dask-worker --nthreads 1`
processes on 127.0.0.1; its start is not counted: it is paid once per cluster, not per run).
Each distributed row is run alternately with the `tabscout -j2` command doing the same work,
so that both meet the same load on a shared machine; a row gives the medians of --runs pairs:
wall seconds of each, the ratio of their speeds, and the CPU seconds each used (for the
distributed run: the client, the scheduler and the workers), which a busy machine disturbs
far less than wall time. Output goes to /dev/null, the page cache is warm.

  - `--json --no-hashes` against `tabscout --json`: the same work;
  - `--json` (file records with SHA-256, the default) against `tabscout --json`;
  - `--format cbom` against `tabscout --format cbom`: both hash every file;
  - one small file, against `tabscout` on it: the client's fixed cost (importing Dask,
    connecting, ending);
  - `--task-files 8`: the cost of a task, from the extra tasks;
  - `--workers 2`, starting its own cluster, start included;
and 1000 tasks doing nothing, submitted and collected from one client.
"""
import argparse
import json
import os
import pathlib
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
TICK = os.sysconf("SC_CLK_TCK")


def process_cpu(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, env, cluster=()):
    """(wall s, CPU s) of one run: its own and, for a distributed run, its cluster's."""
    before = children_cpu() + sum(process_cpu(p.pid) for p in cluster)
    start = time.monotonic()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    wall = time.monotonic() - start
    return wall, children_cpu() + sum(process_cpu(p.pid) for p in cluster) - before


class Cluster:
    """A dask-scheduler and worker processes on 127.0.0.1, as on separate hosts."""

    def __init__(self, workers, env):
        self.folder = tempfile.TemporaryDirectory()
        file = pathlib.Path(self.folder.name) / "scheduler.json"
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "start_new_session": True, "env": env}
        self.processes = [subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                            "--scheduler-file", str(file)], **quiet)]
        while not file.exists():
            time.sleep(0.1)
        time.sleep(0.5)  # written before it is whole
        self.address = json.loads(file.read_text())["address"]
        for _ in range(workers):
            self.processes.append(subprocess.Popen(["dask-worker", self.address, "--nthreads", "1", "--no-dashboard",
                                                    "--no-nanny"], **quiet))
        import distributed
        with distributed.Client(self.address) as client:
            client.wait_for_workers(workers)
            client.run(lambda: __import__("tabscout.distributed"))  # what a first run would import

    def close(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        self.folder.cleanup()


def noop(x):
    return x


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--corpus", default="/usr/lib/x86_64-linux-gnu")
    parser.add_argument("--small", default="/usr/lib/x86_64-linux-gnu/libz.so.1", help="the one small file")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    env = {**os.environ, "PYTHONPATH": str(build / "python"), "SOURCE_DATE_EPOCH": "1700000000",
           "DASK_DISTRIBUTED__SCHEDULER__WORKER_SATURATION": "1.0",
           "DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED": "False"}
    sys.path.insert(0, str(build / "python"))
    import distributed
    import tabscout._tabscout as module

    walked = [(path, size) for path, size, error in module._Walk(["--", args.corpus]) if error is None]
    files, size = len(walked), sum(s or 0 for _, s in walked)
    tabscout = [str(build / "front" / "tabscout"), "--no-progress", "-j2"]
    run = [sys.executable, "-m", "tabscout.distributed", "--no-progress"]
    timed(tabscout + ["--json", args.corpus], env)  # the page cache

    cluster = Cluster(2, env)
    on = ["--scheduler", cluster.address]
    pairs = [
        ("--json --no-hashes", run + on + ["--json", "--no-hashes", args.corpus], tabscout + ["--json", args.corpus]),
        ("--json (file hashes)", run + on + ["--json", args.corpus], tabscout + ["--json", args.corpus]),
        ("--format cbom", run + on + ["--format", "cbom", args.corpus], tabscout + ["--format", "cbom", args.corpus]),
        ("--json, tasks of 8 files", run + on + ["--json", "--task-files", "8", args.corpus],
         tabscout + ["--json", args.corpus]),
    ]
    rows = []
    try:
        for name, command, baseline in pairs:
            measured = [(timed(command, env, cluster.processes), timed(baseline, env)) for _ in range(args.runs)]
            rows.append((name, measured))
        # The client's fixed cost, next to the whole run it is taken from: the load changes
        # too much between rows on a shared machine.
        fixed = [(timed(run + on + ["--json", args.small], env, cluster.processes),
                  timed(tabscout + ["--json", args.small], env),
                  timed(run + on + ["--json", args.corpus], env, cluster.processes),
                  timed(tabscout + ["--json", args.corpus], env)) for _ in range(args.runs)]
        rows.insert(3, ("one small file (fixed cost)", [(f[0], f[1]) for f in fixed]))
        tasks = 1000
        with distributed.Client(cluster.address) as client:
            start = time.monotonic()
            for _ in distributed.as_completed([client.submit(noop, k, pure=False) for k in range(tasks)]):
                pass
            per_task = (time.monotonic() - start) / tasks
    finally:
        cluster.close()
    own = [(timed(run + ["--workers", "2", "--json", args.corpus], env), timed(tabscout + ["--json", args.corpus], env))
           for _ in range(args.runs)]
    rows.append(("--workers 2 (starts its cluster)", own))

    # The default tasks: by 256 files or 256 MiB.
    default_tasks, count, bytes_ = 0, 0, 0
    for _, file_size in walked:
        count, bytes_ = count + 1, bytes_ + (file_size or 0)
        if count >= 256 or bytes_ >= 256 << 20:
            default_tasks, count, bytes_ = default_tasks + 1, 0, 0
    default_tasks += 1 if count else 0

    load = os.getloadavg()[0]
    print(f"corpus: {args.corpus}, {files} files, {size / 2**30:.2f} GiB; medians of {args.runs} pairs, "
          f"each distributed run next to tabscout -j2 doing the same work; load average {load:.1f} on "
          f"{os.cpu_count()} cores at the end")
    print(f"{'distributed run':34} {'wall s':>7} {'tabscout s':>10} {'x speed':>7} {'CPU s':>6} {'tabscout CPU s':>14}")
    median = statistics.median
    for name, measured in rows:
        print(f"{name:34} {median(d[0] for d, _ in measured):7.2f} {median(t[0] for _, t in measured):10.2f} "
              f"{median(t[0] / d[0] for d, t in measured):7.2f} {median(d[1] for d, _ in measured):6.2f} "
              f"{median(t[1] for _, t in measured):14.2f}")
    whole = median(d[0] for d, _ in rows[1][1])
    small = median(d[0] for d, _ in rows[4][1])
    small_tasks = -(-files // 8)
    print(f"{'--json, the fixed cost left out':34} {median(f[2][0] - f[0][0] for f in fixed):7.2f} "
          f"{median(f[3][0] for f in fixed):10.2f} {median(f[3][0] / (f[2][0] - f[0][0]) for f in fixed):7.2f}")
    print(f"no-op tasks through the scheduler: {per_task * 1e3:.2f} ms each")
    print(f"a task beyond the default tasks: {(small - whole) / (small_tasks - default_tasks) * 1e3:.2f} ms "
          f"({default_tasks} default tasks, {small_tasks} of 8 files)")


if __name__ == "__main__":
    main()
