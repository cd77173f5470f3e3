# Tests of the Windows build, run under Wine. The toolchain makes Wine the
# emulator of every test executable; the Wine prefix is the build's own and
# is created once, by whichever comes first: the listing of the unit tests
# while building, or the wine_prefix test.
add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${CENTRO_WINEPREFIX})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)

gtest_discover_tests(centro_unit_tests
  DISCOVERY_TIMEOUT 600
  PROPERTIES FIXTURES_REQUIRED wine_prefix)

# Holds a file open without sharing, as another Windows program would.
add_executable(centro_hold_file ${CMAKE_CURRENT_LIST_DIR}/hold_file.cpp)

# The end-to-end suite against centro.exe: its harness puts the emulator in
# front of every command and takes the system's error numbers for Windows.
add_test(NAME end_to_end_windows
  COMMAND ${Python3_EXECUTABLE} -m unittest discover -v -s ${CMAKE_CURRENT_SOURCE_DIR}/e2e -p "test_*.py"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(end_to_end_windows PROPERTIES
  ENVIRONMENT "CENTRO=$<TARGET_FILE:centro>;CENTRO_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures;CENTRO_PLATFORM=windows;CENTRO_EMULATOR=wine;WINEDEBUG=-all;WINEPREFIX=${CENTRO_WINEPREFIX};CENTRO_HOLD_FILE=$<TARGET_FILE:centro_hold_file>"
  FIXTURES_REQUIRED wine_prefix
  TIMEOUT 1800)
