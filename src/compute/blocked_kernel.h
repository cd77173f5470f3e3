// The vector kernels of the blocked order (blocked_pass.h), written once over
// the lane operations of relax_kernel.h. Each instruction-set file includes
// this inside its anonymous namespace, after relax_kernel.h, and its struct
// V supplies besides:
//
//   LoadFirst(p, lanes), StoreFirst(p, v, lanes): the first `lanes` lanes
//                    only (0 < lanes < kLanes), nothing read or written
//                    beyond them; the other lanes load as zero
//   Detour(a, b)     a + b rounded once (for sums known to be exact)
//   kTileRows, kTileVectors: the rows and the vectors of a row of one tile
//                    of the interior, held in registers across the passes
//
// Needs compute/blocked_pass.h besides what relax_kernel.h needs.
//
// Exactness. Every cell sees the passes of the block in ascending order,
// with the detour cost p of each formed exactly as the per-pass order forms
// it: from the same two values (the recorded pivot column and row cells of
// that pass) and rounded twice, or rounded once where the spans show that
// the first rounding changes nothing. A cell takes p only when it is
// strictly greater, and keeps its value on a tie or against a value that is
// not a number (Min(p, r) returns r then), as the per-pass order does.

// The lane mask of the first `lanes` lanes.
constexpr unsigned FirstLanes(std::size_t lanes) { return (1u << lanes) - 1u; }

// ---------------------------------------------------------------------------
// The diagonal and the strips: the per-pass row loops on the block's rows
// and columns.

template <class V>
bool RelaxDiagonal(const PivotBlock& b) {
  const std::size_t n = b.n;
  bool overflow = false;
  for (std::size_t kk = 0; kk < b.size; ++kk) {
    const double* pivot = b.matrix + (b.first + kk) * n + b.first;
    double* recorded = b.pivot_rows + kk * n + b.first;
    for (std::size_t t = 0; t < b.size; ++t) {
      recorded[t] = pivot[t];
      b.pivot_columns[(b.first + t) * b.size + kk] = b.matrix[(b.first + t) * n + b.first + kk];
    }
    b.summaries[kk] = SummarisePivotRow(recorded, b.size, kk);
    for (std::size_t r = 0; r < b.size; ++r) {
      if (r == kk) continue;
      overflow |= RelaxOneRow<V>(b.matrix + (b.first + r) * n + b.first, recorded, b.size, kk,
                                 b.summaries[kk]);
    }
  }
  return overflow;
}

// The column strip: each row of the groups through the passes of the block
// on its cells of columns K, the pivot-column cell recorded before each pass
// (it is the row's own cell kk, which the earlier passes have just set).
template <class V>
bool RelaxColumnStrip(const PivotBlock& b, std::size_t begin, std::size_t end) {
  bool overflow = false;
  for (std::size_t g = begin; g < end; ++g) {
    const std::size_t first_row = b.rows.Begin(g);
    const std::size_t end_row = b.rows.End(g);
    // Pass by pass over the group's rows, which stay in the nearest cache.
    for (std::size_t kk = 0; kk < b.size; ++kk) {
      const double* pivot = b.pivot_rows + kk * b.n + b.first;
      ValueSpan span = kNoValues;
      for (std::size_t i = first_row; i < end_row; ++i) {
        double* row = b.matrix + i * b.n + b.first;
        const double via = row[kk];
        b.pivot_columns[i * b.size + kk] = via;
        span = Widen(span, SpanOf(via));
        overflow |= RelaxOneRow<V>(row, pivot, b.size, kk, b.summaries[kk]);
      }
      b.row_group_spans[g * b.size + kk] = span;
    }
  }
  return overflow;
}

