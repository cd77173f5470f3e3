// The matrix lines shown on the console and written to the results file:
// tab-led cost texts, built one line at a time in a buffer made once for the
// longest line and handed to a sink once complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "compute/cost_matrix.h"
#include "output/buffered_sink.h"

namespace centro {

// A cost that cannot be written as text stops the run with this number,
// before any part of its line reaches the sink.
constexpr int kCostCannotBeWritten = 207;

class MatrixRenderer {
 public:
  // Lines of up to `node_count` cells, plus a row sum.
  MatrixRenderer(std::string_view separator, std::size_t node_count);

  // Each returns 0, 207 for a value that cannot be written, or the sink's
  // error number; no line after the failing one is begun.
  int RenderMatrixRows(BufferedSink& sink, const CostData& data);
  int RenderMatrixRowsWithSums(BufferedSink& sink, const CostData& data);
  int RenderColumnSumsRow(BufferedSink& sink, const CostData& data);

 private:
  // The line of one tab-led field per cell at the start of the buffer; the
  // end of its text, or nullptr when a value cannot be written.
  char* BuildRow(const double* cells, std::size_t count);
  // The line built so far, from the start of the buffer to `end`.
  std::string_view LineUpTo(const char* end) const;

  std::string separator_;
  // Room for the longest line: N + 1 fields (the row sum's lead " : " is
  // longer than a tab) of the longest cost text each.
  std::unique_ptr<char[]> row_text_;
};

}  // namespace centro
