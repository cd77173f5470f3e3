// POSIX implementation of the platform layer (Linux and similar systems).
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <sched.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include "arithmetic/extended_mode.h"
#include "arithmetic/size_arithmetic.h"
#include "platform/file_kinds.h"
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

void SetExtendedPrecision() { centro::SetExtendedArithmeticMode(); }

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

// Room for a locale's data. The C library maps a locale's data from files,
// and when a mapping is refused for lack of address space it goes on
// looking elsewhere, then fails as for a locale that is not installed (its
// error number says "no such file"); a conversion of characters it cannot
// load for lack of memory is replaced, silently, by that of plain ASCII.
// Neither failure can be told apart afterwards. So, before the lookup, the
// address space is tried for the most that the lookup can map: when that
// much room can be had and given back, the lookup has the memory it needs,
// and a locale it does not find is truly not installed.

// The locale files of one folder; LC_MESSAGES is a folder of its own.
constexpr const char* kCategoryFiles[] = {
    "LC_CTYPE",          "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",     "LC_MONETARY",
    "LC_MESSAGES/SYS_LC_MESSAGES",     "LC_PAPER",     "LC_NAME",        "LC_ADDRESS",
    "LC_TELEPHONE",      "LC_MEASUREMENT",             "LC_IDENTIFICATION"};

// The folder of the system's compiled locales, and the archive in it that
// holds most of them (looked in only when LOCPATH is not set).
constexpr const char* kSystemLocaleFolder = "/usr/lib/locale";
constexpr const char* kLocaleArchive = "/usr/lib/locale/locale-archive";

// Beyond the mapped files: the locale object, its names, the tables of
// character conversions, the alias list read on the way.
constexpr std::size_t kLookupExtra = std::size_t{512} << 10;

std::size_t PageRounded(off_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
  const std::size_t bytes = size > 0 ? static_cast<std::size_t>(size) : 0;
  return centro::RoundUpToMultiple(bytes, unit);
}

// The mapped size of a regular file, 0 when there is none.
std::size_t MappedFileSize(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return PageRounded(info.st_size);
}

// The files that the lookup may map for `locale` in `folder` (a name with
// its length, as folders come out of LOCPATH).
std::size_t FolderDataSize(const char* folder, std::size_t folder_length, const char* locale) {
  std::size_t total = 0;
  // Off the stack, as every path here: the look-up runs once, at start-up,
  // on the only thread.
  static char path[PATH_MAX];
  for (const char* category : kCategoryFiles) {
    const int length = std::snprintf(path, sizeof path, "%.*s/%s/%s", static_cast<int>(folder_length),
                                     folder, locale, category);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) total += MappedFileSize(path);
  }
  return total;
}

// The names the lookup tries for `name`, language[_territory][.codeset]
// [@modifier]: with and without the territory, the codeset as written, in
// the normalized form of the C library (letters and digits only, in lower
// case, "iso" before a codeset of digits alone) or left out, and with and
// without the modifier. Each is handed to `visit`; some may repeat.
template <typename Visit>
void ForEachLocaleVariant(const char* name, Visit visit) {
  const std::size_t length = std::strlen(name);
  const char* at_sign = std::strchr(name, '@');
  const std::size_t before_modifier = at_sign != nullptr ? static_cast<std::size_t>(at_sign - name) : length;
  const char* dot = static_cast<const char*>(std::memchr(name, '.', before_modifier));
  const std::size_t before_codeset = dot != nullptr ? static_cast<std::size_t>(dot - name) : before_modifier;
  const char* underscore = static_cast<const char*>(std::memchr(name, '_', before_codeset));
  const std::size_t language = underscore != nullptr ? static_cast<std::size_t>(underscore - name) : before_codeset;
  const std::string_view territory(name + language, before_codeset - language);
  const std::string_view codeset =
      dot != nullptr ? std::string_view(dot + 1, before_modifier - before_codeset - 1) : std::string_view("");
  const std::string_view modifier(name + before_modifier, length - before_modifier);
  // A part left out (never a null pointer for the formatting below).
  constexpr std::string_view kNone = "";

  char normalized[64];
  std::size_t normalized_length = 0;
  bool digits_only = true;
  for (char c : codeset) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) == 0) continue;
    if (std::isalpha(byte) != 0) digits_only = false;
    if (normalized_length + 4 >= sizeof normalized) break;
    normalized[normalized_length++] = static_cast<char>(std::tolower(byte));
  }
  std::string_view normalized_codeset = kNone;
  char prefixed[sizeof normalized + 3];
  if (normalized_length > 0) {
    if (digits_only) {
      std::memcpy(prefixed, "iso", 3);
      std::memcpy(prefixed + 3, normalized, normalized_length);
      normalized_codeset = std::string_view(prefixed, normalized_length + 3);
    } else {
      normalized_codeset = std::string_view(normalized, normalized_length);
    }
  }

  static char variant[PATH_MAX];
  for (const std::string_view with_territory : {territory, kNone}) {
    for (const std::string_view with_codeset : {codeset, normalized_codeset, kNone}) {
      for (const std::string_view with_modifier : {modifier, kNone}) {
        const int written = std::snprintf(
            variant, sizeof variant, "%.*s%.*s%s%.*s%.*s", static_cast<int>(language), name,
            static_cast<int>(with_territory.size()), with_territory.data(), with_codeset.empty() ? "" : ".",
            static_cast<int>(with_codeset.size()), with_codeset.data(),
            static_cast<int>(with_modifier.size()), with_modifier.data());
        if (written > 0 && static_cast<std::size_t>(written) < sizeof variant) visit(variant);
      }
    }
  }
}

