/*
 * Turns rows of costs into lines of text in one buffer that the methods share, each line
 * overwriting the one before. Reserve has to succeed first, with a node count no smaller than the
 * Size() of the data rendered later, because the writing steps do not check the room left.
 * BuildRow fills the cells from the start of the buffer, the row-sum variant appends one more
 * field, and LineUpTo views the result without copying it. Length comes from the end pointer
 * alone; no NUL is written.
 */
#include "output/render.h"

#include <cstring>

#include "error_numbers.h"
#include "output/format_cost.h"

namespace centro {

namespace {

// The longest lead of a field: a tab, then the row-sum marker " : ".
constexpr std::string_view kSumLead = "\t : ";
// Sized by the four-byte sum lead, so a plain cell, led by one tab, leaves three bytes over.
constexpr std::size_t kFieldRoom = kSumLead.size() + kMaxCostTextBytes;

}  // namespace

int MatrixRenderer::Reserve(std::size_t node_count) {
  std::size_t fields = 0;
  std::size_t bytes = 0;
  // Both steps are checked because a wrapped size would yield a buffer too small for its lines.
  // Three nodes need 4 fields, the fourth for the row sum.
  if (__builtin_add_overflow(node_count, 1, &fields) ||
      __builtin_mul_overflow(fields, kFieldRoom, &bytes)) {
    return error::kSizeCannotBeExpressed;
  }
  row_text_ = static_cast<char*>(services_.AllocateZeroed(bytes));
  return row_text_ == nullptr ? error::kMemoryCannotBeObtained : 0;
}

char* MatrixRenderer::BuildRow(const double* cells, std::size_t count) {
  char* at = row_text_;
  for (std::size_t j = 0; j < count; ++j) {
    *at++ = '\t';
    // A length of 0 is the failure signal, so a partly built line is abandoned here.
    const std::size_t written = FormatCost(cells[j], separator_, at);
    if (written == 0) return nullptr;
    at += written;
  }
  return at;
}

std::string_view MatrixRenderer::LineUpTo(const char* end) const {
  return std::string_view(row_text_, static_cast<std::size_t>(end - row_text_));
}

int MatrixRenderer::RenderMatrixRows(BufferedSink& sink, const CostData& data) {
  const std::size_t n = data.Size();
  for (std::size_t i = 0; i < n; ++i) {
    const char* end = BuildRow(data.Row(i), n);
    if (end == nullptr) return error::kCostCannotBeWritten;
    if (int error = sink.Line(LineUpTo(end)); error != 0) return error;
  }
  return 0;
}

int MatrixRenderer::RenderMatrixRowsWithSums(BufferedSink& sink, const CostData& data) {
  const std::size_t n = data.Size();
  for (std::size_t i = 0; i < n; ++i) {
    char* end = BuildRow(data.Row(i), n);
    if (end == nullptr) return error::kCostCannotBeWritten;
    std::memcpy(end, kSumLead.data(), kSumLead.size());
    end += kSumLead.size();
    const std::size_t written = FormatCost(data.row_sums[i], separator_, end);
    if (written == 0) return error::kCostCannotBeWritten;
    end += written;
    if (int error = sink.Line(LineUpTo(end)); error != 0) return error;
  }
  return 0;
}

int MatrixRenderer::RenderColumnSumsRow(BufferedSink& sink, const CostData& data) {
  // One value per column, built like a matrix row, so each sum takes the same tab position as its
  // column.
  const char* end = BuildRow(data.column_sums, data.Size());
  if (end == nullptr) return error::kCostCannotBeWritten;
  return sink.Line(LineUpTo(end));
}

}  // namespace centro
