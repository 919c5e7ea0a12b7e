# A target installed to `destination` (relative to the prefix) finds a shared vyr_package through
# a run path relative to itself, so that the installed tree runs from any prefix with a clean
# environment and keeps running when moved. A static library needs none.
function(vyr_install_rpath target destination)
  get_target_property(library_type vyr_package TYPE)
  if(NOT library_type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  if(IS_ABSOLUTE "${destination}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
    return()
  endif()
  file(RELATIVE_PATH to_libdir "/${destination}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
endfunction()
