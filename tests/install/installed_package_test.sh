#!/usr/bin/env bash
# installed_package_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR VERSION LIBDIR CXX [LINK_FLAGS]: the
# build, installed into a fresh prefix that is then moved elsewhere, works for someone who has only
# that tree: the installed tool runs, and a consumer (tests/find_package/main.cpp) builds and runs
# through find_package, with CMake setting no language standard, and through pkg-config with plain
# compiler flags. Each step runs in a clean environment, so nothing points into the build tree.
set -euo pipefail
build=$1 source=$2 scratch=$3 version=$4 libdir=$5 cxx=$6 link_flags=${7:-}
rm -rf "$scratch" && mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"
prefix=$scratch/moved
consumer=$source/tests/find_package

clean() { env -i PATH=/usr/bin:/bin HOME="$scratch" "$@"; }

expect_output() {  # expect_output DESCRIPTION EXPECTED COMMAND...: COMMAND succeeds, printing EXPECTED
  local description=$1 expected=$2 output
  shift 2
  if ! output=$(clean "$@" 2>&1) || [[ $output != *"$expected"* ]]; then
    echo "FAILED: $description: expected '$expected', got: $output"
    exit 1
  fi
}

expect_output "installed tool's version" "vyr-package $version" "$prefix/bin/vyr-package" --version
expect_output "installed tool converting the example" "" \
  "$prefix/bin/vyr-package" from-json "$source/examples/package.json" -o "$scratch/example.vpkg"
expect_output "installed tool validating it" "" "$prefix/bin/vyr-package" validate "$scratch/example.vpkg"

# The two consumers build at once.
clean cmake -S "$consumer" -B "$scratch/find_package" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >"$scratch/find_package.log" 2>&1 &&
  clean cmake --build "$scratch/find_package" -j2 >>"$scratch/find_package.log" 2>&1 &
find_package_build=$!
pc_dir=$prefix/$libdir/pkgconfig
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs vyr_package)
run_path=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir vyr_package)
# shellcheck disable=SC2086  # the flags are words
clean "$cxx" -std=c++20 "$consumer/main.cpp" $flags -Wl,-rpath,"$run_path" $link_flags \
  -o "$scratch/pkg_config_consumer" || { echo "FAILED: building with pkg-config's flags: $flags"; exit 1; }
wait "$find_package_build" || { cat "$scratch/find_package.log"; echo "FAILED: building with find_package"; exit 1; }

expect_output "find_package consumer" "vyr_package $version " "$scratch/find_package/find_package_test"
expect_output "pkg-config consumer" "vyr_package $version " "$scratch/pkg_config_consumer"
rm -rf "$scratch"  # kept only when a check fails, for a look
