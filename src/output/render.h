// The matrix lines shown on the console and written to the results file:
// tab-led cost texts, built one line at a time in a reused buffer and handed
// to a sink once complete.
#pragma once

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
  MatrixRenderer(std::string_view separator, std::size_t node_count);

  // Each returns 0, 207 for a value that cannot be written, or the sink's
  // error number; no line after the failing one is begun.
  int RenderMatrixRows(BufferedSink& sink, const CostData& data);
  int RenderMatrixRowsWithSums(BufferedSink& sink, const CostData& data);
  int RenderColumnSumsRow(BufferedSink& sink, const CostData& data);

 private:
  // Appends `lead` (a tab, or the row-sum marker) and the text of `value` to
  // the line; false when the value cannot be written.
  bool AppendField(std::string_view lead, double value);

  // Starts the line afresh with one tab-led field per cell.
  bool BuildRow(const double* cells, std::size_t count);

  std::string separator_;
  std::string row_text_;
};

}  // namespace centro