// The cells [0, count) of a row through one pass whose pivot row and column
// lie outside them, the sums of the kind given.
template <class V>
bool RelaxSpan(double* __restrict row, const double* __restrict pivot_row, double via_pivot,
               std::size_t count, SumKind kind) {
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  const D via = V::Broadcast(via_pivot);
  const std::size_t whole_end = count - count % kLanes;
  const std::size_t rest = count - whole_end;
  if (kind == SumKind::kExact) {
    for (std::size_t j = 0; j < whole_end; j += kLanes) {
      V::Store(row + j, V::Min(V::Detour(via, V::Load(pivot_row + j)), V::Load(row + j)));
    }
    if (rest != 0) {
      const D r = V::LoadFirst(row + whole_end, rest);
      const D s = V::Detour(via, V::LoadFirst(pivot_row + whole_end, rest));
      V::StoreFirst(row + whole_end, V::Min(s, r), rest);
    }
    return false;
  }
  if (kind == SumKind::kCellByCell) return RelaxSpanCellByCell(row, pivot_row, via_pivot, count);
  // Only a vector with a lane whose once-rounded sum is at or below the
  // cell can change (relax_kernel.h); it alone takes the exact cost.
  for (std::size_t j = 0; j < whole_end; j += kLanes) {
    const D r = V::Load(row + j);
    const D b = V::Load(pivot_row + j);
    const D s = V::Add(via, b);
    if (V::Bits(V::LessEqual(s, r)) != 0) V::Store(row + j, V::Min(V::ExactSum(via, b, s), r));
  }
  if (rest != 0) {
    const D r = V::LoadFirst(row + whole_end, rest);
    const D b = V::LoadFirst(pivot_row + whole_end, rest);
    const D s = V::Add(via, b);
    if ((V::Bits(V::LessEqual(s, r)) & FirstLanes(rest)) != 0) {
      V::StoreFirst(row + whole_end, V::Min(V::ExactSum(via, b, s), r), rest);
    }
  }
  return false;
}

// The row strip over the contiguous columns of column groups [begin, end):
// pass by pass, the pivot row's cells are recorded (the earlier passes of
// the block have just set them), then every other row of the block takes
// the pass.
template <class V>
bool RelaxRowStripColumns(const PivotBlock& b, std::size_t begin, std::size_t end) {
  const std::size_t start = b.columns.Begin(begin);
  const std::size_t width = b.columns.End(end - 1) - start;
  bool overflow = false;
  for (std::size_t kk = 0; kk < b.size; ++kk) {
    const double* source = b.matrix + (b.first + kk) * b.n;
    double* recorded = b.pivot_rows + kk * b.n;
    ValueSpan span = kNoValues;
    for (std::size_t h = begin; h < end; ++h) {
      ValueSpan group = kNoValues;
      for (std::size_t j = b.columns.Begin(h); j < b.columns.End(h); ++j) {
        recorded[j] = source[j];
        group = Widen(group, SpanOf(source[j]));
      }
      b.column_group_spans[h * b.size + kk] = group;
      span = Widen(span, group);
    }
    for (std::size_t r = 0; r < b.size; ++r) {
      if (r == kk) continue;
      const double via = b.pivot_columns[(b.first + r) * b.size + kk];
      overflow |= RelaxSpan<V>(b.matrix + (b.first + r) * b.n + start, recorded + start, via,
                               width, KindOf(Widen(span, SpanOf(via))));
    }
  }
  return overflow;
}

template <class V>
bool RelaxRowStrip(const PivotBlock& b, std::size_t begin, std::size_t end) {
  // The groups before the block and those after it are two stretches.
  bool overflow = false;
  const std::size_t low = b.columns.low_groups;
  if (begin < low) overflow |= RelaxRowStripColumns<V>(b, begin, end < low ? end : low);
  if (end > low) overflow |= RelaxRowStripColumns<V>(b, begin > low ? begin : low, end);
  return overflow;
}

// ---------------------------------------------------------------------------
// The interior: tiles of kRows rows by kVectors vectors, held in registers
// across all the passes of the block. The last vector of a tile is cut
// short to `last_lanes` lanes when kPartial.

