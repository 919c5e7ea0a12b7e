# capnp compares $PWD with the directory it runs in and warns when they differ, which is how every
# build tool runs it (from the build directory, with the caller's PWD). capnp_generate_cpp runs
# CAPNP_EXECUTABLE, so point that at a small wrapper that tells capnp where it really is.
set(VYR_CAPNP_WRAPPER "${CMAKE_BINARY_DIR}/capnp-in-place")
file(CONFIGURE OUTPUT "${VYR_CAPNP_WRAPPER}.tmp" @ONLY CONTENT [[#!/bin/sh
PWD=$(pwd -P)
export PWD
exec "@CAPNP_EXECUTABLE@" "$@"
]])
file(COPY_FILE "${VYR_CAPNP_WRAPPER}.tmp" "${VYR_CAPNP_WRAPPER}" ONLY_IF_DIFFERENT)
file(CHMOD "${VYR_CAPNP_WRAPPER}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CAPNP_EXECUTABLE "${VYR_CAPNP_WRAPPER}")