// The list of locale aliases that the lookup reads ("italian" for a name
// of the Italian locale): lines of an alias and its name, "#" beginning a
// comment.
constexpr const char* kLocaleAliases = "/usr/share/locale/locale.alias";

// The name that `alias` stands for in the list of aliases, in `name` (as
// the lookup matches it: letter case ignored); false when there is none.
// Read a block at a time, into buffers off the stack.
bool ExpandLocaleAlias(const char* alias, char (&name)[256]) {
  int descriptor;
  do {
    descriptor = ::open(kLocaleAliases, O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  static char block[4096];
  static char line[512];
  std::size_t line_length = 0;
  bool found = false;
  // A line too long for `line` is cut: no alias is that long.
  auto end_line = [&]() {
    line[line_length] = '\0';
    line_length = 0;
    char* at = line;
    while (*at == ' ' || *at == '\t') ++at;
    if (*at == '\0' || *at == '#') return;
    char* key = at;
    while (*at != '\0' && *at != ' ' && *at != '\t') ++at;
    if (*at == '\0') return;
    *at++ = '\0';
    while (*at == ' ' || *at == '\t') ++at;
    char* value = at;
    while (*at != '\0' && *at != ' ' && *at != '\t' && *at != '\r') ++at;
    *at = '\0';
    if (value[0] == '\0' || strcasecmp(key, alias) != 0) return;
    std::snprintf(name, sizeof name, "%s", value);
    found = true;
  };
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && !found; ++i) {
      if (block[i] == '\n') {
        end_line();
      } else if (line_length + 1 < sizeof line) {
        line[line_length++] = block[i];
      }
    }
    if (found) break;
  }
  if (!found && line_length > 0) end_line();
  ::close(descriptor);
  return found;
}

// The most that the lookup of `name` can map: the archive when it is
// looked in, and the files of every folder and name that the lookup may
// take, the name as given or as its alias; with the lookup's other needs.
std::size_t LocaleDataBound(const char* name) {
  std::size_t total = kLookupExtra;
  const char* path_variable = std::getenv("LOCPATH");
  const bool own_folders = path_variable != nullptr && path_variable[0] != '\0';
  if (!own_folders) total += MappedFileSize(kLocaleArchive);
  auto add_folders = [&](const char* variant) {
    if (own_folders) {
      for (const char* folder = path_variable;;) {
        const char* end = std::strchr(folder, ':');
        const std::size_t folder_length = end != nullptr ? static_cast<std::size_t>(end - folder) : std::strlen(folder);
        if (folder_length > 0) total += FolderDataSize(folder, folder_length, variant);
        if (end == nullptr) break;
        folder = end + 1;
      }
    }
    total += FolderDataSize(kSystemLocaleFolder, std::strlen(kSystemLocaleFolder), variant);
  };
  ForEachLocaleVariant(name, add_folders);
  static char expanded[256];
  if (ExpandLocaleAlias(name, expanded)) ForEachLocaleVariant(expanded, add_folders);
  return total;
}

// Whether `bytes` of address space can be had now (and given back at once:
// nothing is touched or kept).
bool AddressSpaceRoom(std::size_t bytes) {
  void* room = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
}

}  // namespace

SeparatorText RegionalDecimalSeparator() {
  SeparatorText separator;
  const char* name = NumericLocaleName();
  // The built-in locales need no data.
  const bool built_in = std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
  const bool room = built_in || AddressSpaceRoom(LocaleDataBound(name));
  // A private locale object: the process-wide locale is never changed.
  errno = 0;
  locale_t numeric = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (numeric == static_cast<locale_t>(0)) {
    // Not found with all the memory it could need: not installed, and the
    // separator is the default. Otherwise it may be there.
    separator.out_of_memory = errno == ENOMEM || !room;
    return separator;
  }
  const char* text = nl_langinfo_l(RADIXCHAR, numeric);
  if (text != nullptr && text[0] != '\0') {
    // Count the characters in the locale's own encoding: one multibyte
    // character is one character.
    locale_t previous = uselocale(numeric);
    std::mbstate_t state{};
    const std::size_t length = std::strlen(text);
    const std::size_t first = std::mbrlen(text, length, &state);
    uselocale(previous);
    if (first == static_cast<std::size_t>(-1) || first == static_cast<std::size_t>(-2)) {
      // Short of memory, the conversion may have been plain ASCII's instead
      // of the locale's own: a separator outside ASCII then reads as no
      // character at all.
      separator.out_of_memory = !room;
    } else if (first == length && length <= kMaxSeparatorBytes) {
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

namespace {

// The kinds of files by the type bits of their mode.
constexpr SystemFileKind<mode_t> kFileKinds[] = {
    {S_IFREG, FileKind::Disk}, {S_IFBLK, FileKind::Disk}, {S_IFCHR, FileKind::Device},
    {S_IFIFO, FileKind::Pipe}, {S_IFSOCK, FileKind::Pipe},
};

}  // namespace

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
  struct stat info;
  const bool told = calls_.fstat(descriptor, &info) == 0;
  kind = told ? KindOfFile(static_cast<mode_t>(info.st_mode & S_IFMT), kFileKinds) : FileKind::Unknown;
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
