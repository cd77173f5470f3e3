// The POSIX services over system calls that misbehave the way real ones may:
// reads that deliver fewer bytes than asked, writes that take only part of
// their bytes, calls interrupted by a signal, a broken pipe where the input
// ends, an object of no known kind. A whole run over them must write exactly
// the bytes of a run on a well-behaved system.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>

#include "compute/team/worker_team.h"
#include "platform/posix/system_calls.h"
#include "run/locations.h"
#include "run/run_dialogue.h"
#include "support/fault_services.h"
#include "support/stop_line.h"

namespace {

constexpr int kFileDescriptor = 7;

// The system beneath the calls: one console and one file, in memory.
struct MemorySystem {
  std::string input;
  std::size_t taken = 0;
  std::string output;
  std::string file;
  int file_opens = 0;
  int file_closes = 0;
  int file_truncations = 0;
  mode_t file_mode = S_IFREG;
  // Misbehaviour, each call deciding at random.
  std::mt19937 random{1};
  int interrupt_percent = 0;
  bool short_transfers = false;
  bool broken_pipe_at_end = false;
  int read_error = 0;  // the read after the input's end fails with this
  // The file-size limit: a write to the file takes what fits below it and
  // fails with EFBIG when nothing does.
  std::size_t file_limit = SIZE_MAX;
  // The console in non-blocking mode: a read or a write finds the stream
  // not ready at random, answers EAGAIN, and stays so until it is waited
  // for (some waits themselves interrupted).
  int would_block_percent = 0;
  bool console_ready = true;
  int waits = 0;

