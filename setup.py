"""Builds the compiled part of the ombrisk package with the project's CMake.

The extension is configured for the Python that runs pip (its numpy and
pybind11), without the window, the tests or the benchmarks, and placed where
setuptools collects the package from. The version is the project's version
in CMakeLists.txt, the one ombrisk-batch --version prints.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*Ombrisk\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt names no project version")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        if shutil.which("cmake") is None:
            # pip installs the Python build requirements, never the tools.
            raise RuntimeError("building ombrisk needs CMake 3.22 or later and a C++20 compiler "
                               "on PATH (on Debian: apt-get install cmake g++ ninja-build)")
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DOMBRISK_PYTHON={sys.executable}", "-DOMBRISK_BUILD_UI=OFF",
            "-DOMBRISK_BUILD_TESTS=OFF", "-DOMBRISK_BUILD_BENCH=OFF",
        ]
        try:
            import pybind11  # under build isolation pybind11 comes from the index
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        if subprocess.run(["ninja", "--version"], capture_output=True).returncode == 0:
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(["cmake", "--build", str(build), "--target", "ombrisk_python", "-j", jobs],
                       check=True)
        built = next((build / "python" / "ombrisk").glob("_ombrisk*"))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("ombrisk._ombrisk")],
    cmdclass={"build_ext": CMakeBuild},
)
