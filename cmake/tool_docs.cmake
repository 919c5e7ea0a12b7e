# The tool's manual page, made at build time from its own help with help2man, and its bash
# completion, which reads the tool's help when completing; neither can fall behind the tool.
find_program(HELP2MAN_EXECUTABLE help2man REQUIRED)

function(vyr_tool_docs tool)
  set(docs "${CMAKE_CURRENT_SOURCE_DIR}/docs")
  set(man_page "${PROJECT_BINARY_DIR}/${tool}.1")
  add_custom_command(OUTPUT "${man_page}"
    COMMAND "${docs}/man-page" "$<TARGET_FILE:${tool}>" "${man_page}"
    DEPENDS ${tool} "${docs}/man-page" "${docs}/${tool}.bash"
    COMMENT "Writing the manual page ${tool}.1")
  add_custom_target(${tool}-man ALL DEPENDS "${man_page}")
  install(FILES "${man_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion loads completions/<command> from each of XDG_DATA_DIRS, /usr/local/share too.
  install(FILES "${docs}/${tool}.bash" RENAME ${tool}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endfunction()
