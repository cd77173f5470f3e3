// The blocked order of the pivot passes: what the driver and the kernels of
// every instruction set share. How and why the order gives the same bits as
// one pass after another is told in README.md beside this file.
//
// The pivots are taken in blocks K = first .. first + size - 1. For each
// block:
//   1. the diagonal: the cells of rows K and columns K go through the passes
//      of K in order (the pivot rows and columns never leave those cells);
//      the pivot row and column of each pass are recorded as they stand in
//      that pass;
//   2. the strips: the other cells of rows K (the row strip) and of columns
//      K (the column strip) go through the passes of K in order, recording
//      the rest of every pivot row and column;
//   3. the interior: every other cell goes through the passes of K in
//      ascending order against the recorded rows and columns alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_format.h"
#include "arithmetic/size_arithmetic.h"
#include "arithmetic/twice_rounded_sum.h"
#include "compute/relax_plan.h"

namespace centro {

// What decides how the detour sums of a set of values can be formed: every
// value is a multiple of 2^low and below 2^(top + 1) in magnitude. Zero
// takes no part (kNoValues); a value that is not finite has a top beyond
// every bound.
struct ValueSpan {
  std::int16_t top;
  std::int16_t low;
};

// An exponent beyond that of every bit of a double (-1074 .. 1023), and of
// every bound a span is held against, either way: the top of no values
// (below every top, so that widening by it changes nothing), and the top of
// a value that is not finite (above every bound, so that its sums go cell
// by cell).
inline constexpr std::int16_t kBeyondEveryExponent = 30000;

inline constexpr ValueSpan kNoValues{-kBeyondEveryExponent, kBeyondEveryExponent};
inline constexpr ValueSpan kNotFinite{kBeyondEveryExponent, -kBeyondEveryExponent};

inline ValueSpan SpanOf(double value) {
  const DoubleBits bits(value);
  if (bits.IsSpecial()) return kNotFinite;
  if (bits.Significand() == 0) return kNoValues;
  return ValueSpan{static_cast<std::int16_t>(bits.HighestBitExponent()),
                   static_cast<std::int16_t>(bits.LowestBitExponent())};
}

inline ValueSpan Widen(ValueSpan a, ValueSpan b) {
  return ValueSpan{a.top > b.top ? a.top : b.top, a.low < b.low ? a.low : b.low};
}

// How the sums of every pair of values of a span are formed
// (twice_rounded_sum.h): all are multiples of 2^low below 2^(top+2), so they
// fit 64 bits while top - low <= 62; kExtended goes cell by cell.
inline SumKind KindOf(ValueSpan span) {
  if (span.top >= kTwoSumSafeExponent) return SumKind::kExtended;
  return span.top - span.low <= ExtendedFormat::kSignificandBits - 2 ? SumKind::kExact
                                                                     : SumKind::kRounded;
}

// The rows (or columns) outside the block, [0, first) and
// [first + size, n), cut into groups of `group` from the start of each of
// the two stretches; the last group of each may be shorter.
struct GroupLayout {
  std::size_t n = 0;
  std::size_t first = 0;
  std::size_t size = 0;
  std::size_t group = 1;
  std::size_t low_groups = 0;  // the groups before the block
  std::size_t count = 0;

  GroupLayout() = default;
  GroupLayout(std::size_t n_, std::size_t first_, std::size_t size_, std::size_t group_)
      : n(n_), first(first_), size(size_), group(group_) {
    low_groups = CeilingDivide(first, group);
    count = low_groups + CeilingDivide(n - first - size, group);
  }