  bool Interrupted() { return interrupt_percent > 0 && static_cast<int>(random() % 100) < interrupt_percent; }
  // Whether a call on the console finds it not ready.
  bool WouldBlock() {
    if (would_block_percent == 0) return false;
    if (console_ready && static_cast<int>(random() % 100) < would_block_percent) console_ready = false;
    return !console_ready;
  }
  std::size_t Transfer(std::size_t asked) {
    if (!short_transfers || asked <= 1) return asked;
    return 1 + random() % asked;
  }
};

MemorySystem* the_system = nullptr;

ssize_t Read(int descriptor, void* buffer, size_t capacity) {
  MemorySystem& s = *the_system;
  if (descriptor != 0) return errno = EBADF, -1;
  if (s.Interrupted()) return errno = EINTR, -1;
  if (s.WouldBlock()) return errno = EAGAIN, -1;
  std::size_t left = s.input.size() - s.taken;
  if (left == 0) {
    if (s.read_error != 0) return errno = s.read_error, -1;
    if (s.broken_pipe_at_end) return errno = EPIPE, -1;
    return 0;
  }
  std::size_t size = s.Transfer(capacity < left ? capacity : left);
  std::memcpy(buffer, s.input.data() + s.taken, size);
  s.taken += size;
  return static_cast<ssize_t>(size);
}

ssize_t Write(int descriptor, const void* bytes, size_t size) {
  MemorySystem& s = *the_system;
  if (s.Interrupted()) return errno = EINTR, -1;
  if (descriptor == 1 && s.WouldBlock()) return errno = EWOULDBLOCK, -1;
  const std::size_t put = s.Transfer(size);
  std::string& target = descriptor == 1 ? s.output : s.file;
  if (descriptor != 1 && descriptor != kFileDescriptor) return errno = EBADF, -1;
  if (descriptor == kFileDescriptor && put > 0 && s.file.size() + put > s.file_limit) {
    if (s.file.size() >= s.file_limit) return errno = EFBIG, -1;
    const std::size_t fits = s.file_limit - s.file.size();
    target.append(static_cast<const char*>(bytes), fits);
    return static_cast<ssize_t>(fits);
  }
  target.append(static_cast<const char*>(bytes), put);
  return static_cast<ssize_t>(put);
}

int Open(const char*, int, mode_t) {
  MemorySystem& s = *the_system;
  if (s.Interrupted()) return errno = EINTR, -1;
  ++s.file_opens;
  s.file.clear();
  return kFileDescriptor;
}

int Close(int) {
  MemorySystem& s = *the_system;
  ++s.file_closes;
  // Interrupted, and yet the descriptor is released.
  if (s.Interrupted()) return errno = EINTR, -1;
  return 0;
}

int Stat(int descriptor, struct stat* info) {
  *info = {};
  info->st_mode = descriptor == kFileDescriptor ? the_system->file_mode : S_IFIFO;
  return 0;
}

void Exit(int status) { throw faults::ProcessEnd{status}; }

int Truncate(int descriptor, off_t size) {
  MemorySystem& s = *the_system;
  if (descriptor != kFileDescriptor) return errno = EINVAL, -1;
  if (s.Interrupted()) return errno = EINTR, -1;
  ++s.file_truncations;
  s.file.resize(static_cast<std::size_t>(size));
  return 0;
}

int Poll(struct pollfd* descriptors, nfds_t count, int timeout) {
  MemorySystem& s = *the_system;
  if (count != 1 || timeout != -1 || descriptors[0].fd > 1) return errno = EINVAL, -1;
  if (s.Interrupted()) return errno = EINTR, -1;
  ++s.waits;
  s.console_ready = true;
  descriptors[0].revents = descriptors[0].events;
  return 1;
}

const platform::SystemCalls kMemoryCalls = {&Read,  &Write,          &Open,         &Close,
                                            &Stat,  &::pthread_create, &::pthread_join, &Exit,
                                            &Truncate, &Poll};

// The exit status of a whole run over `system`.
int RunOver(MemorySystem& system) {
  the_system = &system;
  platform::PosixServices services(kMemoryCalls);
  int status = 0;
  try {
    centro::RunDialogue(services, ".");
  } catch (const faults::ProcessEnd& end) {
    status = end.status;
  }
  the_system = nullptr;
  return status;
}

const char* const kInputs[] = {
    "1\nno\nno\n5\n\n",
    "3\nsi\nreport\nsi\n0\n1\n9\n9\n0\n1\n9\n9.25\n0\n\n",
    "2\nsi\nbad\nno\n1\n2x y\n3\n4\n\n",
    "4\nsi\nearly\nno\n1\n2\n3\n",
};

TEST(PosixServicesUnderFaults, ShortTransfersAndInterruptionsGiveTheSameBytes) {
  for (const char* input : kInputs) {
    MemorySystem good;
    good.input = input;
    const int status = RunOver(good);
    for (unsigned seed = 1; seed <= 40; ++seed) {
      MemorySystem bad;
      bad.input = input;
      bad.random.seed(seed);
      bad.interrupt_percent = 30;
      bad.short_transfers = true;
      bad.broken_pipe_at_end = seed % 2 == 0;
      EXPECT_EQ(RunOver(bad), status) << input << ", seed " << seed;
      EXPECT_EQ(bad.output, good.output) << input << ", seed " << seed;
      EXPECT_EQ(bad.file, good.file) << input << ", seed " << seed;
      EXPECT_EQ(bad.file_opens, good.file_opens);
      EXPECT_EQ(bad.file_closes, good.file_closes);
    }
  }
}

// A console handed over in non-blocking mode: every read that finds no byte
// yet and every write that finds no room is waited for, and the run writes
// the same bytes as over a blocking console.
TEST(PosixServicesUnderFaults, ANonBlockingConsoleIsWaitedForAndGivesTheSameBytes) {
  for (const char* input : kInputs) {
    MemorySystem good;
    good.input = input;
    const int status = RunOver(good);
    for (unsigned seed = 1; seed <= 40; ++seed) {
      MemorySystem waiting;
      waiting.input = input;
      waiting.random.seed(seed);
      waiting.would_block_percent = 50;
      waiting.interrupt_percent = seed % 2 == 0 ? 20 : 0;
      waiting.short_transfers = seed % 3 == 0;
      EXPECT_EQ(RunOver(waiting), status) << input << ", seed " << seed;
      EXPECT_EQ(waiting.output, good.output) << input << ", seed " << seed;
      EXPECT_EQ(waiting.file, good.file) << input << ", seed " << seed;
      EXPECT_GT(waiting.waits, 0) << input << ", seed " << seed;
    }
  }
}

// A report that meets the file-size limit: the write that crosses it takes
// part of its bytes, the next fails with EFBIG, and the report is cut back
// to the whole blocks before it (the cut itself interrupted at times).
TEST(PosixServicesUnderFaults, AFileSizeLimitStopsTheRunAndTheReportKeepsWholeBlocks) {
  MemorySystem good;
  good.input = kInputs[1];
  ASSERT_EQ(RunOver(good), 0);
  const std::string full = good.file;
  ASSERT_NE(full.size() % 128, 0u);
  for (std::size_t limit : {std::size_t{0}, std::size_t{100}, std::size_t{128}, std::size_t{300},
                            full.size() / 128 * 128, full.size() - 1}) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      MemorySystem limited;
      limited.input = kInputs[1];
      limited.file_limit = limit;
      limited.random.seed(seed);
      limited.interrupt_percent = seed > 1 ? 30 : 0;
      limited.short_transfers = seed > 2;
      EXPECT_EQ(RunOver(limited), EFBIG) << "limit " << limit << ", seed " << seed;
      EXPECT_EQ(limited.file, full.substr(0, limit / 128 * 128)) << "limit " << limit << ", seed " << seed;
      EXPECT_GE(limited.file_truncations, 1) << "limit " << limit << ", seed " << seed;
      EXPECT_EQ(limited.file_closes, 0) << "limit " << limit << ", seed " << seed;
    }
  }
}

