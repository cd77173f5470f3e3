// The services that centro takes from its operating system. Everything the
// rest of the program needs from the system goes through these functions;
// each system has one implementation file. Error numbers cross this layer as
// plain integers: the system's own number, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open byte stream: standard input, standard output or the results file.
using Handle = std::intptr_t;

// Prepares the process: sets the floating-point unit to a 64-bit significand
// with rounding to nearest, and makes a write to a vanished reader a plain
// write failure instead of a signal. Called once, first thing.
void StartUp();

// Sets only the floating-point unit (64-bit significand, round to nearest).
void SetExtendedPrecision();

// The decimal separator of the user's regional settings, as bytes in the
// system's 8-bit character set; empty when the setting cannot be read or is
// not exactly one character.
std::string RegionalDecimalSeparator();

Handle StandardInput();
Handle StandardOutput();

// True when the handle is a character device (a terminal or the like).
bool IsCharacterDevice(Handle handle);

// One read of up to `capacity` bytes. Sets `delivered` (0 at end of input,
// which includes a broken pipe) and returns 0, or returns the system's error
// number. Interrupted reads are retried.
int ReadSome(Handle handle, char* buffer, std::size_t capacity, std::size_t& delivered);

// Writes all `size` bytes, continuing after partial writes. Returns 0 or the
// system's error number.
int WriteAll(Handle handle, const char* bytes, std::size_t size);

enum class FileKind { Disk, Device, Pipe, Unknown };

// Creates or truncates the named file for writing only, readable by others.
// On success sets `handle` and `kind` and returns 0; returns the system's error
// number otherwise. When the kind cannot be told the handle is still open and
// `kind` is Unknown.
int CreateResultsFile(const std::string& name, Handle& handle, FileKind& kind);

// Closes a handle; returns 0 or the system's error number.
int CloseHandle(Handle handle);

// The system's error numbers for a name that is too long and for a name that
// the system cannot take as it stands (such as one holding a NUL byte).
int NameTooLongError();
int InvalidNameError();

// How many processors this process may run on (its affinity where the
// system has one); at least 1.
unsigned UsableProcessorCount();

// Ends the process with the given exit status.
[[noreturn]] void ExitProcess(int status);

}  // namespace platform
