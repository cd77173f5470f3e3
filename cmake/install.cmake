# What `cmake --install` puts in place. On Linux and similar systems: the
# program in bin/, its manual page in share/man/man1/, the Italian one in
# share/man/it/man1/ and the README in share/doc/centro/. In the Windows build: centro.exe and README.txt (the
# README with CR LF line ends, so that any Windows editor shows its lines)
# side by side in one folder, as the zip carries them. A licence file, when
# the sources have one, goes beside the README.
#
# Components: Runtime (the program), Documentation (README and licence),
# Manual (the manual pages). The packages choose among them
# (cmake/cpack-components.cmake).
include(GNUInstallDirs)

set(CENTRO_LICENCE_FILE "")
foreach(name LICENSE LICENSE.txt LICENSE.md LICENCE LICENCE.txt COPYING)
  if(EXISTS "${PROJECT_SOURCE_DIR}/${name}")
    set(CENTRO_LICENCE_FILE "${PROJECT_SOURCE_DIR}/${name}")
    break()
  endif()
endforeach()

# Text files for Windows: every line ending in CR LF.
function(centro_windows_text source target)
  add_custom_command(OUTPUT "${target}"
    COMMAND "${CMAKE_COMMAND}" -DIN=${source} -DOUT=${target} -P "${PROJECT_SOURCE_DIR}/cmake/crlf-text.cmake"
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/crlf-text.cmake"
    COMMENT "Writing ${target} with CR LF line ends"
    VERBATIM)
endfunction()

if(WIN32)
  install(TARGETS centro RUNTIME DESTINATION . COMPONENT Runtime)
  set(windows_texts "${CMAKE_CURRENT_BINARY_DIR}/README.txt")
  centro_windows_text("${PROJECT_SOURCE_DIR}/README.md" "${CMAKE_CURRENT_BINARY_DIR}/README.txt")
  if(CENTRO_LICENCE_FILE)
    list(APPEND windows_texts "${CMAKE_CURRENT_BINARY_DIR}/LICENCE.txt")
    centro_windows_text("${CENTRO_LICENCE_FILE}" "${CMAKE_CURRENT_BINARY_DIR}/LICENCE.txt")
  endif()
  add_custom_target(centro_windows_texts ALL DEPENDS ${windows_texts})
  install(FILES ${windows_texts} DESTINATION . COMPONENT Documentation)
else()
  install(TARGETS centro RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
  install(FILES README.md ${CENTRO_LICENCE_FILE} DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT Documentation)
  configure_file(doc/centro.1.in centro.1 @ONLY)
  configure_file(doc/centro.it.1.in centro.it.1 @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/centro.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Manual)
  # The Italian page where man looks for the Italian locale (man -L it).
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/centro.it.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/it/man1"
    RENAME centro.1 COMPONENT Manual)
endif()