  std::size_t Begin(std::size_t g) const {
    return g < low_groups ? g * group : first + size + (g - low_groups) * group;
  }
  std::size_t End(std::size_t g) const {
    if (g < low_groups) return Least((g + 1) * group, first);
    return Least(first + size + (g - low_groups + 1) * group, n);
  }
};

// One block of pivots and its panels. The panels are sized for the largest
// block of the run; the last block may be smaller.
struct PivotBlock {
  double* matrix = nullptr;
  std::size_t n = 0;
  std::size_t first = 0;  // the block's pivots are first .. first + size - 1
  std::size_t size = 0;
  // Row first + kk as it stands in its own pass, over the columns of the
  // block: block_rows[kk * size + t] for column first + t.
  double* block_rows = nullptr;
  // The same over the columns of column group h, group by group, so that
  // a tile finds the rows of all its passes in one stretch: RecordedRow.
  double* pivot_rows = nullptr;
  // Column first + kk as it stands in its own pass:
  // pivot_columns[i * size + kk].
  double* pivot_columns = nullptr;
  // For the column strip: the summary of recorded row kk over the columns
  // of its own group of K's columns (groups of columns.group from the
  // block's first column), without its own cell.
  PivotRowSummary* summaries = nullptr;
  // The span of the recorded pivot columns over the rows of row group g, for
  // pass kk: row_group_spans[g * size + kk]; and of the recorded pivot rows
  // over the columns of column group h: column_group_spans[h * size + kk];
  // each also over all passes of the block: row_group_all_passes[g],
  // column_group_all_passes[h].
  ValueSpan* row_group_spans = nullptr;
  ValueSpan* column_group_spans = nullptr;
  ValueSpan* row_group_all_passes = nullptr;
  ValueSpan* column_group_all_passes = nullptr;
  // The same inside the block, for the tiles of the strips: the span of the
  // recorded rows over group m of K's columns (groups of columns.group),
  // block_column_spans[m * size + kk], and of the recorded columns over
  // group m of K's rows (groups of rows.group), block_row_spans[m * size +
  // kk], each without the pivot's own cell.
  ValueSpan* block_column_spans = nullptr;
  ValueSpan* block_row_spans = nullptr;
  GroupLayout rows;     // the rows outside the block, in groups
  GroupLayout columns;  // the columns outside the block, in groups

  // Recorded row first + kk over the columns of column group h, from
  // columns.Begin(h) on.
  double* RecordedRow(std::size_t h, std::size_t kk) const {
    return pivot_rows + (h * size + kk) * columns.group;
  }
};

// The sizes the blocked order aims at with one instruction set's kernels,
// set by each variant next to its tiles; the driver, the plan of a block and
// the kernels ask them and nothing else. The values here are the defaults;
// a variant whose tiles want others states only those, by name
// (BlockingSizes{.block = 96}).
struct BlockingSizes {
  // Pivots per block, fewer when there are fewer nodes.
  std::size_t block = 128;
  // Cells of a task: rows of a task of the column strip and of the
  // interior, columns of a task of the row strip.
  std::size_t strip_task_cells = 64;
  // Columns of a task of the interior, whose recorded pivot rows stay in
  // one core's own cache.
  std::size_t interior_task_columns = 512;
  // The tasks either order cuts its work into per member of a team, at the
  // least, so that a slow member delays the others little.
  std::size_t tasks_per_member = 4;
};

// The work of one instruction set in the blocked order. Each function
// returns true when a detour cost overflowed a double.
struct BlockedKernels {
  // The groups of the row and column layouts: the rows and the columns of
  // one tile of the interior.
  std::size_t tile_rows;
  std::size_t tile_columns;
  BlockingSizes sizes;
  // The diagonal (step 1); fills the block's records for rows and columns
  // K, and the summaries.
  bool (*diagonal)(const PivotBlock& block);
  // The column strip for row groups [begin, end); fills their recorded
  // pivot-column cells and spans.
  bool (*column_strip)(const PivotBlock& block, std::size_t begin, std::size_t end);
  // The row strip for column groups [begin, end); fills their recorded
  // pivot-row cells and spans.
  bool (*row_strip)(const PivotBlock& block, std::size_t begin, std::size_t end);
  // The interior cells of row groups [row_begin, row_end) and column groups
  // [column_begin, column_end).
  bool (*interior)(const PivotBlock& block, std::size_t row_begin, std::size_t row_end,
                   std::size_t column_begin, std::size_t column_end);
};

// The panels of a run in the blocked order (block_panels.h).
class BlockPanels;

// All n passes in the blocked order with the given kernels, blocks of
// `block` pivots (at least 1), on up to `threads` threads started through
// the panels' services. Returns 0, or 205
// when a detour cost of some pass overflows a double (the matrix then holds
// no meaningful values; the passes may stop early).
[[nodiscard]] int RunBlockedPasses(double* matrix, std::size_t n, const BlockedKernels& kernels,
                     const BlockPanels& panels, std::size_t block, unsigned threads);

}  // namespace centro
