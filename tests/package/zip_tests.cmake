# The Windows zip: made by CPack from this build and unpacked, its contents
# checked, and the portable end-to-end cases (every module but the Windows
# one, whose tests concern the console and system services of the build
# rather than the packaged file) run against its centro.exe under Wine.
set(CENTRO_ZIP_FOLDER "${CMAKE_CURRENT_BINARY_DIR}/zip-package")
set(CENTRO_ZIP_TOP "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")

add_test(NAME zip_package
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_package.py
    ${CMAKE_CPACK_COMMAND} ZIP ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${CENTRO_ZIP_FOLDER})
set_tests_properties(zip_package PROPERTIES FIXTURES_SETUP zip_package LABELS package TIMEOUT 300)

add_test(NAME zip_package_contents
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_zip_package
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(zip_package_contents PROPERTIES
  ENVIRONMENT "CENTRO_PACKAGE_FOLDER=${CENTRO_ZIP_FOLDER};CENTRO_PACKAGE_TOP=${CENTRO_ZIP_TOP};CENTRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  FIXTURES_REQUIRED zip_package LABELS package TIMEOUT 300)

add_test(NAME zip_end_to_end
  COMMAND ${Python3_EXECUTABLE} -m unittest discover -v -s ${CMAKE_CURRENT_SOURCE_DIR}/e2e -p "test_[!w]*.py"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(zip_end_to_end PROPERTIES
  ENVIRONMENT "CENTRO=${CENTRO_ZIP_FOLDER}/root/${CENTRO_ZIP_TOP}/centro.exe;${CENTRO_WINDOWS_E2E_ENVIRONMENT}"
  FAIL_REGULAR_EXPRESSION "${CENTRO_E2E_MISSING_TOOL}"
  FIXTURES_REQUIRED "zip_package;wine_prefix"
  LABELS package
  RUN_SERIAL ON
  TIMEOUT 1800)
