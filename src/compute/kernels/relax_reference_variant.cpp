// The reference variant: both orders of the passes one cell at a time with
// the extended-precision addition, and no look at the values beforehand.
#include <cstddef>

#include "compute/blocked/blocked_order.h"
#include "compute/relax_plan.h"
#include "compute/relax_reference.h"
#include "compute/relax_variant.h"

namespace centro {

namespace {

// Goes row by row through [begin, end) and ignores the pivot row summary. Row k is left out
// because every other row reads it during the pass, so callers may split the rows into ranges. An
// overflow is gathered with |=, which still relaxes the remaining rows.
bool RelaxRows(double* matrix, std::size_t n, std::size_t k, const PivotRowSummary&,
               std::size_t begin, std::size_t end) {
  const double* pivot_row = matrix + k * n;
  bool overflow = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (i == k) continue;
    overflow |= RelaxRowCellByCell(matrix + i * n, pivot_row, n, k);
  }
  return overflow;
}

// Runs the block's own passes on its size by size square, and must come before both strips, which
// read what it records.
bool Diagonal(const PivotBlock& b) {
  const std::size_t n = b.n;
  bool overflow = false;
  for (std::size_t kk = 0; kk < b.size; ++kk) {
    const double* pivot = b.matrix + (b.first + kk) * n + b.first;
    double* recorded = b.block_rows + kk * b.size;
    for (std::size_t t = 0; t < b.size; ++t) {
      // Pass kk's row and column are copied before any row is relaxed, because later passes can
      // lower these cells and the other steps need the values as pass kk saw them. With first =
      // 128, size = 128, kk = 2 and t = 3, the cell at row 131, column 130 goes to
      // pivot_columns[131 * 128 + 2].
      recorded[t] = pivot[t];
      b.pivot_columns[(b.first + t) * b.size + kk] = b.matrix[(b.first + t) * n + b.first + kk];
    }
    for (std::size_t r = 0; r < b.size; ++r) {
      if (r == kk) continue;
      overflow |= RelaxRowCellByCell(b.matrix + (b.first + r) * n + b.first, recorded, b.size, kk);
    }
  }
  return overflow;
}

// A row reads only its own cells and the rows Diagonal recorded, so groups can be done in any
// order.
bool ColumnStrip(const PivotBlock& b, std::size_t begin, std::size_t end) {
  bool overflow = false;
  for (std::size_t g = begin; g < end; ++g) {
    for (std::size_t i = b.rows.Begin(g); i < b.rows.End(g); ++i) {
      double* row = b.matrix + i * b.n + b.first;
      for (std::size_t kk = 0; kk < b.size; ++kk) {
        // Saved after passes 0 to kk - 1 have relaxed the row and before pass kk: this is the
        // first leg Interior adds for pivot kk.
        b.pivot_columns[i * b.size + kk] = row[kk];
        overflow |= RelaxRowCellByCell(row, b.block_rows + kk * b.size, b.size, kk);
      }
    }
  }
  return overflow;
}

bool RowStrip(const PivotBlock& b, std::size_t begin, std::size_t end) {
  bool overflow = false;
  for (std::size_t h = begin; h < end; ++h) {
    const std::size_t start = b.columns.Begin(h);
    const std::size_t width = b.columns.End(h) - start;
    for (std::size_t kk = 0; kk < b.size; ++kk) {
      const double* source = b.matrix + (b.first + kk) * b.n + start;
      double* recorded = b.RecordedRow(h, kk);
      // Row kk is final for pass kk here, but later passes may lower it, so Interior needs this
      // copy.
      for (std::size_t t = 0; t < width; ++t) recorded[t] = source[t];
      for (std::size_t r = 0; r < b.size; ++r) {
        if (r == kk) continue;
        overflow |= RelaxSpanCellByCell(b.matrix + (b.first + r) * b.n + start, recorded,
                                        b.pivot_columns[(b.first + r) * b.size + kk], width);
      }
    }
  }
  return overflow;
}

// Needs the column strip's records for its rows and the row strip's for its columns.
bool Interior(const PivotBlock& b, std::size_t row_begin, std::size_t row_end,
              std::size_t column_begin, std::size_t column_end) {
  bool overflow = false;
  for (std::size_t g = row_begin; g < row_end; ++g) {
    for (std::size_t i = b.rows.Begin(g); i < b.rows.End(g); ++i) {
      for (std::size_t h = column_begin; h < column_end; ++h) {
        const std::size_t start = b.columns.Begin(h);
        const std::size_t width = b.columns.End(h) - start;
        // Pivots go in rising order, one whole span each.
        for (std::size_t kk = 0; kk < b.size; ++kk) {
          overflow |= RelaxSpanCellByCell(b.matrix + i * b.n + start, b.RecordedRow(h, kk),
                                          b.pivot_columns[i * b.size + kk], width);
        }
      }
    }
  }
  return overflow;
}

}  // namespace

// With these tiles BlockedRun makes strip tasks of 64 / 4 = 16 row groups or 64 / 64 = 1 column
// group, before any shrinking for a team.
RelaxVariant ReferenceRelaxVariant() {
  // Tiles of 4 rows by 64 columns; the blocked order's default sizes
  // (blocked/blocked_order.h), of which these kernels' row strip, done pass
  // by pass, takes no sub-blocks.
  return RelaxVariant{"reference", &RelaxRows,
                      BlockedKernels{.tile_rows = 4,
                                     .tile_columns = 64,
                                     .sizes = BlockingSizes{},
                                     .diagonal = &Diagonal,
                                     .column_strip = &ColumnStrip,
                                     .row_strip = &RowStrip,
                                     .interior = &Interior},
                      &AddPairsReference};
}

}  // namespace centro
