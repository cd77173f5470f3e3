// The part of a run's services that the computation takes: memory, the
// floating-point mode and the threads. The computation's files include
// this, not platform.h: a run's whole services are these and more.
#pragma once

#include <cstddef>

// ThreadHandle, the system's own kind of started thread.
#include "platform_handle.h"

namespace platform {

// What a started thread runs (ComputeServices::StartThread).
class ThreadTask {
 public:
  virtual void Run() = 0;

 protected:
  ~ThreadTask() = default;
};

// The part of a run's services that the computation takes: memory, the
// floating-point mode and the threads. The matrix, the panels and the
// worker team reach the system through this and nothing else.
class ComputeServices {
 public:
  virtual ~ComputeServices() = default;

  // `bytes` of memory, all zero, or nullptr when the system has none to give.
  virtual void* AllocateZeroed(std::size_t bytes) = 0;
  // Gives back memory from AllocateZeroed; nullptr is allowed.
  virtual void Release(void* memory) = 0;

  // Sets the floating-point unit of the calling thread to a 64-bit
  // significand with rounding to nearest, all exceptions masked. Every
  // started thread does it before anything else: a new thread does not
  // inherit the mode on every system.
  virtual void SetExtendedPrecision() = 0;

  // Starts a thread that runs task.Run() and then ends. Returns 0 and sets
  // `thread`, or the system's error number when no thread can be started
  // (nothing runs then). Every started thread is joined, by the thread that
  // started it, before the step that started it ends.
  [[nodiscard]] virtual int StartThread(ThreadTask& task, ThreadHandle& thread) = 0;
  // Waits until the thread has returned from its task, and lets it go.
  virtual void JoinThread(ThreadHandle thread) = 0;
};

}  // namespace platform
