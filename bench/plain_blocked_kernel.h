// The plain blocked kernels, written once over a lane struct V: D, kLanes,
// kTileRows, kTileVectors, Load, Store, LoadFirst, StoreFirst, Broadcast,
// Detour (the once-rounded sum), Min, as the exact kernels' lane structs.
// Included by plain_blocked.h inside an
// anonymous namespace, once per instruction set, after its target pragma.
//
// They follow the exact kernels (src/compute/kernels/blocked_kernel-inl.h) step by step:
// the same tiles, the same order of the strips, the same loops; only
// the spans, the kinds of sums, the twice-rounded sums and the overflow
// check are left out.

struct Tile {
  // Top left cell of the tile, in the matrix itself, whose rows lie n doubles apart.
  double* cells;
  std::size_t n;
  // Recorded pivot rows, starting at the tile's first column; pass kk reads the one at kk *
  // row_stride. They must not overlap the tile: its cells stay in registers until the last pass,
  // so memory holds old values meanwhile.
  const double* pivot_rows;
  std::size_t row_stride;
  // The recorded addend for tile row r in pass kk is at r * column_stride + kk.
  const double* pivot_column;
  std::size_t column_stride;
  // Passes to do, end excluded, counted from the first pivot of the block and not of the matrix.
  std::size_t begin;
  std::size_t end;
};

// Loads the tile once, takes it through all its passes in registers and stores it once. With
// kPartial the last vector of each row holds only last_lanes columns; without it last_lanes is not
// used.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::noinline]] void TilePasses(const Tile& job, std::size_t last_lanes) {
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  D cell[kRows][kVectors];
#pragma GCC unroll 16
  for (std::size_t r = 0; r < kRows; ++r) {
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) {
      const double* at = job.cells + r * job.n + v * kLanes;
      cell[r][v] = kPartial && v == kVectors - 1 ? V::LoadFirst(at, last_lanes) : V::Load(at);
    }
  }
  const auto pass = [&](std::size_t kk) __attribute__((always_inline)) {
    const double* pivot_row = job.pivot_rows + kk * job.row_stride;
    D pivot[kVectors];
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) {
      pivot[v] = kPartial && v == kVectors - 1 ? V::LoadFirst(pivot_row + v * kLanes, last_lanes)
                                               : V::Load(pivot_row + v * kLanes);
    }
#pragma GCC unroll 16
    for (std::size_t r = 0; r < kRows; ++r) {
      const D via = V::Broadcast(job.pivot_column[r * job.column_stride + kk]);
#pragma GCC unroll 16
      for (std::size_t v = 0; v < kVectors; ++v) {
        // Lanes past last_lanes are computed from zeros here, which does no harm because
        // StoreFirst leaves them out.
        cell[r][v] = V::Min(V::Detour(via, pivot[v]), cell[r][v]);
      }
    }
  };
  // Both branches do the same passes in the same order; only the unrolling differs.
  if constexpr (V::kTilePassesInPairs) {
#pragma GCC unroll 2
    for (std::size_t kk = job.begin; kk < job.end; ++kk) pass(kk);
  } else {
#pragma GCC unroll 1
    for (std::size_t kk = job.begin; kk < job.end; ++kk) pass(kk);
  }
#pragma GCC unroll 16
  for (std::size_t r = 0; r < kRows; ++r) {
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) {
      double* at = job.cells + r * job.n + v * kLanes;
      // A full store would overwrite the columns to the right of the tile.
      if (kPartial && v == kVectors - 1) {
        V::StoreFirst(at, cell[r][v], last_lanes);
      } else {
        V::Store(at, cell[r][v]);
      }
    }
  }
}

// Cuts an area into the tile shapes that are compiled. Each column needs only its own recorded
// pivot cells and the recorded column, so one piece can finish all its passes before the next
// starts. With 4 lanes and kTileRows rows, a width of 10 gives whole = 2 and rest = 2: two full
// one-vector tiles, then one of 2 lanes.
template <class V>
void Area(const Tile& job, std::size_t rows, std::size_t width) {
  constexpr std::size_t kLanes = V::kLanes;
  constexpr std::size_t kRows = V::kTileRows;
  constexpr std::size_t kVectors = V::kTileVectors;
  const std::size_t whole = width / kLanes;
  const std::size_t rest = width % kLanes;
  if (rows == kRows && whole == kVectors && rest == 0) {
    TilePasses<V, kRows, kVectors, false>(job, kLanes);
    return;
  }
  if (rows == kRows) {
    Tile part = job;
    for (std::size_t v = 0; v < whole; ++v) {
      part.cells = job.cells + v * kLanes;
      part.pivot_rows = job.pivot_rows + v * kLanes;
      TilePasses<V, kRows, 1, false>(part, kLanes);
    }
    if (rest != 0) {
      part.cells = job.cells + whole * kLanes;
      part.pivot_rows = job.pivot_rows + whole * kLanes;
      TilePasses<V, kRows, 1, true>(part, rest);
    }
    return;
  }
  // Fewer rows than a tile: each row goes alone, in one piece if it has the full width.
  for (std::size_t r = 0; r < rows; ++r) {
    Tile part = job;
    part.cells = job.cells + r * job.n;
    part.pivot_column = job.pivot_column + r * job.column_stride;
    if (whole == kVectors && rest == 0) {
      TilePasses<V, 1, kVectors, false>(part, kLanes);
      continue;
    }
    // Keeps the row's starting pointers, since part is moved along below.
    const Tile row = part;
    for (std::size_t v = 0; v < whole; ++v) {
      part.cells = row.cells + v * kLanes;
      part.pivot_rows = row.pivot_rows + v * kLanes;
      TilePasses<V, 1, 1, false>(part, kLanes);
    }
    if (rest != 0) {
      part.cells = row.cells + whole * kLanes;
      part.pivot_rows = row.pivot_rows + whole * kLanes;
      TilePasses<V, 1, 1, true>(part, rest);
    }
  }
}

