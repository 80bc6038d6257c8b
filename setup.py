"""Builds the extension tabscout._tabscout with the project's own CMake build, so the wheel holds
the module `cmake --build` makes: the engine, the inputs, executables and records libraries
compiled in, libarchive and libcrypto linked from the system. Everything else is in
pyproject.toml.

The CMake build folder is setuptools' build_temp (build/temp.* beside build/release), or
TABSCOUT_CMAKE_BUILD_DIR. ccache, where installed, serves it as it serves the tree's own
builds: the engine's sources compile to what build/release compiled, so they are taken from
the cache (with a CCACHE_BASEDIR holding the tree, the two folders being as deep as each
other, the generated sources too).
"""
import os
import pathlib
import re
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*tabscout\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        import pybind11  # python3-pybind11: its CMake package is the one used

        build = pathlib.Path(os.environ.get("TABSCOUT_CMAKE_BUILD_DIR") or self.build_temp).resolve()
        build.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release",
                        "-DTABSCOUT_BUILD_TESTS=OFF",
                        "-DTABSCOUT_REQUIRE_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"],
                       check=True, env=env)
        jobs = env.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "_tabscout", "-j", jobs], check=True, env=env)

        # The module CMake made for this interpreter, under the name this interpreter imports.
        built = build / "python" / "tabscout" / ("_tabscout" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not built.is_file():
            raise RuntimeError(f"the CMake build made no {built.name} in {built.parent}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


setup(
    version=project_version(),
    ext_modules=[Extension("tabscout._tabscout", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
