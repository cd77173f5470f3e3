// The 128-byte output buffer, with a write function that records every
// block it is handed, and over real handles; then the matrix lines built on
// it.
#include "output/buffered_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compute/cost_matrix.h"
#include "output/render.h"
#include "platform/platform.h"
#include "support/cost_data.h"
#include "support/fault_services.h"
#include "support/streams.h"
#include "support/printing.h"

namespace {

using centro::BufferedSink;

// Receives the blocks a sink writes: the standard output of services kept
// in memory, whose n-th write can be made to fail.
struct Recorder {
  faults::FaultServices services;

  platform::Handle handle() { return services.StandardOutput(); }
  // The blocks that were written, and every attempt.
  std::vector<std::string> writes() const {
    std::vector<std::string> blocks;
    for (const auto& write : services.Writes()) {
      if (!write.failed) blocks.push_back(write.bytes);
    }
    return blocks;
  }
  int attempts() const { return services.Calls(faults::Kind::kWrite); }
  // The 0-based attempt that fails, with the services' write error (28).
  void FailAttempt(int attempt) { services.FailCall(faults::Kind::kWrite, attempt + 1, false); }
  std::string All() const { return services.Output(); }
  // Of `handed` bytes given to a sink, how many it still holds: those that
  // have not reached the output.
  std::size_t Held(std::size_t handed) const { return handed - All().size(); }
};

std::string Pattern(std::size_t size, char first = 'a') {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>(first + i % 26));
  return text;
}

TEST(BufferedSinkBlocks, WithoutWritingOutEachLineOnlyFullBlocksLeave) {
  Recorder recorder;
  BufferedSink sink(recorder.services, recorder.handle(), false);
  std::string expected;
  for (int line = 0; line < 30; ++line) {
    const std::string text = Pattern(10, static_cast<char>('A' + line % 20));
    ASSERT_EQ(sink.Line(text), 0);
    expected += text + "\r\n";
    // One write per 128 bytes gathered, none per line.
    ASSERT_EQ(recorder.writes().size(), expected.size() / 128) << "after line " << line;
    ASSERT_EQ(recorder.Held(expected.size()), expected.size() % 128);
  }
  ASSERT_EQ(sink.Prompt("Nodi : "), 0);
  expected += "Nodi : ";
  EXPECT_EQ(recorder.writes().size(), expected.size() / 128);
  for (const std::string& block : recorder.writes()) EXPECT_EQ(block.size(), 128u);
  // The remainder leaves only when written out, in one write.
  ASSERT_EQ(sink.WriteOut(), 0);
  EXPECT_EQ(recorder.writes().size(), expected.size() / 128 + 1);
  EXPECT_EQ(recorder.writes().back().size(), expected.size() % 128);
  EXPECT_EQ(recorder.All(), expected);
  ASSERT_EQ(sink.WriteOut(), 0);  // nothing left: no empty write
  EXPECT_EQ(recorder.attempts(), static_cast<int>(recorder.writes().size()));
}

TEST(BufferedSinkBlocks, ABlockLeavesMidLineAsReadilyAsAtALineEnd) {
  Recorder recorder;
  BufferedSink sink(recorder.services, recorder.handle(), false);
  const std::string long_line = Pattern(300);
  ASSERT_EQ(sink.Line(long_line), 0);
  ASSERT_EQ(recorder.writes().size(), 2u);
  EXPECT_EQ(recorder.writes()[0], long_line.substr(0, 128));
  EXPECT_EQ(recorder.writes()[1], long_line.substr(128, 128));
  EXPECT_EQ(recorder.Held(302), 302u - 256u);
  // A line end split across two blocks: the carriage return ends one block,
  // the line feed starts the next.
  Recorder split;
  BufferedSink other(split.services, split.handle(), false);
  ASSERT_EQ(other.Line(Pattern(127)), 0);
  ASSERT_EQ(split.writes().size(), 1u);
  EXPECT_EQ(split.writes()[0].back(), '\r');
  EXPECT_EQ(split.Held(129), 1u);
  ASSERT_EQ(other.WriteOut(), 0);
  EXPECT_EQ(split.writes()[1], "\n");
}

