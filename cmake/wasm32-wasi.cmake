# Building the WebAssembly module (wasm32-wasi) with Debian's Clang 14, its
# linker and archiver, and its WASI builds of the C and C++ libraries;
# binaryen's wasm-opt optimises the linked module (CMakeLists.txt). A
# missing piece stops the configuration here, before CMake's compiler
# checks, with the packages to install.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake has no description of this system of its own: ours is in
# cmake/Platform (the suffix of the module).
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")

set(CENTRO_WASI_TRIPLE wasm32-wasi)
set(_centro_wasi_missing "")
find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++)
if(NOT CMAKE_CXX_COMPILER)
  list(APPEND _centro_wasi_missing clang)
endif()
find_program(CENTRO_WASM_LD NAMES wasm-ld-14 wasm-ld)
if(NOT CENTRO_WASM_LD)
  list(APPEND _centro_wasi_missing lld)
endif()
# The archiver and its index maker for the layer libraries: GNU ar cannot
# read wasm objects, so its archives have no index and wasm-ld refuses them.
# A GNU ar kept from a configuration made before LLVM's was installed is
# looked for afresh.
if(CMAKE_AR MATCHES "(^|/)ar$")
  unset(CMAKE_AR CACHE)
  unset(CMAKE_RANLIB CACHE)
endif()
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib)
if(NOT CMAKE_AR OR NOT CMAKE_RANLIB)
  list(APPEND _centro_wasi_missing llvm-14)
endif()
find_program(CENTRO_WASM_OPT NAMES wasm-opt)
if(NOT CENTRO_WASM_OPT)
  list(APPEND _centro_wasi_missing binaryen)
endif()
# The C library, the C++ library and its ABI library, and the compiler's
# own run-time functions (in a folder named after Clang's full version),
# each where Debian's package puts it.
set(_centro_wasi_pieces
  "wasi-libc|/usr/lib/${CENTRO_WASI_TRIPLE}/libc.a"
  "libc++-14-dev-wasm32|/usr/lib/${CENTRO_WASI_TRIPLE}/libc++.a"
  "libc++abi-14-dev-wasm32|/usr/lib/${CENTRO_WASI_TRIPLE}/libc++abi.a"
  "libclang-rt-14-dev-wasm32|/usr/lib/llvm-14/lib/clang/14*/lib/wasi/libclang_rt.builtins-wasm32.a")
foreach(_centro_piece IN LISTS _centro_wasi_pieces)
  string(REPLACE "|" ";" _centro_piece "${_centro_piece}")
  list(GET _centro_piece 0 _centro_package)
  list(GET _centro_piece 1 _centro_pattern)
  file(GLOB _centro_found "${_centro_pattern}")
  if(NOT _centro_found)
    list(APPEND _centro_wasi_missing ${_centro_package})
  endif()
endforeach()
if(_centro_wasi_missing)
  list(JOIN _centro_wasi_missing " " _centro_wasi_missing)
  message(FATAL_ERROR "The WebAssembly build needs packages that are not installed: "
    "${_centro_wasi_missing}. Install them (apt-get install ${_centro_wasi_missing}), or run "
    "scripts/run-tests.sh web, which does.")
endif()

set(CMAKE_CXX_COMPILER_TARGET ${CENTRO_WASI_TRIPLE})
# Clang's driver finds the WASI libraries in Debian's folders by itself.
set(CMAKE_FIND_ROOT_PATH /usr/lib/${CENTRO_WASI_TRIPLE} /usr/include/${CENTRO_WASI_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
