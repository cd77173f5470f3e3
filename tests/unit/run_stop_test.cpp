// The run-stop message and, in a child process, the stop itself: pending
// console text first, then the message on standard output, then the exit
// status.
#include "run/run_stop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "output/buffered_sink.h"
#include "platform/platform.h"
#include "support/streams.h"
#include "support/printing.h"
#include "support/stop_line.h"

namespace {

using centro::RunStopMessage;

// One row of the table: the error number before reduction, the location, and the expected text
// without its line end, which the test appends itself.
struct MessageCase {
  int error;
  std::uint32_t location;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MessageCase; a failing case is then shown by its message.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.message; }

class RunStopMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(RunStopMessages, NumberInThreeColumnsLocationInEightHexDigits) {
  const MessageCase& c = GetParam();
  const RunStopMessage message(c.error, c.location);
  EXPECT_EQ(message.Text(), c.message);
  // 14 characters of "Runtime error ", 3 of number, 4 of " at " and 8 hex digits make 29, whatever
  // the values.
  EXPECT_EQ(message.Text().size(), 29u);
  EXPECT_EQ(message.Line(), std::string(c.message) + "\r\n");
  // The form the other tests expect stop lines in.
  EXPECT_EQ(stop_line::StopLine(c.error, c.location), std::string(c.message) + "\r\n");
  EXPECT_TRUE(stop_line::IsStopLine(message.Line()));
  // The number read back is the reduced one: 1000 - 3 * 256 gives 232.
  EXPECT_EQ(stop_line::NumberOf(message.Line()), centro::ReducedErrorNumber(c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunStopMessages,
    ::testing::Values(MessageCase{106, 0x00401030, "Runtime error 106 at 00401030"},
                      MessageCase{5, 0x00401030, "Runtime error   5 at 00401030"},
                      MessageCase{32, 0x0040A0F1, "Runtime error  32 at 0040A0F1"},
                      MessageCase{0, 0, "Runtime error   0 at 00000000"},
                      MessageCase{9, 0xFFFFFFFF, "Runtime error   9 at FFFFFFFF"},
                      MessageCase{201, 0xabcdef12, "Runtime error 201 at ABCDEF12"},
                      MessageCase{255, 0x10, "Runtime error 255 at 00000010"},
                      // Reduced to the low eight bits.
                      MessageCase{256 + 28, 0x1, "Runtime error  28 at 00000001"},
                      MessageCase{256, 0x1, "Runtime error   0 at 00000001"},
                      MessageCase{1000, 0x1, "Runtime error 232 at 00000001"},
                      MessageCase{-1, 0x1, "Runtime error 255 at 00000001"}));

TEST(RunStopNumbers, ReducedModulo256) {
  // The pair with -1 pins down negative input: a plain % 256 would leave -1, while the low eight
  // bits give 255.
  const std::pair<int, int> cases[] = {{106, 106}, {256 + 28, 28}, {512, 0}, {65536 + 207, 207}, {-1, 255}};
  for (const auto& [error, reduced] : cases) EXPECT_EQ(centro::ReducedErrorNumber(error), reduced) << error;
}

#ifndef _WIN32
TEST(RunStopDeathTest, WritesOutPendingTextThenTheMessageAndExitsWithTheReducedNumber) {
  // The fast style forks without running the test again from its start, so the child inherits this
  // pipe and the sink with its pending text.
  GTEST_FLAG_SET(death_test_style, "fast");
  streams::Pipe out = streams::MakePipe();
  platform::Services& services = platform::SystemServices();
  centro::BufferedSink console(services, out.write, false);
  ASSERT_EQ(console.Line("Nodi : 3"), 0);
  ASSERT_EQ(console.Append("pending, no line end"), 0);
  // Only the child's standard output is redirected to the pipe. Its exit status is 284 - 256 = 28,
  // and the empty pattern accepts any standard error text.
  EXPECT_EXIT(
      {
        streams::Replace(services.StandardOutput(), out.write);
        centro::RunStop(services, console, 256 + 28, 0x00401030);
      },
      ::testing::ExitedWithCode(28), "");
  // A pipe reports its end only when every write end is closed, so the parent gives up its own
  // before reading.
  streams::Close(out.write);
  EXPECT_EQ(streams::ReadAll(out.read), "Nodi : 3\r\npending, no line end" "Runtime error  28 at 00401030\r\n");
  streams::Close(out.read);
}
#endif

}  // namespace