TEST(BufferedSinkBlocks, ExactlyOneBlockLeavesNothingBehind) {
  Recorder recorder;
  BufferedSink sink(recorder.services, recorder.handle(), false);
  ASSERT_EQ(sink.Append(Pattern(100)), 0);
  ASSERT_EQ(sink.Append(Pattern(28)), 0);
  ASSERT_EQ(recorder.writes().size(), 1u);
  EXPECT_EQ(recorder.Held(128), 0u);
  ASSERT_EQ(sink.WriteOut(), 0);
  EXPECT_EQ(recorder.attempts(), 1);
}

// Every size of text from 0 to 70 bytes, appended at every fill of the
// buffer: the same bytes leave, in blocks of 128, whether the text fits,
// fills the buffer exactly or runs past its end. Each text is cut from a
// larger one, so that a copy reaching past its bytes would show.
TEST(BufferedSinkBlocks, TextsOfEverySizeAtEveryFillLeaveWhole) {
  std::string source(1, '<');
  source += Pattern(70, 'A');
  source += '>';
  for (std::size_t fill = 0; fill < 128; ++fill) {
    Recorder recorder;
    BufferedSink sink(recorder.services, recorder.handle(), false);
    std::string expected = Pattern(fill);
    ASSERT_EQ(sink.Append(expected), 0);
    for (std::size_t size = 0; size <= 70; ++size) {
      const std::string_view text = std::string_view(source).substr(1, size);
      ASSERT_EQ(sink.Append(text), 0);
      expected += text;
      ASSERT_EQ(recorder.Held(expected.size()), expected.size() % 128) << fill << ", " << size;
    }
    ASSERT_EQ(sink.WriteOut(), 0);
    EXPECT_EQ(recorder.All(), expected) << "fill " << fill;
  }
}

TEST(BufferedSinkBlocks, WritingOutEachLineWritesAtEveryLineEndAndPrompt) {
  Recorder recorder;
  BufferedSink sink(recorder.services, recorder.handle(), true);
  ASSERT_EQ(sink.Prompt("Nodi : "), 0);
  ASSERT_EQ(sink.Line("abc"), 0);
  ASSERT_EQ(sink.Line(""), 0);
  ASSERT_EQ(sink.Line(Pattern(200)), 0);  // a full block first, then the rest at the line end
  ASSERT_EQ(sink.Prompt(" Costo[1,1] : "), 0);
  EXPECT_EQ(recorder.writes(), (std::vector<std::string>{"Nodi : ", "abc\r\n", "\r\n", Pattern(128),
                                                       Pattern(200).substr(128) + "\r\n", " Costo[1,1] : "}));
  EXPECT_EQ(recorder.Held(7 + 5 + 2 + 202 + 14), 0u);
  ASSERT_EQ(sink.WriteOut(), 0);
  EXPECT_EQ(recorder.attempts(), 6);
  // A line whose end fills the buffer exactly leaves in one write, not two.
  ASSERT_EQ(sink.Line(Pattern(126)), 0);
  EXPECT_EQ(recorder.attempts(), 7);
  EXPECT_EQ(recorder.writes().back(), Pattern(126) + "\r\n");
}

TEST(BufferedSinkFailure, AFailedBlockIsDroppedAndNothingMoreIsWritten) {
  Recorder recorder;
  recorder.FailAttempt(1);
  BufferedSink sink(recorder.services, recorder.handle(), false);
  ASSERT_EQ(sink.Append(Pattern(128)), 0);
  ASSERT_EQ(sink.Append(Pattern(100)), 0);
  EXPECT_EQ(sink.Append(Pattern(300)), 28);  // the second block fails
  EXPECT_EQ(recorder.attempts(), 2);            // the rest of the bytes are not written
  EXPECT_EQ(sink.WriteOut(), 0);              // the failed block is not kept for a retry
  EXPECT_EQ(recorder.attempts(), 2);
  EXPECT_EQ(sink.Line("x"), 28);
  EXPECT_EQ(sink.Prompt("y"), 28);
  EXPECT_EQ(sink.Append(Pattern(500)), 28);
  EXPECT_EQ(sink.WriteOut(), 0);
  EXPECT_EQ(recorder.attempts(), 2);
  EXPECT_EQ(recorder.All(), Pattern(128));
}