// A pass whose sums may round, done on the tile in memory: the first sweep
// adds and compares only, noting the vectors with a lane whose once-rounded
// sum is at or below the cell; the second gives those alone the exact cost.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::noinline]] void RoundedTilePass(double* __restrict cells, std::size_t n,
                                       const double* __restrict pivot_row,
                                       const double* __restrict pivot_column,
                                       std::size_t column_stride, std::size_t last_lanes) {
  static_assert(kRows * kVectors <= 64);
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  D b[kVectors];
  for (std::size_t v = 0; v < kVectors; ++v) {
    b[v] = kPartial && v == kVectors - 1 ? V::LoadFirst(pivot_row + v * kLanes, last_lanes)
                                         : V::Load(pivot_row + v * kLanes);
  }
  std::uint64_t listed = 0;
  for (std::size_t r = 0; r < kRows; ++r) {
    const D via = V::Broadcast(pivot_column[r * column_stride]);
    for (std::size_t v = 0; v < kVectors; ++v) {
      double* at = cells + r * n + v * kLanes;
      const bool cut = kPartial && v == kVectors - 1;
      const D cell = cut ? V::LoadFirst(at, last_lanes) : V::Load(at);
      unsigned lanes = V::Bits(V::LessEqual(V::Add(via, b[v]), cell));
      if (cut) lanes &= FirstLanes(last_lanes);
      listed |= static_cast<std::uint64_t>(lanes != 0) << (r * kVectors + v);
    }
  }
  while (listed != 0) {
    const std::size_t t = static_cast<std::size_t>(__builtin_ctzll(listed));
    listed &= listed - 1;
    const std::size_t r = t / kVectors;
    const std::size_t v = t % kVectors;
    const D via = V::Broadcast(pivot_column[r * column_stride]);
    double* at = cells + r * n + v * kLanes;
    if (kPartial && v == kVectors - 1) {
      const D cell = V::LoadFirst(at, last_lanes);
      V::StoreFirst(at, V::Min(V::ExactSum(via, b[v], V::Add(via, b[v])), cell), last_lanes);
    } else {
      const D cell = V::Load(at);
      V::Store(at, V::Min(V::ExactSum(via, b[v], V::Add(via, b[v])), cell));
    }
  }
}

// A pass with values near the top of the range or not finite, on the tile
// in memory, cell by cell with the overflow check.
[[gnu::noinline]] inline bool CellByCellTilePass(double* cells, std::size_t n,
                                                 const double* pivot_row,
                                                 const double* pivot_column,
                                                 std::size_t column_stride, std::size_t rows,
                                                 std::size_t width) {
  bool overflow = false;
  for (std::size_t r = 0; r < rows; ++r) {
    overflow |= RelaxSpanCellByCell(cells + r * n, pivot_row, pivot_column[r * column_stride], width);
  }
  return overflow;
}

// The tile's cells into registers and back.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::always_inline]] inline void LoadTile(typename V::D (&cell)[kRows][kVectors],
                                            const double* cells, std::size_t n,
                                            std::size_t last_lanes) {
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t v = 0; v < kVectors; ++v) {
      const double* at = cells + r * n + v * V::kLanes;
      cell[r][v] = kPartial && v == kVectors - 1 ? V::LoadFirst(at, last_lanes) : V::Load(at);
    }
  }
}

template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::always_inline]] inline void StoreTile(const typename V::D (&cell)[kRows][kVectors],
                                             double* cells, std::size_t n,
                                             std::size_t last_lanes) {
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t v = 0; v < kVectors; ++v) {
      double* at = cells + r * n + v * V::kLanes;
      if (kPartial && v == kVectors - 1) {
        V::StoreFirst(at, cell[r][v], last_lanes);
      } else {
        V::Store(at, cell[r][v]);
      }
    }
  }
}