TEST(PosixServicesUnderFaults, ABrokenPipeOnReadingIsTheEndOfInput) {
  // The input ends before the costs: read as zeros, with a pause that does
  // not wait, whether the end is a read of no bytes or a broken pipe.
  MemorySystem ends;
  ends.input = "2\nno\nno\n7\n";
  MemorySystem broken = ends;
  broken.broken_pipe_at_end = true;
  EXPECT_EQ(RunOver(ends), 0);
  EXPECT_EQ(RunOver(broken), 0);
  EXPECT_EQ(broken.output, ends.output);
  EXPECT_NE(ends.output.find("Centro di distribuzione da mettere nel nodo : 1\r\n"), std::string::npos);
}

TEST(PosixServicesUnderFaults, AFailedReadStopsWithTheSystemNumber) {
  MemorySystem system;
  system.input = "1\nno\n";
  system.read_error = EIO;
  EXPECT_EQ(RunOver(system), EIO);
  const std::string expected = stop_line::StopLine(EIO, centro::location::kStepsAnswerRead);
  ASSERT_EQ(expected, "Runtime error   5 at 00401090\r\n");
  EXPECT_EQ(system.output.substr(system.output.size() - expected.size()), expected);
}

TEST(PosixServicesUnderFaults, AnObjectOfNoKnownKindIsClosedAndStops105) {
  for (mode_t mode : {static_cast<mode_t>(S_IFDIR), static_cast<mode_t>(0)}) {
    MemorySystem system;
    system.input = "1\nsi\nodd\nno\n5\n\n";
    system.file_mode = mode;
    EXPECT_EQ(RunOver(system), 105);
    EXPECT_EQ(system.file_opens, 1);
    EXPECT_EQ(system.file_closes, 1);
    EXPECT_EQ(system.file, "");
    const std::string expected = stop_line::StopLine(105, centro::location::kResultsOpen);
    EXPECT_EQ(system.output.substr(system.output.size() - expected.size()), expected);
  }
}

TEST(PosixServicesUnderFaults, AWriteThatTakesNothingIsAnError) {
  static int calls = 0;
  calls = 0;
  const platform::SystemCalls stuck = {
      &Read, [](int, const void*, size_t) -> ssize_t { return ++calls > 1000 ? (errno = EBADF, -1) : 0; },
      &Open, &Close, &Stat, &::pthread_create, &::pthread_join, &Exit, &Truncate, &Poll};
  MemorySystem system;
  the_system = &system;
  platform::PosixServices services(stuck);
  EXPECT_EQ(services.WriteAll(1, "abc", 3), EIO);
  EXPECT_EQ(calls, 1);
  the_system = nullptr;
}

// A task that counts its runs.
struct Counted final : platform::ThreadTask {
  std::atomic<int> runs{0};
  void Run() override { runs.fetch_add(1); }
};

// A team over these services: how many members ran.
struct CountMembers final : centro::TeamWork {
  std::atomic<int> runs{0};
  void Run(centro::Team&, unsigned) override { runs.fetch_add(1); }
};

TEST(PosixServicesUnderFaults, AThreadThatCannotStartIsReportedAndTheTeamDoesWithout) {
  static int creations = 0;
  creations = 0;
  const platform::SystemCalls refusing = {
      &Read, &Write, &Open, &Close, &Stat,
      [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return ++creations, EAGAIN; },
      &::pthread_join, &Exit, &Truncate, &Poll};
  platform::PosixServices services(refusing);
  Counted task;
  platform::ThreadHandle thread{};
  EXPECT_EQ(services.StartThread(task, thread), EAGAIN);
  CountMembers work;
  EXPECT_EQ(centro::RunTeam(services, work, 4), 1u);
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(creations, 2);  // the team stops asking at the first refusal
  EXPECT_EQ(task.runs.load(), 0);
}

TEST(PosixServicesUnderFaults, AStartedThreadRunsItsTaskOnceAndIsJoined) {
  platform::PosixServices services(kMemoryCalls);
  Counted task;
  platform::ThreadHandle thread{};
  ASSERT_EQ(services.StartThread(task, thread), 0);
  services.JoinThread(thread);
  EXPECT_EQ(task.runs.load(), 1);
}

}  // namespace

#endif  // _WIN32
