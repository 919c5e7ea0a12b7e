#!/usr/bin/env bash
# python_package_test.sh SOURCE_DIR SCRATCH_DIR PYTHON VERSION: pip builds the module from the
# source tree through the project's CMake build, as a wheel and directly, and installs each into a
# fresh virtual environment that sees the system's NumPy, with no package index. Installed, the
# module imports from any directory, carries the project's version and needs no libvyr_package
# beside it; pip uninstall leaves nothing behind.
set -euo pipefail
source=$1 scratch=$2 python=$3 version=$4
# The CMake build that pip drives stays between runs, so that a rerun rebuilds only what changed.
export VYR_PYTHON_BUILD_DIR=$scratch/pip-build CMAKE_BUILD_PARALLEL_LEVEL=2 PIP_ROOT_USER_ACTION=ignore
venv=$scratch/venv
rm -rf "$venv" "$scratch/wheels"
"$python" -m venv --system-site-packages "$venv"
pip=("$venv/bin/python" -m pip --no-cache-dir --disable-pip-version-check)
site=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')

pip_quietly() {  # pip_quietly ARGUMENTS...: runs pip, showing its output only when it fails
  "${pip[@]}" "$@" >"$scratch/pip.log" 2>&1 || { cat "$scratch/pip.log"; echo "FAILED: pip $*"; exit 1; }
}

check_installed() {  # check_installed HOW
  (cd / && "$venv/bin/python" "$source/tests/install/check_installed_module.py" "$version" \
    "$source/examples") || { echo "FAILED: the module installed by $1"; exit 1; }
  local dynamic
  dynamic=$(readelf -d "$site"/vyr_package/_vyr_package*.so)
  if grep -q 'NEEDED.*libvyr_package' <<<"$dynamic"; then
    echo "FAILED: the module installed by $1 needs a shared libvyr_package"
    exit 1
  fi
}

check_uninstalled() {
  pip_quietly uninstall -y vyr_package
  local leftovers
  leftovers=$(compgen -G "$site/vyr_package*" || true)
  [[ -z $leftovers ]] || { echo "FAILED: pip uninstall left $leftovers"; exit 1; }
}

pip_quietly wheel --no-build-isolation --no-index --no-deps -w "$scratch/wheels" "$source"
wheels=("$scratch"/wheels/vyr_package-"$version"-*.whl)
[[ -f ${wheels[0]} ]] || { echo "FAILED: no wheel of version $version in $scratch/wheels"; exit 1; }
pip_quietly install --no-index "${wheels[0]}"
check_installed "pip wheel, then pip install of the wheel"
check_uninstalled

pip_quietly install --no-build-isolation --no-index "$source"
check_installed "pip install of the source tree"
check_uninstalled
rm -rf "$venv" "$scratch/wheels"  # kept only when a check fails, for a look
