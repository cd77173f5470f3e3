# The manual page: both formatters find nothing to warn about, and what it
# says matches the tool (tests/manual/test_manual_page.py).
set(CENTRO_MANUAL "${PROJECT_BINARY_DIR}/centro.1")

add_test(NAME manual_groff_warnings COMMAND ${CENTRO_GROFF} -man -ww -z ${CENTRO_MANUAL})
add_test(NAME manual_mandoc_lint COMMAND ${CENTRO_MANDOC} -Tlint ${CENTRO_MANUAL})
# Any message at all fails these two.
set_tests_properties(manual_groff_warnings manual_mandoc_lint PROPERTIES
  FAIL_REGULAR_EXPRESSION "." LABELS manual)

add_test(NAME manual_content
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_manual_page
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(manual_content PROPERTIES
  ENVIRONMENT "CENTRO=$<TARGET_FILE:centro>;CENTRO_MANUAL=${CENTRO_MANUAL};CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  LABELS manual TIMEOUT 120)