TEST(BufferedSinkFailure, AFailedWriteOutIsReportedAndEndsTheWriting) {
  Recorder recorder;
  recorder.FailAttempt(1);
  BufferedSink sink(recorder.services, recorder.handle(), true);
  ASSERT_EQ(sink.Line("first"), 0);
  EXPECT_EQ(sink.Line("second"), 28);
  EXPECT_EQ(sink.WriteOut(), 0);  // nothing kept for a retry
  EXPECT_EQ(recorder.attempts(), 2);
  EXPECT_EQ(sink.Line("third"), 28);
  EXPECT_EQ(sink.Prompt("fourth"), 28);
  EXPECT_EQ(sink.WriteOut(), 0);
  EXPECT_EQ(recorder.attempts(), 2);
  EXPECT_EQ(recorder.writes(), std::vector<std::string>{"first\r\n"});
}

// A write that stops midway on a disk file: the file is cut back to the
// bytes written before it, whether the write was a full block or the rest
// written out at the end; the console is never cut back.
struct FileRecorder {
  faults::FaultServices services;
  platform::Handle file = platform::kNoHandle;

  // The file, created, with the sink in front of it.
  BufferedSink Sink(BufferedSink::AfterFailedWrite after) {
    platform::FileKind kind;
    EXPECT_EQ(services.CreateResultsFile("r.txt", file, kind), 0);
    return BufferedSink(services, file, false, after);
  }
  const std::string& Bytes() const { return services.Files().at("r.txt").bytes; }
  int Truncations() const {
    int count = 0;
    for (const std::string& call : services.CallLog()) count += call.rfind("truncate ", 0) == 0;
    return count;
  }
  std::string TruncationTo(std::size_t size) const {
    return "truncate handle " + std::to_string(faults::HandleNumber(file)) + " bytes " + std::to_string(size);
  }
};

TEST(BufferedSinkCutBack, AFailedBlockThatLandedInPartIsCutAway) {
  for (std::size_t lands : {std::size_t{1}, std::size_t{100}, std::size_t{127}}) {
    FileRecorder recorder;
    recorder.services.failed_write_lands = lands;
    recorder.services.FailCall(faults::Kind::kWrite, 3, false);
    BufferedSink sink = recorder.Sink(BufferedSink::AfterFailedWrite::kCutBack);
    EXPECT_EQ(sink.Append(Pattern(2 * 128 + 10)), 0);
    EXPECT_EQ(sink.Append(Pattern(200)), 28) << lands;  // the third block fails
    EXPECT_EQ(recorder.Bytes(), Pattern(256)) << lands;
    EXPECT_EQ(recorder.services.CallLog().back(), recorder.TruncationTo(256)) << lands;
    EXPECT_EQ(sink.Line("more"), 28);
    EXPECT_EQ(sink.WriteOut(), 0);
    EXPECT_EQ(recorder.Truncations(), 1) << lands;
  }
}

TEST(BufferedSinkCutBack, TheRestWrittenOutAtTheEndIsCutAwayToo) {
  FileRecorder recorder;
  recorder.services.failed_write_lands = 20;
  recorder.services.FailCall(faults::Kind::kWrite, 2, false);
  BufferedSink sink = recorder.Sink(BufferedSink::AfterFailedWrite::kCutBack);
  ASSERT_EQ(sink.Line(Pattern(150)), 0);
  EXPECT_EQ(sink.WriteOut(), 28);
  EXPECT_EQ(recorder.Bytes(), Pattern(128));
  EXPECT_EQ(recorder.services.CallLog().back(), recorder.TruncationTo(128));
  EXPECT_EQ(recorder.Truncations(), 1);
}

