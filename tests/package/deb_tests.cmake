# The plain install, and the Debian package: made by CPack from this build
# and unpacked (no system install), then its metadata, its contents and
# lintian's verdict checked, and the end-to-end suite run against the
# program it holds.
set(CENTRO_DEB_FOLDER "${CMAKE_CURRENT_BINARY_DIR}/deb-package")

add_test(NAME deb_package
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_package.py
    ${CMAKE_CPACK_COMMAND} DEB ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${CENTRO_DEB_FOLDER})
set_tests_properties(deb_package PROPERTIES FIXTURES_SETUP deb_package LABELS package TIMEOUT 300)

# The PATH of these tests lacks the sbin folders, as a user's does on
# Debian, so that a test which needs a program from there finds it itself.
string(REPLACE ":" ";" user_path "$ENV{PATH}")
list(FILTER user_path EXCLUDE REGEX "sbin/?$")
list(JOIN user_path ":" user_path)

add_test(NAME deb_package_contents
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_deb_package
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(deb_package_contents PROPERTIES
  ENVIRONMENT "PATH=${user_path};CENTRO_PACKAGE_FOLDER=${CENTRO_DEB_FOLDER};CENTRO_VERSION=${PROJECT_VERSION};CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};CENTRO_MANUAL=${PROJECT_BINARY_DIR}/centro.1;CENTRO_MANUAL_IT=${PROJECT_BINARY_DIR}/centro.it.1"
  FIXTURES_REQUIRED deb_package LABELS package TIMEOUT 300)

add_test(NAME deb_end_to_end
  COMMAND ${Python3_EXECUTABLE} -m unittest discover -v -s ${CMAKE_CURRENT_SOURCE_DIR}/e2e -p "test_*.py"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(deb_end_to_end PROPERTIES
  ENVIRONMENT "CENTRO=${CENTRO_DEB_FOLDER}/root/usr/bin/centro;CENTRO_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  FAIL_REGULAR_EXPRESSION "${CENTRO_E2E_MISSING_TOOL}"
  FIXTURES_REQUIRED deb_package LABELS package TIMEOUT 900)

# The plain install, as `cmake --install` makes it, and where man finds
# its pages.
find_program(CENTRO_MAN man)
if(NOT CENTRO_MAN)
  message(FATAL_ERROR "The tests need packages that are not installed: man-db. "
    "Install them (apt-get install man-db), or run scripts/run-tests.sh, which does.")
endif()
add_test(NAME install_tree
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_install
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(install_tree PROPERTIES
  ENVIRONMENT "CENTRO_BUILD_DIR=${PROJECT_BINARY_DIR};CENTRO_CMAKE=${CMAKE_COMMAND};CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};CENTRO_MAN=${CENTRO_MAN}"
  LABELS package TIMEOUT 120)

# No Debian package without dpkg-shlibdeps and file: cpack stops and says
# what to install.
add_test(NAME deb_package_needs_its_tools
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_deb_tools
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(deb_package_needs_its_tools PROPERTIES
  ENVIRONMENT "CENTRO_CPACK=${CMAKE_CPACK_COMMAND};CENTRO_CPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake"
  LABELS package TIMEOUT 300)
