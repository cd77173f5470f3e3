// The whole run in the process, over a system kept in memory: any console
// input, standard output a pipe or a device, a results file of any kind,
// and a fault on a chosen call. The run must end through one road (a
// complete run with its final screen, or exactly one run-stop line with a
// documented error number), write what a run without the fault writes up to
// the failing call, leave the report as whole blocks of the good one, call
// nothing after its end, and do the same again when run twice.
//
// Input: byte 0 is the kind of call that fails (value mod 6: none, read,
// write, create, close, allocate); bytes 1 and 2 which one (1 + byte 1 +
// 256 x (byte 2 mod 8)); byte 3 holds flags: bit 0 the fault persists,
// bit 1 standard output is a device, bits 2-3 the decimal separator (".",
// ",", or one of two bytes or three bytes), bits 4-5 the kind the results
// file turns out to be (disk, device, pipe, unknown); byte 4 caps every read
// (value mod 129; 0: no cap). The remaining bytes are standard input.
//
// The services hand out at most kMemoryLimit bytes at once, so that any
// node count above about 40 stops quickly with 203.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error_numbers.h"
#include "fuzz_check.h"
#include "platform/platform.h"
#include "run/run_dialogue.h"
#include "support/fault_services.h"
#include "support/stop_line.h"

namespace {

using faults::FaultServices;
using faults::Kind;

constexpr std::size_t kHeaderBytes = 5;
constexpr std::size_t kMemoryLimit = 16 * 1024;
constexpr std::string_view kSeparators[] = {".", ",", "\xD9\xAB", "\xE2\x80\xA4"};
constexpr platform::FileKind kFileKinds[] = {platform::FileKind::Disk, platform::FileKind::Device,
                                             platform::FileKind::Pipe, platform::FileKind::Unknown};
constexpr std::size_t kBlock = 128;

// The check sites a run-stop line may name: every code of the run's table,
// read from its header when the target is built.
constexpr std::uint32_t kLocations[] = {CENTRO_LOCATION_CODES};

constexpr std::string_view kBanner =
    "\r\n"
    "+--------------------------------------------------------+\r\n"
    "|         Ricerca centro di distribuzione    30-11-2009  |\r\n"
    "+--------------------------------------------------------+\r\n"
    "|                                                        |\r\n"
    "|  Realizzato da Tormelbrandocatellimurzon    582940     |\r\n"
    "+--------------------------------------------------------+\r\n"
    "\r\n"
    "\r\n";
constexpr std::string_view kStopLead = stop_line::kLead;
constexpr std::size_t kStopLineBytes = stop_line::kBytes;
constexpr std::string_view kCentreLead = "\r\nCentro di distribuzione da mettere nel nodo : ";

struct Setup {
  std::string input;
  std::optional<Kind> fault;
  int nth = 0;
  bool persistent = false;
  bool output_is_device = false;
  std::string_view separator;
  platform::FileKind file_kind = platform::FileKind::Disk;
  std::size_t read_limit = 0;
};

struct Record {
  int status = -1;
  std::string output;
  std::vector<FaultServices::Write> writes;
  std::map<std::string, FaultServices::File> files;
  int injected = 0;
  int calls_after_end = 0;
  bool ended = false;
  platform::Handle output_handle = platform::kNoHandle;
};

Record Run(const Setup& setup, bool with_fault, bool output_is_device) {
  FaultServices services(setup.input, output_is_device);
  services.read_limit = setup.read_limit;
  services.created_kind = setup.file_kind;
  services.memory_limit = kMemoryLimit;
  if (with_fault && setup.fault) services.FailCall(*setup.fault, setup.nth, setup.persistent);
  Record record;
  record.output_handle = services.StandardOutput();
  try {
    centro::RunDialogue(services, setup.separator);
    services.ExitProcess(0);  // as the program's entry does after a complete run
  } catch (const faults::ProcessEnd& end) {
    record.status = end.status;
  }
  record.output = services.Output();
  record.writes = services.Writes();
  record.files = services.Files();
  record.injected = services.Injected();
  record.calls_after_end = services.CallsAfterEnd();
  record.ended = services.Ended();
  return record;
}

bool SameWrites(const Record& a, const Record& b) {
  if (a.writes.size() != b.writes.size()) return false;
  for (std::size_t i = 0; i < a.writes.size(); ++i) {
    const auto& x = a.writes[i];
    const auto& y = b.writes[i];
    if (x.handle != y.handle || x.bytes != y.bytes || x.failed != y.failed) return false;
  }
  return true;
}

bool SameFiles(const Record& a, const Record& b) {
  if (a.files.size() != b.files.size()) return false;
  for (auto x = a.files.begin(), y = b.files.begin(); x != a.files.end(); ++x, ++y) {
    if (x->first != y->first || x->second.bytes != y->second.bytes || x->second.open != y->second.open ||
        x->second.creations != y->second.creations) {
      return false;
    }
  }
  return true;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

class Checker {
 public:
  explicit Checker(const Setup& setup) : setup_(setup) {}

  template <class Describe>
  void Expect(bool holds, Describe describe) const {
    fuzz_check::Require(holds, describe);
  }

  // The exit statuses a run may end with: the tool's own error numbers, the
  // error numbers of the faults these services inject, and the system's
  // numbers for a file name it refuses.
  bool Documented(int status) const {
    static const std::set<int> kStatuses = {
        0,
        centro::error::kUnknownFileKind,
        centro::error::kMalformedNumber,
        centro::error::kSizeCannotBeExpressed,
        centro::error::kMemoryCannotBeObtained,
        centro::error::kBeyondDoubleRange,
        centro::error::kCostCannotBeWritten,
        faults::FaultError(Kind::kRead),
        faults::FaultError(Kind::kWrite),
        faults::FaultError(Kind::kCreate),
        faults::FaultError(Kind::kClose),
        faults::FaultError(Kind::kAllocate),
        platform::NameTooLongError() & 0xFF,
        platform::InvalidNameError() & 0xFF,
    };
    return kStatuses.count(status) != 0;
  }

  // What holds of every run: its end, its status, the form of its output and
  // of its report. Returns the console output without the stop line.
  std::string_view CheckForm(const Record& run, const std::string& name) const {
    Expect(run.ended, [&] { return name + ": the run neither completed nor stopped"; });
    Expect(run.calls_after_end == 0, [&] {
      return name + ": " + std::to_string(run.calls_after_end) + " services called after the end";
    });
    Expect(Documented(run.status),
           [&] { return name + ": exit status " + std::to_string(run.status) + " is not documented"; });

    std::vector<const FaultServices::Write*> console;
    for (const auto& write : run.writes) {
      if (write.handle == run.output_handle) console.push_back(&write);
    }
    std::string_view body = run.output;
    if (run.status == 0) {
      Expect(run.output.find(kStopLead) == std::string::npos,
             [&] { return name + ": a complete run with a stop line"; });
      const std::size_t centre = run.output.rfind(kCentreLead);
      Expect(centre != std::string::npos, [&] { return name + ": a complete run without its final screen"; });
      std::string_view number = std::string_view(run.output).substr(centre + kCentreLead.size());
      Expect(number.size() >= 3 && number.substr(number.size() - 2) == "\r\n" &&
                 std::all_of(number.begin(), number.end() - 2, [](char c) { return c >= '0' && c <= '9'; }),
             [&] { return name + ": the output of a complete run does not end with the centre's line"; });
    } else {
      // The last write to standard output is the stop line, written even
      // when it fails; when it reaches the output it is the only one there.
      Expect(!console.empty(), [&] { return name + ": a stopped run wrote nothing to standard output"; });
      const FaultServices::Write& last = *console.back();
      Expect(last.bytes.size() == kStopLineBytes && StartsWith(last.bytes, kStopLead), [&] {
        return name + ": the last write is not a stop line: \"" + fuzz_check::Visible(last.bytes) + "\"";
      });
      CheckStopLine(last.bytes, run.status, name);
      if (!last.failed) {
        Expect(run.output.size() >= kStopLineBytes &&
                   run.output.compare(run.output.size() - kStopLineBytes, kStopLineBytes, last.bytes) == 0,
               [&] { return name + ": the stop line is not at the end of the output"; });
        body.remove_suffix(kStopLineBytes);
        Expect(body.find(kStopLead) == std::string_view::npos,
               [&] { return name + ": more than one stop line"; });
      }
      console.pop_back();
    }
    // Redirected output leaves in blocks of 128 bytes as the buffer fills,
    // and the rest in one write at the end or before the stop line.
    if (!setup_.output_is_device) {
      for (std::size_t i = 0; i + 1 < console.size(); ++i) {
        Expect(console[i]->bytes.size() == kBlock, [&] {
          return name + ": redirected output written in a piece of " +
                 std::to_string(console[i]->bytes.size()) + " bytes before its end";
        });
      }
      Expect(console.empty() || (!console.back()->bytes.empty() && console.back()->bytes.size() <= kBlock),
             [&] {
               return name + ": the last piece of redirected output has " +
                      std::to_string(console.empty() ? 0 : console.back()->bytes.size()) + " bytes";
             });
    }
    Expect(run.files.size() <= 1, [&] { return name + ": more than one file created"; });
    return body;
  }

  void CheckStopLine(std::string_view line, int status, const std::string& name) const {
    // The number is the exit status; the location is one of the run's
    // check sites.
    bool known = false;
    for (std::uint32_t code : kLocations) known = known || line == stop_line::StopLine(status, code);
    Expect(known, [&] {
      return name + ": stop line \"" + fuzz_check::Visible(line) + "\" for exit status " +
             std::to_string(status) + " is not one the run writes";
    });
  }

  // A run with a fault against the same run without it.
  void CheckAgainstGood(const Record& run, std::string_view body, const Record& good,
                        std::string_view good_body) const {
    Expect(StartsWith(good.output, kBanner),
           [&] { return "the good run's output does not begin with the banner"; });
    if (run.injected == 0) {
      Expect(run.status == good.status && run.output == good.output && SameWrites(run, good) &&
                 SameFiles(run, good),
             [&] { return "a run whose fault never came differs from the good run"; });
      return;
    }
    // Up to the failing call the run is the good run: its output is the
    // good output up to there, and it stops with the fault's number (106
    // when a failed read cut a number short into a malformed one; 105 when
    // the failed call was the closing of a file of unknown kind) or with the
    // good run's own stop, when the fault came while the run was stopping.
    Expect(run.status != 0, [&] { return "a run with an injected fault completed"; });
    const Kind kind = *setup_.fault;
    Expect(run.status == faults::FaultError(kind) || run.status == good.status ||
               (kind == Kind::kRead && run.status == centro::error::kMalformedNumber) ||
               (kind == Kind::kClose && run.status == centro::error::kUnknownFileKind),
           [&] {
             return "a " + std::string(faults::KindName(kind)) + " fault stopped the run with " +
                    std::to_string(run.status) + " (the good run: " + std::to_string(good.status) + ")";
           });
    Expect(StartsWith(good_body, body),
           [&] { return "the output of the run with a fault is not the good run's up to the fault"; });

    const FaultServices::File* good_report = good.files.empty() ? nullptr : &good.files.begin()->second;
    for (const auto& entry : run.files) {
      const std::string& file_name = entry.first;
      const FaultServices::File& file = entry.second;
      Expect(good_report != nullptr && good.files.begin()->first == file_name,
             [&] { return "the run with a fault created a file the good run did not"; });
      Expect(StartsWith(good_report->bytes, file.bytes),
             [&] { return "the report is not the good report up to the fault"; });
      // A report that was closed, or whose closing failed, is the whole
      // good report; one left open before is whole blocks of it, except on
      // a device, which gets every line at once.
      if (!file.open) {
        Expect(file.bytes == good_report->bytes,
               [&] { return "a closed report is not the whole good report"; });
      } else if (setup_.file_kind != platform::FileKind::Device) {
        Expect(file.bytes.size() % kBlock == 0 || (kind == Kind::kClose && file.bytes == good_report->bytes),
               [&] {
                 return "a report left open holds " + std::to_string(file.bytes.size()) +
                        " bytes, not whole blocks";
               });
      }
    }
  }

  void CheckGoodReport(const Record& good) const {
    for (const auto& entry : good.files) {
      const FaultServices::File& file = entry.second;
      Expect(StartsWith(file.bytes, kBanner.substr(0, file.bytes.size())),
             [&] { return "the report does not begin with the banner"; });
      if (good.status == 0) {
        Expect(!file.open, [&] { return "a complete run left its report open"; });
        Expect(StartsWith(file.bytes, kBanner) && file.bytes.size() >= 2 &&
                   file.bytes.compare(file.bytes.size() - 2, 2, "\r\n") == 0,
               [&] { return "the report of a complete run is not a whole report"; });
      } else if (file.open && setup_.file_kind != platform::FileKind::Device) {
        Expect(file.bytes.size() % kBlock == 0, [&] {
          return "a report left open holds " + std::to_string(file.bytes.size()) + " bytes, not whole blocks";
        });
      }
    }
  }

 private:
  const Setup& setup_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetExtendedPrecision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  Setup setup;
  static constexpr Kind kKinds[] = {Kind::kRead, Kind::kWrite, Kind::kCreate, Kind::kClose, Kind::kAllocate};
  if (data[0] % 6 != 0) setup.fault = kKinds[data[0] % 6 - 1];
  setup.nth = 1 + data[1] + 256 * (data[2] % 8);
  setup.persistent = (data[3] & 1) != 0;
  setup.output_is_device = (data[3] & 2) != 0;
  setup.separator = kSeparators[(data[3] >> 2) & 3];
  setup.file_kind = kFileKinds[(data[3] >> 4) & 3];
  setup.read_limit = data[4] % 129;
  setup.input.assign(reinterpret_cast<const char*>(data + kHeaderBytes), size - kHeaderBytes);

  const Checker checker(setup);
  const Record first = Run(setup, true, setup.output_is_device);
  const Record second = Run(setup, true, setup.output_is_device);
  checker.Expect(first.status == second.status && first.output == second.output &&
                     SameWrites(first, second) && SameFiles(first, second) &&
                     first.injected == second.injected,
                 [&] { return "two runs of the same input differ"; });
  const std::string_view body = checker.CheckForm(first, "the run");

  const Record good = first.injected == 0 ? first : Run(setup, false, setup.output_is_device);
  const std::string_view good_body = checker.CheckForm(good, "the good run");
  checker.CheckGoodReport(good);
  checker.CheckAgainstGood(first, body, good, good_body);

  if (setup.fault != Kind::kWrite) {
    // Whether standard output is a device changes when the bytes leave,
    // never which bytes: a stop writes out what still waits in the buffer.
    // (Only the writes depend on it, so any other fault comes at the same
    // call.)
    const Record other = Run(setup, true, !setup.output_is_device);
    checker.Expect(other.status == first.status && other.output == first.output && SameFiles(other, first),
                   [&] { return "the output differs between a device and a redirected standard output"; });
  }
  return 0;
}