TEST(BufferedSinkCutBack, AFailedCutStillReportsTheWritesNumber) {
  FileRecorder recorder;
  recorder.services.failed_write_lands = 60;
  recorder.services.truncate_error = 5;
  recorder.services.FailCall(faults::Kind::kWrite, 1, false);
  BufferedSink sink = recorder.Sink(BufferedSink::AfterFailedWrite::kCutBack);
  EXPECT_EQ(sink.Append(Pattern(128)), 28);
  EXPECT_EQ(recorder.Truncations(), 1);
  EXPECT_EQ(recorder.Bytes(), Pattern(60));  // what the cut could not take away
}

TEST(BufferedSinkCutBack, ASinkThatLeavesItsHandleIsNeverCut) {
  FileRecorder recorder;
  recorder.services.failed_write_lands = 60;
  recorder.services.FailCall(faults::Kind::kWrite, 2, false);
  BufferedSink sink = recorder.Sink(BufferedSink::AfterFailedWrite::kLeave);
  EXPECT_EQ(sink.Append(Pattern(256)), 28);
  EXPECT_EQ(recorder.Bytes(), Pattern(128) + Pattern(256).substr(128, 60));
  EXPECT_EQ(recorder.Truncations(), 0);
}

// Over real handles with the platform's own write.
TEST(BufferedSinkHandles, BytesReachAPipeUnchanged) {
  streams::Pipe pipe = streams::MakePipe();
  std::string expected;
  {
    BufferedSink sink(platform::SystemServices(), pipe.write, false);
    for (int line = 0; line < 20; ++line) {
      std::string text = "\t";
      text += std::to_string(line);
      text += "\t\xe8";
      text += Pattern(static_cast<std::size_t>(line));
      ASSERT_EQ(sink.Line(text), 0);
      expected += text + "\r\n";
    }
    ASSERT_EQ(sink.WriteOut(), 0);
  }
  streams::Close(pipe.write);
  EXPECT_EQ(streams::ReadAll(pipe.read), expected);
  streams::Close(pipe.read);
}

TEST(BufferedSinkHandles, AClosedHandleFailsWithTheSystemNumber) {
  BufferedSink sink(platform::SystemServices(), streams::ClosedHandle(), false);
  ASSERT_EQ(sink.Line("abc"), 0);  // still in the buffer
  EXPECT_EQ(sink.WriteOut(), streams::ClosedHandleError());
}

#ifndef _WIN32
TEST(BufferedSinkHandles, AFullDeviceFailsAtTheFirstFullBlock) {
  const platform::Handle full = streams::OpenForWriting("/dev/full");
  ASSERT_GE(full, 0);
  BufferedSink sink(platform::SystemServices(), full, false);
  ASSERT_EQ(sink.Append(Pattern(127)), 0);
  EXPECT_EQ(sink.Append("z"), ENOSPC);
  EXPECT_EQ(sink.Line("more"), ENOSPC);
  streams::Close(full);
}

TEST(BufferedSinkHandles, APipeWithoutReaderFailsWithBrokenPipe) {
  platform::StartUp();  // a vanished reader must give an error, not a signal
  streams::Pipe pipe = streams::MakePipe();
  streams::Close(pipe.read);
  BufferedSink sink(platform::SystemServices(), pipe.write, true);
  EXPECT_EQ(sink.Prompt("Nodi : "), EPIPE);
  streams::Close(pipe.write);
}
#endif

// Matrix lines.
class MatrixLines : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }

  void Fill(const std::vector<std::vector<double>>& rows, const std::vector<double>& row_sums,
            const std::vector<double>& column_sums) {
    ASSERT_EQ(support::AllocateCostData(static_cast<std::int32_t>(rows.size()), data_), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t j = 0; j < rows.size(); ++j) data_.Row(i)[j] = rows[i][j];
      data_.row_sums[i] = row_sums[i];
      data_.column_sums[i] = column_sums[i];
    }
  }

  centro::CostData data_;
  Recorder recorder_;
};

