"""One Scanner shared by several Python threads gives what serial scans give."""
import concurrent.futures
import threading

import tabscout
from conftest import dicts


def test_threads_scanning_concurrently_agree_with_serial_runs(real_files):
    scanner = tabscout.Scanner(min_confidence="low")
    datas = [p.read_bytes() for p in real_files]
    serial = [dicts(scanner.scan(p)) for p in real_files] + [dicts(scanner.scan(d)) for d in datas]
    assert all(serial)
    # Every input four times over, paths and buffers mixed, from four threads; a barrier
    # starts them together so the scans overlap.
    jobs = [(i, source) for _ in range(4) for i, source in enumerate(list(real_files) + datas)]
    barrier = threading.Barrier(4)

    def work(k):
        i, source = jobs[k]
        if k < 4:
            barrier.wait(timeout=30)
        return i, dicts(scanner.scan(source))

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(work, range(len(jobs))))
    for i, got in results:
        assert got == serial[i]


def test_scans_release_the_gil():
    # A scan of a stream that blocks in readinto() lets another thread scan meanwhile: the
    # blocked reader holds the GIL only inside readinto(), which waits here on an event.
    import io
    started, release = threading.Event(), threading.Event()

    class Waiting(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, b):
            started.set()
            release.wait(30)
            return 0

    scanner = tabscout.Scanner()
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        blocked = pool.submit(scanner.scan, Waiting())
        assert started.wait(30)
        # While that scan waits, this thread runs scans of its own: the engine is not locked.
        assert scanner.scan(bytes(1 << 20)) == []
        release.set()
        assert blocked.result(30) == []
