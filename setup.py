"""The vyr_package Python module for pip, built by the project's own CMake build.

`pip install --no-build-isolation .` and `pip wheel --no-build-isolation .` configure a CMake
build in build-pip/cmake (or $VYR_PYTHON_BUILD_DIR/cmake), build its _vyr_package target and
package the directory that target assembles: the extension, the pure-Python part, the version and
the type stubs.

The extension links a static libvyr_package: the wheel is then one self-contained module that
needs only the system's Cap'n Proto, with no second shared library to carry, to find through a
run path, or to be confused with an installed libvyr_package.so.0 of another version.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = pathlib.Path(__file__).resolve().parent
BUILD_DIR = pathlib.Path(os.environ.get("VYR_PYTHON_BUILD_DIR", SOURCE_DIR / "build-pip"))


def project_field(field):
    """VERSION or DESCRIPTION from CMakeLists.txt's project(), the one place they are written."""
    cmake_lists = (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    project = re.search(r"project\(vyr_package\b(.*?)\)", cmake_lists, re.S).group(1)
    value = re.search(field + r'\s+(?:"([^"]*)"|(\S+))', project)
    return value.group(1) or value.group(2)


class CMakeBuild(build_ext):
    """Builds the extension with CMake instead of compiling sources itself."""

    def build_extension(self, ext):
        cmake_dir = BUILD_DIR / "cmake"
        subprocess.check_call([
            "cmake", "-S", str(SOURCE_DIR), "-B", str(cmake_dir), "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_SHARED_LIBS=OFF", "-DVYR_BUILD_TESTS=OFF", "-DVYR_BUILD_TOOLS=OFF",
            "-DVYR_BUILD_PYTHON=ON", f"-DPython_EXECUTABLE={sys.executable}"])
        # CMake reads CMAKE_BUILD_PARALLEL_LEVEL itself; otherwise use every core.
        jobs = [] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else [f"-j{os.cpu_count() or 1}"]
        subprocess.check_call(
            ["cmake", "--build", str(cmake_dir), "--target", "_vyr_package", *jobs])
        package_dir = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        shutil.copytree(cmake_dir / "python" / "vyr_package", package_dir, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("__pycache__"))


setup(
    name="vyr_package",
    version=project_field("VERSION"),
    description=project_field("DESCRIPTION"),
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"pandas": ["pandas"]},
    packages=[],  # the package is the directory the CMake build assembles
    ext_modules=[Extension("vyr_package._vyr_package", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD_DIR)}, "egg_info": {"egg_base": str(BUILD_DIR)}},
    zip_safe=False,
)
