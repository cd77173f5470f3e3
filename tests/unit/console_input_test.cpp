// The console reader over real streams: pipes whose writer has finished,
// temporary files (whose offset shows how much was read), a terminal, and
// handles that fail.
#include "run/console_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/streams.h"
#include "support/printing.h"

namespace {

using centro::ConsoleInput;

// A reader over a pipe that holds `bytes` and then ends.
class Fed {
 public:
  explicit Fed(std::string_view bytes) : handle_(streams::PipeHolding(bytes)), input_(platform::SystemServices(), handle_) {}
  ~Fed() { streams::Close(handle_); }
  ConsoleInput* operator->() { return &input_; }

 private:
  platform::Handle handle_;
  ConsoleInput input_;
};

TEST(ConsoleInputBuffer, ReadsInBlocksOf128BytesAndOnlyWhenEmpty) {
  // 126 blanks, then a token that straddles the first block boundary, then a
  // long blank run before the line end.
  const std::string text = std::string(126, ' ') + "12345" + std::string(200, ' ') + "\n7" + std::string(100, ' ') + "\n";
  platform::Handle file = streams::TemporaryFileWith(text);
  ConsoleInput input(platform::SystemServices(), file);
  EXPECT_EQ(streams::Offset(file), 0);  // nothing is read before it is asked for
  EXPECT_EQ(input.ReadWholeNumber(), 12345);
  EXPECT_EQ(streams::Offset(file), 256);  // exactly two reads of 128 bytes
  input.SkipRestOfLine();
  EXPECT_EQ(streams::Offset(file), 384);
  EXPECT_EQ(input.ReadWholeNumber(), 7);
  EXPECT_EQ(input.TakeError(), 0);
  streams::Close(file);
}

TEST(ConsoleInputBuffer, RealTokenAcrossTheBoundary) {
  Fed input(std::string(127, '\n') + "-2.5e-1\n");
  EXPECT_EQ(static_cast<double>(input->ReadRealNumber()), -0.25);
  EXPECT_EQ(input->TakeError(), 0);
}

TEST(ConsoleInputBuffer, LineTextHasNoLengthLimit) {
  // A line of any length is read to its end; its first bytes are kept and
  // the rest counted.
  std::string line;
  for (int i = 0; i < 3000; ++i) line.push_back(static_cast<char>('a' + i % 26));
  Fed input(line + "\nafter\n");
  const centro::TypedText text = input->ReadLineText();
  EXPECT_EQ(text.Length(), line.size());
  EXPECT_FALSE(text.WhollyKept());
  EXPECT_EQ(text.Kept(), line.substr(0, centro::TypedText::kKeptBytes));
  EXPECT_FALSE(text.Equals(line.substr(0, centro::TypedText::kKeptBytes)));
  input->SkipRestOfLine();
  EXPECT_EQ(input->ReadLineText().Kept(), "after");
}

// Line text: carriage returns, blanks, and where the text ends.
struct LineCase {
  const char* name;
  std::string input;
  std::string first;   // ReadLineText
  std::string second;  // ReadLineText after SkipRestOfLine
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << printing::Visible(c.input); }

class LineText : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineText, ReadsAndThenSkips) {
  const LineCase& c = GetParam();
  Fed input(c.input);
  EXPECT_EQ(input->ReadLineText().Kept(), c.first);
  input->SkipRestOfLine();
  EXPECT_EQ(input->ReadLineText().Kept(), c.second);
  EXPECT_EQ(input->TakeError(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineText,
    ::testing::Values(
        LineCase{"plain", "si\nX\n", "si", "X"},
        LineCase{"lone_carriage_return_dropped", "s\ri\nX\n", "si", "X"},
        LineCase{"carriage_return_before_line_feed_ends", "si\r\nX\n", "si", "X"},
        LineCase{"only_a_line_end", "\r\nX\n", "", "X"},
        LineCase{"two_carriage_returns", "a\r\r\nX\n", "a", "X"},
        LineCase{"several_lone_carriage_returns", "a\rb\rc\r\nX\n", "abc", "X"},
        LineCase{"blanks_belong_to_the_text", " si \t\nX\n", " si \t", "X"},
        LineCase{"control_and_high_bytes_kept", std::string("\x01\xe8\xa0\x7f\0z\n", 7) + "X\n",
                 std::string("\x01\xe8\xa0\x7f\0z", 6), "X"},
        LineCase{"carriage_return_at_end_of_input", "si\r", "si", ""},
        LineCase{"no_line_end_at_end_of_input", "si", "si", ""},
        LineCase{"carriage_return_then_ctrl_z", "s\r\x1ai\nX\n", "s", "X"},
        LineCase{"carriage_return_at_block_end", std::string(127, 'a') + "\r\nX\n", std::string(127, 'a'), "X"},
        LineCase{"lone_carriage_return_at_block_end", std::string(127, 'a') + "\rb\nX\n",
                 std::string(127, 'a') + "b", "X"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineTextEnd, LineEndStaysInTheInput) {
  Fed input("si\r\nno\n");
  EXPECT_EQ(input->ReadLineText().Kept(), "si");
  EXPECT_EQ(input->ReadLineText().Kept(), "");  // the line end is still there
  input->SkipRestOfLine();
  EXPECT_EQ(input->ReadLineText().Kept(), "no");
}

// Byte 26: the end mark, whether placed by a read of no bytes or typed.
TEST(EndOfInputMark, NodeCountLineWithCtrlZ) {
  // "1", Ctrl+Z, "2": the number is 1; the byte 26 stays through the skip,
  // the next line text reads empty and removes it, and its skip discards
  // the "2" and the line end.
  Fed input("1\x1a" "2\nsi\n");
  EXPECT_EQ(input->ReadWholeNumber(), 1);
  input->SkipRestOfLine();
  EXPECT_EQ(input->TakeError(), 0);
  EXPECT_EQ(input->ReadLineText().Kept(), "");
  input->SkipRestOfLine();
  EXPECT_EQ(input->ReadLineText().Kept(), "si");
}

TEST(EndOfInputMark, LineTextStopsAtCtrlZAndRemovesIt) {
  Fed input("s\x1ai\nnext\n");
  EXPECT_EQ(input->ReadLineText().Kept(), "s");
  input->SkipRestOfLine();  // discards "i" and the line end
  EXPECT_EQ(input->ReadLineText().Kept(), "next");
}

TEST(EndOfInputMark, NumberReadsMeetItAgainUntilLineTextRemovesIt) {
  Fed input("\n\x1a 5\n");
  EXPECT_EQ(input->ReadWholeNumber(), 0);
  EXPECT_EQ(input->ReadWholeNumber(), 0);
  EXPECT_EQ(static_cast<double>(input->ReadRealNumber()), 0.0);
  input->SkipRestOfLine();
  input->SkipRestOfLine();
  EXPECT_EQ(input->TakeError(), 0);
  EXPECT_EQ(input->ReadLineText().Kept(), "");  // removes the byte 26
  EXPECT_EQ(input->ReadWholeNumber(), 5);
}

TEST(EndOfInputMark, OnlyAnExaminedCtrlZIsRemoved) {
  // A byte 26 that arrives as the first byte of a refill is reported by the
  // refilling request as end of input, which removes nothing; the next line
  // text then finds it in the buffer and removes it.
  Fed input("\x1ax\n");
  EXPECT_EQ(input->ReadLineText().Kept(), "");
  EXPECT_EQ(input->ReadLineText().Kept(), "");
  EXPECT_EQ(input->ReadLineText().Kept(), "x");
}

TEST(EndOfInputMark, InputThatEndsEarly) {
  // Every number reads 0 without error, every text is empty, every skip
  // returns at once, however often they are asked.
  Fed input("4\n");
  EXPECT_EQ(input->ReadWholeNumber(), 4);
  input->SkipRestOfLine();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(input->ReadWholeNumber(), 0);
    input->SkipRestOfLine();
    EXPECT_EQ(input->ReadLineText().Kept(), "");
    input->SkipRestOfLine();
    EXPECT_EQ(static_cast<double>(input->ReadRealNumber()), 0.0);
    input->SkipRestOfLine();
  }
  EXPECT_EQ(input->TakeError(), 0);
}

TEST(EndOfInputMark, EmptyInput) {
  Fed input("");
  EXPECT_EQ(input->ReadLineText().Kept(), "");
  EXPECT_EQ(input->ReadWholeNumber(), 0);
  EXPECT_EQ(input->ReadLineText().Kept(), "");
  EXPECT_EQ(input->TakeError(), 0);
}

// Tokens: blanks, limits, and what stays in the input.
TEST(Tokens, EveryByteUpTo32IsABlankAcrossLines) {
  std::string blanks;
  for (int byte = 0; byte <= 32; ++byte) {
    if (byte != 26) blanks.push_back(static_cast<char>(byte));
  }
  Fed input(blanks + "\n\n" + blanks + "42" + blanks + "\n");
  EXPECT_EQ(input->ReadWholeNumber(), 42);
  EXPECT_EQ(input->TakeError(), 0);
}

TEST(Tokens, ABlankEndsTheTokenAndIsPutBack) {
  // A unit separator (31) ends "7"; the blank is read again as a blank.
  Fed input("7\x1f" "8\x7f" "9\n");
  EXPECT_EQ(input->ReadWholeNumber(), 7);
  EXPECT_EQ(input->TakeError(), 0);
  // 127 is not a blank: "8<127>9" is one token, and a malformed one.
  EXPECT_EQ(input->ReadWholeNumber(), 0);
  EXPECT_EQ(input->TakeError(), 106);
}

TEST(Tokens, BytesAbove32AreNotBlanks) {
  for (const char* line : {"!5\n", "\xa0" "5\n", "\xff" "5\n", "5\xa0\n"}) {
    Fed input(line);
    EXPECT_EQ(input->ReadWholeNumber(), 0) << line;
    EXPECT_EQ(input->TakeError(), 106) << line;
  }
}

struct LimitCase {
  const char* name;
  std::string line;
  bool real;
  double value;
  std::string rest;  // what ReadLineText finds right after the number
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << printing::Visible(c.line); }

class TokenLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TokenLimit, EndsAfterItsLastByteAndLeavesTheRest) {
  const LimitCase& c = GetParam();
  Fed input(c.line + "\n");
  const double value =
      c.real ? static_cast<double>(input->ReadRealNumber()) : static_cast<double>(input->ReadWholeNumber());
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(input->TakeError(), 0);
  EXPECT_EQ(input->ReadLineText().Kept(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenLimit,
    ::testing::Values(LimitCase{"whole_32_zeros_then_5", std::string(32, '0') + "5", false, 0.0, "5"},
                      LimitCase{"whole_exactly_32", std::string(31, '0') + "9", false, 9.0, ""},
                      LimitCase{"whole_sign_counts", std::string("-") + std::string(30, '0') + "12", false, -1.0, "2"},
                      LimitCase{"real_64_then_rest", std::string(63, '0') + "7e3", true, 7.0, "e3"},
                      LimitCase{"real_65_zeros_then_7", std::string(64, '0') + "7", true, 0.0, "7"},
                      LimitCase{"real_exactly_64", std::string("+") + std::string(62, '0') + "5", true, 5.0, ""},
                      LimitCase{"real_fraction_cut", std::string("2.5") + std::string(61, '0') + "9", true, 2.5, "9"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(Tokens, SkipRestOfLineDiscardsUpToAndIncludingTheLineFeed) {
  Fed input("12 13\r\n\n14 x\n");
  EXPECT_EQ(input->ReadWholeNumber(), 12);
  input->SkipRestOfLine();
  // The empty line is not an answer: blanks are skipped across lines.
  EXPECT_EQ(input->ReadWholeNumber(), 14);
  input->SkipRestOfLine();
  EXPECT_EQ(input->ReadWholeNumber(), 0);
  EXPECT_EQ(input->TakeError(), 0);
}

// Errors.
TEST(ReadErrors, MalformedNumbersRecord106AndTheErrorIsTakenOnce) {
  Fed input("3x\n1,5\n2\n");
  EXPECT_EQ(input->ReadWholeNumber(), 0);
  input->SkipRestOfLine();
  EXPECT_EQ(input->TakeError(), 106);
  EXPECT_EQ(input->TakeError(), 0);
  EXPECT_EQ(static_cast<double>(input->ReadRealNumber()), 0.0);
  input->SkipRestOfLine();
  EXPECT_EQ(input->TakeError(), 106);
  EXPECT_EQ(input->ReadWholeNumber(), 2);
  EXPECT_EQ(input->TakeError(), 0);
}

TEST(ReadErrors, AFailedReadRecordsTheSystemNumberAndActsAsEndOfInput) {
  const platform::Handle closed = streams::ClosedHandle();
  ConsoleInput input(platform::SystemServices(), closed);
  EXPECT_EQ(input.ReadWholeNumber(), 0);
  EXPECT_EQ(input.TakeError(), streams::ClosedHandleError());
  EXPECT_EQ(input.ReadLineText().Kept(), "");
  input.SkipRestOfLine();
  EXPECT_EQ(input.TakeError(), streams::ClosedHandleError());
}

TEST(ReadErrors, TheLaterErrorWins) {
  // A malformed token followed, in the same step, by a failed read.
  streams::Pipe pipe = streams::MakePipe();
  ASSERT_TRUE(streams::WriteBytes(pipe.write, "abc "));
  ConsoleInput input(platform::SystemServices(), pipe.read);
  EXPECT_EQ(input.ReadWholeNumber(), 0);  // records 106
  streams::Close(pipe.read);              // the rest of the line cannot be read
  input.SkipRestOfLine();
  EXPECT_EQ(input.TakeError(), streams::ClosedHandleError());
  streams::Close(pipe.write);
}

#ifndef _WIN32
TEST(ReadErrors, AFailedReadLeavesTheBufferEmptySoTheNextRequestReadsAgain) {
  // The handle fails first, then the same descriptor number refers to a
  // pipe holding a malformed token: the later 106 is the one reported.
  const platform::Handle pipe = streams::PipeHolding("1x\n9\n");
  const platform::Handle handle = streams::ClosedHandle();
  ConsoleInput input(platform::SystemServices(), handle);
  EXPECT_EQ(input.ReadWholeNumber(), 0);  // records the failed read
  streams::Replace(handle, pipe);
  streams::Close(pipe);
  EXPECT_EQ(input.ReadWholeNumber(), 0);
  EXPECT_EQ(input.TakeError(), 106);
  input.SkipRestOfLine();
  EXPECT_EQ(input.ReadWholeNumber(), 9);
  EXPECT_EQ(input.TakeError(), 0);
  streams::Close(handle);
}

TEST(ReadErrors, ReadingADirectoryFails) {
  const platform::Handle folder = streams::OpenForReading(".");
  ASSERT_GE(folder, 0);
  ConsoleInput input(platform::SystemServices(), folder);
  EXPECT_EQ(input.ReadLineText().Kept(), "");
  EXPECT_EQ(input.TakeError(), EISDIR);
  streams::Close(folder);
}

TEST(Terminal, EndOfInputKeyAtTheStartOfALine) {
  // On a terminal a read of no bytes does not end the input for good: the
  // node count reads 0, the first answer reads empty and removes the end
  // mark, its skip waits for one more line and discards it, and reading
  // goes on.
  streams::Terminal terminal = streams::OpenTerminal();
  ASSERT_GE(terminal.console, 0) << "no pseudo-terminal";
  ASSERT_TRUE(streams::WriteBytes(terminal.typing, "\x04" "discarded\nsi\n"));
  ConsoleInput input(platform::SystemServices(), terminal.console);
  EXPECT_EQ(input.ReadWholeNumber(), 0);
  input.SkipRestOfLine();
  EXPECT_EQ(input.TakeError(), 0);
  EXPECT_EQ(input.ReadLineText().Kept(), "");
  input.SkipRestOfLine();
  EXPECT_EQ(input.ReadLineText().Kept(), "si");
  EXPECT_EQ(input.TakeError(), 0);
  streams::Close(terminal.console);
  streams::Close(terminal.typing);
}
#endif

}  // namespace
