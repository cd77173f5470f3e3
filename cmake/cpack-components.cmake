# Read by CPack for each package it makes: which install components go in.
# The Debian package takes the manual page compressed, with the copyright
# file and changelog that Debian asks for, instead of the plain page; the
# zip takes the program and its texts. A Debian package is not made
# without the tools that find its dependencies.
if(CPACK_GENERATOR STREQUAL "DEB")
  # The package's Depends field comes from dpkg-shlibdeps. Without it CPack
  # would make a package that names no dependency at all; and without file
  # it stops with a message that names no package. Neither is made: the
  # message says what to install.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW)  # a program is a file that may be run
  find_program(CENTRO_CPACK_SHLIBDEPS dpkg-shlibdeps)
  find_program(CENTRO_CPACK_FILE file)
  cmake_policy(POP)
  set(missing "")
  if(NOT CENTRO_CPACK_FILE)
    list(APPEND missing file)
  endif()
  if(NOT CENTRO_CPACK_SHLIBDEPS)
    list(APPEND missing dpkg-dev)
  endif()
  if(missing)
    list(JOIN missing " " missing)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (package dpkg-dev), which "
      "finds its dependencies, and file (package file); install what is missing "
      "(apt-get install --no-install-recommends ${missing}), or run scripts/make-packages.sh, which does")
  endif()
  set(CPACK_COMPONENTS_ALL Runtime Documentation Debian)
else()
  set(CPACK_COMPONENTS_ALL Runtime Documentation)
  # The zip unpacks into a folder of its own name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
