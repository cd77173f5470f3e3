# Read by CPack for each package it makes: which install components go in.
# The Debian package takes the manual page compressed, with the copyright
# file and changelog that Debian asks for, instead of the plain page; the
# zip takes the program and its texts.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL Runtime Documentation Debian)
else()
  set(CPACK_COMPONENTS_ALL Runtime Documentation)
  # The zip unpacks into a folder of its own name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
