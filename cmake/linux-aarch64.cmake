# Cross-compiling for 64-bit ARM Linux (aarch64-linux-gnu) with Debian's
# cross compiler; the tests run the programs under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CENTRO_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/require-tool.cmake)
centro_require_tool(CMAKE_C_COMPILER g++-aarch64-linux-gnu ${CENTRO_CROSS_TRIPLE}-gcc)
centro_require_tool(CMAKE_CXX_COMPILER g++-aarch64-linux-gnu ${CENTRO_CROSS_TRIPLE}-g++)
centro_stop_if_tools_missing("The aarch64 Linux build")

set(CMAKE_FIND_ROOT_PATH /usr/${CENTRO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run under the user-mode emulator (only the tests
# need it), which takes the target's C library and loader from the cross
# compiler's own folder.
find_program(CENTRO_QEMU qemu-aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CENTRO_QEMU};-L;/usr/${CENTRO_CROSS_TRIPLE}")
