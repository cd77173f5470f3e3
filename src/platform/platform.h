// The services that centro takes from its operating system. Everything the
// rest of the program needs from the system goes through this header; each
// system has one implementation. Error numbers cross this layer as plain
// integers: the system's own number, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Handle and kNoHandle, the system's own kind of open byte stream: a file
// descriptor on POSIX systems, a HANDLE on Windows.
#include "platform_handle.h"

namespace platform {

enum class FileKind { Disk, Device, Pipe, Unknown };

// The services one run takes from its system: the console's bytes, the
// results file, memory and the end of the process. The run driver receives
// one of these and hands it on to the console reader, the sinks and the
// results file; nothing else of a run reaches the system.
class Services {
 public:
  virtual ~Services() = default;

  virtual Handle StandardInput() = 0;
  virtual Handle StandardOutput() = 0;

  // True when the handle is a character device (a console or the like).
  virtual bool IsCharacterDevice(Handle handle) = 0;

  // One read of up to `capacity` bytes. Sets `delivered` (0 at end of input,
  // which includes a broken pipe) and returns 0, or returns the system's
  // error number with `delivered` 0. An interrupted read is made again.
  virtual int ReadSome(Handle handle, char* buffer, std::size_t capacity,
                       std::size_t& delivered) = 0;

  // Writes all `size` bytes, continuing after partial writes. Returns 0 or
  // the system's error number.
  virtual int WriteAll(Handle handle, const char* bytes, std::size_t size) = 0;

  // Creates or replaces the named file for writing only; others may read it
  // meanwhile. On success sets `handle` and `kind` and returns 0; returns the
  // system's error number otherwise. When the kind cannot be told the handle
  // is still open and `kind` is Unknown. The name holds no NUL byte.
  virtual int CreateResultsFile(std::string_view name, Handle& handle, FileKind& kind) = 0;

  // Closes a handle; returns 0 or the system's error number.
  virtual int CloseHandle(Handle handle) = 0;

  // `bytes` of memory, all zero, or nullptr when the system has none to give.
  virtual void* AllocateZeroed(std::size_t bytes) = 0;
  // Gives back memory from AllocateZeroed; nullptr is allowed.
  virtual void Release(void* memory) = 0;

  // Ends the process with the given exit status.
  [[noreturn]] virtual void ExitProcess(int status) = 0;

  // Cutting a disk file back. A write that fails may already have put part
  // of its bytes in the file (a file-size limit or a full disk stops it
  // midway); the results file is then cut back to the bytes written before
  // it, so that it holds only whole blocks.

  // Makes the open disk file `size` bytes long, dropping everything after
  // them. Returns 0 or the system's error number.
  [[nodiscard]] virtual int TruncateFile(Handle handle, std::uint64_t size) = 0;
};

// This system's services.
Services& SystemServices();

// Prepares the process: sets the floating-point unit to a 64-bit significand
// with rounding to nearest, and makes a write to a vanished reader, and a
// write beyond the process's file-size limit, a plain write failure instead
// of a signal. Called once, first thing.
void StartUp();

// Sets only the floating-point unit (64-bit significand, round to nearest),
// for the thread that calls it.
void SetExtendedPrecision();

// The decimal separator of the user's regional settings as bytes in the
// system's 8-bit character set: one character, which may take up to
// kMaxSeparatorBytes bytes; empty when the setting cannot be read or is not
// exactly one character.
constexpr std::size_t kMaxSeparatorBytes = 4;
struct SeparatorText {
  char bytes[kMaxSeparatorBytes] = {};
  std::size_t size = 0;
  std::string_view View() const { return std::string_view(bytes, size); }
};
SeparatorText RegionalDecimalSeparator();

// How many processors this process may run on (its affinity where the
// system has one); at least 1.
unsigned UsableProcessorCount();

// The system's error numbers for a name that is too long and for a name that
// the system cannot take as it stands (such as one holding a NUL byte).
int NameTooLongError();
int InvalidNameError();

}  // namespace platform
