// The x87 control word: reading it, loading it, and the mode the extended
// arithmetic needs. Only the x87 implementation of the extended type uses
// the unit; a build of the other sets nothing.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

namespace centro::x87 {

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

// Exception masks (bits 0-5) all set, precision control (bits 8-9) 11 for a
// 64-bit significand, rounding control (bits 10-11) 00 for round to
// nearest; the other bits are kept.
constexpr unsigned short kModeBitsKept = 0xF0C0u;
constexpr unsigned short kExtendedPrecisionMode = 0x033Fu;

// Sets the mode for the calling thread. Every operation on `long double`
// is then rounded to the 64-bit significand, whatever mode the system or
// its runtime left (Windows' own is a 53-bit one).
inline void SetExtendedPrecisionMode() {
  unsigned short word = ControlWord();
  word = static_cast<unsigned short>((word & kModeBitsKept) | kExtendedPrecisionMode);
  __asm__ volatile("fldcw %0" : : "m"(word));
}

}  // namespace centro::x87

#endif
