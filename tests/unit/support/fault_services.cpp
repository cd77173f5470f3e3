/*
 * Carries out a run's system calls in memory and lets a test make a chosen one fail. Calls of the
 * kinds a fault can be put on pass through Fails, which counts them and decides whether this one
 * breaks. Nearly all other calls pass through Called, which notes activity after the process has
 * ended. Console input, recorded output and the files share one object with the log, so a test can
 * compare what was asked with what took effect. ExitProcess returns control by throwing
 * ProcessEnd, and the recorded state stays readable afterwards.
 */
#include "support/fault_services.h"

#include <cstdlib>
#include <cstring>

namespace faults {

namespace {

const platform::Handle kInput = MakeHandle(0);
const platform::Handle kOutput = MakeHandle(1);

// The numbers are those of no other failure the tests meet, so that a
// stop's number tells which fault caused it.
constexpr int kReadError = 5;
constexpr int kWriteError = 28;
constexpr int kCreateError = 2;
// Also what reads, writes, closes and truncations return for a handle that is not open for them.
// Such a refusal does not raise injected_.
constexpr int kCloseError = 9;
constexpr int kStartThreadError = 11;

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kRead: return "read";
    case Kind::kWrite: return "write";
    case Kind::kCreate: return "create";
    case Kind::kClose: return "close";
    case Kind::kAllocate: return "allocate";
    case Kind::kStartThread: return "start thread";
  }
  return "?";
}

int FaultError(Kind kind) {
  switch (kind) {
    case Kind::kRead: return kReadError;
    case Kind::kWrite: return kWriteError;
    case Kind::kCreate: return kCreateError;
    case Kind::kClose: return kCloseError;
    case Kind::kAllocate: return 203;
    case Kind::kStartThread: return kStartThreadError;
  }
  return -1;
}

// Joins before freeing, since a task still running may use the memory. Destroying a std::thread
// that is still joinable would also terminate the test process.
FaultServices::~FaultServices() {
  for (auto& [number, thread] : threads_) thread.join();
  for (const auto& [memory, size] : live_) std::free(memory);
}

void FaultServices::Called() {
  if (ended_) ++calls_after_end_;
}

// The count goes up before the comparison, so failed calls are counted too and the first call is
// number 1. With nth 2, call 1 passes and call 2 fails; call 3 fails only if the fault is
// persistent.
bool FaultServices::Fails(Kind kind) {
  Called();
  const int number = ++calls_[static_cast<std::size_t>(kind)];
  if (fault_nth_ == 0 || kind != fault_kind_) return false;
  if (number == fault_nth_ || (fault_persistent_ && number > fault_nth_)) {
    ++injected_;
    return true;
  }
  return false;
}

void FaultServices::Log(Kind kind, platform::Handle handle, std::size_t bytes, bool failed,
                        std::size_t asked) {
  // A read gives both counts, as in "read handle 0 bytes 3 of 8"; a failed write reads "write
  // handle 1 bytes 5 failed".
  log_.push_back(std::string(KindName(kind)) + " handle " + std::to_string(HandleNumber(handle)) +
                 " bytes " + std::to_string(bytes) + (kind == Kind::kRead ? " of " + std::to_string(asked) : "") +
                 (failed ? " failed" : ""));
}

// Closed files keep their entry and bytes for the test to inspect, but are not found here. The
// console handles never match, as file numbers start at 3.
FaultServices::File* FaultServices::FileOf(platform::Handle handle) {
  for (auto& [name, file] : files_) {
    if (file.open && file.handle == handle) return &file;
  }
  return nullptr;
}

platform::Handle FaultServices::StandardInput() {
  Called();
  return kInput;
}

platform::Handle FaultServices::StandardOutput() {
  Called();
  return kOutput;
}

bool FaultServices::IsCharacterDevice(platform::Handle handle) {
  Called();
  if (handle == kOutput) return output_is_device_;
  if (File* file = FileOf(handle)) return created_kind == platform::FileKind::Device && file->open;
  return false;
}

int FaultServices::ReadSome(platform::Handle handle, char* buffer, std::size_t capacity,
                            std::size_t& delivered) {
  delivered = 0;
  if (Fails(Kind::kRead)) {
    Log(Kind::kRead, handle, 0, true, capacity);
    return kReadError;
  }
  if (handle != kInput) return kCloseError;  // not open for reading
  // With 10 bytes of input, a capacity of 8 and a read_limit of 3, successive reads deliver 3, 3,
  // 3 and 1. After that each read succeeds with 0 bytes, which marks the end of input.
  std::size_t size = input_.size() - input_position_;
  if (size > capacity) size = capacity;
  if (read_limit != 0 && size > read_limit) size = read_limit;
  std::memcpy(buffer, input_.data() + input_position_, size);
  input_position_ += size;
  delivered = size;
  Log(Kind::kRead, handle, size, false, capacity);
  return 0;
}

int FaultServices::WriteAll(platform::Handle handle, const char* bytes, std::size_t size) {
  const bool fails = Fails(Kind::kWrite);
  // Recorded before the outcome is acted on, so Writes() holds the full bytes of failed writes as
  // well.
  writes_.push_back(Write{handle, std::string(bytes, size), fails});
  Log(Kind::kWrite, handle, size, fails);
  if (fails) {
    LandPartOfAFailedWrite(handle, bytes, size);
    return kWriteError;
  }
  if (handle == kOutput) {
    output_.append(bytes, size);
    return 0;
  }
  if (File* file = FileOf(handle)) {
    file->bytes.append(bytes, size);
    return 0;
  }
  return kCloseError;  // not open
}

