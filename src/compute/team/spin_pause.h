// A short wait in a loop that polls memory another thread will change: it
// tells the processor that the loop spins, so that it spends less power,
// gives the other thread of its core the execution units meanwhile, and
// does not fill its pipeline with loads it must later throw away when the
// awaited store comes. On a processor without such an instruction it only
// keeps the compiler from folding the loop's loads into one.
#pragma once

#include <atomic>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#endif

namespace centro {

inline void SpinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  _mm_pause();
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
  __asm__ __volatile__("yield" ::: "memory");
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace centro
