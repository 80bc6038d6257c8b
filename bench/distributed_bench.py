#!/usr/bin/python3
"""The distributed run against `tabscout -j2`, and what the scheduler costs per task and file.

    python3 bench/distributed_bench.py [--build build/release] [--corpus /usr/lib/x86_64-linux-gnu] [--runs 3]

Rows (page cache warm, medians of --runs runs, JSON Lines to /dev/null):
  - `tabscout -j2 --json CORPUS`;
  - `python3 -m tabscout.distributed --json --scheduler ADDRESS CORPUS` on a running local
    cluster of 2 worker processes of 1 thread each (the cluster's start is not counted: it is
    paid once per cluster, not per run), with the default tasks, with tasks of 8 files, and without the file hashes;
  - the same command starting its own cluster of 2 workers (`--workers 2`), start included;
  - 1000 tasks that do nothing, submitted and collected as the run does: the scheduler's and
    the client's cost per task.
The cost per file is the distributed run's time beyond tabscout's, over the files; the cost
per task, the 8-file-tasks run's time beyond the default run's, over the extra tasks.
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]


def timed(command, env, runs):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
        times.append(time.monotonic() - start)
    return statistics.median(times), min(times), max(times)


def noop(x):
    return x


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--corpus", default="/usr/lib/x86_64-linux-gnu")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    env = {**os.environ, "PYTHONPATH": str(build / "python")}
    sys.path.insert(0, str(build / "python"))
    import distributed
    import tabscout._tabscout as module

    files = sum(1 for path, size, error in module._Walk(["--", args.corpus]) if error is None)
    size = sum(size or 0 for path, size, error in module._Walk(["--", args.corpus]) if error is None)
    tabscout = [str(build / "front" / "tabscout"), "--no-progress", "--json", "-j2", args.corpus]
    run = [sys.executable, "-m", "tabscout.distributed", "--no-progress", "--json"]
    timed(tabscout, env, 1)  # the page cache

    rows = [("tabscout -j2 --json", timed(tabscout, env, args.runs), None)]
    import dask
    dask.config.set({"distributed.scheduler.worker-saturation": 1.0})
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        address = cluster.scheduler_address
        default_tasks = None
        rows.append(("distributed, running cluster of 2", timed(run + ["--scheduler", address, args.corpus], env,
                                                                 args.runs), None))
        rows.append(("distributed, tasks of 8 files", timed(run + ["--scheduler", address, "--task-files", "8",
                                                                  args.corpus], env, args.runs), None))
        rows.append(("distributed --no-hashes, running cluster", timed(run + ["--scheduler", address, "--no-hashes",
                                                                             args.corpus], env, args.runs), None))
        tasks = 1000
        start = time.monotonic()
        pending = distributed.as_completed([client.submit(noop, k, pure=False) for k in range(tasks)])
        for future in pending:
            future.result()
        per_task = (time.monotonic() - start) / tasks
    rows.append(("distributed --workers 2 (starts its cluster)", timed(run + ["--workers", "2", args.corpus], env,
                                                                       args.runs), None))

    # The default tasks: by 256 files or 256 MiB.
    default_tasks = 0
    count = bytes_ = 0
    for path, file_size, error in module._Walk(["--", args.corpus]):
        if error is not None:
            continue
        count += 1
        bytes_ += file_size or 0
        if count >= 256 or bytes_ >= 256 << 20:
            default_tasks, count, bytes_ = default_tasks + 1, 0, 0
    default_tasks += 1 if count else 0

    print(f"corpus: {args.corpus}, {files} files, {size / 2**30:.2f} GiB; medians of {args.runs} runs")
    print(f"{'case':48} {'median s':>9} {'min s':>7} {'max s':>7} {'MB/s':>7} {'x tabscout':>10}")
    base = rows[0][1][0]
    for name, (median, low, high), _ in rows:
        print(f"{name:48} {median:9.2f} {low:7.2f} {high:7.2f} {size / median / 1e6:7.0f} {base / median:10.2f}")
    running = rows[1][1][0]
    small = rows[2][1][0]
    small_tasks = -(-files // 8)
    print(f"{'no-op tasks through the scheduler, each':48} {per_task * 1e3:9.2f} ms")
    print(f"{'per file beyond tabscout -j2':48} {(running - base) / files * 1e3:9.2f} ms")
    print(f"{'per task beyond the default tasks':48} {(small - running) / (small_tasks - default_tasks) * 1e3:9.2f} ms"
          f"  ({default_tasks} default tasks, {small_tasks} of 8 files)")


if __name__ == "__main__":
    main()
