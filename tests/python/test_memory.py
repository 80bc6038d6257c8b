"""Memory stays bounded on a 2 GiB file object: the input is read in chunks through
readinto(), never held; and the offsets of tables across all those chunks are exact."""
import subprocess
import sys
import textwrap

CHILD = textwrap.dedent("""
    import io, resource, sys
    import tabscout
    from test_equivalence import aes_sbox

    SIZE, STEP = 2 << 30, (64 << 20) + 12345   # a table every ~64 MiB, at odd offsets
    SBOX = aes_sbox()
    BLOCK = bytes(1 << 20)

    class Generated(io.RawIOBase):
        # 2 GiB made up as they are read: zeros with an AES S-box every STEP bytes.
        def __init__(self):
            self.at = 0
        def readable(self):
            return True
        def readinto(self, b):
            n = min(len(b), SIZE - self.at, len(BLOCK))
            view = memoryview(b)[:n]
            view[:] = BLOCK[:n]
            first = -(-self.at // STEP) * STEP
            for table in range(first - STEP, self.at + n, STEP):
                for i, byte in enumerate(SBOX):
                    if self.at <= table + i < self.at + n:
                        view[table + i - self.at] = byte
            self.at += n
            return n

    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    finds = tabscout.Scanner(families="aes").scan(Generated())
    grown_mib = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024
    expected = list(range(0, SIZE - 256, STEP))
    assert [f.offset for f in finds] == expected, [f.offset for f in finds][:5]
    assert {f.label for f in finds} == {"AES S-box"}
    print(f"{len(finds)} finds, peak memory grew {grown_mib:.1f} MiB")
    sys.exit(0 if grown_mib < 64 else 1)
""")


def test_memory_stays_bounded_on_a_2_gib_file_object(tmp_path):
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here, os.environ.get("PYTHONPATH", "")]))
    done = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, env=env, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.startswith("32 finds")
