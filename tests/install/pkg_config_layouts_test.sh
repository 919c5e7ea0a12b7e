#!/usr/bin/env bash
# pkg_config_layouts_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR [MULTIARCH]: pkg-config, reading the
# installed vyr_package.pc, names the directories that hold the headers and the library in every
# layout: an install to another prefix than the configured one, a DESTDIR staging tree, and trees
# configured for /usr (multiarch libdir) and /usr/local, their .pc placed where the install puts it.
set -euo pipefail
build=$1 source=$2 scratch=$3 multiarch=${4:-}
rm -rf "$scratch" && mkdir -p "$scratch"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

cache_value() {  # cache_value BUILD_DIR NAME
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# The directories named by pkg-config's flags of one kind (-I or -L), resolved, one a line.
flag_dirs() {  # flag_dirs PC_DIR OPTION FLAG
  local word
  for word in $(PKG_CONFIG_PATH=$1 pkg-config "$2" vyr_package); do
    if [[ $word == "$3"* ]]; then realpath -m "${word#"$3"}"; fi
  done
}

# check NAME PC_DIR PREFIX LIBDIR: the flags name PREFIX/include and PREFIX/LIBDIR.
check() {
  local include_dirs library_dirs
  include_dirs=$(flag_dirs "$2" --cflags-only-I -I)
  library_dirs=$(flag_dirs "$2" --libs-only-L -L)
  grep -qxF "$3/include" <<<"$include_dirs" || fail "$1: -I names '$include_dirs', not $3/include"
  grep -qxF "$3/$4" <<<"$library_dirs" || fail "$1: -L names '$library_dirs', not $3/$4"
}

# check_installed NAME PREFIX LIBDIR: an installed tree, whose files the flags must reach.
check_installed() {
  check "$1" "$2/$3/pkgconfig" "$2" "$3"
  [[ -f $2/include/vyr_package/version.hpp ]] || fail "$1: no headers in $2/include"
  compgen -G "$2/$3/libvyr_package.*" >/dev/null || fail "$1: no library in $2/$3"
}

# configure_for PREFIX: configures (in the background) a tree for PREFIX, which writes its .pc.
configure_for() {
  cmake -S "$source" -B "$scratch/configured$1" -DCMAKE_INSTALL_PREFIX="$1" -DVYR_BUILD_TESTS=OFF \
    -DVYR_BUILD_TOOLS=OFF -DVYR_BUILD_PYTHON=OFF >"$scratch/configure${1//\//-}.log" 2>&1 &
}

# check_configured PREFIX EXPECTED_LIBDIR: the .pc of the tree configured for PREFIX, staged under
# the scratch directory where the install puts it.
check_configured() {
  local tree="$scratch/configured$1" stage="$scratch/staged$1" libdir
  libdir=$(cache_value "$tree" CMAKE_INSTALL_LIBDIR)
  [[ $libdir == "$2" ]] || fail "prefix $1: libdir $libdir, expected $2"
  mkdir -p "$stage/$libdir/pkgconfig"
  cp "$tree/vyr_package.pc" "$stage/$libdir/pkgconfig/"
  check "prefix $1" "$stage/$libdir/pkgconfig" "$stage" "$libdir"
}

configure_for /usr
usr_configure=$!
configure_for /usr/local
usr_local_configure=$!

build_libdir=$(cache_value "$build" CMAKE_INSTALL_LIBDIR)
build_prefix=$(cache_value "$build" CMAKE_INSTALL_PREFIX)
cmake --install "$build" --prefix "$scratch/relocated" >/dev/null
check_installed "install --prefix" "$scratch/relocated" "$build_libdir"
DESTDIR="$scratch/destdir" cmake --install "$build" >/dev/null
check_installed DESTDIR "$scratch/destdir$build_prefix" "$build_libdir"

if ! wait "$usr_configure" || ! wait "$usr_local_configure"; then
  cat "$scratch"/configure-*.log
  fail "configuring for /usr and /usr/local"
  exit 1
fi
check_configured /usr "lib${multiarch:+/$multiarch}"
check_configured /usr/local lib
[[ $failures -eq 0 ]] || exit 1
rm -rf "$scratch"  # kept only when a check fails, for a look
