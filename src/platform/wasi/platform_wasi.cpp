// WebAssembly System Interface implementation of the platform layer: the
// module run by a host (a browser page, or a WASI runtime as a command).
//
// The console is the host's descriptors 0 and 1; the results file is named
// relative to the folder the host grants the module under the name "."; there
// is one processor and no thread can be started; the decimal separator is the
// one the host hands in through the module's environment. The host's error
// numbers are those of the interface; every one is turned into the Linux
// number of the same failure, so that the exit statuses are those of the
// Linux build.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <wasi/api.h>

#include "arithmetic/extended_mode.h"
#include "platform/file_kinds.h"
#include "platform/platform.h"
#include "platform/system_services_base.h"

namespace platform {

namespace {

// Linux's numbers of the failures the interface names, in the interface's
// order (its numbers 1 to 76).
constexpr std::uint8_t kLinuxErrorNumbers[] = {
    0,
    7,    // 2big
    13,   // acces
    98,   // addrinuse
    99,   // addrnotavail
    97,   // afnosupport
    11,   // again
    114,  // already
    9,    // badf
    74,   // badmsg
    16,   // busy
    125,  // canceled
    10,   // child
    103,  // connaborted
    111,  // connrefused
    104,  // connreset
    35,   // deadlk
    89,   // destaddrreq
    33,   // dom
    122,  // dquot
    17,   // exist
    14,   // fault
    27,   // fbig
    113,  // hostunreach
    43,   // idrm
    84,   // ilseq
    115,  // inprogress
    4,    // intr
    22,   // inval
    5,    // io
    106,  // isconn
    21,   // isdir
    40,   // loop
    24,   // mfile
    31,   // mlink
    90,   // msgsize
    72,   // multihop
    36,   // nametoolong
    100,  // netdown
    102,  // netreset
    101,  // netunreach
    23,   // nfile
    105,  // nobufs
    19,   // nodev
    2,    // noent
    8,    // noexec
    37,   // nolck
    67,   // nolink
    12,   // nomem
    42,   // nomsg
    92,   // noprotoopt
    28,   // nospc
    38,   // nosys
    107,  // notconn
    20,   // notdir
    39,   // notempty
    131,  // notrecoverable
    88,   // notsock
    95,   // notsup
    25,   // notty
    6,    // nxio
    75,   // overflow
    130,  // ownerdead
    1,    // perm
    32,   // pipe
    71,   // proto
    93,   // protonosupport
    91,   // prototype
    34,   // range
    30,   // rofs
    29,   // spipe
    3,    // srch
    116,  // stale
    110,  // timedout
    26,   // txtbsy
    18,   // xdev
    // notcapable: a name that leads out of the folder granted to the module,
    // or an operation the host does not allow on the descriptor. Linux's
    // nearest failure is a permission refused.
    13,
};
static_assert(sizeof kLinuxErrorNumbers == 77);

constexpr int kLinuxIo = 5;
constexpr int kLinuxNameTooLong = 36;
constexpr int kLinuxInvalid = 22;
constexpr int kLinuxAgain = 11;
constexpr int kLinuxPermission = 13;

// The Linux number of an error of the interface; a number the interface
// does not define is an input/output error.
int LinuxError(__wasi_errno_t error) {
  if (error < sizeof kLinuxErrorNumbers) return kLinuxErrorNumbers[error];
  return kLinuxIo;
}

// The folder granted to the module under the name ".", looked for once
// among the descriptors that the host opened before the start (from 3 on,
// until the first that is none); kNoHandle when there is none.
Handle GrantedFolder() {
  static const Handle folder = [] {
    for (Handle fd = 3; fd != kNoHandle; ++fd) {
      __wasi_prestat_t granted;
      if (__wasi_fd_prestat_get(fd, &granted) != __WASI_ERRNO_SUCCESS) break;
      if (granted.tag != __WASI_PREOPENTYPE_DIR || granted.u.dir.pr_name_len != 1) continue;
      std::uint8_t name = 0;
      if (__wasi_fd_prestat_dir_name(fd, &name, 1) == __WASI_ERRNO_SUCCESS && name == '.') return fd;
    }
    return kNoHandle;
  }();
  return folder;
}

// The length of the UTF-8 character that starts `text`, when it is a whole,
// well-formed one (no overlong form, no surrogate, nothing above U+10FFFF);
// 0 otherwise.
std::size_t Utf8CharacterLength(const unsigned char* text, std::size_t size) {
  if (size == 0) return 0;
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (size < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (text[i] & 0x3Fu);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsFolder(Handle handle) {
  __wasi_fdstat_t status;
  return __wasi_fd_fdstat_get(handle, &status) == __WASI_ERRNO_SUCCESS &&
         status.fs_filetype == __WASI_FILETYPE_DIRECTORY;
}

constexpr char kSeparatorVariable[] = "CENTRO_DECIMAL_SEPARATOR=";

// A stream that the host hands over in non-blocking mode answers a read
// that finds nothing yet, or a write that finds no room, with "try again":
// the wait that the stream did not do is done here, until the stream is
// ready (or has ended or failed, which the call made again then says).
// Returns 0 or the error number, as Linux numbers it.
int WaitUntilReady(Handle handle, __wasi_eventtype_t event) {
  __wasi_subscription_t wanted = {};
  wanted.u.tag = event;
  if (event == __WASI_EVENTTYPE_FD_READ) {
    wanted.u.u.fd_read.file_descriptor = handle;
  } else {
    wanted.u.u.fd_write.file_descriptor = handle;
  }
  for (;;) {
    __wasi_event_t happened = {};
    __wasi_size_t count = 0;
    const __wasi_errno_t error = __wasi_poll_oneoff(&wanted, &happened, 1, &count);
    if (error == __WASI_ERRNO_INTR) continue;
    if (error != __WASI_ERRNO_SUCCESS) return LinuxError(error);
    if (count == 1) return 0;
  }
}

// The interface's kinds of files; a named pipe shows as a stream socket.
constexpr SystemFileKind<__wasi_filetype_t> kFileKinds[] = {
    {__WASI_FILETYPE_REGULAR_FILE, FileKind::Disk},
    {__WASI_FILETYPE_BLOCK_DEVICE, FileKind::Disk},
    {__WASI_FILETYPE_CHARACTER_DEVICE, FileKind::Device},
    {__WASI_FILETYPE_SOCKET_STREAM, FileKind::Pipe},
    {__WASI_FILETYPE_SOCKET_DGRAM, FileKind::Pipe},
};

class WasiServices final : public SystemServicesBase {
 public:
  Handle StandardInput() override { return 0; }
  Handle StandardOutput() override { return 1; }

  bool IsCharacterDevice(Handle handle) override {
    __wasi_fdstat_t status;
    if (__wasi_fd_fdstat_get(handle, &status) != __WASI_ERRNO_SUCCESS) return false;
    return status.fs_filetype == __WASI_FILETYPE_CHARACTER_DEVICE;
  }

  int ReadSome(Handle handle, char* buffer, std::size_t capacity, std::size_t& delivered) override {
    delivered = 0;
    const __wasi_iovec_t room = {reinterpret_cast<std::uint8_t*>(buffer), capacity};
    for (;;) {
      __wasi_size_t got = 0;
      const __wasi_errno_t error = __wasi_fd_read(handle, &room, 1, &got);
      if (error == __WASI_ERRNO_SUCCESS) {
        delivered = got;
        return 0;
      }
      if (error == __WASI_ERRNO_INTR) continue;
      if (error == __WASI_ERRNO_PIPE) return 0;  // a broken pipe is the end of input
      if (error == __WASI_ERRNO_AGAIN) {
        if (const int waited = WaitUntilReady(handle, __WASI_EVENTTYPE_FD_READ); waited != 0) return waited;
        continue;
      }
      // A host refuses to read a folder as a lack of the right to read it;
      // Linux says that it is a folder.
      if (error == __WASI_ERRNO_NOTCAPABLE && IsFolder(handle)) return LinuxError(__WASI_ERRNO_ISDIR);
      return LinuxError(error);
    }
  }

  int WriteAll(Handle handle, const char* bytes, std::size_t size) override {
    while (size > 0) {
      const __wasi_ciovec_t part = {reinterpret_cast<const std::uint8_t*>(bytes), size};
      __wasi_size_t put = 0;
      const __wasi_errno_t error = __wasi_fd_write(handle, &part, 1, &put);
      if (error == __WASI_ERRNO_INTR) continue;
      if (error == __WASI_ERRNO_AGAIN) {
        if (const int waited = WaitUntilReady(handle, __WASI_EVENTTYPE_FD_WRITE); waited != 0) return waited;
        continue;
      }
      if (error != __WASI_ERRNO_SUCCESS) return LinuxError(error);
      // A write that takes no byte would never finish.
      if (put == 0) return kLinuxIo;
      bytes += put;
      size -= put;
    }
    return 0;
  }

  int CreateResultsFile(std::string_view name, Handle& handle, FileKind& kind) override {
    // The name as the interface takes it, with a terminating NUL, in a
    // static buffer of the longest path the C library accepts: one run
    // opens at most one file.
    static char path[4096];
    if (name.size() >= sizeof path) return kLinuxNameTooLong;
    const Handle folder = GrantedFolder();
    if (folder == kNoHandle) return kLinuxPermission;
    std::memcpy(path, name.data(), name.size());
    path[name.size()] = '\0';
    // Writing, and the cutting back of a disk file after a failed write.
    const __wasi_rights_t rights = __WASI_RIGHTS_FD_WRITE | __WASI_RIGHTS_FD_FILESTAT_SET_SIZE;
    __wasi_fd_t opened;
    __wasi_errno_t error;
    do {
      error = __wasi_path_open(folder, __WASI_LOOKUPFLAGS_SYMLINK_FOLLOW, path,
                               __WASI_OFLAGS_CREAT | __WASI_OFLAGS_TRUNC, rights, 0, 0, &opened);
    } while (error == __WASI_ERRNO_INTR);
    if (error != __WASI_ERRNO_SUCCESS) return LinuxError(error);
    handle = opened;
    __wasi_fdstat_t status;
    const bool told = __wasi_fd_fdstat_get(opened, &status) == __WASI_ERRNO_SUCCESS;
    kind = told ? KindOfFile(status.fs_filetype, kFileKinds) : FileKind::Unknown;
    return 0;
  }

  int CloseHandle(Handle handle) override {
    const __wasi_errno_t error = __wasi_fd_close(handle);
    return error == __WASI_ERRNO_SUCCESS ? 0 : LinuxError(error);
  }

  void* AllocateZeroed(std::size_t bytes) override { return std::calloc(bytes, 1); }
  void Release(void* memory) override { std::free(memory); }

  [[noreturn]] void ExitProcess(int status) override {
    // Everything of the run is written by now; the host ends the module.
    __wasi_proc_exit(static_cast<__wasi_exitcode_t>(status));
  }

  int TruncateFile(Handle handle, std::uint64_t size) override {
    __wasi_errno_t error;
    do {
      error = __wasi_fd_filestat_set_size(handle, size);
    } while (error == __WASI_ERRNO_INTR);
    return error == __WASI_ERRNO_SUCCESS ? 0 : LinuxError(error);
  }

  // No thread can be started: the host runs the module on one.
  int StartThread(ThreadTask&, ThreadHandle&) override { return kLinuxAgain; }
  void JoinThread(ThreadHandle) override {}
};

}  // namespace

Services& SystemServices() {
  static WasiServices services;
  return services;
}

// A write to a vanished reader or beyond a limit comes back from the host as
// a failed write: there is nothing to prepare but the arithmetic's mode.
void StartUp() { SetExtendedPrecision(); }
void SetExtendedPrecision() { centro::SetExtendedArithmeticMode(); }

SeparatorText RegionalDecimalSeparator() {
  // The host hands in the separator of the user's settings as the bytes of
  // one variable of the module's environment; without it, the separator of
  // a process that has none.
  SeparatorText separator;
  __wasi_size_t count = 0;
  __wasi_size_t bytes = 0;
  if (__wasi_environ_sizes_get(&count, &bytes) != __WASI_ERRNO_SUCCESS || count == 0) return separator;
  auto** entries = static_cast<std::uint8_t**>(std::calloc(count, sizeof(std::uint8_t*)));
  auto* text = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  // Without the memory to read the environment into, the setting may well
  // be there: the run cannot tell what it says.
  separator.out_of_memory = entries == nullptr || text == nullptr;
  if (!separator.out_of_memory && __wasi_environ_get(entries, text) == __WASI_ERRNO_SUCCESS) {
    constexpr std::size_t kPrefix = sizeof kSeparatorVariable - 1;
    for (__wasi_size_t e = 0; e < count; ++e) {
      const char* entry = reinterpret_cast<const char*>(entries[e]);
      if (std::strncmp(entry, kSeparatorVariable, kPrefix) != 0) continue;
      const auto* value = reinterpret_cast<const unsigned char*>(entry + kPrefix);
      const std::size_t size = std::strlen(entry + kPrefix);
      const std::size_t first = Utf8CharacterLength(value, size);
      if (first != 0 && first == size && size <= kMaxSeparatorBytes) {
        std::memcpy(separator.bytes, value, size);
        separator.size = size;
      }
      break;
    }
  }
  std::free(entries);
  std::free(text);
  return separator;
}

unsigned UsableProcessorCount() { return 1; }

int NameTooLongError() { return kLinuxNameTooLong; }
int InvalidNameError() { return kLinuxInvalid; }

}  // namespace platform