TEST_F(MatrixLines, TabsBeforeEveryFieldAndTheRowSumMarker) {
  Fill({{0, 2.5, 10}, {-3.25, 0, 1.0 / 3.0}, {1e6, 0.03125, -0.0}}, {12.5, -2.9167, 1000000.0312},
       {999996.75, 2.53125, 10.3333});
  BufferedSink sink(recorder_.services, recorder_.handle(), true);
  centro::MatrixRenderer renderer(platform::SystemServices(), ".");
  ASSERT_EQ(renderer.Reserve(3), 0);
  ASSERT_EQ(renderer.RenderMatrixRows(sink, data_), 0);
  ASSERT_EQ(renderer.RenderMatrixRowsWithSums(sink, data_), 0);
  ASSERT_EQ(renderer.RenderColumnSumsRow(sink, data_), 0);
  ASSERT_EQ(renderer.RenderMatrixRows(sink, data_), 0);  // no trace of the sums is left behind
  EXPECT_EQ(recorder_.writes(), (std::vector<std::string>{
                                  "\t0\t2.5\t10\r\n",
                                  "\t-3.25\t0\t0.3333\r\n",
                                  "\t1000000\t0.0312\t0\r\n",
                                  "\t0\t2.5\t10\t : 12.5\r\n",
                                  "\t-3.25\t0\t0.3333\t : -2.9167\r\n",
                                  "\t1000000\t0.0312\t0\t : 1000000.0312\r\n",
                                  "\t999996.75\t2.5312\t10.3333\r\n",
                                  "\t0\t2.5\t10\r\n",
                                  "\t-3.25\t0\t0.3333\r\n",
                                  "\t1000000\t0.0312\t0\r\n",
                              }));
}

TEST_F(MatrixLines, OneNodeAndOtherSeparators) {
  Fill({{5.5}}, {5.5}, {5.5});
  BufferedSink sink(recorder_.services, recorder_.handle(), true);
  centro::MatrixRenderer comma(platform::SystemServices(), ",");
  ASSERT_EQ(comma.Reserve(1), 0);
  ASSERT_EQ(comma.RenderMatrixRows(sink, data_), 0);
  ASSERT_EQ(comma.RenderMatrixRowsWithSums(sink, data_), 0);
  ASSERT_EQ(comma.RenderColumnSumsRow(sink, data_), 0);
  centro::MatrixRenderer arabic(platform::SystemServices(), "\xd9\xab");
  ASSERT_EQ(arabic.Reserve(1), 0);
  ASSERT_EQ(arabic.RenderMatrixRowsWithSums(sink, data_), 0);
  EXPECT_EQ(recorder_.writes(), (std::vector<std::string>{"\t5,5\r\n", "\t5,5\t : 5,5\r\n", "\t5,5\r\n",
                                                        "\t5\xd9\xab" "5\t : 5\xd9\xab" "5\r\n"}));
}

TEST_F(MatrixLines, LinesLongerThanABlockArriveWhole) {
  const std::size_t n = 20;
  std::vector<std::vector<double>> rows(n, std::vector<double>(n));
  std::vector<double> sums(n);
  std::string expected;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      rows[i][j] = static_cast<double>(i * 1000 + j) + 0.125;
      expected += '\t';
      expected += std::to_string(i * 1000 + j);
      expected += ".125";
    }
    sums[i] = static_cast<double>(i);
    expected += "\t : ";
    expected += std::to_string(i);
    expected += "\r\n";
  }
  Fill(rows, sums, sums);
  BufferedSink sink(recorder_.services, recorder_.handle(), false);
  centro::MatrixRenderer renderer(platform::SystemServices(), ".");
  ASSERT_EQ(renderer.Reserve(n), 0);
  ASSERT_EQ(renderer.RenderMatrixRowsWithSums(sink, data_), 0);
  ASSERT_EQ(sink.WriteOut(), 0);
  EXPECT_EQ(recorder_.All(), expected);
}

