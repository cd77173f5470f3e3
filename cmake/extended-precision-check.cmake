# The cost arithmetic rounds every addition to the 64-bit significand of the
# x87 extended format, which C++ reaches as `long double` on x86-64 with GCC
# or Clang. Any other target would build a tool that rounds differently, so
# the configuration stops here with the reason. The check compiles with the
# flags of this build (a -m32 or -mlong-double-64 among them is caught too)
# and is done again at every configuration: a failed result is never kept.

set(_centro_target_text "${CMAKE_SYSTEM_PROCESSOR}, ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
set(_centro_why "centro needs an x86-64 target and GCC or Clang: every cost addition is \
rounded to the 64-bit significand of the x87 extended format (long double), and a build \
without it would give other results.")

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(FATAL_ERROR "${_centro_why} This compiler (${_centro_target_text}) is neither; "
    "choose GCC or Clang, for example: CXX=g++ cmake -S . -B build --fresh")
endif()

try_compile(_centro_has_extended_format
  SOURCE_FROM_CONTENT extended_format_check.cpp [=[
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

if(NOT _centro_has_extended_format)
  message(FATAL_ERROR "${_centro_why} This target (${_centro_target_text}, flags "
    "'${CMAKE_CXX_FLAGS}') does not have it: it is not x86-64 or its long double has no "
    "64-bit significand.")
endif()
unset(_centro_check_output)
unset(_centro_has_extended_format)
unset(_centro_target_text)
unset(_centro_why)