// Lowers count cells to via_pivot plus the pivot row's cell where that is less. The tail of 1 to
// kLanes - 1 cells is masked, so nothing past count is read or written; a count of 0 does nothing.
template <class V>
void Span(double* row, const double* pivot_row, double via_pivot, std::size_t count) {
  const typename V::D via = V::Broadcast(via_pivot);
  std::size_t j = 0;
  for (; j + V::kLanes <= count; j += V::kLanes) {
    V::Store(row + j, V::Min(V::Detour(via, V::Load(pivot_row + j)), V::Load(row + j)));
  }
  if (j < count) {
    const std::size_t rest = count - j;
    const typename V::D s = V::Detour(via, V::LoadFirst(pivot_row + j, rest));
    V::StoreFirst(row + j, V::Min(s, V::LoadFirst(row + j, rest)), rest);
  }
}

// Row i != k of a pass: the cell k is done with the others, then put back.
template <class V>
void Row(double* row, const double* pivot_row, std::size_t n, std::size_t k) {
  const double via = row[k];
  Span<V>(row, pivot_row, via, n);
  row[k] = via;
}

// Splits size items into groups of group items, the last one possibly shorter: 8 items by 3 give
// Count() = 3 and the ranges 0-3, 3-6 and 6-8, ends excluded. The group must not be 0.
struct Groups {
  std::size_t size;
  std::size_t group;
  std::size_t Count() const { return (size + group - 1) / group; }
  std::size_t Begin(std::size_t m) const { return m * group; }
  std::size_t End(std::size_t m) const { return (m + 1) * group < size ? (m + 1) * group : size; }
};

// Does the passes of the pivot block on itself. It has to come before the strips, which read the
// rows and columns it records.
template <class V>
bool Diagonal(const centro::PivotBlock& b) {
  for (std::size_t kk = 0; kk < b.size; ++kk) {
    const double* pivot = b.matrix + (b.first + kk) * b.n + b.first;
    double* recorded = b.block_rows + kk * b.size;
    for (std::size_t t = 0; t < b.size; ++t) {
      // Row and column are recorded as they stand at pass kk, before later passes lower them; the
      // other kernels need exactly these values.
      recorded[t] = pivot[t];
      b.pivot_columns[(b.first + t) * b.size + kk] = b.matrix[(b.first + t) * b.n + b.first + kk];
    }
    for (std::size_t r = 0; r < b.size; ++r) {
      if (r != kk) Row<V>(b.matrix + (b.first + r) * b.n + b.first, recorded, b.size, kk);
    }
  }
  // No check is made here, so there is never anything to report.
  return false;
}

// The strips' order (blocked_kernel-inl.h, RelaxInStripOrder): each unit
// of K's pivots through the passes before its own as tiles, then its own
// one by one; then each, the last first, through the passes after its own.
template <class Tiles, class Own>
void InStripOrder(const Groups& units, const Tiles& tiles, const Own& own) {
  // With size 8 and units of 3, this loop does own(0), tiles(1, 0, 3), own(1), tiles(2, 0, 6),
  // own(2); the one below does tiles(1, 6, 8), then tiles(0, 3, 8). A unit's own passes record
  // what other units read, so all records are complete when the second loop starts.
  for (std::size_t u = 0; u < units.Count(); ++u) {
    if (units.Begin(u) > 0) tiles(u, 0, units.Begin(u));
    own(u);
  }
  for (std::size_t u = units.Count(); u-- > 0;) {
    if (units.End(u) < units.size) tiles(u, units.End(u), units.size);
  }
}