// A value that cannot be written stops the render with 207 before any byte
// of its line reaches the sink; the lines before it stay.
struct Unwritable {
  const char* what;
  int render;  // 0: plain rows, 1: rows with sums, 2: column sums
  std::size_t row, column;  // where the value goes; column n means the row sum
  double value;
  std::size_t lines_before;
};

void PrintTo(const Unwritable& u, std::ostream* out) { *out << u.what; }

class UnwritableValue : public ::testing::TestWithParam<Unwritable> {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

TEST_P(UnwritableValue, Stops207BeforeItsLine) {
  const Unwritable& u = GetParam();
  const std::size_t n = 3;
  centro::CostData data;
  ASSERT_EQ(support::AllocateCostData(3, data), 0);
  for (std::size_t t = 0; t < n * n; ++t) data.cost_matrix[t] = static_cast<double>(t) + 0.5;
  for (std::size_t t = 0; t < n; ++t) data.row_sums[t] = data.column_sums[t] = 7.0;
  if (u.render == 2) {
    data.column_sums[u.column] = u.value;
  } else if (u.column == n) {
    data.row_sums[u.row] = u.value;
  } else {
    data.Row(u.row)[u.column] = u.value;
  }
  for (bool each_line : {false, true}) {
    Recorder recorder;
    BufferedSink sink(recorder.services, recorder.handle(), each_line);
    centro::MatrixRenderer renderer(platform::SystemServices(), ".");
    ASSERT_EQ(renderer.Reserve(n), 0);
    int result = -1;
    if (u.render == 0) result = renderer.RenderMatrixRows(sink, data);
    if (u.render == 1) result = renderer.RenderMatrixRowsWithSums(sink, data);
    if (u.render == 2) result = renderer.RenderColumnSumsRow(sink, data);
    EXPECT_EQ(result, 207) << u.what;
    // Everything handed over so far: written blocks plus what waits.
    const std::size_t written = recorder.All().size();
    std::string expected;
    for (std::size_t i = 0; i < u.lines_before; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        expected += '\t';
        expected += std::to_string(i * n + j);
        expected += ".5";
      }
      if (u.render == 1) expected += "\t : 7";
      expected += "\r\n";
    }
    ASSERT_EQ(sink.WriteOut(), 0);
    EXPECT_EQ(recorder.All(), expected) << u.what << (each_line ? " (each line)" : "");
    if (each_line) {
      EXPECT_EQ(written, expected.size()) << u.what << ": lines wait for nothing";
    }
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableValue,
    ::testing::Values(Unwritable{"infinite cell in the second row", 0, 1, 2, kInf, 1},
                      Unwritable{"1e15 in the first cell", 0, 0, 0, 1e15, 0},
                      Unwritable{"next double above the largest, last row", 0, 2, 1, 922337203685477.625, 2},
                      Unwritable{"not a number", 0, 2, 2, std::numeric_limits<double>::quiet_NaN(), 2},
                      Unwritable{"row sum of the second row", 1, 1, 3, -1e15, 1},
                      Unwritable{"cell before a writable row sum", 1, 2, 0, -kInf, 2},
                      Unwritable{"last column sum", 2, 0, 2, 1e300, 0},
                      Unwritable{"first column sum", 2, 0, 0, -922337203685477.625, 0}));

TEST_F(MatrixLines, ASinkFailureStopsTheRender) {
  Fill({{1, 2}, {3, 4}}, {3, 7}, {4, 6});
  recorder_.FailAttempt(0);
  BufferedSink sink(recorder_.services, recorder_.handle(), true);
  centro::MatrixRenderer renderer(platform::SystemServices(), ".");
  ASSERT_EQ(renderer.Reserve(2), 0);
  EXPECT_EQ(renderer.RenderMatrixRows(sink, data_), 28);
  EXPECT_EQ(recorder_.attempts(), 1);  // the second line is not begun
}

}  // namespace
