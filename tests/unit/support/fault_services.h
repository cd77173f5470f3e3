// A system kept in memory for tests: a console whose input is a byte string
// and whose output is recorded, results files that are byte strings, memory
// that is counted, threads that are counted, processors and a regional
// separator that the test chooses, and an end of the process that comes
// back to the test. Any call of a chosen kind can be made to fail: the n-th
// one, once or from then on, so that a test can walk a fault through every
// call a run makes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/platform.h"

namespace faults {

// The kinds of call a fault can be put on.
enum class Kind { kRead, kWrite, kCreate, kClose, kAllocate, kStartThread };
constexpr std::size_t kKinds = 6;
const char* KindName(Kind kind);

// The error number each kind's faults report. Allocation faults give no
// number: the memory is simply not there. A thread that cannot start is
// reported to the caller, which does without it.
int FaultError(Kind kind);

// Thrown by ExitProcess: the end of the process, back in the test.
struct ProcessEnd {
  int status;
};

// A handle of these services from a small number, whatever the system's
// kind of handle.
template <class H = platform::Handle>
H MakeHandle(std::intptr_t number) {
  if constexpr (std::is_pointer_v<H>) {
    return reinterpret_cast<H>(number);
  } else {
    return static_cast<H>(number);
  }
}

// The number of a handle, as MakeHandle took it.
template <class H = platform::Handle>
std::intptr_t HandleNumber(H handle) {
  if constexpr (std::is_pointer_v<H>) {
    return reinterpret_cast<std::intptr_t>(handle);
  } else {
    return static_cast<std::intptr_t>(handle);
  }
}

class FaultServices : public platform::Services {
 public:
  struct Write {
    platform::Handle handle;
    std::string bytes;
    bool failed;
  };
  struct File {
    std::string bytes;                 // what reached the file
    platform::Handle handle = platform::kNoHandle;
    bool open = false;
    int creations = 0;
  };

  // Standard input delivers `input` and then ends; each read delivers at
  // most `read_limit` bytes (0: as many as asked for).
  explicit FaultServices(std::string input = std::string(), bool output_is_device = false)
      : input_(std::move(input)), output_is_device_(output_is_device) {}

  // The n-th call (1-based) of `kind` fails; with `persistent`, every later
  // call of that kind fails too.
  void FailCall(Kind kind, int nth, bool persistent) {
    fault_kind_ = kind;
    fault_nth_ = nth;
    fault_persistent_ = persistent;
  }

  std::size_t read_limit = 0;
  // The most bytes of memory live at once (0: no limit). A request that
  // would go beyond it gets nullptr, as from a system whose memory has run
  // out; it still counts as a call of kAllocate, but not as an injected
  // fault. Lets a test give a run of any node count and see it stop quickly.
  std::size_t memory_limit = 0;
  // The kind every created file turns out to be.
  platform::FileKind created_kind = platform::FileKind::Disk;
  // The processors the process may run on, and the regional separator's
  // bytes (one that is longer than a separator may be reads as none).
  unsigned processors = 1;
  std::string separator = ".";
  // Regional settings that could not be read for lack of memory.
  bool separator_out_of_memory = false;

  // What the run did.
  const std::string& Output() const { return output_; }
  const std::vector<Write>& Writes() const { return writes_; }
  const std::map<std::string, File>& Files() const { return files_; }
  int Calls(Kind kind) const { return calls_[static_cast<std::size_t>(kind)]; }
  // Every read, write, creation, closing and allocation in the order made,
  // one line each: its kind, the handle's number and the byte count asked
  // for or delivered, and whether it failed.
  const std::vector<std::string>& CallLog() const { return log_; }
  int Injected() const { return injected_; }
  bool Ended() const { return ended_; }
  int ExitStatus() const { return exit_status_; }
  // Calls made after the end of the process (giving memory back aside).
  int CallsAfterEnd() const { return calls_after_end_; }
  std::size_t InputTaken() const { return input_position_; }
  std::size_t LiveAllocations() const { return live_.size(); }
  // Threads started and not yet joined.
  std::size_t LiveThreads() const { return threads_.size(); }
  // How many times a thread set its floating-point unit (StartUp included).
  int PrecisionSettings() const { return precision_settings_.load(); }

  platform::Handle StandardInput() override;
  platform::Handle StandardOutput() override;
  bool IsCharacterDevice(platform::Handle handle) override;
  int ReadSome(platform::Handle handle, char* buffer, std::size_t capacity,
               std::size_t& delivered) override;
  int WriteAll(platform::Handle handle, const char* bytes, std::size_t size) override;
  int CreateResultsFile(std::string_view name, platform::Handle& handle,
                        platform::FileKind& kind) override;
  int CloseHandle(platform::Handle handle) override;
  void* AllocateZeroed(std::size_t bytes) override;
  void Release(void* memory) override;
  [[noreturn]] void ExitProcess(int status) override;

  // Only the floating-point unit: the signals of the test's own process stay
  // as they are.
  void StartUp() override;
  // Sets the calling thread's floating-point unit; safe on any thread.
  void SetExtendedPrecision() override;
  platform::SeparatorText RegionalDecimalSeparator() override;
  unsigned UsableProcessorCount() override;
  // The system's own numbers.
  int NameTooLongError() override;
  int InvalidNameError() override;
  // Real threads, started and joined from the thread of the run.
  int StartThread(platform::ThreadTask& task, platform::ThreadHandle& thread) override;
  void JoinThread(platform::ThreadHandle thread) override;

  ~FaultServices() override;

  // Cutting a file back, and writes that stop midway. A failing write to a
  // file puts the first `failed_write_lands` of its bytes (at most all but
  // one) in the file before it fails, as a write stopped by a file-size
  // limit or a full disk does. TruncateFile cuts a file to the size asked, or
  // fails with `truncate_error` when that is not 0; each call is logged as
  // "truncate handle H bytes S" and counted.
  std::size_t failed_write_lands = 0;
  int truncate_error = 0;
  int Truncations() const { return truncations_; }
  int TruncateFile(platform::Handle handle, std::uint64_t size) override;

 private:
  // Counts a call of `kind`; true when it is to fail.
  bool Fails(Kind kind);
  void Log(Kind kind, platform::Handle handle, std::size_t bytes, bool failed, std::size_t asked = 0);
  void Called();
  File* FileOf(platform::Handle handle);

  std::string input_;
  std::size_t input_position_ = 0;
  bool output_is_device_;
  std::string output_;
  std::vector<Write> writes_;
  std::map<std::string, File> files_;
  std::map<void*, std::size_t> live_;
  std::vector<std::string> log_;
  std::size_t live_bytes_ = 0;
  std::array<int, kKinds> calls_{};
  Kind fault_kind_ = Kind::kRead;
  int fault_nth_ = 0;  // 0: no fault
  bool fault_persistent_ = false;
  int injected_ = 0;
  bool ended_ = false;
  int exit_status_ = -1;
  int calls_after_end_ = 0;
  std::intptr_t next_file_handle_ = 3;

  // Cutting a file back, and writes that stop midway.
  void LandPartOfAFailedWrite(platform::Handle handle, const char* bytes, std::size_t size);
  int truncations_ = 0;
  std::map<std::intptr_t, std::thread> threads_;
  std::intptr_t next_thread_ = 1;
  std::atomic<int> precision_settings_{0};
};

}  // namespace faults
