"""The package as a Python user installs it: `pip install --no-build-isolation` of the source tree
into a fresh virtual environment on Debian's setuptools, wheel and pybind11 (no index: offline),
and the wheel it makes, installed into another environment that shares nothing with this
machine's site-packages and used from outside the tree. The CMake build the wheel runs shares
the compiler cache with build/release, so it compiles little after the tree's own build."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile

import pytest

SOURCE = pathlib.Path(os.environ.get("TABSCOUT_SOURCE_DIR") or pathlib.Path(__file__).resolve().parents[2])
# The interpreter whose packages (python3-setuptools, python3-wheel, python3-pybind11,
# python3-venv) the build uses.
PYTHON = "/usr/bin/python3"
# What the module may need from the machine it is copied to: libraries every Debian 12 with
# libarchive13 and libssl3 has.
SYSTEM_LIBRARIES = {"ld-linux-x86-64.so.2", "libarchive.so.13", "libcrypto.so.3", "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1",
                    "libc.so.6"}


def debian_python_has(*modules):
    return subprocess.run([PYTHON, "-c", "import " + ", ".join(modules)], capture_output=True).returncode == 0


pytestmark = pytest.mark.skipif(
    not os.path.exists(PYTHON) or not shutil.which("cmake")
    or not debian_python_has("setuptools", "wheel", "pybind11", "ensurepip", "pip"),
    reason="needs Debian's python3-setuptools, python3-wheel, python3-pybind11, python3-venv and python3-pip")


def run(*args, cwd, env):
    done = subprocess.run([str(a) for a in args], cwd=cwd, env=env, capture_output=True, text=True)
    assert done.returncode == 0, f"{args}:\n{done.stdout[-4000:]}\n{done.stderr[-4000:]}"
    return done.stdout


@pytest.fixture(scope="module")
def env():
    out = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME", "VIRTUAL_ENV")}
    out.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1")
    return out


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(tabscout VERSION ([0-9.]+)", text).group(1)


def test_pip_install_builds_a_wheel_that_works_elsewhere(tmp_path, env, tabscout_bin):
    version = project_version()
    target = next(p for p in ("/usr/lib/x86_64-linux-gnu/libz.so.1", tabscout_bin) if os.path.exists(p))
    expected = subprocess.run([tabscout_bin, "--no-progress", "--min-confidence", "low", target],
                              capture_output=True, text=True, check=True).stdout
    use = ("import sys, tabscout\n"
           "print(tabscout.__file__)\n"
           "print(tabscout.__version__)\n"
           "for find in tabscout.scan(sys.argv[1], min_confidence='low'):\n"
           "    print(find.report_line)\n")

    # As the README says: pip install in the source tree, into an environment that sees
    # Debian's build packages.
    built = tmp_path / "built"
    run(PYTHON, "-m", "venv", "--system-site-packages", built, cwd=tmp_path, env=env)
    run(built / "bin" / "python", "-m", "pip", "install", "--no-build-isolation", ".", cwd=SOURCE, env=env)
    where, said, *lines = run(built / "bin" / "python", "-c", use, target, cwd=tmp_path, env=env).splitlines()
    assert where.startswith(str(built / "lib")) and said == version
    assert "\n".join(lines) + "\n" == expected

    # The wheel, for another Debian 12 machine: this interpreter's tag, the package and the
    # module, which needs no library of the build tree (no RUNPATH) nor one the system lacks.
    run(built / "bin" / "python", "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", tmp_path / "dist",
        ".", cwd=SOURCE, env=env)
    tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    [wheel] = (tmp_path / "dist").glob("*.whl")
    assert wheel.name == f"tabscout-{version}-{tag}-{tag}-linux_x86_64.whl"
    with zipfile.ZipFile(wheel) as z:
        names = z.namelist()
        [module] = [n for n in names if n.startswith("tabscout/_tabscout.")]
        assert "tabscout/__init__.py" in names
        (tmp_path / "module.so").write_bytes(z.read(module))
    if shutil.which("readelf"):
        dynamic = run("readelf", "-dW", tmp_path / "module.so", cwd=tmp_path, env=env)
        assert "RUNPATH" not in dynamic and "RPATH" not in dynamic
        assert set(re.findall(r"Shared library: \[([^]]+)\]", dynamic)) <= SYSTEM_LIBRARIES

    # Installed from the wheel alone into an environment that sees none of the machine's
    # site-packages: what a user who copied the file has.
    elsewhere = tmp_path / "elsewhere"
    run(PYTHON, "-m", "venv", elsewhere, cwd=tmp_path, env=env)
    run(elsewhere / "bin" / "python", "-m", "pip", "install", wheel, cwd=tmp_path, env=env)
    where, said, *lines = run(elsewhere / "bin" / "python", "-c", use, target, cwd=tmp_path, env=env).splitlines()
    assert where.startswith(str(elsewhere / "lib")) and said == version
    assert "\n".join(lines) + "\n" == expected


def test_the_source_distribution_holds_what_the_build_reads(tmp_path, env):
    # `python3 -m build` makes the wheel from the source distribution: every folder CMake
    # configures has to be in it (MANIFEST.in).
    if subprocess.run([PYTHON, "-c", "import build"], capture_output=True).returncode != 0:
        pytest.skip("needs Debian's python3-build")
    run(PYTHON, "-m", "build", "--sdist", "--no-isolation", "--outdir", tmp_path, ".", cwd=SOURCE, env=env)
    [sdist] = tmp_path.glob("tabscout-*.tar.gz")
    assert sdist.name == f"tabscout-{project_version()}.tar.gz"
    with tarfile.open(sdist) as tar:
        tar.extractall(tmp_path)
    unpacked = tmp_path / sdist.name[:-len(".tar.gz")]
    run("cmake", "-S", unpacked, "-B", tmp_path / "configured", "-DCMAKE_BUILD_TYPE=Release",
        "-DTABSCOUT_BUILD_TESTS=OFF", "-DTABSCOUT_REQUIRE_PYTHON=ON", f"-DPython3_EXECUTABLE={PYTHON}",
        cwd=tmp_path, env=env)
