#include "output/render.h"

#include "output/format_cost.h"

namespace centro {

MatrixRenderer::MatrixRenderer(std::string_view separator, std::size_t node_count)
    : separator_(separator) {
  row_text_.reserve((node_count + 1) * (kMaxCostTextBytes + 1) + 4);
}

bool MatrixRenderer::AppendField(std::string_view lead, double value) {
  const std::size_t at = row_text_.size() + lead.size();
  row_text_.append(lead);
  row_text_.resize(at + kMaxCostTextBytes);
  const std::size_t written = FormatCost(value, separator_, row_text_.data() + at);
  row_text_.resize(at + written);
  return written != 0;
}

bool MatrixRenderer::BuildRow(const double* cells, std::size_t count) {
  row_text_.clear();
  for (std::size_t j = 0; j < count; ++j) {
    if (!AppendField("\t", cells[j])) return false;
  }
  return true;
}

int MatrixRenderer::RenderMatrixRows(BufferedSink& sink, const CostData& data) {
  const std::size_t n = data.Size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!BuildRow(data.Row(i), n)) return kCostCannotBeWritten;
    if (int error = sink.Line(row_text_); error != 0) return error;
  }
  return 0;
}

int MatrixRenderer::RenderMatrixRowsWithSums(BufferedSink& sink, const CostData& data) {
  const std::size_t n = data.Size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!BuildRow(data.Row(i), n)) return kCostCannotBeWritten;
    if (!AppendField("\t : ", data.row_sums[i])) return kCostCannotBeWritten;
    if (int error = sink.Line(row_text_); error != 0) return error;
  }
  return 0;
}

int MatrixRenderer::RenderColumnSumsRow(BufferedSink& sink, const CostData& data) {
  if (!BuildRow(data.column_sums, data.Size())) return kCostCannotBeWritten;
  return sink.Line(row_text_);
}

}  // namespace centro
