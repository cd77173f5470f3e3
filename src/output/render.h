// The matrix lines shown on the console and written to the results file:
// tab-led cost texts, built one line at a time in a buffer made once for the
// longest line and handed to a sink once complete.
#pragma once

#include <cstddef>
#include <string_view>

#include "compute/cost_matrix.h"
#include "output/buffered_sink.h"
#include "platform/platform.h"

namespace centro {

class MatrixRenderer {
 public:
  // Cost texts with `separator`, which must outlive the renderer; the line
  // buffer comes from `services`.
  MatrixRenderer(platform::Services& services, std::string_view separator)
      : services_(services), separator_(separator) {}
  MatrixRenderer(const MatrixRenderer&) = delete;
  MatrixRenderer& operator=(const MatrixRenderer&) = delete;
  ~MatrixRenderer() { services_.Release(row_text_); }

  // Takes the buffer for lines of up to `node_count` cells plus a row sum,
  // before any line is rendered. Returns 0, or 203 when the memory cannot be
  // obtained (201 when its size cannot be expressed).
  [[nodiscard]] int Reserve(std::size_t node_count);

  // Each returns 0, 207 for a value that cannot be written (a cost that
  // cannot be written stops the run before any part of its line reaches the
  // sink), or the sink's error number; no line after the failing one is
  // begun.
  [[nodiscard]] int RenderMatrixRows(BufferedSink& sink, const CostData& data);
  [[nodiscard]] int RenderMatrixRowsWithSums(BufferedSink& sink, const CostData& data);
  [[nodiscard]] int RenderColumnSumsRow(BufferedSink& sink, const CostData& data);

 private:
  // The line of one tab-led field per cell at the start of the buffer; the
  // end of its text, or nullptr when a value cannot be written.
  char* BuildRow(const double* cells, std::size_t count);
  // The line built so far, from the start of the buffer to `end`.
  std::string_view LineUpTo(const char* end) const;

  platform::Services& services_;
  std::string_view separator_;
  // Room for the longest line: N + 1 fields (the row sum's lead " : " is
  // longer than a tab) of the longest cost text each.
  char* row_text_ = nullptr;
};

}  // namespace centro
