# Only what the public headers mark VYR_PACKAGE_API (vyr_package/export.hpp) leaves the library.
# The generated message accessors are public too (wire.hpp), so their sources keep default
# visibility. Standard-library templates instantiated for the library's own use would still be
# exported (namespace std is visible by declaration), so a version script keeps them local.
function(vyr_hide_internal_symbols target generated_sources)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  set_property(SOURCE ${generated_sources} APPEND PROPERTY COMPILE_OPTIONS -fvisibility=default)
  set(version_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vyr_package.map")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${version_script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${version_script}")
endfunction()
