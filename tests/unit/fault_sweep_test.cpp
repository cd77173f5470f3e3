// Every call a run makes to its system, made to fail in turn. For each run of
// a table of dialogues, the n-th read, write, creation, closing, allocation
// or thread start fails, once or from then on, for n = 1, 2, ... until a run
// makes no n-th call of that kind. Each faulty run must leave its system
// exactly as a plain account of the rules would (tests/unit/support/
// run_model.h): the same bytes on standard output, the same writes tried,
// the same report, the same calls, the same exit status. Independently of
// that account, standard output must be the good run's up to the failure and
// then one stop line, the report whole 128-byte blocks of the good one (or
// the whole of it), and nothing may be asked of the system after the end.
// A run large enough for a team of threads then has its thread starts and
// its allocations fail in turn: the passes' own (the panels, the team's
// storage) leave the bytes as they were. Last, the processors and the
// regional separator that the system gives are the run's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "compute/team/team_size.h"
#include "platform/platform.h"
#include "run/locations.h"
#include "run/run_dialogue.h"
#include "support/fault_services.h"
#include "support/printing.h"
#include "support/run_model.h"
#include "support/stop_line.h"

namespace {

using faults::FaultServices;
using faults::Kind;

constexpr Kind kEveryKind[] = {Kind::kRead,  Kind::kWrite,    Kind::kCreate,
                               Kind::kClose, Kind::kAllocate, Kind::kStartThread};

struct Scenario {
  const char* name;
  std::string input;
  int status;  // of the run without faults
  platform::FileKind report_kind = platform::FileKind::Disk;
};

const Scenario kScenarios[] = {
    {"one node, no report", "1\nno\nno\n5\n\n", 0},
    {"two nodes, report", "2\nsi\nreport\nno\n0\n4\n1\n0\n\n", 0},
    {"three nodes, report and steps, a detour",
     "3\nsi\nr3\nsi\n0\n1\n9\n9\n0\n1\n9\n9.25\n0\n\n", 0},
    {"two nodes, steps, no report", "2\nno\nsi\n0\n2.5\n1e3\n0\n\n", 0},
    {"three nodes, input ends early", "3\nsi\nearly\nno\n1\n2\n", 0},
    {"two nodes, a malformed cost", "2\nsi\nbad\nno\n1\n2x y\n3\n4\n\n", 106},
    {"overflow in the first pass", "2\nno\nsi\n0\n1e308\n1.7e308\n0\n\n", 205},
    {"a cost that cannot be shown, report open", "1\nsi\nhuge\nno\n1e15\n\n", 207},
    {"report to an object of unknown kind", "1\nsi\nodd\nno\n5\n\n", 105, platform::FileKind::Unknown},
    {"report to a device", "2\nsi\ndevice\nsi\n0\n1\n2\n0\n\n", 0, platform::FileKind::Device},
    {"node count zero", "0\nno\nno\n\n", 201},
    {"two nodes, lines longer than the input buffer",
     "  2   and some words after the count" + std::string(150, ' ') + "\nsi\n" + std::string(140, 'f') +
         "\nno\n0 " + std::string(200, '.') + "\n1\n1e-400 " + std::string(130, '-') + "\n0\n\n",
     0},
};

// What one run left in its system.
struct Outcome {
  int status = -1;
  std::string output;
  std::vector<FaultServices::Write> writes;
  std::vector<std::string> call_log;
  std::map<std::string, FaultServices::File> files;
  int calls[faults::kKinds] = {};
  std::size_t input_taken = 0;
  int injected = 0;
  int calls_after_end = 0;
};

struct Setting {
  const Scenario* scenario;
  bool output_is_device;
  // At most this many bytes per read (0: up to the 128 asked for); 1 makes
  // every byte its own read, as a console typed into slowly would.
  std::size_t read_limit = 0;
  Kind kind = Kind::kRead;
  int nth = 0;  // 0: no fault
  bool persistent = false;
  // Bytes of a failing write to a file that reach it before the write
  // fails, as under a file-size limit.
  std::size_t lands = 0;
  // What the system gives as the usable processors and the regional
  // separator, and the separator that the run must show for it.
  unsigned processors = 7;
  std::string separator = ".";
  std::string shown = ".";

