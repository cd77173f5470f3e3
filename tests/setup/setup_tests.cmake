# The set-up commands of the README (scripts/): what they say and do when
# they cannot do their job, and a whole build-and-start from a copy of the
# sources.
add_test(NAME setup_scripts
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_setup_scripts
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(setup_scripts PROPERTIES
  ENVIRONMENT "CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};CENTRO_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
  LABELS setup TIMEOUT 900)

# The README's command blocks, as a newcomer types them: each one that takes
# less than a minute runs from a copy of the sources; every ctest command
# fails when it finds no test.
add_test(NAME readme_commands
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_readme_commands
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(readme_commands PROPERTIES
  ENVIRONMENT "CENTRO=$<TARGET_FILE:centro>;CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};CENTRO_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
  LABELS setup TIMEOUT 1200)
