// The system calls under the POSIX services, as a table of functions, so
// that tests can put faults beneath the services' own loops (partial
// writes, interrupted calls, a broken pipe while reading, an object of an
// unknown kind, a stream in non-blocking mode) and see the run come through
// them.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/platform.h"
#include "platform/system_services_base.h"

namespace platform {

struct SystemCalls {
  ssize_t (*read)(int descriptor, void* buffer, size_t capacity);
  ssize_t (*write)(int descriptor, const void* bytes, size_t size);
  int (*open)(const char* name, int flags, mode_t mode);
  int (*close)(int descriptor);
  int (*fstat)(int descriptor, struct stat* info);
  // Threads, as pthread_create and pthread_join: they return 0 or an error
  // number, and leave errno alone.
  int (*thread_create)(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                       void* argument);
  int (*thread_join)(pthread_t thread, void** result);
  // Ends the process; never returns.
  void (*exit)(int status);

  // Cuts a file back (TruncateFile).
  int (*ftruncate)(int descriptor, off_t size);

  // Waits until a descriptor in non-blocking mode is ready (ReadSome and
  // WriteAll, when a read finds nothing yet or a write finds no room).
  int (*poll)(struct pollfd* descriptors, nfds_t count, int timeout);
};

// The real system calls.
const SystemCalls& RealSystemCalls();

// The services of a POSIX system over the given calls. They report failures
// through errno, as the real calls do.
class PosixServices final : public SystemServicesBase {
 public:
  explicit PosixServices(const SystemCalls& calls) : calls_(calls) {}

  Handle StandardInput() override;
  Handle StandardOutput() override;
  bool IsCharacterDevice(Handle handle) override;
  int ReadSome(Handle handle, char* buffer, std::size_t capacity, std::size_t& delivered) override;
  int WriteAll(Handle handle, const char* bytes, std::size_t size) override;
  int CreateResultsFile(std::string_view name, Handle& handle, FileKind& kind) override;
  int CloseHandle(Handle handle) override;
  void* AllocateZeroed(std::size_t bytes) override;
  void Release(void* memory) override;
  [[noreturn]] void ExitProcess(int status) override;

  [[nodiscard]] int TruncateFile(Handle handle, std::uint64_t size) override;
  [[nodiscard]] int StartThread(ThreadTask& task, ThreadHandle& thread) override;
  void JoinThread(ThreadHandle thread) override;

 private:
  // Waits until `handle` is ready for `events` (POLLIN, POLLOUT); returns 0
  // or the system's error number.
  int WaitUntilReady(Handle handle, short events);

  const SystemCalls& calls_;
};

}  // namespace platform
