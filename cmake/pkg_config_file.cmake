# The pkg-config file names its directories relative to its own (${pcfiledir}), so that it is
# right wherever the tree lands: `cmake --install --prefix` elsewhere than configured, a DESTDIR
# staging tree, the final /usr or /usr/local, or a tree moved after installing. Only directories
# configured as absolute paths are written as they are.
function(vyr_pkg_config_file template output)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(VYR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(VYR_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
    set(VYR_PC_PREFIX "\${pcfiledir}/${to_prefix}")
    set(VYR_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(VYR_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
  else()
    set(VYR_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