// Relaxes the pivot block's columns in row groups begin to end, and records those rows' pivot
// columns for Interior. A group writes only its own rows of the matrix and of pivot_columns.
template <class V>
bool ColumnStrip(const centro::PivotBlock& b, std::size_t begin, std::size_t end) {
  const std::size_t n = b.n;
  const std::size_t size = b.size;
  const Groups pivot_groups{size, b.columns.group};
  for (std::size_t g = begin; g < end; ++g) {
    const std::size_t first_row = b.rows.Begin(g);
    const std::size_t rows = b.rows.End(g) - first_row;
    const auto tiles = [&](std::size_t m, std::size_t pass_begin, std::size_t pass_end) {
      const std::size_t group_begin = pivot_groups.Begin(m);
      const Tile job{b.matrix + first_row * n + b.first + group_begin,
                     n,
                     b.block_rows + group_begin,
                     size,
                     b.pivot_columns + first_row * size,
                     size,
                     pass_begin,
                     pass_end};
      Area<V>(job, rows, pivot_groups.End(m) - group_begin);
    };
    const auto own = [&](std::size_t m) {
      const std::size_t group_begin = pivot_groups.Begin(m);
      const std::size_t group_width = pivot_groups.End(m) - group_begin;
      for (std::size_t kk = group_begin; kk < group_begin + group_width; ++kk) {
        for (std::size_t i = first_row; i < first_row + rows; ++i) {
          double* row = b.matrix + i * n + b.first;
          // Recorded after all earlier passes have reached this column and before later ones
          // change it; the tiles of the other column groups read it from here.
          b.pivot_columns[i * size + kk] = row[kk];
          // Only this group's columns are relaxed, so the pivot's index is counted from
          // group_begin.
          Row<V>(row + group_begin, b.block_rows + kk * size + group_begin, group_width,
                 kk - group_begin);
        }
      }
    };
    InStripOrder(pivot_groups, tiles, own);
  }
  return false;
}

// Relaxes the pivot block's rows in column groups begin to end, and records each pivot row for
// Interior. The addends come from pivot_columns as Diagonal left them, since the matrix cells may
// have been lowered by later passes.
template <class V>
bool RowStrip(const centro::PivotBlock& b, std::size_t begin, std::size_t end) {
  const std::size_t n = b.n;
  const std::size_t size = b.size;
  const Groups row_groups{size, b.rows.group};
  for (std::size_t h = begin; h < end; ++h) {
    const std::size_t start = b.columns.Begin(h);
    const std::size_t width = b.columns.End(h) - start;
    const auto tiles = [&](std::size_t u, std::size_t pass_begin, std::size_t pass_end) {
      const std::size_t first_row = b.first + row_groups.Begin(u);
      // Stepping by columns.group from RecordedRow(h, 0) must reach the same rows that own writes
      // through RecordedRow(h, kk), even where the last group is narrower.
      const Tile job{b.matrix + first_row * n + start,
                     n,
                     b.RecordedRow(h, 0),
                     b.columns.group,
                     b.pivot_columns + first_row * size,
                     size,
                     pass_begin,
                     pass_end};
      Area<V>(job, row_groups.End(u) - row_groups.Begin(u), width);
    };
    const auto own = [&](std::size_t u) {
      for (std::size_t kk = row_groups.Begin(u); kk < row_groups.End(u); ++kk) {
        const double* source = b.matrix + (b.first + kk) * n + start;
        double* recorded = b.RecordedRow(h, kk);
        // Copied before any other row of the unit uses it; later passes still lower the row in the
        // matrix, but not this copy.
        for (std::size_t c = 0; c < width; ++c) recorded[c] = source[c];
        for (std::size_t r = row_groups.Begin(u); r < row_groups.End(u); ++r) {
          if (r == kk) continue;
          Span<V>(b.matrix + (b.first + r) * n + start, recorded,
                  b.pivot_columns[(b.first + r) * size + kk], width);
        }
      }
    };
    InStripOrder(row_groups, tiles, own);
  }
  return false;
}

// Takes the remaining cells through all passes of the block at once. That is possible only after
// ColumnStrip has recorded these rows and RowStrip these columns. Column groups are the outer loop
// so that one set of recorded rows serves all the row groups in turn.
template <class V>
bool Interior(const centro::PivotBlock& b, std::size_t row_begin, std::size_t row_end,
              std::size_t column_begin, std::size_t column_end) {
  for (std::size_t h = column_begin; h < column_end; ++h) {
    const std::size_t start = b.columns.Begin(h);
    const std::size_t width = b.columns.End(h) - start;
    for (std::size_t g = row_begin; g < row_end; ++g) {
      const std::size_t first_row = b.rows.Begin(g);
      if (g + 1 < row_end) {
        for (std::size_t i = b.rows.Begin(g + 1); i < b.rows.End(g + 1); ++i) {
          // Fetches the next row group for writing, one request per 8 doubles, or 64 bytes; a
          // width of 16 takes two per row.
          for (std::size_t c = 0; c < width; c += 8) __builtin_prefetch(b.matrix + i * b.n + start + c, 1);
        }
      }
      const Tile job{b.matrix + first_row * b.n + start,
                     b.n,
                     b.RecordedRow(h, 0),
                     b.columns.group,
                     b.pivot_columns + first_row * b.size,
                     b.size,
                     0,
                     b.size};
      Area<V>(job, b.rows.End(g) - first_row, width);
    }
  }
  return false;
}