  std::string Describe() const {
    std::ostringstream text;
    text << scenario->name << (output_is_device ? ", console output" : ", redirected output");
    if (read_limit != 0) text << ", reads of " << read_limit << " bytes";
    text << ", " << processors << " processors, separator \"" << printing::Visible(separator) << "\"";
    if (nth != 0) text << "; " << faults::KindName(kind) << " #" << nth << (persistent ? " and after" : " once");
    if (lands != 0) text << ", " << lands << " bytes of a failing write to a file landing first";
    return text.str();
  }
};

template <class Dialogue>
Outcome RunWith(const Setting& setting, Dialogue dialogue) {
  FaultServices services(setting.scenario->input, setting.output_is_device);
  services.created_kind = setting.scenario->report_kind;
  services.read_limit = setting.read_limit;
  services.processors = setting.processors;
  services.separator = setting.separator;
  if (setting.nth != 0) services.FailCall(setting.kind, setting.nth, setting.persistent);
  services.failed_write_lands = setting.lands;
  Outcome outcome;
  try {
    dialogue(services, std::string_view(setting.shown));
    services.ExitProcess(0);  // what the program entry does after a whole run
  } catch (const faults::ProcessEnd& end) {
    outcome.status = end.status;
  }
  outcome.output = services.Output();
  outcome.writes = services.Writes();
  outcome.call_log = services.CallLog();
  outcome.files = services.Files();
  for (Kind kind : kEveryKind) outcome.calls[static_cast<int>(kind)] = services.Calls(kind);
  outcome.input_taken = services.InputTaken();
  outcome.injected = services.Injected();
  outcome.calls_after_end = services.CallsAfterEnd();
  return outcome;
}

// The tool as the program entry runs it: the separator from the services.
Outcome RunTool(const Setting& setting) {
  return RunWith(setting, [](platform::Services& services, std::string_view) { centro::RunDialogue(services); });
}

Outcome RunModel(const Setting& setting) {
  return RunWith(setting, [](platform::Services& services, std::string_view separator) {
    model::RunDialogue(services, separator);
  });
}

std::string Shown(const std::string& bytes) {
  return printing::Visible(bytes.size() > 400 ? bytes.substr(bytes.size() - 400) : bytes);
}

// The tool and the account of the rules left their systems alike.
void ExpectSameSystem(const Outcome& tool, const Outcome& rules, const std::string& where) {
  EXPECT_EQ(tool.status, rules.status) << where;
  EXPECT_EQ(tool.output, rules.output) << where << "\n tool:  " << Shown(tool.output)
                                       << "\n rules: " << Shown(rules.output);
  ASSERT_EQ(tool.writes.size(), rules.writes.size()) << where;
  for (std::size_t w = 0; w < tool.writes.size(); ++w) {
    EXPECT_EQ(tool.writes[w].handle, rules.writes[w].handle) << where << ", write " << w;
    EXPECT_EQ(tool.writes[w].bytes, rules.writes[w].bytes) << where << ", write " << w;
    EXPECT_EQ(tool.writes[w].failed, rules.writes[w].failed) << where << ", write " << w;
  }
  // Reads, writes and the rest in the same order: output leaves while the
  // run waits for input exactly when it must.
  EXPECT_EQ(tool.call_log, rules.call_log) << where;
  ASSERT_EQ(tool.files.size(), rules.files.size()) << where;
  for (const auto& [name, file] : tool.files) {
    ASSERT_EQ(rules.files.count(name), 1u) << where << ": " << name;
    const FaultServices::File& expected = rules.files.at(name);
    EXPECT_EQ(file.bytes, expected.bytes) << where << ": " << name;
    EXPECT_EQ(file.open, expected.open) << where << ": " << name;
  }
  for (Kind kind : kEveryKind) {
    EXPECT_EQ(tool.calls[static_cast<int>(kind)], rules.calls[static_cast<int>(kind)])
        << where << ": calls of " << faults::KindName(kind);
  }
  EXPECT_EQ(tool.input_taken, rules.input_taken) << where;
  EXPECT_EQ(tool.injected, rules.injected) << where;
}

using stop_line::EndsWithStopLine;

std::string StopLine(int error, std::uint32_t location) {
  char line[40];
  std::snprintf(line, sizeof line, "Runtime error %3d at %08X\r\n", error, location);
  return line;
}

std::string WithoutStopLine(const std::string& output) {
  return EndsWithStopLine(output) ? output.substr(0, output.size() - stop_line::kBytes) : output;
}

// What a faulty run must show whatever the account of the rules says.
void ExpectShapeOfAFailure(const Scenario& scenario, const Outcome& good, const Outcome& faulty,
                           const std::string& where) {
  EXPECT_EQ(faulty.calls_after_end, 0) << where;
  // Standard output: a prefix of the good run's, then (unless writing the
  // line failed too) one stop line.
  const std::string good_text = WithoutStopLine(good.output);
  const std::string text = WithoutStopLine(faulty.output);
  if (faulty.status != good.status || faulty.output != good.output) {
    EXPECT_EQ(good_text.compare(0, text.size(), text), 0) << where << "\n " << Shown(faulty.output);
  }
  // The stop line was tried, and carries the exit status.
  if (faulty.status != 0) {
    bool tried = false;
    for (const auto& write : faulty.writes) {
      if (stop_line::IsStopLine(write.bytes)) tried = stop_line::NumberOf(write.bytes) == faulty.status;
    }
    EXPECT_TRUE(tried) << where << ": no stop line for status " << faulty.status;
  }
  // Reports: whole 128-byte blocks of the good report, or all of it.
  for (const auto& [name, file] : faulty.files) {
    ASSERT_EQ(good.files.count(name), 1u) << where << ": " << name;
    const std::string& full = good.files.at(name).bytes;
    EXPECT_EQ(full.compare(0, file.bytes.size(), file.bytes), 0) << where << ": " << name;
    // A device receives every line at once, a disk file whole blocks.
    if (scenario.report_kind == platform::FileKind::Device) continue;
    EXPECT_TRUE(file.bytes.size() % 128 == 0 || file.bytes == full)
        << where << ": " << name << " holds " << file.bytes.size() << " bytes";
  }
}

TEST(FaultSweep, EveryCallOfEveryKindFailsInTurn) {
  platform::SetExtendedPrecision();
  int runs = 0;
  int faulty_runs = 0;
  for (const Scenario& scenario : kScenarios) {
    for (const auto& [device, read_limit] : {std::pair<bool, std::size_t>{false, 0}, {true, 0}, {false, 1}}) {
      Setting setting{&scenario, device, read_limit};
      const Outcome good = RunTool(setting);
      ASSERT_EQ(good.status, scenario.status) << setting.Describe() << "\n " << Shown(good.output);
      ExpectSameSystem(good, RunModel(setting), setting.Describe());
      ++runs;
      for (Kind kind : kEveryKind) {
        // A failing write to the report may also have put part of its bytes
        // in the file first: one byte, part of a block, all but its last.
        const std::vector<std::size_t> landings =
            kind == Kind::kWrite ? std::vector<std::size_t>{0, 1, 50, 127} : std::vector<std::size_t>{0};
        for (std::size_t lands : landings) {
          for (bool persistent : {false, true}) {
            for (int nth = 1;; ++nth) {
              ASSERT_LT(nth, 10000) << "the sweep does not end";
              setting.kind = kind;
              setting.nth = nth;
              setting.persistent = persistent;
              setting.lands = lands;
              const std::string where = setting.Describe();
              const Outcome tool = RunTool(setting);
              ++runs;
              ExpectSameSystem(tool, RunModel(setting), where);
              if (tool.injected == 0) {
                // Past the last call of this kind: the good run again.
                EXPECT_EQ(tool.output, good.output) << where;
                break;
              }
              ++faulty_runs;
              ExpectShapeOfAFailure(scenario, good, tool, where);
              if (::testing::Test::HasFailure()) return;
            }
          }
        }
      }
    }
  }
  ::testing::Test::RecordProperty("runs", runs);
  ::testing::Test::RecordProperty("faulty_runs", faulty_runs);
  std::printf("fault sweep: %d runs, %d of them with a fault injected\n", runs, faulty_runs);
}

// A run whose passes go in the blocked order on a team of three (600 nodes
// on 3 processors), with nothing shown between them.
std::string LargeRunInput() {
  constexpr int kNodes = 600;
  std::string input = std::to_string(kNodes) + "\nno\nno\n";
  for (int i = 0; i < kNodes; ++i) {
    for (int j = 0; j < kNodes; ++j) {
      input += i == j ? "0" : std::to_string((i * 37 + j * 11) % 997 + 1) + "." + std::to_string((i + j) % 100);
      input += '\n';
    }
  }
  return input + "\n";
}

TEST(FaultSweep, TheThreadsAndThePanelsOfALargeRunFailInTurn) {
  platform::SetExtendedPrecision();
  const Scenario scenario{"600 nodes, all passes at once", LargeRunInput(), 0};
  Setting setting{&scenario, false};
  setting.processors = 3;
  ASSERT_EQ(centro::TeamSizeFor(centro::PassOrder::kAllPasses, 600, 3), 3u);
  const Outcome good = RunTool(setting);
  ASSERT_EQ(good.status, 0);
  ASSERT_EQ(good.calls[static_cast<int>(Kind::kStartThread)], 2);
  int runs = 1;
  int faulty_runs = 0;
  int same_bytes_despite_a_fault = 0;
  for (Kind kind : {Kind::kStartThread, Kind::kAllocate}) {
    for (bool persistent : {false, true}) {
      for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 100) << "the sweep does not end";
        setting.kind = kind;
        setting.nth = nth;
        setting.persistent = persistent;
        const std::string where = setting.Describe();
        const Outcome tool = RunTool(setting);
        ++runs;
        EXPECT_EQ(tool.calls_after_end, 0) << where;
        if (tool.injected == 0) {
          EXPECT_EQ(tool.output, good.output) << where;
          break;
        }
        ++faulty_runs;
        if (tool.status == 0) {
          // A fault inside the passes: a smaller team, or the passes one
          // after another, and the same bytes.
          EXPECT_EQ(tool.output, good.output) << where;
          ++same_bytes_despite_a_fault;
        } else {
          // The arrays of the run or its line buffer: the stop before the
          // matrix is asked.
          EXPECT_EQ(kind, Kind::kAllocate) << where;
          EXPECT_EQ(tool.status, 203) << where;
          const std::string stop_at_arrays = StopLine(203, centro::location::kAllocation);
          const std::string stop_at_line = StopLine(203, centro::location::kLineBuffer);
          EXPECT_TRUE(tool.output.ends_with(stop_at_arrays) || tool.output.ends_with(stop_at_line))
              << where << "\n " << Shown(tool.output);
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  // Both starts, the panels (the passes then go one after another) and the
  // team's storage, each once and from then on.
  EXPECT_EQ(same_bytes_despite_a_fault, 4 + 4);
  std::printf("threads and panels of a large run: %d runs, %d of them with a fault injected\n", runs,
              faulty_runs);
}

TEST(FaultSweep, TheProcessorsAndTheSeparatorAreTheSystems) {
  platform::SetExtendedPrecision();
  // The large run on 1, 2 and 7 processors: a team of 1, 2 and 3, every
  // started member setting its floating-point unit, the same bytes.
  const Scenario large{"600 nodes, all passes at once", LargeRunInput(), 0};
  std::string first_output;
  for (unsigned processors : {1u, 2u, 7u}) {
    Setting setting{&large, false};
    setting.processors = processors;
    FaultServices services(large.input);
    services.processors = processors;
    try {
      centro::RunDialogue(services);
    } catch (const faults::ProcessEnd&) {
      FAIL() << setting.Describe();
    }
    const int started =
        static_cast<int>(centro::TeamSizeFor(centro::PassOrder::kAllPasses, 600, processors)) - 1;
    EXPECT_EQ(services.Calls(Kind::kStartThread), started) << setting.Describe();
    EXPECT_EQ(services.PrecisionSettings(), started) << setting.Describe();
    if (first_output.empty()) first_output = services.Output();
    EXPECT_EQ(services.Output(), first_output) << setting.Describe();
  }
  // A report and the steps shown, with the separator the system gives: one
  // character of one or two bytes is taken as it is; a text too long to be
  // one character gives ".".
  const Scenario& with_report = kScenarios[2];
  for (const auto& [separator, shown] : {std::pair<std::string, std::string>{",", ","},
                                         {".", "."},
                                         {"\xD9\xAB", "\xD9\xAB"},
                                         {"\xE2\x80\xA4\xCC\x81\xCC\x81", "."}}) {
    Setting setting{&with_report, false};
    setting.separator = separator;
    setting.shown = shown;
    const Outcome tool = RunTool(setting);
    ExpectSameSystem(tool, RunModel(setting), setting.Describe());
    if (shown != ".") {
      EXPECT_NE(tool.output.find("9" + shown + "25"), std::string::npos) << setting.Describe();
    }
  }
}

}  // namespace
