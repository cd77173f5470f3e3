# The cost arithmetic needs two formats: the IEEE double of the costs, and an
# extended format with a 64-bit significand for every addition and every
# step of reading a cost. CENTRO_EXTENDED chooses how the extended format is
# carried out:
#
#   x87       the x87 unit, as C++'s `long double` (x86 with GCC or Clang,
#             MinGW included): the default on x86-64
#   software  integer arithmetic giving the same bits: the default on every
#             other target, and selectable on x86-64 too
#
# Any 64-bit target with GCC or Clang configures, and wasm32 (WebAssembly
# with 32-bit pointers, cmake/wasm32-wasi.cmake). A target whose double is
# not IEEE binary64, or an x87 choice without an x87 long double, stops the
# configuration here with the reason. The checks compile with the flags of
# this build (a -m32 or -mlong-double-64 among them is caught too) and are
# done again at every configuration: a failed result is never kept.

set(_centro_target_text "${CMAKE_SYSTEM_PROCESSOR}, ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(FATAL_ERROR "centro is built with GCC or Clang; this compiler (${_centro_target_text}) "
    "is neither. Choose one, for example: CXX=g++ cmake -S . -B build --fresh")
endif()

try_compile(_centro_has_binary64
  SOURCE_FROM_CONTENT double_format_check.cpp [=[
#include <climits>
#include <cstdint>
#include <limits>
// 64-bit targets, and WebAssembly's wasm32, whose pointers alone are 32-bit.
#if !defined(__wasm32__)
static_assert(sizeof(void*) == 8, "not a 64-bit target");
#endif
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53 &&
                  sizeof(double) == 8 && CHAR_BIT == 8,
              "double is not IEEE binary64");
int main() { return 0; }
]=]
  NO_CACHE
  OUTPUT_VARIABLE _centro_check_output)
if(NOT _centro_has_binary64)
  message(FATAL_ERROR "centro needs a 64-bit target whose double is IEEE 754 binary64 "
    "(std::numeric_limits<double>::is_iec559): the costs are stored as such doubles. This "
    "target (${_centro_target_text}, flags '${CMAKE_CXX_FLAGS}') is not one.")
endif()

try_compile(_centro_has_x87
  SOURCE_FROM_CONTENT x87_format_check.cpp [=[
#include <limits>
#if !defined(__x86_64__)
#error "not an x86-64 target"
#endif
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must have a 64-bit significand");
int main() { return 0; }
]=]
  NO_CACHE
  OUTPUT_VARIABLE _centro_check_output)

# CENTRO_EXTENDED_DEFAULT: this target's own choice. A build of the other
# one is for testing.
if(_centro_has_x87)
  set(CENTRO_EXTENDED_DEFAULT x87)
else()
  set(CENTRO_EXTENDED_DEFAULT software)
endif()
set(CENTRO_EXTENDED "${CENTRO_EXTENDED_DEFAULT}" CACHE STRING
  "How the 64-bit-significand extended format is carried out: x87 (long double on x86-64) or software (integers)")
set_property(CACHE CENTRO_EXTENDED PROPERTY STRINGS x87 software)

if(CENTRO_EXTENDED STREQUAL "x87")
  if(NOT _centro_has_x87)
    message(FATAL_ERROR "CENTRO_EXTENDED=x87 needs an x86-64 target whose long double is the "
      "x87 extended format (64-bit significand); this target (${_centro_target_text}, flags "
      "'${CMAKE_CXX_FLAGS}') has none. Choose -DCENTRO_EXTENDED=software, which gives the same "
      "results on integers.")
  endif()
elseif(NOT CENTRO_EXTENDED STREQUAL "software")
  message(FATAL_ERROR "CENTRO_EXTENDED is '${CENTRO_EXTENDED}'; it must be x87 or software")
endif()
message(STATUS "Extended arithmetic: ${CENTRO_EXTENDED}")

unset(_centro_check_output)
unset(_centro_has_binary64)
unset(_centro_has_x87)
unset(_centro_target_text)
