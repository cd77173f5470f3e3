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
// What the computation takes of the services (memory, the floating-point
// mode, the threads), part of every run's.
#include "platform/compute_services.h"

namespace platform {

enum class FileKind { Disk, Device, Pipe, Unknown };

// The decimal separator of the user's regional settings as bytes in the
// system's 8-bit character set: one character, which may take up to
// kMaxSeparatorBytes bytes; empty when the setting cannot be read or is not
// exactly one character. `out_of_memory` is true (and the text empty) when
// the settings could not be read for lack of memory, and so may well exist:
// the run cannot tell what they say.
constexpr std::size_t kMaxSeparatorBytes = 4;
struct SeparatorText {
  char bytes[kMaxSeparatorBytes] = {};
  std::size_t size = 0;
  bool out_of_memory = false;
  std::string_view View() const { return std::string_view(bytes, size); }
};

// The services one run takes from its system: the console's bytes, the
// results file, the end of the process, and (below) the start-up, the
// regional settings and the processors, with the memory, the floating-point
// mode and the threads of ComputeServices. The run driver receives one of
// these and hands it on to the console reader, the sinks, the results file
// and the passes; nothing else of a run reaches the system.
class Services : public ComputeServices {
 public:
  virtual Handle StandardInput() = 0;
  virtual Handle StandardOutput() = 0;

  // True when the handle is a character device (a console or the like).
  virtual bool IsCharacterDevice(Handle handle) = 0;

  // One read of up to `capacity` bytes. Sets `delivered` (0 at end of input,
  // which includes a broken pipe) and returns 0, or returns the system's
  // error number with `delivered` 0. An interrupted read is made again; a
  // stream in non-blocking mode is waited for as a blocking one would be.
  [[nodiscard]] virtual int ReadSome(Handle handle, char* buffer, std::size_t capacity,
                       std::size_t& delivered) = 0;

  // Writes all `size` bytes, continuing after partial writes (and waiting,
  // on a stream in non-blocking mode, until it takes more). Returns 0 or
  // the system's error number.
  [[nodiscard]] virtual int WriteAll(Handle handle, const char* bytes, std::size_t size) = 0;

  // Creates or replaces the named file for writing only; others may read it
  // meanwhile. On success sets `handle` and `kind` and returns 0; returns the
  // system's error number otherwise. When the kind cannot be told the handle
  // is still open and `kind` is Unknown. The name holds no NUL byte.
  [[nodiscard]] virtual int CreateResultsFile(std::string_view name, Handle& handle, FileKind& kind) = 0;

  // Closes a handle; returns 0 or the system's error number.
  [[nodiscard]] virtual int CloseHandle(Handle handle) = 0;

  // Ends the process with the given exit status.
  [[noreturn]] virtual void ExitProcess(int status) = 0;

  // Cutting a disk file back. A write that fails may already have put part
  // of its bytes in the file (a file-size limit or a full disk stops it
  // midway); the results file is then cut back to the bytes written before
  // it, so that it holds only whole blocks.

  // Makes the open disk file `size` bytes long, dropping everything after
  // them. Returns 0 or the system's error number.
  [[nodiscard]] virtual int TruncateFile(Handle handle, std::uint64_t size) = 0;
  // ---- The start-up, the settings and the threads of a run ----

  // Prepares the process: sets the floating-point unit of the calling
  // thread as SetExtendedPrecision does, and makes a write to a vanished
  // reader, and a write beyond the process's file-size limit, a plain write
  // failure instead of a signal. Called once, first thing.
  virtual void StartUp() = 0;

  // The decimal separator of the user's regional settings (SeparatorText).
  virtual SeparatorText RegionalDecimalSeparator() = 0;

  // How many processors this process may run on (its affinity where the
  // system has one); at least 1.
  virtual unsigned UsableProcessorCount() = 0;

  // The system's error numbers for a name that is too long and for a name
  // that the system cannot take as it stands (such as one holding a NUL
  // byte).
  [[nodiscard]] virtual int NameTooLongError() = 0;
  [[nodiscard]] virtual int InvalidNameError() = 0;
};

// This system's services.
Services& SystemServices();

// The same answers of this system outside a run, for tests and measurements
// that call parts of the program without a run's services. SystemServices()
// gives these; nothing a run does reaches them but through its Services.
void StartUp();
void SetExtendedPrecision();
SeparatorText RegionalDecimalSeparator();
unsigned UsableProcessorCount();
int NameTooLongError();
int InvalidNameError();

}  // namespace platform
