# Cross-compiling for 64-bit Windows with MinGW-w64 (x86_64-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CENTRO_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX-threads flavour of the compiler: its C++ library has std::mutex
# and std::thread, which GoogleTest needs; the Win32-threads flavour lacks them.
include(${CMAKE_CURRENT_LIST_DIR}/require-tool.cmake)
centro_require_tool(CMAKE_C_COMPILER g++-mingw-w64-x86-64 ${CENTRO_MINGW_TRIPLE}-gcc-posix ${CENTRO_MINGW_TRIPLE}-gcc)
centro_require_tool(CMAKE_CXX_COMPILER g++-mingw-w64-x86-64 ${CENTRO_MINGW_TRIPLE}-g++-posix ${CENTRO_MINGW_TRIPLE}-g++)
centro_stop_if_tools_missing("The Windows build")

set(CMAKE_FIND_ROOT_PATH /usr/${CENTRO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows x64 keeps the stack 16-byte aligned, and the compiler may still
# spill 32- and 64-byte vectors of the AVX2 and AVX-512 passes with aligned
# moves; the assembler turns every aligned vector move into an unaligned one,
# which costs nothing on aligned data and cannot fault on the stack.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The executables carry their runtime inside: no MinGW DLL is needed beside
# them on a Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run the Windows executables through Wine, in a prefix of the build's
# own that the wrapper creates on first use: no existing Wine setup is needed
# or touched.
set(CENTRO_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH
  "Wine prefix in which the tests run the Windows executables")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CENTRO_WINEPREFIX}")
