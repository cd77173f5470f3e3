# The manual page and its Italian translation: both formatters find nothing
# to warn about in either, what each says matches the tool
# (tests/manual/test_manual_page.py), and the two name the same exit
# statuses, prompts and examples (tests/manual/test_translation.py).
set(CENTRO_MANUAL "${PROJECT_BINARY_DIR}/centro.1")
set(CENTRO_MANUAL_IT "${PROJECT_BINARY_DIR}/centro.it.1")

foreach(language en it)
  if(language STREQUAL "en")
    set(page "${CENTRO_MANUAL}")
    set(suffix "")
  else()
    set(page "${CENTRO_MANUAL_IT}")
    set(suffix "_${language}")
  endif()
  add_test(NAME manual_groff_warnings${suffix} COMMAND ${CENTRO_GROFF} -man -ww -z ${page})
  add_test(NAME manual_mandoc_lint${suffix} COMMAND ${CENTRO_MANDOC} -Tlint ${page})
  # Any message at all fails these two.
  set_tests_properties(manual_groff_warnings${suffix} manual_mandoc_lint${suffix} PROPERTIES
    FAIL_REGULAR_EXPRESSION "." LABELS manual)

  add_test(NAME manual_content${suffix}
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_manual_page
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(manual_content${suffix} PROPERTIES
    ENVIRONMENT "CENTRO=$<TARGET_FILE:centro>;CENTRO_MANUAL=${page};CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    LABELS manual TIMEOUT 120)
endforeach()

add_test(NAME manual_translation
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_translation
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(manual_translation PROPERTIES
  ENVIRONMENT "CENTRO=$<TARGET_FILE:centro>;CENTRO_MANUAL=${CENTRO_MANUAL};CENTRO_MANUAL_IT=${CENTRO_MANUAL_IT};CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  LABELS manual TIMEOUT 120)