int FaultServices::CreateResultsFile(std::string_view name, platform::Handle& handle,
                                     platform::FileKind& kind) {
  if (Fails(Kind::kCreate)) {
    Log(Kind::kCreate, platform::kNoHandle, name.size(), true);
    return kCreateError;
  }
  // Creating a name again reuses its entry: the old bytes go, and the new number means the earlier
  // handle no longer finds the file.
  File& file = files_[std::string(name)];
  file.bytes.clear();
  file.open = true;
  file.handle = MakeHandle(next_file_handle_++);
  ++file.creations;
  handle = file.handle;
  kind = created_kind;
  Log(Kind::kCreate, handle, name.size(), false);
  return 0;
}

int FaultServices::CloseHandle(platform::Handle handle) {
  const bool fails = Fails(Kind::kClose);
  Log(Kind::kClose, handle, 0, fails);
  // An injected failure leaves the file open, so its handle still works.
  if (fails) return kCloseError;
  File* file = FileOf(handle);
  if (file == nullptr) return kCloseError;
  file->open = false;
  return 0;
}

void* FaultServices::AllocateZeroed(std::size_t bytes) {
  const bool fails = Fails(Kind::kAllocate);
  Log(Kind::kAllocate, platform::kNoHandle, bytes, fails);
  if (fails) return nullptr;
  // Testing bytes first keeps the subtraction from wrapping, and comparing this way avoids
  // overflow in a sum. With a limit of 100 and 60 live, a request for 40 is granted and one for 41
  // is refused.
  if (memory_limit != 0 && (bytes > memory_limit || live_bytes_ > memory_limit - bytes)) return nullptr;
  // Zero bytes are allocated as one, so that success gives a distinct pointer to track; live_
  // still records 0.
  void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (memory != nullptr) {
    live_[memory] = bytes;
    live_bytes_ += bytes;
  }
  return memory;
}

void FaultServices::Release(void* memory) {
  if (memory == nullptr) return;
  if (auto found = live_.find(memory); found != live_.end()) {
    live_bytes_ -= found->second;
    live_.erase(found);
  }
  std::free(memory);
}

void FaultServices::ExitProcess(int status) {
  Called();
  // Set before the throw, so that calls made while the run unwinds count as made after the end.
  ended_ = true;
  exit_status_ = status;
  throw ProcessEnd{status};
}

// Cutting a file back, and writes that stop midway.

void FaultServices::LandPartOfAFailedWrite(platform::Handle handle, const char* bytes, std::size_t size) {
  std::size_t lands = failed_write_lands;
  // At least one byte of a non-empty write is lost: for a size of 10, a setting of 10 or more
  // lands 9. Console output gets nothing from a failed write.
  if (lands >= size) lands = size == 0 ? 0 : size - 1;
  if (File* file = FileOf(handle)) file->bytes.append(bytes, lands);
}

int FaultServices::TruncateFile(platform::Handle handle, std::uint64_t size) {
  Called();
  ++truncations_;
  log_.push_back("truncate handle " + std::to_string(HandleNumber(handle)) + " bytes " + std::to_string(size) +
                 (truncate_error != 0 ? " failed" : ""));
  // Applies to every truncation while it is set, and leaves the file as it was.
  if (truncate_error != 0) return truncate_error;
  File* file = FileOf(handle);
  if (file == nullptr) return kCloseError;  // not an open file
  file->bytes.resize(static_cast<std::size_t>(size));  // longer: zeros, as the system does
  return 0;
}

void FaultServices::StartUp() {
  Called();
  SetExtendedPrecision();
}

void FaultServices::SetExtendedPrecision() {
  // Called by started threads while the run goes on: only counted.
  platform::SetExtendedPrecision();
  // Atomic because several threads may get here at once; Called is avoided because its counter is
  // a plain int.
  precision_settings_.fetch_add(1);
}

platform::SeparatorText FaultServices::RegionalDecimalSeparator() {
  Called();
  platform::SeparatorText text;
  if (separator.size() <= platform::kMaxSeparatorBytes) {
    std::memcpy(text.bytes, separator.data(), separator.size());
    text.size = separator.size();
  }
  text.out_of_memory = separator_out_of_memory;
  return text;
}

unsigned FaultServices::UsableProcessorCount() {
  Called();
  return processors;
}

int FaultServices::NameTooLongError() { return platform::NameTooLongError(); }
int FaultServices::InvalidNameError() { return platform::InvalidNameError(); }

int FaultServices::StartThread(platform::ThreadTask& task, platform::ThreadHandle& thread) {
  const bool fails = Fails(Kind::kStartThread);
  // A failed start uses up a number too, so each attempt has its own in the log.
  const std::intptr_t number = next_thread_++;
  Log(Kind::kStartThread, MakeHandle(number), 0, fails);
  if (fails) return kStartThreadError;
  try {
    // The task is held by reference, so the caller must keep it alive until the thread is joined.
    threads_.emplace(number, std::thread([&task] { task.Run(); }));
  } catch (...) {
    return kStartThreadError;  // the test's own process has no thread to give
  }
  thread = MakeHandle<platform::ThreadHandle>(number);
  return 0;
}

void FaultServices::JoinThread(platform::ThreadHandle thread) {
  Called();
  const auto found = threads_.find(HandleNumber(thread));
  if (found == threads_.end()) return;
  // Must come before the erase, which destroys the std::thread. Joining an unknown or already
  // joined handle does nothing.
  found->second.join();
  threads_.erase(found);
}

}  // namespace faults
