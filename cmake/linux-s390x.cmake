# Cross-compiling for 64-bit IBM Z Linux (s390x-linux-gnu, big-endian) with
# Debian's cross compiler; the tests run the programs under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CENTRO_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/require-tool.cmake)
centro_require_tool(CMAKE_C_COMPILER g++-s390x-linux-gnu ${CENTRO_CROSS_TRIPLE}-gcc)
centro_require_tool(CMAKE_CXX_COMPILER g++-s390x-linux-gnu ${CENTRO_CROSS_TRIPLE}-g++)
centro_stop_if_tools_missing("The s390x Linux build")

# z14 and later: the vector facility with its enhancements of z14, whose
# vector comparisons the passes' generic vectors need (without them the
# compiler does every comparison of doubles one lane at a time).
set(CMAKE_C_FLAGS_INIT "-march=z14")
set(CMAKE_CXX_FLAGS_INIT "-march=z14")

set(CMAKE_FIND_ROOT_PATH /usr/${CENTRO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run under the user-mode emulator (only the tests
# need it), which takes the target's C library and loader from the cross
# compiler's own folder.
find_program(CENTRO_QEMU qemu-s390x)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CENTRO_QEMU};-L;/usr/${CENTRO_CROSS_TRIPLE}")
