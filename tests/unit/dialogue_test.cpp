// Whole runs over a system kept in memory, where a test can see exactly how
// far the run has read its input and what it asked of the system.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "run/locations.h"
#include "run/run_dialogue.h"
#include "support/fault_services.h"
#include "support/stop_line.h"

namespace {

struct Ran {
  int status = 0;
  std::string output;
};

Ran RunOn(faults::FaultServices& services) {
  Ran ran;
  try {
    centro::RunDialogue(services, ".");
  } catch (const faults::ProcessEnd& end) {
    ran.status = end.status;
  }
  ran.output = services.Output();
  return ran;
}

using stop_line::StopLine;

// A number is checked only once the rest of its line has been read: with
// one byte per read, the run stops right after taking the line feed, and
// takes nothing after it.
TEST(Dialogue, ANumberIsCheckedAfterTheRestOfItsLine) {
  struct Case {
    std::string line_before;  // input before the offending line
    std::string offending;    // the line, without its line feed
    int error;
    std::uint32_t location;
  };
  const Case cases[] = {
      {"", "3.0 si more", 106, centro::location::kNodeCountRead},
      {"1\nno\nno\n", "1e400 x more", 205, centro::location::kCostRange},
      {"2\nno\nno\n1\n", "1,5 and the rest", 106, centro::location::kCostRead},
  };
  for (const Case& c : cases) {
    faults::FaultServices services(c.line_before + c.offending + "\nsi\n0\n0\n\n");
    services.read_limit = 1;
    const Ran ran = RunOn(services);
    EXPECT_EQ(ran.status, c.error) << c.offending;
    EXPECT_EQ(services.InputTaken(), c.line_before.size() + c.offending.size() + 1) << c.offending;
    const std::string stop = StopLine(c.error, c.location);
    ASSERT_GE(ran.output.size(), stop.size());
    EXPECT_EQ(ran.output.substr(ran.output.size() - stop.size()), stop) << c.offending;
  }
}

// The final pause ends the run only once a line end, or the end of input,
// has been read.
TEST(Dialogue, TheFinalPauseWaitsForALineEnd) {
  const std::string before = "1\nno\nno\n5\n";
  faults::FaultServices services(before + "anything typed\nnot read\n");
  services.read_limit = 1;
  EXPECT_EQ(RunOn(services).status, 0);
  EXPECT_EQ(services.InputTaken(), before.size() + std::string("anything typed\n").size());
}

// Answers and file names of any length are read without taking memory: the
// run asks its system for the three arrays and the line buffer and nothing
// else, and a long name is refused as too long once the costs are typed.
TEST(Dialogue, LongLinesTakeNoMemory) {
  const std::string long_line(3 << 20, 'x');
  faults::FaultServices services("1\nsi\n" + long_line + "\n" + long_line + "si\n5\n\n");
  const Ran ran = RunOn(services);
  EXPECT_EQ(ran.status, platform::NameTooLongError() & 0xFF);
  EXPECT_EQ(services.Calls(faults::Kind::kAllocate), 4);
  EXPECT_EQ(services.Calls(faults::Kind::kCreate), 0);
  const std::string stop = StopLine(platform::NameTooLongError() & 0xFF, centro::location::kResultsOpen);
  EXPECT_EQ(ran.output.substr(ran.output.size() - stop.size()), stop);
  EXPECT_NE(ran.output.find(" Costo[1,1] : Runtime"), std::string::npos);
}

TEST(Dialogue, NamesUpToTheLongestAreCreatedAsTyped) {
  for (std::size_t length : {0u, 1u, 255u, 256u}) {
    const std::string name(length, 'n');
    faults::FaultServices services("1\nsi\n" + name + "\nno\n5\n\n");
    const Ran ran = RunOn(services);
    if (length + 4 <= 259) {
      EXPECT_EQ(ran.status, 0) << length;
      EXPECT_EQ(services.Files().count(name + ".txt"), 1u) << length;
    } else {
      EXPECT_EQ(ran.status, platform::NameTooLongError() & 0xFF) << length;
      EXPECT_TRUE(services.Files().empty()) << length;
    }
  }
}

}  // namespace

namespace {

// The separator the run uses for a setting: the setting when it is one
// character (of up to four bytes), "." otherwise, and the cost texts that
// follow from it.
TEST(Dialogue, TheDecimalSeparatorOfASetting) {
  struct Case {
    std::string setting;
    std::string used;
  };
  const Case cases[] = {
      {"", "."}, {".", "."}, {",", ","}, {"\xd9\xab", "\xd9\xab"}, {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xf0\x9f\x98\x80!", "."},
  };
  for (const Case& c : cases) {
    const std::string_view used = centro::ChooseDecimalSeparator(c.setting);
    EXPECT_EQ(used, c.used) << c.setting.size() << " bytes";
    faults::FaultServices services("1\nno\nno\n2.5\n\n");
    try {
      centro::RunDialogue(services, used);
    } catch (const faults::ProcessEnd&) {
    }
    EXPECT_NE(services.Output().find("\t2" + c.used + "5\t : 2" + c.used + "5\r\n"), std::string::npos)
        << c.setting.size() << " bytes";
  }
}

// Settings that could not be read for lack of memory may well exist: the
// run cannot know its separator and stops with 203 before it shows or reads
// anything; a setting that is read goes on to the run.
TEST(Dialogue, SettingsUnreadForLackOfMemoryStopBeforeTheBanner) {
  faults::FaultServices unread("1\nno\nno\n2.5\n\n");
  unread.separator = "";
  unread.separator_out_of_memory = true;
  int status = 0;
  try {
    centro::RunDialogue(unread);
  } catch (const faults::ProcessEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 203);
  EXPECT_EQ(unread.Output(), StopLine(203, centro::location::kRegionalSettings));
  EXPECT_EQ(unread.Calls(faults::Kind::kRead), 0);

  faults::FaultServices read("1\nno\nno\n2.5\n\n");
  read.separator = ",";
  status = 0;  // a complete run returns
  try {
    centro::RunDialogue(read);
  } catch (const faults::ProcessEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_NE(read.Output().find("\t2,5\t : 2,5\r\n"), std::string::npos);
}

}  // namespace
