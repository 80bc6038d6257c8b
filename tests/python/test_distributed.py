"""The distributed run on a real Dask cluster (a dask-scheduler and dask-worker processes on
127.0.0.1, started here) against `tabscout` on the same inputs: the records, the per-file
summary and the CycloneDX document; a worker killed mid-task, a file that kills every worker,
an interrupted run resumed, contents scanned once, and shards merged."""
import contextlib
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import time
import zipfile

import pytest

distributed = pytest.importorskip("distributed")

from conftest import LIBDIR  # noqa: E402

HERE = pathlib.Path(__file__).parent
PRELOAD = HERE / "dask_faults.py"
EPOCH = {"SOURCE_DATE_EPOCH": "1700000000"}
LIBS = [LIBDIR / name for name in ("libz.so.1", "libnettle.so.8", "libgcrypt.so.20", "libarchive.so.13")]


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    """Real libraries, copies of them under other names, archives of them, a name that is
    not UTF-8, an empty file, and a list naming a file that is not there."""
    if not all(lib.exists() for lib in LIBS):
        pytest.skip("the Debian libraries of the corpus are missing")
    root = tmp_path_factory.mktemp("corpus")
    tree = root / "tree"
    (tree / "libs" / "again").mkdir(parents=True)
    (tree / "archives").mkdir()
    for lib in LIBS:
        shutil.copy(lib, tree / "libs" / lib.name)
    shutil.copy(LIBS[0], tree / "libs" / "again" / LIBS[0].name)
    shutil.copy(LIBS[1], tree / "libs" / "again" / "nettle-copy")
    shutil.copy(LIBS[0], os.path.join(os.fsencode(tree / "libs"), b"caf\xe9.so"))
    (tree / "libs" / "empty").write_bytes(b"")
    with tarfile.open(tree / "archives" / "libs.tar.gz", "w:gz") as tar:
        tar.add(LIBS[0], arcname="lib/libz.so.1")
        tar.add(LIBS[1], arcname="lib/libnettle.so.8")
    with zipfile.ZipFile(tree / "archives" / "gcrypt.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.write(LIBS[2], "libgcrypt.so.20")
    listed = root / "list"
    listed.write_text(f"{LIBS[0]}\n{root / 'not-there'}\n")
    return {"tree": tree, "list": listed, "args": ["-z", str(tree), "--files-from", str(listed)]}


def run_tabscout(tabscout_bin, *args, env=None):
    done = subprocess.run([tabscout_bin, "--no-progress", *map(str, args)], capture_output=True,
                          env={**os.environ, **(env or {})}, check=False)
    assert done.returncode in (0, 1, 2), done.stderr
    return done.stdout


def run_distributed(*args, env=None, check=True):
    done = subprocess.run([sys.executable, "-m", "tabscout.distributed", "--no-progress", *map(str, args)],
                          capture_output=True, env={**os.environ, **(env or {})}, check=False, timeout=300)
    if check:
        assert done.returncode in (0, 1, 2), done.stderr.decode()
    return done


def records(text, kinds=("find", "error")):
    """The lines of the kinds asked for, as a set of exact texts."""
    lines = [line for line in text.splitlines() if json.loads(line)["type"] in kinds]
    return lines


@contextlib.contextmanager
def dask_cluster(tmp_path, workers=2, nanny=False, env=None, worker_env=()):
    """A dask-scheduler and dask-worker processes on 127.0.0.1; yields the scheduler's address.
    `worker_env`: extra environment of each worker, one dict per worker."""
    file = tmp_path / "scheduler.json"
    environ = {**os.environ, **(env or {})}
    # A worker holds only the tasks it runs (as the local cluster has it).
    environ.setdefault("DASK_DISTRIBUTED__SCHEDULER__WORKER_SATURATION", "1.0")
    # Each in a process group of its own: a nanny's worker goes with it.
    processes = [subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                   "--scheduler-file", str(file)], env=environ, start_new_session=True,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        deadline = time.monotonic() + 60
        while not file.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        address = json.loads(file.read_text())["address"]
        for k in range(workers):
            extra = dict(worker_env[k]) if k < len(worker_env) else {}
            processes.append(subprocess.Popen(
                ["dask-worker", address, "--nthreads", "1", "--no-dashboard", "--name", f"w{k}",
                 "--nanny" if nanny else "--no-nanny", "--preload", str(PRELOAD)],
                env={**environ, **extra}, start_new_session=True, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(workers, timeout=60)
        yield address
    finally:
        # Nothing of theirs is kept: killed at once rather than waited for.
        for process in reversed(processes):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()


@pytest.fixture(scope="module")
def scan_log(tmp_path_factory):
    """Where the shared cluster's workers note each path they scan."""
    return tmp_path_factory.mktemp("log") / "scanned"


@pytest.fixture(scope="module")
def cluster(tmp_path_factory, scan_log):
    with dask_cluster(tmp_path_factory.mktemp("cluster"), env={"TABSCOUT_TEST_LOG": str(scan_log)}) as address:
        yield address


@pytest.fixture(scope="module")
def reference(tabscout_bin, corpus):
    """What tabscout writes for the corpus: records, summary objects and the document."""
    return {
        "json": run_tabscout(tabscout_bin, "--json", *corpus["args"]).decode(),
        "summary": run_tabscout(tabscout_bin, "-S", "--json", *corpus["args"]).decode(),
        "cbom": run_tabscout(tabscout_bin, "--format", "cbom", *corpus["args"], env=EPOCH),
    }


def assert_same_records(text, expected):
    got = records(text)
    assert sorted(got) == sorted(records(expected))
    assert len(got) == len(set(got)), "a record written twice"
    summary = json.loads(text.splitlines()[-1])
    want = json.loads(expected.splitlines()[-1])
    assert summary["type"] == "summary"
    assert {k: summary[k] for k in ("files", "bytes", "finds", "errors")} == \
        {k: want[k] for k in ("files", "bytes", "finds", "errors")}


def test_output_equals_tabscout(cluster, corpus, reference, tmp_path):
    """Records as sets, the summary objects as sets, the document byte for byte; tasks of a
    few files, so that the corpus is cut into several."""
    common = ["--scheduler", cluster, "--task-files", "3", *corpus["args"]]
    done = run_distributed("--json", *common)
    assert done.returncode == 2  # the listed file that is not there
    assert b"not-there: No such file or directory" in done.stderr
    assert_same_records(done.stdout.decode(), reference["json"])
    # Every file and member scanned has its record, with the SHA-256 of its bytes.
    files = [json.loads(line) for line in done.stdout.decode().splitlines() if '"type":"file"' in line]
    empty = [f for f in files if f["path"].get("text", "").endswith("/empty")]
    assert empty == [{"type": "file", "path": empty[0]["path"], "bytes": 0,
                      "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}]

    summary = run_distributed("-S", "--json", *common).stdout.decode()
    assert sorted(summary.splitlines()[:-1]) == sorted(reference["summary"].splitlines()[:-1])
    assert run_distributed("--format", "cbom", *common, env=EPOCH).stdout == reference["cbom"]


def test_selection_options_reach_the_workers(cluster, corpus, tabscout_bin):
    """The selection as tabscout takes it; --no-hashes leaves the file records' SHA-256 out."""
    args = ["--only", "sha2,crc-32", "--byte-order", "le", "--min-confidence", "high", str(corpus["tree"] / "libs")]
    done = run_distributed("--json", "--no-hashes", "--scheduler", cluster, *args)
    assert_same_records(done.stdout.decode(), run_tabscout(tabscout_bin, "--json", *args).decode())
    files = [json.loads(line) for line in done.stdout.decode().splitlines() if '"type":"file"' in line]
    assert len(files) == 8 and all(f["sha256"] is None for f in files)
    bad = run_distributed("--scheduler", cluster, "--only", "nosuchfamily", str(corpus["tree"]), check=False)
    assert bad.returncode == 2 and b"nosuchfamily" in bad.stderr


def test_killed_worker_changes_nothing(corpus, reference, tmp_path):
    """One of the two workers is killed (SIGKILL) as it begins its third file: its task runs
    again on the other, and each record is written once."""
    with dask_cluster(tmp_path, worker_env=[{"TABSCOUT_TEST_DIE_AFTER": "3"}]) as address:
        done = run_distributed("--json", "--scheduler", address, "--task-files", "2", *corpus["args"])
        with distributed.Client(address) as client:
            assert len(client.nthreads()) == 1  # the worker did die
    assert_same_records(done.stdout.decode(), reference["json"])


def test_file_that_kills_every_worker_ends_as_an_error(corpus, reference, tmp_path):
    """Workers under nannies (restarted after each death), the scheduler allowing no failure:
    the task holding the file fails, its files are run one by one, and the file alone ends as
    an error record; everything else is as tabscout writes it."""
    env = {"DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES": "0", "TABSCOUT_TEST_POISON": "gcrypt.zip"}
    with dask_cluster(tmp_path, nanny=True, env=env) as address:
        done = run_distributed("--json", "--scheduler", address, "--task-files", "4", *corpus["args"])
    got = done.stdout.decode()
    errors = [json.loads(line) for line in records(got, ("error",))]
    poisoned = [e for e in errors if e["path"]["text"].endswith("gcrypt.zip")]
    assert len(poisoned) == 1 and "failed each time it ran" in poisoned[0]["message"]
    expected = [line for line in records(reference["json"]) if "gcrypt.zip" not in line]
    assert sorted(line for line in records(got) if "gcrypt.zip" not in line) == sorted(expected)


def test_interrupted_run_resumes_without_writing_twice(corpus, reference, tmp_path):
    """SIGINT while tasks are in flight leaves whole records; --resume writes the rest, once.
    A last line cut short (a client killed mid-write) is dropped and its input scanned again."""
    output = tmp_path / "out.jsonl"
    with dask_cluster(tmp_path, env={"TABSCOUT_TEST_DELAY": "0.3"}) as address:
        args = ["--json", "--scheduler", address, "--task-files", "1", "-o", output, *corpus["args"]]
        client = subprocess.Popen([sys.executable, "-m", "tabscout.distributed", "--no-progress", *map(str, args)],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 120
        while (not output.exists() or output.read_bytes().count(b'"type":"file"') < 3) and time.monotonic() < deadline:
            time.sleep(0.05)
        client.send_signal(signal.SIGINT)
        _, err = client.communicate(timeout=60)
        assert client.returncode == 130, err
        partial = output.read_bytes()
        assert partial.endswith(b"\n") and b'"type":"summary"' not in partial
        for line in partial.splitlines():
            json.loads(line)
        # And a torn line behind them, as a kill would leave.
        output.write_bytes(partial + b'{"type":"find","path":{"te')
        run_distributed("--resume", *args)
    assert_same_records(output.read_text(), reference["json"])


def test_each_content_scanned_once(cluster, scan_log, corpus, reference):
    """--once: the copies of a library are scanned once and reported for every path; the
    records are those tabscout writes for every path."""
    scan_log.unlink(missing_ok=True)
    done = run_distributed("--json", "--once", "--scheduler", cluster, *corpus["args"])
    assert_same_records(done.stdout.decode(), reference["json"])
    scanned = scan_log.read_bytes().splitlines()
    assert len(scanned) == len(set(scanned))
    names = [os.path.basename(p) for p in scanned]
    # libz.so.1 is there three times (and in the list) and as caf\xe9.so; nettle twice.
    assert names.count(b"libz.so.1") + names.count(b"caf\xe9.so") == 1
    assert names.count(b"libnettle.so.8") + names.count(b"nettle-copy") == 1


def merge(*args):
    done = subprocess.run([sys.executable, "-m", "tabscout.merge", *map(str, args)], capture_output=True,
                          env={**os.environ, **EPOCH}, check=False)
    assert done.returncode in (0, 1, 2), done.stderr.decode()
    return done.stdout


def test_merged_shards_equal_one_run(cluster, corpus, reference, tabscout_bin, tmp_path):
    """Three partial runs (two of them overlapping: a file met twice counts once) merge into
    the summary and the document of one whole run; shards of plain `tabscout --json` merge
    into its summary too."""
    tree = corpus["tree"]
    parts = [["-z", tree / "libs"], ["-z", tree / "archives", tree / "libs" / "again"],
             ["-z", tree / "libs" / "again", "--files-from", corpus["list"]]]
    shards = []
    for k, part in enumerate(parts):
        shard = tmp_path / f"shard{k}.jsonl"
        run_distributed("--json", "--scheduler", cluster, "-o", shard, *part)
        shards.append(shard)
    assert merge("--format", "cbom", *shards) == reference["cbom"]
    summary = merge("-S", "--json", *shards).decode()
    assert sorted(summary.splitlines()[:-1]) == sorted(reference["summary"].splitlines()[:-1])
    # Deterministic: the shards in another order give the same bytes.
    text = merge("-S", *shards)
    assert merge("-S", *reversed(shards)) == text
    whole = run_tabscout(tabscout_bin, "-S", *corpus["args"])
    assert sorted(text.splitlines()) == sorted(whole.splitlines())
    plain = []
    for k, part in enumerate(parts):
        shard = tmp_path / f"plain{k}.jsonl"
        shard.write_bytes(run_tabscout(tabscout_bin, "--json", *part))
        plain.append(shard)
    assert merge("-S", "--json", *plain).decode().splitlines()[:-1] == summary.splitlines()[:-1]


def test_readme_example_runs_as_printed(tmp_path):
    """The README's example, on a cluster of this machine, prints what the README shows."""
    readme = (pathlib.Path(os.environ.get("TABSCOUT_SOURCE_DIR", HERE.parents[1])) / "README.md").read_text()
    block = re.search(r"```\n(\$ python3 -m tabscout\.distributed .*?)```", readme, re.S).group(1)
    command, *expected = block.splitlines()
    args = command.removeprefix("$ python3 -m tabscout.distributed ").split()
    if not all(os.path.exists(a) for a in args if a.startswith("/")):
        pytest.skip("the example's files are missing")
    done = run_distributed(*args)
    assert done.stdout.decode().splitlines() == expected
