// Real byte streams for the unit tests, as platform handles: pipes,
// temporary files and handles that no longer refer to anything. The tests
// feed the console reader and the output buffers through these rather than
// through stand-ins.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace streams {

struct Pipe {
  platform::Handle read = platform::kNoHandle;
  platform::Handle write = platform::kNoHandle;
};

#ifdef _WIN32

inline HANDLE Raw(platform::Handle handle) { return handle; }
inline platform::Handle Wrap(HANDLE handle) { return handle; }

// Room for everything a test writes before it reads.
inline Pipe MakePipe() {
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 1 << 16)) return Pipe{};
  return Pipe{Wrap(read_end), Wrap(write_end)};
}

inline bool WriteBytes(platform::Handle handle, std::string_view bytes) {
  return platform::SystemServices().WriteAll(handle, bytes.data(), bytes.size()) == 0;
}

inline void Close(platform::Handle handle) { ::CloseHandle(Raw(handle)); }

// A handle value that referred to an open object and has been closed.
inline platform::Handle ClosedHandle() {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ::CloseHandle(event);
  return Wrap(event);
}

// The system's error number for a handle that refers to nothing.
inline int ClosedHandleError() { return ERROR_INVALID_HANDLE; }

// A temporary file holding `bytes`, opened for reading at its start; it is
// removed when the handle is closed.
inline platform::Handle TemporaryFileWith(std::string_view bytes) {
  char folder[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, "cnt", 0, name);
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // A temporary file that cannot take its bytes leaves nothing to test.
  if (platform::SystemServices().WriteAll(Wrap(file), bytes.data(), bytes.size()) != 0) std::abort();
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  return Wrap(file);
}

inline std::int64_t Offset(platform::Handle handle) {
  LARGE_INTEGER zero{}, at{};
  SetFilePointerEx(Raw(handle), zero, &at, FILE_CURRENT);
  return at.QuadPart;
}

#else

inline Pipe MakePipe() {
  int ends[2];
  if (pipe(ends) != 0) return Pipe{};
  return Pipe{ends[0], ends[1]};
}

inline bool WriteBytes(platform::Handle handle, std::string_view bytes) {
  return platform::SystemServices().WriteAll(handle, bytes.data(), bytes.size()) == 0;
}

inline void Close(platform::Handle handle) { close(handle); }

inline platform::Handle ClosedHandle() {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

inline int ClosedHandleError() { return EBADF; }

inline platform::Handle TemporaryFileWith(std::string_view bytes) {
  char name[] = "/tmp/centro-unit-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  // A temporary file that cannot take its bytes leaves nothing to test.
  if (platform::SystemServices().WriteAll(fd, bytes.data(), bytes.size()) != 0) std::abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

inline std::int64_t Offset(platform::Handle handle) {
  return static_cast<std::int64_t>(lseek(handle, 0, SEEK_CUR));
}

// Makes `target` refer to what `source` refers to (the same descriptor
// number, a different object).
inline void Replace(platform::Handle target, platform::Handle source) {
  dup2(source, target);
}

// Opens a file for reading, such as a directory or a device.
inline platform::Handle OpenForReading(const char* name) { return open(name, O_RDONLY | O_CLOEXEC); }

// Opens a file for writing, such as /dev/full.
inline platform::Handle OpenForWriting(const char* name) { return open(name, O_WRONLY | O_CLOEXEC); }

// A pseudo-terminal: the controlling side, where a test types, and the
// terminal side, which the program reads as its console.
struct Terminal {
  platform::Handle typing = platform::kNoHandle;
  platform::Handle console = platform::kNoHandle;
};

inline Terminal OpenTerminal() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return Terminal{};
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return Terminal{};
  return Terminal{master, slave};
}

#endif

// A pipe that already holds `bytes`, its writing end closed: a redirected
// standard input that ends after them.
inline platform::Handle PipeHolding(std::string_view bytes) {
  Pipe pipe = MakePipe();
  WriteBytes(pipe.write, bytes);
  Close(pipe.write);
  return pipe.read;
}

// Everything a reading end delivers until its end.
inline std::string ReadAll(platform::Handle handle) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    std::size_t got = 0;
    if (platform::SystemServices().ReadSome(handle, chunk, sizeof chunk, got) != 0 || got == 0) break;
    bytes.append(chunk, got);
  }
  return bytes;
}

}  // namespace streams
