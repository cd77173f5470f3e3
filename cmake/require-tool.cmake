# Tools of a build that come from Debian packages, found before CMake's own
# checks of the compilers, so that a missing one stops the configuration
# with the names of the packages to install instead of CMake's errors about
# the compiler or the build program.
#
#   centro_require_tool(VARIABLE PACKAGE NAME...)
#     find_program(VARIABLE NAMES NAME...); when none of the names is
#     found, PACKAGE is noted as missing.
#   centro_stop_if_tools_missing(WHAT)
#     stops the configuration when a package was noted, naming them all:
#     "WHAT needs packages that are not installed: ...".
#
# A toolchain file includes this file with
# include(${CMAKE_CURRENT_LIST_DIR}/require-tool.cmake).

macro(centro_require_tool variable package)
  find_program(${variable} NAMES ${ARGN})
  if(NOT ${variable})
    list(APPEND CENTRO_MISSING_TOOL_PACKAGES ${package})
  endif()
endmacro()

macro(centro_stop_if_tools_missing what)
  if(CENTRO_MISSING_TOOL_PACKAGES)
    # CMake looks for the build program after the toolchain file: stopped
    # before, it would add that it found none. So it is looked for here,
    # and named when it is missing too.
    if(NOT CMAKE_MAKE_PROGRAM AND CMAKE_GENERATOR MATCHES "Makefiles")
      centro_require_tool(CMAKE_MAKE_PROGRAM make gmake make)
    elseif(NOT CMAKE_MAKE_PROGRAM AND CMAKE_GENERATOR MATCHES "Ninja")
      centro_require_tool(CMAKE_MAKE_PROGRAM ninja-build ninja-build ninja)
    endif()
    list(REMOVE_DUPLICATES CENTRO_MISSING_TOOL_PACKAGES)
    list(JOIN CENTRO_MISSING_TOOL_PACKAGES " " centro_missing)
    message(FATAL_ERROR "${what} needs packages that are not installed: ${centro_missing}. "
      "Install them as root with: apt-get install --no-install-recommends ${centro_missing} "
      "(scripts/run-tests.sh installs what its suites need).")
  endif()
endmacro()
