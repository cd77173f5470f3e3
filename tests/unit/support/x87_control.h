// Reading and loading the x87 control word, so that tests can put the
// floating-point unit in the modes a process may start in.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

namespace x87 {

inline unsigned short ControlWord() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

// Clears the exception flags first: an unmasked exception that is already
// pending would trap at the next x87 instruction.
inline void LoadControlWord(unsigned short word) {
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word));
}

}  // namespace x87

#endif
