// Compiling a stretch of code for a wider instruction set than the rest of
// the program, in a way that GCC and Clang both accept. Everything between
// CENTRO_INSTRUCTION_SET_BEGIN("...") and CENTRO_INSTRUCTION_SET_END is
// built for the named set; it must have internal linkage, so that no code
// shared with the rest of the program (an inline function of a header, say)
// is built for it and then picked by the linker for a processor that lacks
// the set. Lambdas are to be avoided there: Clang's form does not reach them.
#pragma once

#define CENTRO_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define CENTRO_INSTRUCTION_SET_BEGIN(set) \
  CENTRO_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define CENTRO_INSTRUCTION_SET_END CENTRO_PRAGMA(clang attribute pop)
#else
#define CENTRO_INSTRUCTION_SET_BEGIN(set) \
  CENTRO_PRAGMA(GCC push_options)         \
  CENTRO_PRAGMA(GCC target(set))
#define CENTRO_INSTRUCTION_SET_END CENTRO_PRAGMA(GCC pop_options)
#endif
