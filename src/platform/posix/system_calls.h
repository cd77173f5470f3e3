// The system calls under the POSIX services, as a table of functions, so
// that tests can put faults beneath the services' own loops (partial
// writes, interrupted calls, a broken pipe while reading, an object of an
// unknown kind) and see the run come through them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/platform.h"

namespace platform {

struct SystemCalls {
  ssize_t (*read)(int descriptor, void* buffer, size_t capacity);
  ssize_t (*write)(int descriptor, const void* bytes, size_t size);
  int (*open)(const char* name, int flags, mode_t mode);
  int (*close)(int descriptor);
  int (*fstat)(int descriptor, struct stat* info);
  // Ends the process; never returns.
  void (*exit)(int status);

  // Cuts a file back (TruncateFile).
  int (*ftruncate)(int descriptor, off_t size);
};

// The real system calls.
const SystemCalls& RealSystemCalls();

// The services of a POSIX system over the given calls. They report failures
// through errno, as the real calls do.
class PosixServices final : public Services {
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

 private:
  const SystemCalls& calls_;
};

}  // namespace platform
