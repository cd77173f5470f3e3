# Tests of the Windows build, run under Wine. The toolchain makes Wine the
# emulator of every test executable; the Wine prefix is the build's own and
# is created once, by whichever comes first: the listing of the unit tests
# while building, or the wine_prefix test, which also keeps Wine running
# while the tests start their Windows programs one after another.
add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${CENTRO_WINEPREFIX})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)

gtest_discover_tests(centro_unit_tests
  DISCOVERY_TIMEOUT 600
  PROPERTIES FIXTURES_REQUIRED wine_prefix)
gtest_discover_tests(centro_allocation_tests
  DISCOVERY_TIMEOUT 600
  PROPERTIES FIXTURES_REQUIRED wine_prefix)
gtest_discover_tests(centro_thread_tests
  DISCOVERY_TIMEOUT 600
  PROPERTIES LABELS threads TIMEOUT ${CENTRO_THREAD_TEST_TIMEOUT} FIXTURES_REQUIRED wine_prefix)

# Windows programs that the end-to-end tests need: one holds a file open with
# a given sharing, one runs centro on pipes that Windows made.
add_executable(centro_hold_file ${CMAKE_CURRENT_LIST_DIR}/hold_file.cpp)
target_link_libraries(centro_hold_file PRIVATE centro_flags)
add_executable(centro_pipe_run ${CMAKE_CURRENT_LIST_DIR}/pipe_run.cpp)
target_link_libraries(centro_pipe_run PRIVATE centro_flags)

# The end-to-end suite against centro.exe: its harness puts the emulator in
# front of every command and takes the system's error numbers for Windows.
# It runs alone: Wine keeps the user's regional settings in the prefix's
# registry and rewrites them at every process start from that process's
# locale, so a test that runs as an Italian user must not overlap with
# other Windows programs of the suite.
# The same environment, less the executable, serves the tests of the zip.
set(CENTRO_WINDOWS_E2E_ENVIRONMENT "CENTRO_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures;CENTRO_PLATFORM=windows;CENTRO_EMULATOR=wine;WINEDEBUG=-all;WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d;WINEPREFIX=${CENTRO_WINEPREFIX};CENTRO_HOLD_FILE=$<TARGET_FILE:centro_hold_file>;CENTRO_PIPE_RUN=$<TARGET_FILE:centro_pipe_run>")
add_test(NAME end_to_end_windows
  COMMAND ${Python3_EXECUTABLE} -m unittest discover -v -s ${CMAKE_CURRENT_SOURCE_DIR}/e2e -p "test_*.py"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(end_to_end_windows PROPERTIES
  ENVIRONMENT "CENTRO=$<TARGET_FILE:centro>;${CENTRO_WINDOWS_E2E_ENVIRONMENT}"
  FAIL_REGULAR_EXPRESSION "${CENTRO_E2E_MISSING_TOOL}"
  FIXTURES_REQUIRED wine_prefix
  RUN_SERIAL ON
  TIMEOUT 1800)
