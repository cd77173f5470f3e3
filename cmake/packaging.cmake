# Packages made by CPack from the install rules (cmake/install.cmake):
#   cpack -G DEB   in a Linux build: a Debian package, its dependencies
#                  taken from the binary by dpkg-shlibdeps;
#   cpack -G ZIP   in the Windows build: centro.exe and README.txt.
# The package presets (CMakePresets.json) run these.

set(CENTRO_PACKAGE_MAINTAINER "centro maintainers <centro-maintainers@example.org>" CACHE STRING
  "Maintainer named in the Debian package and its changelog: a name and an address in <>")

if(NOT WIN32)
  # What Debian asks of a package beyond the plain install: the manual pages
  # (English, and Italian under it/) and the changelog compressed with gzip -9n (no name, no timestamp), and
  # a copyright file. The changelog's first entry must be this version.
  file(STRINGS packaging/debian/changelog.in changelog_head LIMIT_COUNT 1)
  if(NOT changelog_head MATCHES "^centro \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog.in starts with '${changelog_head}': "
      "its first entry must be for version ${PROJECT_VERSION}, the project's")
  endif()
  if(CENTRO_LICENCE_FILE)
    file(READ "${CENTRO_LICENCE_FILE}" CENTRO_LICENCE_TEXT)
  else()
    set(CENTRO_LICENCE_TEXT "The sources of centro come with no licence: none is granted here.")
  endif()
  set(debian_dir "${CMAKE_CURRENT_BINARY_DIR}/debian")
  configure_file(packaging/debian/changelog.in "${debian_dir}/changelog" @ONLY)
  configure_file(packaging/debian/copyright.in "${debian_dir}/copyright" @ONLY)
  configure_file(doc/centro.1.in "${debian_dir}/centro.1" @ONLY)
  configure_file(doc/centro.it.1.in "${debian_dir}/centro.it.1" @ONLY)
  find_program(CENTRO_GZIP gzip)
  if(CENTRO_GZIP)
    add_custom_command(
      OUTPUT "${debian_dir}/changelog.gz" "${debian_dir}/centro.1.gz" "${debian_dir}/centro.it.1.gz"
      COMMAND "${CENTRO_GZIP}" -9nkf "${debian_dir}/changelog" "${debian_dir}/centro.1" "${debian_dir}/centro.it.1"
      DEPENDS "${debian_dir}/changelog" "${debian_dir}/centro.1" "${debian_dir}/centro.it.1"
      COMMENT "Compressing the changelog and the manual pages for the Debian package"
      VERBATIM)
    add_custom_target(centro_debian_files ALL
      DEPENDS "${debian_dir}/changelog.gz" "${debian_dir}/centro.1.gz" "${debian_dir}/centro.it.1.gz")
    # Only the Debian package takes this component (cmake/cpack-components.cmake).
    install(FILES "${debian_dir}/centro.1.gz"
      DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Debian EXCLUDE_FROM_ALL)
    install(FILES "${debian_dir}/centro.it.1.gz" RENAME centro.1.gz
      DESTINATION "${CMAKE_INSTALL_MANDIR}/it/man1" COMPONENT Debian EXCLUDE_FROM_ALL)
    install(FILES "${debian_dir}/changelog.gz" "${debian_dir}/copyright"
      DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT Debian EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_PACKAGE_NAME centro)
set(CPACK_PACKAGE_VENDOR "centro maintainers")
set(CPACK_PACKAGE_CONTACT "${CENTRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [=[
centro is an interactive console program. You type the matrix of direct
costs between the N nodes of a network; it computes the minimum cost
between every pair of nodes, one pass per pivot node, sums every row and
every column, and names the node with the smallest total as the place for
a distribution centre. On request it shows the matrix after every pass and
writes a report of the run to a text file. Its dialogue and screens are in
Italian.
.
Costs are added with the 64-bit significand of the x87 extended format
and rounded to doubles, so every machine gives the same results.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# One package, holding the components listed per generator.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack-components.cmake")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CENTRO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
