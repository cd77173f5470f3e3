// The console reader over real streams: pipes whose writer has finished,
// temporary files (whose offset shows how much was read), a terminal,
// sockets that deliver reads of chosen sizes, and handles that fail; and
// against a byte-at-a-time model of the reading rules.
#include "input/console_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/printing.h"
#include "support/reading_model.h"
#include "support/streams.h"

#ifndef _WIN32
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// A read that fails while a token runs on to the end of the buffer ends the
// token there: its value counts, the failure is recorded, and the next
// request reads again. The first read fills the buffer; the handle is then
// closed, so the refill the token needs fails.
struct FailedRefillCase {
  const char* name;
  std::string first_line;  // read by ReadWholeNumber before the handle closes
  std::string block_rest;  // the rest of the 128-byte block
  bool real;
  double value;
};

void PrintTo(const FailedRefillCase& c, std::ostream* out) { *out << c.name; }

class FailedRefill : public ::testing::TestWithParam<FailedRefillCase> {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

TEST_P(FailedRefill, EndsTheTokenReadSoFar) {
  const FailedRefillCase& c = GetParam();
  std::string text = c.first_line + c.block_rest;
  ASSERT_EQ(text.size(), 128u);
  text += "99\nmore\n";
  const platform::Handle file = streams::TemporaryFileWith(text);
  ConsoleInput input(platform::SystemServices(), file);
  EXPECT_EQ(input.ReadWholeNumber(), 1);
  input.SkipRestOfLine();
  EXPECT_EQ(input.TakeError(), 0);
  streams::Close(file);
  const double value =
      c.real ? static_cast<double>(input.ReadRealNumber()) : static_cast<double>(input.ReadWholeNumber());
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(input.TakeError(), streams::ClosedHandleError());
  input.SkipRestOfLine();  // reads again, and fails again
  EXPECT_EQ(input.TakeError(), streams::ClosedHandleError());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRefill,
    ::testing::Values(
        FailedRefillCase{"plain_decimal", "1\n", std::string(120, ' ') + "523.47", true, 523.47},
        FailedRefillCase{"one_byte", "1\n", std::string(125, '\n') + "7", true, 7.0},
        FailedRefillCase{"exponent", "1\n", std::string(119, '\t') + "-2.5e-1", true, -0.25},
        FailedRefillCase{"whole_number", "1\n", std::string(122, ' ') + "-$FF", false, -255.0},
        FailedRefillCase{"only_blanks_before_it", "1\n", std::string(126, ' '), true, 0.0}),
    [](const ::testing::TestParamInfo<FailedRefillCase>& info) { return std::string(info.param.name); });

// Tokens against the edge of the 128-byte block: the offset of the file
// shows whether a refill was made.
struct BlockEdgeCase {
  const char* name;
  std::string text;
  double value;           // of ReadRealNumber
  std::int64_t offset;    // of the file right after it
  std::string rest;       // ReadLineText right after it
};

void PrintTo(const BlockEdgeCase& c, std::ostream* out) { *out << c.name; }

class BlockEdge : public ::testing::TestWithParam<BlockEdgeCase> {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

TEST_P(BlockEdge, RefillsOnlyWhenTheTokenNeedsMore) {
  const BlockEdgeCase& c = GetParam();
  const platform::Handle file = streams::TemporaryFileWith(c.text);
  ConsoleInput input(platform::SystemServices(), file);
  EXPECT_EQ(static_cast<double>(input.ReadRealNumber()), c.value);
  EXPECT_EQ(streams::Offset(file), c.offset);
  EXPECT_EQ(input.ReadLineText().Kept(), c.rest);
  EXPECT_EQ(input.TakeError(), 0);
  streams::Close(file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockEdge,
    ::testing::Values(
        // The token's last byte is the block's last: its end is only seen
        // after the refill.
        BlockEdgeCase{"ends_at_the_block_end", std::string(122, ' ') + "523.47 x\n", 523.47, 131, " x"},
        BlockEdgeCase{"line_end_starts_the_next_block", std::string(127, ' ') + "5\r\n", 5.0, 130, ""},
        BlockEdgeCase{"split_by_the_block_end", std::string(125, ' ') + "523.47\n", 523.47, 132, ""},
        // A token that reaches its 64 bytes ends without looking further.
        BlockEdgeCase{"64_bytes_to_the_block_end", std::string(64, ' ') + std::string(63, '0') + "7" + "8\n", 7.0,
                      128, "8"},
        BlockEdgeCase{"64_bytes_across_the_block_end", std::string(100, ' ') + std::string(63, '0') + "7" + "8\n",
                      7.0, 166, "8"},
        BlockEdgeCase{"blank_at_the_block_end", std::string(122, ' ') + "1.5e2" + " " + "x\n", 150.0, 128, " x"},
        BlockEdgeCase{"end_mark_after_the_token", std::string(126, ' ') + "42\x1a" "x\n", 42.0, 131, ""}),
    [](const ::testing::TestParamInfo<BlockEdgeCase>& info) { return std::string(info.param.name); });

// Random inputs and random requests, read by the console reader and by the
// model of the rules: every result, every error and the number of bytes
// the reads delivered must agree after every request.
class ReadingRules : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Digits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + Pick(0, 9)));
    return digits;
  }

  // A token: mostly costs as people type them, and every other shape the
  // reader meets, up to beyond the 64-byte limit.
  std::string Token() {
    switch (Pick(0, 11)) {
      case 0: case 1: case 2: case 3: {  // a plain decimal, leading zeros too
        std::string token = Pick(0, 5) == 0 ? (Pick(0, 1) ? "-" : "+") : "";
        const int whole = Pick(0, 12), fraction = Pick(0, 8);
        token += std::string(static_cast<std::size_t>(Pick(0, 3) == 0 ? Pick(1, 4) : 0), '0');
        token += Digits(whole);
        if (fraction > 0 || Pick(0, 3) == 0) token += "." + Digits(fraction);
        return token.empty() ? "0" : token;
      }
      case 4:  // an exponent
        return Digits(Pick(0, 6)) + "." + Digits(Pick(0, 4)) + (Pick(0, 1) ? "e" : "E") +
               (Pick(0, 1) ? "-" : "") + Digits(Pick(1, 4));
      case 5:  // around the 64-byte limit
        return std::string(static_cast<std::size_t>(Pick(0, 70)), '0') + Digits(Pick(1, 8));
      case 6:  // around the 32-byte limit of a whole number
        return std::string(static_cast<std::size_t>(Pick(25, 33)), '0') + Digits(Pick(1, 3));
      case 7: {
        static const char* const kWhole[] = {"-2147483648", "2147483648", "$FFFFFFFF", "0x1A", "-$10", "12"};
        return kWhole[Pick(0, 5)];
      }
      case 8: {
        static const char* const kMalformed[] = {"1,5", "1e", "abc", "--1", "\xff", "1.2.3", "+", "si", ("\x7f" "5")};
        return kMalformed[Pick(0, 8)];
      }
      case 9:  // 19 and 20 digits
        return Digits(Pick(19, 20));
      default:
        return Digits(Pick(1, 3));
    }
  }

  // What follows a token: line ends, runs of blanks of every kind (long
  // enough to cross blocks), the end mark, or nothing at all.
  std::string Separator() {
    switch (Pick(0, 9)) {
      case 0: case 1: case 2: return "\n";
      case 3: return "\r\n";
      case 4: return " ";
      case 5: case 6: {
        std::string blanks;
        const int count = Pick(1, 150);
        for (int i = 0; i < count; ++i) {
          int byte = Pick(0, 32);
          if (byte == 26) byte = 32;
          blanks.push_back(static_cast<char>(byte));
        }
        return blanks;
      }
      case 7: return Pick(0, 3) == 0 ? "\x1a" : "\t";
      case 8: return "\r";
      default: return Pick(0, 1) ? "" : " x\xe8 \n";
    }
  }

  std::string Input() {
    std::string input;
    const int items = Pick(1, 60);
    for (int i = 0; i < items; ++i) input += Token() + Separator();
    return input;
  }

  // Runs `requests` random requests on the reader and on the model, and
  // compares after each how many bytes the stream has delivered.
  // The reader's real against the model's: the same value, or zero where
  // the model has none (no token before end of input, or a malformed one).
  template <class Value>
  static bool SameReal(const Value& got, const std::optional<Value>& expected) {
    const Value wanted = expected ? *expected : Value::Zero();
    return BitsOf(got) == BitsOf(wanted);
  }

  void Compare(ConsoleInput& input, reading::Model& model, int requests, const std::string& shown,
               const std::function<std::int64_t()>& offset) {
    for (int r = 0; r < requests; ++r) {
      const int request = Pick(0, 9);
      std::string what;
      switch (request) {
        case 0: case 1: case 2: case 3: {  // a cost as the matrix entry reads it
          const centro::Extended got = input.ReadRealNumber();
          input.SkipRestOfLine();
          const auto expected = model.ReadRealNumber();
          model.SkipRestOfLine();
          ASSERT_TRUE(SameReal(got, expected))
              << "request " << r << ": " << printing::ExtendedText(got) << " against "
              << printing::ExtendedText(expected.value_or(centro::Extended::Zero())) << " in " << shown;
          what = "cost";
          break;
        }
        case 4: {
          const centro::Extended got = input.ReadRealNumber();
          const auto expected = model.ReadRealNumber();
          ASSERT_TRUE(SameReal(got, expected))
              << "request " << r << ": " << printing::ExtendedText(got) << " against "
              << printing::ExtendedText(expected.value_or(centro::Extended::Zero())) << " in " << shown;
          what = "real";
          break;
        }
        case 5: case 6:
          ASSERT_EQ(input.ReadWholeNumber(), model.ReadWholeNumber().value_or(0)) << "request " << r << " in " << shown;
          what = "whole";
          break;
        case 7:
        {
          // Of a long line the first bytes are kept and the rest counted.
          const centro::TypedText text = input.ReadLineText();
          const std::string expected = model.ReadLineText();
          ASSERT_EQ(text.Kept(), expected.substr(0, centro::TypedText::kKeptBytes))
              << "request " << r << " in " << shown;
          ASSERT_EQ(text.Length(), expected.size()) << "request " << r << " in " << shown;
        }
          what = "line";
          break;
        case 8:
          input.SkipRestOfLine();
          model.SkipRestOfLine();
          what = "skip";
          break;
        default:
          break;
      }
      ASSERT_EQ(input.TakeError(), model.TakeError()) << "request " << r << " (" << what << ") in " << shown;
      ASSERT_EQ(offset(), static_cast<std::int64_t>(model.Delivered()))
          << "request " << r << " (" << what << ") in " << shown;
    }
  }

  std::mt19937_64 random_{20091130};
};

