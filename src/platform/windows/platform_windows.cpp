// Windows implementation of the platform layer. Console and file bytes go
// through the standard handles and ReadFile/WriteFile as they are: no C
// runtime stream, no text mode, no line-end translation.
#include "platform/platform.h"
#include "arithmetic/extended_mode.h"
#include "platform/file_kinds.h"
#include "platform/system_services_base.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// The largest single transfer handed to ReadFile or WriteFile.
constexpr std::size_t kMaxTransfer = 1u << 30;

// The longest name handed to CreateFileA, its terminating NUL included.
constexpr std::size_t kMaxName = 32768;

// Windows' kinds of files (GetFileType); a remote or unknown one cannot be
// told.
constexpr SystemFileKind<DWORD> kFileKinds[] = {
    {FILE_TYPE_DISK, FileKind::Disk},
    {FILE_TYPE_CHAR, FileKind::Device},
    {FILE_TYPE_PIPE, FileKind::Pipe},
};

class WindowsServices final : public SystemServicesBase {
 public:
  Handle StandardInput() override { return GetStdHandle(STD_INPUT_HANDLE); }
  Handle StandardOutput() override { return GetStdHandle(STD_OUTPUT_HANDLE); }

  bool IsCharacterDevice(Handle handle) override { return GetFileType(handle) == FILE_TYPE_CHAR; }

  int ReadSome(Handle handle, char* buffer, std::size_t capacity, std::size_t& delivered) override {
    delivered = 0;
    const DWORD wanted = static_cast<DWORD>(capacity < kMaxTransfer ? capacity : kMaxTransfer);
    DWORD got = 0;
    if (!ReadFile(handle, buffer, wanted, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) return 0;  // the writer has gone: end of input
      return static_cast<int>(error);
    }
    delivered = got;
    return 0;
  }

  int WriteAll(Handle handle, const char* bytes, std::size_t size) override {
    while (size > 0) {
      const DWORD wanted = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
      DWORD put = 0;
      if (!WriteFile(handle, bytes, wanted, &put, nullptr)) return LastError();
      // A write that succeeds without taking a byte would never finish.
      if (put == 0) return ERROR_WRITE_FAULT;
      bytes += put;
      size -= put;
    }
    return 0;
  }

  int CreateResultsFile(std::string_view name, Handle& handle, FileKind& kind) override {
    // The name with a terminating NUL; a static buffer, since one run opens
    // at most one file and the run has one thread.
    static char path[kMaxName];
    if (name.size() >= sizeof path) return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(path, name.data(), name.size());
    path[name.size()] = '\0';
    // Write access only; others may read the file meanwhile but not write
    // it. An existing file is replaced.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    handle = file;
    kind = KindOfFile(GetFileType(file), kFileKinds);
    return 0;
  }

  int CloseHandle(Handle handle) override { return ::CloseHandle(handle) ? 0 : LastError(); }

  void* AllocateZeroed(std::size_t bytes) override { return std::calloc(bytes, 1); }
  void Release(void* memory) override { std::free(memory); }

  [[noreturn]] void ExitProcess(int status) override { ::ExitProcess(static_cast<UINT>(status)); }

  int TruncateFile(Handle handle, std::uint64_t size) override {
    // The end of the file moves to the file pointer: put it there first.
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return LastError();
    if (!SetEndOfFile(handle)) return LastError();
    return 0;
  }

  int StartThread(ThreadTask& task, ThreadHandle& thread) override {
    // The stack size of the executable's header, as for any new thread.
    HANDLE started = CreateThread(nullptr, 0, &RunThreadTask, &task, 0, nullptr);
    if (started == nullptr) return LastError();
    thread = started;
    return 0;
  }

  void JoinThread(ThreadHandle thread) override {
    WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
  }

 private:
  static DWORD WINAPI RunThreadTask(LPVOID task) {
    static_cast<ThreadTask*>(task)->Run();
    return 0;
  }
};

}  // namespace

Services& SystemServices() {
  static WindowsServices services;
  return services;
}

void SetExtendedPrecision() { centro::SetExtendedArithmeticMode(); }

void StartUp() {
  SetExtendedPrecision();
  // A drive without a medium must come back as an error number for the
  // results file, not as a dialog box that waits for the user.
  SetErrorMode(SEM_FAILCRITICALERRORS);
}

SeparatorText RegionalDecimalSeparator() {
  SeparatorText separator;
  // The user's regional settings, the user's own changes to them included.
  wchar_t text[8];
  const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
  if (length <= 1) return separator;  // unreadable, or empty
  const int units = length - 1;       // without the terminating NUL
  // One character: one UTF-16 unit, or a surrogate pair.
  const bool one_character =
      units == 1 || (units == 2 && IS_HIGH_SURROGATE(text[0]) && IS_LOW_SURROGATE(text[1]));
  if (!one_character) return separator;
  // Into the ANSI code page. A UTF-8 code page holds every character; any
  // other one may lack it, and then the separator is the code page's default
  // character, once, even for a character written as a surrogate pair (the
  // conversion may give one for each half).
  const UINT code_page = GetACP();
  char bytes[8];
  BOOL lacking = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, 0, text, units, bytes, sizeof bytes, nullptr,
                                       code_page == CP_UTF8 ? nullptr : &lacking);
  if (size <= 0) return separator;
  if (lacking) {
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info)) return separator;
    separator.size = info.DefaultChar[1] != 0 ? 2 : 1;
    std::memcpy(separator.bytes, info.DefaultChar, separator.size);
    return separator;
  }
  if (static_cast<std::size_t>(size) > kMaxSeparatorBytes) return separator;
  std::memcpy(separator.bytes, bytes, static_cast<std::size_t>(size));
  separator.size = static_cast<std::size_t>(size);
  return separator;
}

unsigned UsableProcessorCount() {
  // The process's affinity within its processor group; across groups (more
  // than 64 processors), every active processor.
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetActiveProcessorGroupCount() == 1 &&
      GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    return static_cast<unsigned>(__builtin_popcountll(process_mask));
  }
  const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return active > 0 ? static_cast<unsigned>(active) : 1u;
}

int NameTooLongError() { return ERROR_FILENAME_EXCED_RANGE; }
int InvalidNameError() { return ERROR_INVALID_NAME; }

}  // namespace platform
