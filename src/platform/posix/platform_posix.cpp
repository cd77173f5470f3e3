// POSIX implementation of the platform layer (Linux and similar systems).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <sched.h>
#include <unistd.h>

#include "arithmetic/x87_control.h"
#include "platform/posix/system_calls.h"

namespace platform {

namespace {

int OpenFile(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }

// The normal end of the process: console output already written out by the
// run, the streams closed by the system.
[[noreturn]] void EndProcess(int status) { std::exit(status); }

const SystemCalls kRealCalls = {&::read,  &::write,         &OpenFile,      &::close,
                                 &::fstat, &::pthread_create, &::pthread_join, &EndProcess,
                                 &::ftruncate, &::poll};

}  // namespace

const SystemCalls& RealSystemCalls() { return kRealCalls; }

Services& SystemServices() {
  static PosixServices services(kRealCalls);
  return services;
}

void SetExtendedPrecision() {
#if defined(CENTRO_EXTENDED_X87)
  // The extended arithmetic is carried out by the x87 unit: a 64-bit
  // significand, round to nearest, every exception masked.
  centro::x87::SetExtendedPrecisionMode();
#endif
  // The software implementation needs no mode: it is done on integers.
}

void StartUp() {
  SetExtendedPrecision();
  // A write to a pipe whose reader has gone must come back as EPIPE, to be
  // reported like any other failed write, instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  // A write beyond the file-size limit must come back as EFBIG, to stop the
  // run like any other failed write, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// The locale name that the environment selects for numbers, in the order the
// C library uses: LC_ALL, then LC_NUMERIC, then LANG.
const char* NumericLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

}  // namespace

SeparatorText RegionalDecimalSeparator() {
  SeparatorText separator;
  // A private locale object: the process-wide locale is never changed.
  locale_t numeric = newlocale(LC_ALL_MASK, NumericLocaleName(), static_cast<locale_t>(0));
  if (numeric == static_cast<locale_t>(0)) return separator;
  const char* text = nl_langinfo_l(RADIXCHAR, numeric);
  if (text != nullptr && text[0] != '\0') {
    // Count the characters in the locale's own encoding: one multibyte
    // character is one character.
    locale_t previous = uselocale(numeric);
    std::mbstate_t state{};
    const std::size_t length = std::strlen(text);
    const std::size_t first = std::mbrlen(text, length, &state);
    uselocale(previous);
    if (first != static_cast<std::size_t>(-1) && first != static_cast<std::size_t>(-2) &&
        first == length && length <= kMaxSeparatorBytes) {
      std::memcpy(separator.bytes, text, length);
      separator.size = length;
    }
  }
  freelocale(numeric);
  return separator;
}

Handle PosixServices::StandardInput() { return STDIN_FILENO; }
Handle PosixServices::StandardOutput() { return STDOUT_FILENO; }

bool PosixServices::IsCharacterDevice(Handle handle) {
  struct stat info;
  if (calls_.fstat(handle, &info) != 0) return false;
  return S_ISCHR(info.st_mode);
}

namespace {

// A stream in non-blocking mode (its descriptor handed over so by the
// parent process) answers a read that finds nothing yet, or a write that
// finds no room, with EAGAIN or EWOULDBLOCK instead of waiting.
bool WouldWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

int PosixServices::WaitUntilReady(Handle handle, short events) {
  // The wait that the stream did not do itself. Ready also means that the
  // stream has ended or failed: the call made again then says which.
  struct pollfd entry = {handle, events, 0};
  while (calls_.poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int PosixServices::ReadSome(Handle handle, char* buffer, std::size_t capacity,
                            std::size_t& delivered) {
  delivered = 0;
  for (;;) {
    const ssize_t got = calls_.read(handle, buffer, capacity);
    if (got >= 0) {
      delivered = static_cast<std::size_t>(got);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE) return 0;  // a broken pipe is the end of input
    if (WouldWait(errno)) {
      if (const int error = WaitUntilReady(handle, POLLIN); error != 0) return error;
      continue;
    }
    return errno;
  }
}

int PosixServices::WriteAll(Handle handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    // No single write beyond what the system takes at once.
    const std::size_t wanted = size < SSIZE_MAX ? size : SSIZE_MAX;
    const ssize_t put = calls_.write(handle, bytes, wanted);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (WouldWait(errno)) {
        if (const int error = WaitUntilReady(handle, POLLOUT); error != 0) return error;
        continue;
      }
      return errno;
    }
    // A write that takes no byte would never finish.
    if (put == 0) return EIO;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

int PosixServices::CreateResultsFile(std::string_view name, Handle& handle, FileKind& kind) {
  // The name as the system takes it: with a terminating NUL, in a buffer of
  // the longest path the system accepts. A static buffer, off the stack: one
  // run opens at most one file, from the thread of the dialogue.
  static char path[PATH_MAX];
  if (name.size() >= sizeof path) return ENAMETOOLONG;
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  int descriptor;
  do {
    descriptor = calls_.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno;
  handle = descriptor;
  kind = FileKind::Unknown;
  struct stat info;
  if (calls_.fstat(descriptor, &info) == 0) {
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
      kind = FileKind::Disk;
    } else if (S_ISCHR(info.st_mode)) {
      kind = FileKind::Device;
    } else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      kind = FileKind::Pipe;
    }
  }
  return 0;
}

int PosixServices::CloseHandle(Handle handle) {
  // close() is not retried on EINTR: the descriptor is released anyway and
  // the data has already been handed to the system.
  if (calls_.close(handle) != 0 && errno != EINTR) return errno;
  return 0;
}

void* PosixServices::AllocateZeroed(std::size_t bytes) { return std::calloc(bytes, 1); }
void PosixServices::Release(void* memory) { std::free(memory); }

void PosixServices::ExitProcess(int status) {
  calls_.exit(status);
  std::abort();  // not reached: the call ends the process
}

int PosixServices::TruncateFile(Handle handle, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EFBIG;
  while (calls_.ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

unsigned UsableProcessorCount() {
  // The processors this process may run on, where the system has the
  // affinity call (its macros come with it in <sched.h>); otherwise, and
  // when the call fails, those online.
#if defined(CPU_COUNT) && defined(CPU_ZERO)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

int NameTooLongError() { return ENAMETOOLONG; }
int InvalidNameError() { return EINVAL; }

void PosixServices::StartUp() { platform::StartUp(); }
void PosixServices::SetExtendedPrecision() { platform::SetExtendedPrecision(); }
SeparatorText PosixServices::RegionalDecimalSeparator() { return platform::RegionalDecimalSeparator(); }
unsigned PosixServices::UsableProcessorCount() { return platform::UsableProcessorCount(); }
int PosixServices::NameTooLongError() { return platform::NameTooLongError(); }
int PosixServices::InvalidNameError() { return platform::InvalidNameError(); }

namespace {

void* RunThreadTask(void* task) {
  static_cast<ThreadTask*>(task)->Run();
  return nullptr;
}

}  // namespace

int PosixServices::StartThread(ThreadTask& task, ThreadHandle& thread) {
  // The system's own stack size for a new thread.
  return calls_.thread_create(&thread, nullptr, &RunThreadTask, &task);
}

void PosixServices::JoinThread(ThreadHandle thread) { calls_.thread_join(thread, nullptr); }

}  // namespace platform