TEST_F(ReadingRules, FilesReadInBlocksOf128Bytes) {
  for (int round = 0; round < 400; ++round) {
    const std::string text = Input();
    const platform::Handle file = streams::TemporaryFileWith(text);
    ConsoleInput input(platform::SystemServices(), file);
    reading::Model model(reading::Pieces::OfFile(text));
    Compare(input, model, Pick(1, 150), printing::Visible(text), [file] { return streams::Offset(file); });
    streams::Close(file);
    if (HasFatalFailure()) return;
  }
}

#ifndef _WIN32
// Reads of every size from 1 to 128 bytes, as a terminal delivers them (one
// line per read) and more: a socket that keeps the bounds of what was sent
// gives each read exactly one piece, so a token can span many refills. All
// pieces are sent first (as many as the socket holds), and what it still
// holds shows how many bytes the reads have taken.
TEST_F(ReadingRules, ReadsOfEverySize) {
  constexpr std::size_t kMostPieces = 250;
  for (int round = 0; round < 400; ++round) {
    const std::string typed = Input();
    std::vector<std::string> pieces;
    std::string text;  // the pieces that fit, the whole input when all do
    for (std::size_t at = 0; at < typed.size() && pieces.size() < kMostPieces;) {
      const int kind = Pick(0, 3);
      const std::size_t size = kind == 0 ? 128 : kind == 1 ? static_cast<std::size_t>(Pick(1, 128))
                                                           : static_cast<std::size_t>(Pick(1, 9));
      pieces.push_back(typed.substr(at, size));
      text += pieces.back();
      at += pieces.back().size();
    }
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    for (const std::string& piece : pieces) {
      ASSERT_EQ(send(ends[1], piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL),
                static_cast<ssize_t>(piece.size()));
    }
    shutdown(ends[1], SHUT_WR);  // then a read delivers no bytes
    ConsoleInput input(platform::SystemServices(), ends[0]);
    reading::Model model{reading::Pieces(pieces)};
    Compare(input, model, Pick(1, 150), printing::Visible(text), [&text, socket = ends[0]] {
      int queued = 0;
      ioctl(socket, FIONREAD, &queued);
      return static_cast<std::int64_t>(text.size()) - queued;
    });
    close(ends[0]);
    close(ends[1]);
    if (HasFatalFailure()) return;
  }
}
#endif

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