template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
bool RelaxTile(const PivotBlock& b, std::size_t row, std::size_t column, std::size_t last_lanes,
               const ValueSpan* row_spans, const ValueSpan* column_spans) {
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  const std::size_t n = b.n;
  const std::size_t size = b.size;
  double* const cells = b.matrix + row * n + column;
  const double* const pivot_column = b.pivot_columns + row * size;
  D cell[kRows][kVectors];
  LoadTile<V, kRows, kVectors, kPartial>(cell, cells, n, last_lanes);
  bool overflow = false;
  for (std::size_t kk = 0; kk < size; ++kk) {
    const double* pivot_row = b.pivot_rows + kk * n + column;
    const SumKind kind = KindOf(Widen(row_spans[kk], column_spans[kk]));
    if (kind == SumKind::kExact) [[likely]] {
      D pivot[kVectors];
      for (std::size_t v = 0; v < kVectors; ++v) {
        pivot[v] = kPartial && v == kVectors - 1
                       ? V::LoadFirst(pivot_row + v * kLanes, last_lanes)
                       : V::Load(pivot_row + v * kLanes);
      }
      for (std::size_t r = 0; r < kRows; ++r) {
        const D via = V::Broadcast(pivot_column[r * size + kk]);
        for (std::size_t v = 0; v < kVectors; ++v) {
          cell[r][v] = V::Min(V::Detour(via, pivot[v]), cell[r][v]);
        }
      }
      continue;
    }
    StoreTile<V, kRows, kVectors, kPartial>(cell, cells, n, last_lanes);
    if (kind == SumKind::kRounded) {
      RoundedTilePass<V, kRows, kVectors, kPartial>(cells, n, pivot_row, pivot_column + kk, size,
                                                    last_lanes);
    } else {
      const std::size_t width = (kVectors - (kPartial ? 1 : 0)) * kLanes + (kPartial ? last_lanes : 0);
      overflow |= CellByCellTilePass(cells, n, pivot_row, pivot_column + kk, size, kRows, width);
    }
    LoadTile<V, kRows, kVectors, kPartial>(cell, cells, n, last_lanes);
  }
  StoreTile<V, kRows, kVectors, kPartial>(cell, cells, n, last_lanes);
  return overflow;
}

template <class V>
bool RelaxInterior(const PivotBlock& b, std::size_t row_begin, std::size_t row_end,
                   std::size_t column_begin, std::size_t column_end) {
  constexpr std::size_t kLanes = V::kLanes;
  constexpr std::size_t kRows = V::kTileRows;
  constexpr std::size_t kVectors = V::kTileVectors;
  bool overflow = false;
  // Column group by column group, so that the recorded pivot rows of the
  // group stay in the nearest cache while the row groups go by.
  for (std::size_t h = column_begin; h < column_end; ++h) {
    const std::size_t start = b.columns.Begin(h);
    const std::size_t width = b.columns.End(h) - start;
    const std::size_t whole = width / kLanes;
    const std::size_t rest = width % kLanes;
    const ValueSpan* column_spans = b.column_group_spans + h * b.size;
    for (std::size_t g = row_begin; g < row_end; ++g) {
      const std::size_t first_row = b.rows.Begin(g);
      const std::size_t rows = b.rows.End(g) - first_row;
      const ValueSpan* row_spans = b.row_group_spans + g * b.size;
      if (rows == kRows) {
        if (whole == kVectors) {
          overflow |= RelaxTile<V, kRows, kVectors, false>(b, first_row, start, kLanes, row_spans,
                                                           column_spans);
          continue;
        }
        for (std::size_t v = 0; v < whole; ++v) {
          overflow |= RelaxTile<V, kRows, 1, false>(b, first_row, start + v * kLanes, kLanes,
                                                    row_spans, column_spans);
        }
        if (rest != 0) {
          overflow |= RelaxTile<V, kRows, 1, true>(b, first_row, start + whole * kLanes, rest,
                                                   row_spans, column_spans);
        }
        continue;
      }
      for (std::size_t i = first_row; i < first_row + rows; ++i) {
        if (whole == kVectors) {
          overflow |= RelaxTile<V, 1, kVectors, false>(b, i, start, kLanes, row_spans, column_spans);
          continue;
        }
        for (std::size_t v = 0; v < whole; ++v) {
          overflow |= RelaxTile<V, 1, 1, false>(b, i, start + v * kLanes, kLanes, row_spans,
                                                column_spans);
        }
        if (rest != 0) {
          overflow |= RelaxTile<V, 1, 1, true>(b, i, start + whole * kLanes, rest, row_spans,
                                               column_spans);
        }
      }
    }
  }
  return overflow;
}

template <class V>
constexpr BlockedKernels MakeBlockedKernels() {
  return BlockedKernels{V::kTileRows, V::kTileVectors * V::kLanes, &RelaxDiagonal<V>,
                        &RelaxColumnStrip<V>, &RelaxRowStrip<V>, &RelaxInterior<V>};
}
