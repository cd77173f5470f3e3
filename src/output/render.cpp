#include "output/render.h"

#include <cstring>

#include "output/format_cost.h"

namespace centro {

namespace {

// The longest lead of a field: a tab, then the row-sum marker " : ".
constexpr std::string_view kSumLead = "\t : ";
constexpr std::size_t kFieldRoom = kSumLead.size() + kMaxCostTextBytes;

}  // namespace

MatrixRenderer::MatrixRenderer(std::string_view separator, std::size_t node_count)
    : separator_(separator), row_text_(new char[(node_count + 1) * kFieldRoom]) {}

char* MatrixRenderer::BuildRow(const double* cells, std::size_t count) {
  char* at = row_text_.get();
  for (std::size_t j = 0; j < count; ++j) {
    *at++ = '\t';
    const std::size_t written = FormatCost(cells[j], separator_, at);
    if (written == 0) return nullptr;
    at += written;
  }
  return at;
}

std::string_view MatrixRenderer::LineUpTo(const char* end) const {
  return std::string_view(row_text_.get(), static_cast<std::size_t>(end - row_text_.get()));
}

int MatrixRenderer::RenderMatrixRows(BufferedSink& sink, const CostData& data) {
  const std::size_t n = data.Size();
  for (std::size_t i = 0; i < n; ++i) {
    const char* end = BuildRow(data.Row(i), n);
    if (end == nullptr) return kCostCannotBeWritten;
    if (int error = sink.Line(LineUpTo(end)); error != 0) return error;
  }
  return 0;
}

int MatrixRenderer::RenderMatrixRowsWithSums(BufferedSink& sink, const CostData& data) {
  const std::size_t n = data.Size();
  for (std::size_t i = 0; i < n; ++i) {
    char* end = BuildRow(data.Row(i), n);
    if (end == nullptr) return kCostCannotBeWritten;
    std::memcpy(end, kSumLead.data(), kSumLead.size());
    end += kSumLead.size();
    const std::size_t written = FormatCost(data.row_sums[i], separator_, end);
    if (written == 0) return kCostCannotBeWritten;
    end += written;
    if (int error = sink.Line(LineUpTo(end)); error != 0) return error;
  }
  return 0;
}

int MatrixRenderer::RenderColumnSumsRow(BufferedSink& sink, const CostData& data) {
  const char* end = BuildRow(data.column_sums, data.Size());
  if (end == nullptr) return kCostCannotBeWritten;
  return sink.Line(LineUpTo(end));
}

}  // namespace centro
