// The vector kernels of the blocked order (blocked/blocked_order.h), written once over
// the lane operations of relax_kernel-inl.h. Each instruction-set file includes
// this inside its anonymous namespace, after relax_kernel-inl.h, and its struct
// V supplies besides:
//
//   LoadFirst(p, lanes), StoreFirst(p, v, lanes): the first `lanes` lanes
//                    only (0 < lanes < kLanes), nothing read or written
//                    beyond them; the other lanes load as zero
//   Detour(a, b)     a + b rounded once (for sums known to be exact)
//   kTileRows, kTileVectors: the rows and the vectors of a row of one tile,
//                    held in registers across the passes
//   kTilePassesInPairs: whether the loop of a tile's passes is unrolled by
//                    two (which needs registers to spare)
//   kSizes           the BlockingSizes of the blocked order with these tiles
//   kSpreadTileFetch, optional (false when absent): whether the interior
//                    fetches the next tile's rows one at a time through the
//                    first half of a tile's passes instead of all at once
//   LaneSpans(v, tops, lows), HigherLanes(a, b), LowerLanes(a, b),
//   StoreIntegers(to, lanes), optional: the span (blocked/blocked_order.h)
//                    of each lane of v as SpanOf gives it, as integer lanes
//                    of type I (false for a denormal or a value that is not
//                    finite); the higher or the lower of two such lanes; the
//                    lanes into eight-byte integers
//   WidenLaneSpans(from, stride, count, tops, lows), optional: the same
//                    spans of `count` vectors widened together lane by lane
//                    in one go (false also where it cannot tell them)
//   BroadcastLane(v, lane), First(v), KeepLane(updated, old, lane), optional:
//                    lane `lane` of v in every lane, bit for bit; the first
//                    lane; `updated` with lane `lane` taken from `old` (for
//                    the column strip's own passes in registers)
//
// Needs compute/blocked/blocked_order.h besides what relax_kernel-inl.h needs (both in
// compute/kernels/variant_prelude.h).
//
// Exactness. Every cell sees the passes of the block in ascending order,
// with the detour cost p of each formed exactly as the per-pass order forms
// it: from the same two values (the pivot column and row cells of that pass
// as they stand in it) and rounded twice, or rounded once where the spans
// show that the first rounding changes nothing. A cell takes p only when it
// is strictly greater, and keeps its value on a tie or against a value that
// is not a number (Min(p, r) returns r then), as the per-pass order does.
//
// The strips go through most of their passes as tiles too
// (RelaxInStripOrder): for a row of the column strip, each group of TC of
// K's columns first takes the passes of the groups before it as one tile,
// then its own passes one by one (which record the group's pivot-column
// cells as they go), and once every group has recorded its own, the passes
// of the groups after it as one more tile. The row strip is the same with
// rows and columns exchanged.

// Whether the variant gives the spans of lanes (LaneSpans and the rest).
template <class V>
concept HasLaneSpans = requires(typename V::I lanes) { V::LaneSpans(V::Broadcast(0.0), lanes, lanes); };

// Whether the variant spreads the fetch of the interior's next tile.
template <class V>
constexpr bool SpreadsTileFetch() {
  if constexpr (requires { V::kSpreadTileFetch; }) {
    return V::kSpreadTileFetch;
  } else {
    return false;
  }
}

// The lane mask of the first `lanes` lanes.
constexpr unsigned FirstLanes(std::size_t lanes) { return (1u << lanes) - 1u; }

// ---------------------------------------------------------------------------
// Tiles: up to kTileRows rows by kTileVectors vectors through a run of
// passes whose pivot rows and columns are recorded.

struct TileJob {
  double* cells;   // the tile's first cell
  std::size_t n;   // the length of a matrix row
  // The recorded pivot row of pass kk over the tile's columns, at
  // pivot_rows + kk * row_stride.
  const double* pivot_rows;
  std::size_t row_stride;
  // The recorded pivot-column cell of pass kk for the tile's row r, at
  // pivot_column[r * column_stride + kk].
  const double* pivot_column;
  std::size_t column_stride;
  // For pass kk, the span of those pivot-column cells over the tile's rows
  // and of the pivot row over its columns (of a wider set will do).
  const ValueSpan* row_spans;
  const ValueSpan* column_spans;
  std::size_t begin;  // the passes begin .. end - 1, in ascending order
  std::size_t end;
  bool all_exact;  // every one of them is known to have exact sums
};

// The tile's cells into registers and back.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::always_inline]] inline void LoadTile(typename V::D (&cell)[kRows][kVectors],
                                            const double* cells, std::size_t n,
                                            std::size_t last_lanes) {
#pragma GCC unroll 16
  for (std::size_t r = 0; r < kRows; ++r) {
#pragma GCC unroll 16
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
#pragma GCC unroll 16
  for (std::size_t r = 0; r < kRows; ++r) {
#pragma GCC unroll 16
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

// The vectors of a recorded pivot row over the tile's columns.
template <class V, std::size_t kVectors, bool kPartial>
[[gnu::always_inline]] inline void LoadPivotRow(typename V::D (&pivot)[kVectors],
                                                const double* pivot_row, std::size_t last_lanes) {
#pragma GCC unroll 16
  for (std::size_t v = 0; v < kVectors; ++v) {
    pivot[v] = kPartial && v == kVectors - 1 ? V::LoadFirst(pivot_row + v * V::kLanes, last_lanes)
                                             : V::Load(pivot_row + v * V::kLanes);
  }
}

// Passes [begin, end), all with exact sums, on the tile held in registers:
// one addition and one minimum per cell and pass. Inlined into the two
// functions below, each a function of its own, so that nothing else
// competes for the registers. When `next` is not null, the cells of the
// tile of kRows rows (at the same stride, whole vectors) that starts there
// are fetched from memory while this one works.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::always_inline]] inline void TilePassesInRegisters(double* cells, std::size_t n,
                                                        const double* pivot_rows,
                                                        std::size_t row_stride,
                                                        const double* pivot_column,
                                                        std::size_t column_stride,
                                                        std::size_t begin, std::size_t end,
                                                        std::size_t last_lanes,
                                                        const double* next = nullptr) {
  using D = typename V::D;
  D cell[kRows][kVectors];
  LoadTile<V, kRows, kVectors, kPartial>(cell, cells, n, last_lanes);
  const auto pass = [&](std::size_t kk) __attribute__((always_inline)) {
    D pivot[kVectors];
    LoadPivotRow<V, kVectors, kPartial>(pivot, pivot_rows + kk * row_stride, last_lanes);
#pragma GCC unroll 16
    for (std::size_t r = 0; r < kRows; ++r) {
      // The pivot-column cell is broadcast into a register once for the
      // row. (The AVX-512 multiply-add could read it from memory for each
      // vector, as its broadcast operand; on an AMD EPYC with AVX-512 that
      // ran a tile kept in the cache at 50 G cell updates a second, against
      // 58 - 60 G with the register.)
      // The multiply-add overwrites an operand, so each vector but the
      // row's last costs a register copy of `via` besides. Two ways around
      // it were slower on that EPYC, one thread, N = 4000, two-decimal
      // costs (fraction of the probe's limit, AVX-512 / AVX2): the plain
      // addition for the first vector of each row, which needs no copy but
      // shares its ports with the minimum (0.63 / 0.69 against 0.68 / 0.75),
      // and the cell broadcast from memory afresh for each vector, for the
      // multiply-add to overwrite (0.65 / 0.53).
      const D via = V::Broadcast(pivot_column[r * column_stride + kk]);
#pragma GCC unroll 16
      for (std::size_t v = 0; v < kVectors; ++v) {
        cell[r][v] = V::Min(V::Detour(via, pivot[v]), cell[r][v]);
      }
    }
  };
  const auto passes = [&](std::size_t from, std::size_t to) __attribute__((always_inline)) {
    if constexpr (V::kTilePassesInPairs) {
#pragma GCC unroll 2
      for (std::size_t kk = from; kk < to; ++kk) pass(kk);
    } else {
#pragma GCC unroll 1
      for (std::size_t kk = from; kk < to; ++kk) pass(kk);
    }
  };
  const auto fetch_row = [&](std::size_t r) __attribute__((always_inline)) {
    constexpr std::size_t kLinesPerRow = kVectors * V::kLanes * sizeof(double) / 64;
#pragma GCC unroll 16
    for (std::size_t c = 0; c < kLinesPerRow; ++c) __builtin_prefetch(next + r * n + c * 8, 1);
  };
  if (next == nullptr) {
    passes(begin, end);
  } else if constexpr (SpreadsTileFetch<V>()) {
    // A row of the next tile after each stretch of passes, all by half
    // way: the fetches all at once fill the core's queue of misses, which
    // this tile's own loads then wait for (all at once: 1.03 times slower
    // with the AVX-512 tiles, one thread, N = 4000; spread over all the
    // passes: no faster). The AVX2 tiles fetch all at once: their passes
    // take too short a time for the last rows to arrive when spread (1.04
    // times slower spread).
    const std::size_t stretch = (end - begin) / (2 * kRows);
    std::size_t kk = begin;
#pragma GCC unroll 1
    for (std::size_t r = 0; r < kRows; ++r) {
      fetch_row(r);
      const std::size_t stop = r + 1 == kRows ? end : kk + stretch;
      passes(kk, stop);
      kk = stop;
    }
  } else {
#pragma GCC unroll 16
    for (std::size_t r = 0; r < kRows; ++r) fetch_row(r);
    passes(begin, end);
  }
  StoreTile<V, kRows, kVectors, kPartial>(cell, cells, n, last_lanes);
}

// The tile of the job through passes [begin, end), all with exact sums.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::noinline]] void ExactTilePasses(const TileJob& job, std::size_t begin, std::size_t end,
                                       std::size_t last_lanes) {
  TilePassesInRegisters<V, kRows, kVectors, kPartial>(job.cells, job.n, job.pivot_rows,
                                                      job.row_stride, job.pivot_column,
                                                      job.column_stride, begin, end, last_lanes);
}

// `count` whole tiles one below the other, the first the job's, each through
// all the passes of the job, which all have exact sums: the tile below
// takes the rows below the last row of the one above, and their recorded
// pivot-column cells. The cells of the next tile come from memory while one
// works: a tile is read once per block, too seldom for any cache to hold it.
// (Fetching its recorded pivot-column cells ahead too was slower: 1.08 times
// with the AVX-512 tiles, one thread, N = 4000.)
template <class V>
[[gnu::noinline]] void ExactTileColumn(const TileJob& job, std::size_t count) {
  constexpr std::size_t kRows = V::kTileRows;
  constexpr std::size_t kVectors = V::kTileVectors;
  const std::size_t n = job.n;
  for (std::size_t t = 0; t < count; ++t) {
    double* const cells = job.cells + t * kRows * n;
    TilePassesInRegisters<V, kRows, kVectors, false>(
        cells, n, job.pivot_rows, job.row_stride, job.pivot_column + t * kRows * job.column_stride,
        job.column_stride, job.begin, job.end, V::kLanes, t + 1 < count ? cells + kRows * n : nullptr);
  }
}

// Pass kk when its sums may round, on the tile in memory: the first sweep
// adds and compares only, noting the vectors with a lane whose once-rounded
// sum is at or below the cell (relax_kernel-inl.h: no other lane can change);
// the second gives those alone the exact cost.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
[[gnu::noinline]] void RoundedTilePass(const TileJob& job, std::size_t kk,
                                       std::size_t last_lanes) {
  static_assert(kRows * kVectors <= 64);
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  D pivot[kVectors];
  LoadPivotRow<V, kVectors, kPartial>(pivot, job.pivot_rows + kk * job.row_stride, last_lanes);
  std::uint64_t listed = 0;
  for (std::size_t r = 0; r < kRows; ++r) {
    const D via = V::Broadcast(job.pivot_column[r * job.column_stride + kk]);
    for (std::size_t v = 0; v < kVectors; ++v) {
      const double* at = job.cells + r * job.n + v * kLanes;
      const bool cut = kPartial && v == kVectors - 1;
      const D cell = cut ? V::LoadFirst(at, last_lanes) : V::Load(at);
      unsigned lanes = V::Bits(V::LessEqual(V::Add(via, pivot[v]), cell));
      if (cut) lanes &= FirstLanes(last_lanes);
      listed |= static_cast<std::uint64_t>(lanes != 0) << (r * kVectors + v);
    }
  }
  while (listed != 0) {
    const std::size_t t = static_cast<std::size_t>(__builtin_ctzll(listed));
    listed &= listed - 1;
    const std::size_t r = t / kVectors;
    const std::size_t v = t % kVectors;
    const D via = V::Broadcast(job.pivot_column[r * job.column_stride + kk]);
    double* at = job.cells + r * job.n + v * kLanes;
    const D sum = V::ExactSum(via, pivot[v], V::Add(via, pivot[v]));
    if (kPartial && v == kVectors - 1) {
      V::StoreFirst(at, V::Min(sum, V::LoadFirst(at, last_lanes)), last_lanes);
    } else {
      V::Store(at, V::Min(sum, V::Load(at)));
    }
  }
}

// Pass kk with values near the top of the range or not finite, on the tile
// in memory, cell by cell with the overflow check.
[[gnu::noinline]] inline bool CellByCellTilePass(const TileJob& job, std::size_t kk,
                                                 std::size_t rows, std::size_t width) {
  bool overflow = false;
  for (std::size_t r = 0; r < rows; ++r) {
    overflow |= RelaxSpanCellByCell(job.cells + r * job.n, job.pivot_rows + kk * job.row_stride,
                                    job.pivot_column[r * job.column_stride + kk], width);
  }
  return overflow;
}

// The tile through the passes of the job. Runs of passes with exact sums go
// to ExactTilePasses; each other pass is done on the tile in memory.
template <class V, std::size_t kRows, std::size_t kVectors, bool kPartial>
bool RelaxTile(const TileJob& job, std::size_t last_lanes) {
  if (job.all_exact) {
    ExactTilePasses<V, kRows, kVectors, kPartial>(job, job.begin, job.end, last_lanes);
    return false;
  }
  bool overflow = false;
  std::size_t kk = job.begin;
  while (kk < job.end) {
    std::size_t run_end = kk;
    SumKind kind = SumKind::kExact;
    while (run_end < job.end) {
      kind = KindOf(Widen(job.row_spans[run_end], job.column_spans[run_end]));
      if (kind != SumKind::kExact) break;
      ++run_end;
    }
    if (run_end > kk) ExactTilePasses<V, kRows, kVectors, kPartial>(job, kk, run_end, last_lanes);
    if (run_end == job.end) break;
    if (kind == SumKind::kRounded) {
      RoundedTilePass<V, kRows, kVectors, kPartial>(job, run_end, last_lanes);
    } else {
      const std::size_t width =
          (kVectors - (kPartial ? 1 : 0)) * V::kLanes + (kPartial ? last_lanes : 0);
      overflow |= CellByCellTilePass(job, run_end, kRows, width);
    }
    kk = run_end + 1;
  }
  return overflow;
}

// `rows` rows (at most kTileRows) by `width` columns (at most kTileVectors
// vectors) from the job's first cell, cut into tiles.
template <class V>
bool RelaxArea(const TileJob& job, std::size_t rows, std::size_t width) {
  constexpr std::size_t kLanes = V::kLanes;
  constexpr std::size_t kRows = V::kTileRows;
  constexpr std::size_t kVectors = V::kTileVectors;
  const std::size_t whole = width / kLanes;
  const std::size_t rest = width % kLanes;
  if (rows == kRows && whole == kVectors && rest == 0) {
    return RelaxTile<V, kRows, kVectors, false>(job, kLanes);
  }
  bool overflow = false;
  if (rows == kRows) {
    TileJob part = job;
    for (std::size_t v = 0; v < whole; ++v) {
      part.cells = job.cells + v * kLanes;
      part.pivot_rows = job.pivot_rows + v * kLanes;
      overflow |= RelaxTile<V, kRows, 1, false>(part, kLanes);
    }
    if (rest != 0) {
      part.cells = job.cells + whole * kLanes;
      part.pivot_rows = job.pivot_rows + whole * kLanes;
      overflow |= RelaxTile<V, kRows, 1, true>(part, rest);
    }
    return overflow;
  }
  for (std::size_t r = 0; r < rows; ++r) {
    TileJob part = job;
    part.cells = job.cells + r * job.n;
    part.pivot_column = job.pivot_column + r * job.column_stride;
    if (whole == kVectors && rest == 0) {
      overflow |= RelaxTile<V, 1, kVectors, false>(part, kLanes);
      continue;
    }
    const TileJob row = part;
    for (std::size_t v = 0; v < whole; ++v) {
      part.cells = row.cells + v * kLanes;
      part.pivot_rows = row.pivot_rows + v * kLanes;
      overflow |= RelaxTile<V, 1, 1, false>(part, kLanes);
    }
    if (rest != 0) {
      part.cells = row.cells + whole * kLanes;
      part.pivot_rows = row.pivot_rows + whole * kLanes;
      overflow |= RelaxTile<V, 1, 1, true>(part, rest);
    }
  }
  return overflow;
}

// ---------------------------------------------------------------------------
// Row spans of the per-pass order.

// The cells [0, count) of a row through one pass whose pivot row and column
// lie outside them, the sums of the kind given.
template <class V>
bool RelaxSpan(double* __restrict row, const double* __restrict pivot_row, double via_pivot,
               std::size_t count, SumKind kind) {
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  const RowStart<V> start(via_pivot, count);
  const D via = start.via;
  const std::size_t whole_end = start.whole_end;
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
  if (kind == SumKind::kExtended) return RelaxSpanCellByCell(row, pivot_row, via_pivot, count);
  // Only a vector with a lane whose once-rounded sum is at or below the
  // cell can change; it alone takes the exact cost.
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

// ---------------------------------------------------------------------------
// The three steps of a block.

// The K-groups of the block: its pivots (and its rows and columns) in
// groups of `group` from the first; the last may be shorter.
struct BlockGroups {
  std::size_t size;
  std::size_t group;
  std::size_t Count() const { return CeilingDivide(size, group); }
  std::size_t Begin(std::size_t m) const { return m * group; }
  std::size_t End(std::size_t m) const { return (m + 1) * group < size ? (m + 1) * group : size; }
  struct Range {
    std::size_t begin;
    std::size_t end;
  };
  Range Passes(std::size_t m) const { return {Begin(m), End(m)}; }
};

// Step 1: the cells of rows and columns K through the passes of K, pass by
// pass; then the summaries and spans the strips take from the records.
template <class V>
bool RelaxDiagonal(const PivotBlock& b) {
  const std::size_t n = b.n;
  const std::size_t size = b.size;
  const BlockGroups pivot_groups{size, b.columns.group};
  const BlockGroups row_groups{size, b.rows.group};
  bool overflow = false;
  for (std::size_t kk = 0; kk < size; ++kk) {
    const double* pivot = b.matrix + (b.first + kk) * n + b.first;
    double* recorded = b.block_rows + kk * size;
    for (std::size_t t = 0; t < size; ++t) {
      recorded[t] = pivot[t];
      b.pivot_columns[(b.first + t) * size + kk] = b.matrix[(b.first + t) * n + b.first + kk];
    }
    const PivotRowSummary summary = SummarisePivotRow(recorded, size, kk);
    for (std::size_t r = 0; r < size; ++r) {
      if (r == kk) continue;
      overflow |= RelaxOneRow<V>(b.matrix + (b.first + r) * n + b.first, recorded, size, kk, summary);
    }
    // For the column strip: the recorded row over the pass's own group.
    const std::size_t m = kk / pivot_groups.group;
    b.summaries[kk] = SummarisePivotRow(recorded + pivot_groups.Begin(m),
                                        pivot_groups.End(m) - pivot_groups.Begin(m),
                                        kk - pivot_groups.Begin(m));
  }
  // The spans of the recorded rows over each group of K's columns, and of
  // the recorded columns over each group of K's rows, without the pivot's
  // own cell (which no tile of the strips takes).
  for (std::size_t kk = 0; kk < size; ++kk) {
    for (std::size_t m = 0; m < pivot_groups.Count(); ++m) {
      ValueSpan span = kNoValues;
      for (std::size_t t = pivot_groups.Begin(m); t < pivot_groups.End(m); ++t) {
        if (t != kk) span = Widen(span, SpanOf(b.block_rows[kk * size + t]));
      }
      b.block_column_spans[m * size + kk] = span;
    }
    for (std::size_t m = 0; m < row_groups.Count(); ++m) {
      ValueSpan span = kNoValues;
      for (std::size_t t = row_groups.Begin(m); t < row_groups.End(m); ++t) {
        if (t != kk) span = Widen(span, SpanOf(b.pivot_columns[(b.first + t) * size + kk]));
      }
      b.block_row_spans[m * size + kk] = span;
    }
  }
  return overflow;
}

// The spans of a strip's tiles over the passes before and after their own:
// for each of `count` groups u, whose spans of pass kk are spans[u * size +
// kk] and whose own passes (those it takes one by one) are own(u), the span
// over the passes before them and over those after them. Worked out for at
// most kMostGroups groups; beyond, the tiles look at each pass's kind.
constexpr std::size_t kMostGroups = 64;

struct SpansAround {
  bool known = false;
  ValueSpan before[kMostGroups];
  ValueSpan after[kMostGroups];

  template <class OwnPasses>
  SpansAround(const ValueSpan* spans, std::size_t size, std::size_t count, const OwnPasses& own) {
    if (count > kMostGroups) return;
    known = true;
    for (std::size_t u = 0; u < count; ++u) {
      const BlockGroups::Range passes = own(u);
      const ValueSpan* of_group = spans + u * size;
      ValueSpan span = kNoValues;
      for (std::size_t kk = 0; kk < passes.begin; ++kk) span = Widen(span, of_group[kk]);
      before[u] = span;
      span = kNoValues;
      for (std::size_t kk = passes.end; kk < size; ++kk) span = Widen(span, of_group[kk]);
      after[u] = span;
    }
  }

  // Whether every pass of a tile of group u has exact sums: the passes
  // before its own when they begin at 0, otherwise those after; the spans
  // of the tile's other records over them being `other`.
  bool Exact(std::size_t u, std::size_t pass_begin, ValueSpan other) const {
    return known && KindOf(Widen(pass_begin == 0 ? before[u] : after[u], other)) == SumKind::kExact;
  }
};

// Asks for `rows` rows of `width` cells from `cells` on (rows n apart), to
// be written soon, while other work goes on.
inline void FetchCellsAhead(const double* cells, std::size_t n, std::size_t rows, std::size_t width) {
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < width; c += 8) __builtin_prefetch(cells + r * n + c, 1);
  }
}

// The order both strips take for one group of their cells (a row group of
// the column strip, a column group of the row strip). K's pivots fall into
// `units` units, unit u's passes passes_of(u); in turn, each unit's cells
// first go through the passes of the units before it, as tiles
// (tiles(u, 0, begin, span)), then through its own passes one by one,
// recording the pivot cells of the strip and their spans recorded[kk] as
// they go (own(u)); once every unit has recorded its own, each unit's cells
// go through the passes after its own, as tiles (tiles(u, end, size,
// span)), the last unit first. Each cell sees the passes of K in ascending
// order, and each tile's records are there before it runs; `span` is that
// of the strip's records over the tile's passes. Returns whether a detour
// cost overflowed and the span of the records over all passes.
struct StripOutcome {
  bool overflow;
  ValueSpan all_passes;
};

template <class PassesOf, class Tiles, class Own>
StripOutcome RelaxInStripOrder(std::size_t units, std::size_t size, const PassesOf& passes_of,
                               const ValueSpan* recorded, const Tiles& tiles, const Own& own) {
  bool overflow = false;
  ValueSpan before = kNoValues;
  for (std::size_t u = 0; u < units; ++u) {
    const BlockGroups::Range passes = passes_of(u);
    if (passes.begin > 0) overflow |= tiles(u, 0, passes.begin, before);
    overflow |= own(u);
    for (std::size_t kk = passes.begin; kk < passes.end; ++kk) before = Widen(before, recorded[kk]);
  }
  ValueSpan after = kNoValues;
  for (std::size_t u = units; u-- > 0;) {
    const BlockGroups::Range passes = passes_of(u);
    if (passes.end < size) overflow |= tiles(u, passes.end, size, after);
    for (std::size_t kk = passes.begin; kk < passes.end; ++kk) after = Widen(after, recorded[kk]);
  }
  return {overflow, before};
}

// The spans of the lanes of `count` vectors, the first at `from`, each
// `stride` doubles after the one before, widened together lane by lane,
// into `top` and `low` (LaneSpans' integers); false when a lane is a
// denormal or not finite, and wherever the variant's WidenLaneSpans, where
// it has one, says so.
template <class V>
bool WidenedLaneSpans(const double* from, std::size_t stride, std::size_t count,
                      long long (&top)[V::kLanes], long long (&low)[V::kLanes]) {
  typename V::I tops;
  typename V::I lows;
  if constexpr (requires { V::WidenLaneSpans(from, stride, count, tops, lows); }) {
    if (!V::WidenLaneSpans(from, stride, count, tops, lows)) return false;
  } else {
    if (!V::LaneSpans(V::Load(from), tops, lows)) return false;
    for (std::size_t k = 1; k < count; ++k) {
      typename V::I more_tops;
      typename V::I more_lows;
      if (!V::LaneSpans(V::Load(from + k * stride), more_tops, more_lows)) return false;
      tops = V::HigherLanes(tops, more_tops);
      lows = V::LowerLanes(lows, more_lows);
    }
  }
  V::StoreIntegers(top, tops);
  V::StoreIntegers(low, lows);
  return true;
}

// Lane `lane`'s span, from the integers of WidenedLaneSpans.
inline ValueSpan LaneSpan(const long long* top, const long long* low, std::size_t lane) {
  return ValueSpan{static_cast<std::int16_t>(top[lane]), static_cast<std::int16_t>(low[lane])};
}

// The spans of all the lanes, widened together.
template <class V>
ValueSpan WidenLanes(const long long (&top)[V::kLanes], const long long (&low)[V::kLanes]) {
  ValueSpan span = kNoValues;
  for (std::size_t lane = 0; lane < V::kLanes; ++lane) span = Widen(span, LaneSpan(top, low, lane));
  return span;
}

// The own passes of K's column group m (a whole tile wide) on the cells of
// a whole tile of rows of the column strip from first_row on, with the
// cells in registers: pass kk takes each row's cell kk as the row's detour
// start (broadcast from its lane, and recorded with its span, as the loop
// one pass at a time does), adds and compares every lane but that one, and
// keeps that one as it was. Stops, with the cells stored back, before the
// first pass whose sums are not all exact for the tile's rows, and returns
// it (or the group's end).
//
// Where the variant gives the spans of lanes, the passes first run with
// no look at the spans, on the guess that every sum is exact, and are
// looked at once they have all run: the span of every pass's recorded cells
// (a vector at a time, the lanes being passes) against the span of its
// pivot row. When all are exact, each pass saw the cells the passes before
// it would have left, with the sums they would have formed (a wider span
// of all the rows' cells being exact, each row's is too), and the records
// and spans are those of the look before each pass. Otherwise nothing of
// the matrix has been written, and the passes run again with the look
// before each; they record every pivot-column cell anew.
template <class V>
bool OwnPassesOnExactGuess(const PivotBlock& b, std::size_t first_row, std::size_t m,
                           std::size_t group_begin, ValueSpan* row_spans) {
  constexpr std::size_t kRows = V::kTileRows;
  constexpr std::size_t kVectors = V::kTileVectors;
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  const std::size_t size = b.size;
  double* const cells = b.matrix + first_row * b.n + b.first + group_begin;
  double* const recorded = b.pivot_columns + first_row * size + group_begin;
  D cell[kRows][kVectors];
  LoadTile<V, kRows, kVectors, false>(cell, cells, b.n, kLanes);
#pragma GCC unroll 16
  for (std::size_t own_vector = 0; own_vector < kVectors; ++own_vector) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t t = own_vector * kLanes + lane;
      D pivot[kVectors];
      LoadPivotRow<V, kVectors, false>(pivot, b.block_rows + (group_begin + t) * size + group_begin,
                                       kLanes);
#pragma GCC unroll 16
      for (std::size_t r = 0; r < kRows; ++r) {
        const D via = V::BroadcastLane(cell[r][own_vector], lane);
        recorded[r * size + t] = V::First(via);
#pragma GCC unroll 16
        for (std::size_t v = 0; v < kVectors; ++v) {
          const D updated = V::Min(V::Detour(via, pivot[v]), cell[r][v]);
          cell[r][v] = v == own_vector ? V::KeepLane(updated, cell[r][v], lane) : updated;
        }
      }
    }
  }
  ValueSpan spans[kVectors * kLanes];
  for (std::size_t own_vector = 0; own_vector < kVectors; ++own_vector) {
    long long top[kLanes];
    long long low[kLanes];
    if (!WidenedLaneSpans<V>(recorded + own_vector * kLanes, size, kRows, top, low)) return false;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t t = own_vector * kLanes + lane;
      const ValueSpan span = LaneSpan(top, low, lane);
      const ValueSpan pivot_span = b.block_column_spans[m * size + group_begin + t];
      if (KindOf(Widen(pivot_span, span)) != SumKind::kExact) return false;
      spans[t] = span;
    }
  }
  for (std::size_t t = 0; t < kVectors * kLanes; ++t) row_spans[group_begin + t] = spans[t];
  StoreTile<V, kRows, kVectors, false>(cell, cells, b.n, kLanes);
  return true;
}

template <class V>
std::size_t OwnPassesInRegisters(const PivotBlock& b, std::size_t first_row, std::size_t m,
                                 std::size_t group_begin, ValueSpan* row_spans) {
  if constexpr (HasLaneSpans<V>) {
    if (OwnPassesOnExactGuess<V>(b, first_row, m, group_begin, row_spans)) {
      return group_begin + V::kTileVectors * V::kLanes;
    }
  }
  constexpr std::size_t kRows = V::kTileRows;
  constexpr std::size_t kVectors = V::kTileVectors;
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  const std::size_t size = b.size;
  double* const cells = b.matrix + first_row * b.n + b.first + group_begin;
  D cell[kRows][kVectors];
  LoadTile<V, kRows, kVectors, false>(cell, cells, b.n, kLanes);
  std::size_t kk = group_begin;
  bool exact = true;
#pragma GCC unroll 16
  for (std::size_t own_vector = 0; own_vector < kVectors; ++own_vector) {
    for (std::size_t lane = 0; exact && lane < kLanes; ++lane, ++kk) {
      const ValueSpan pivot_span = b.block_column_spans[m * size + kk];
      // The rows' cells kk, recorded first (where the sums below read them
      // back), and whether every row's sums are exact.
      ValueSpan span = kNoValues;
#pragma GCC unroll 16
      for (std::size_t r = 0; r < kRows; ++r) {
        const double via = V::First(V::BroadcastLane(cell[r][own_vector], lane));
        b.pivot_columns[(first_row + r) * size + kk] = via;
        const ValueSpan own = SpanOf(via);
        exact = exact && KindOf(Widen(pivot_span, own)) == SumKind::kExact;
        span = Widen(span, own);
      }
      if (!exact) break;
      D pivot[kVectors];
      LoadPivotRow<V, kVectors, false>(pivot, b.block_rows + kk * size + group_begin, kLanes);
#pragma GCC unroll 16
      for (std::size_t r = 0; r < kRows; ++r) {
        const D via = V::Broadcast(b.pivot_columns[(first_row + r) * size + kk]);
#pragma GCC unroll 16
        for (std::size_t v = 0; v < kVectors; ++v) {
          const D updated = V::Min(V::Detour(via, pivot[v]), cell[r][v]);
          cell[r][v] = v == own_vector ? V::KeepLane(updated, cell[r][v], lane) : updated;
        }
      }
      row_spans[kk] = span;
    }
  }
  StoreTile<V, kRows, kVectors, false>(cell, cells, b.n, kLanes);
  return kk;
}

// Step 2, the column strip, for row groups [begin, end): its units are the
// groups of columns.group of K's columns, each of whose cells are one tile.
template <class V>
bool RelaxColumnStrip(const PivotBlock& b, std::size_t begin, std::size_t end) {
  const std::size_t n = b.n;
  const std::size_t size = b.size;
  const BlockGroups pivot_groups{size, b.columns.group};
  const auto passes_of = [&](std::size_t m) { return pivot_groups.Passes(m); };
  const SpansAround column_spans(b.block_column_spans, size, pivot_groups.Count(), passes_of);
  bool overflow = false;
  for (std::size_t g = begin; g < end; ++g) {
    const std::size_t first_row = b.rows.Begin(g);
    const std::size_t rows = b.rows.End(g) - first_row;
    ValueSpan* const row_spans = b.row_group_spans + g * size;
    const auto tiles = [&](std::size_t m, std::size_t pass_begin, std::size_t pass_end, ValueSpan span) {
      const std::size_t group_begin = pivot_groups.Begin(m);
      const TileJob job{.cells = b.matrix + first_row * n + b.first + group_begin,
                        .n = n,
                        .pivot_rows = b.block_rows + group_begin,
                        .row_stride = size,
                        .pivot_column = b.pivot_columns + first_row * size,
                        .column_stride = size,
                        .row_spans = row_spans,
                        .column_spans = b.block_column_spans + m * size,
                        .begin = pass_begin,
                        .end = pass_end,
                        .all_exact = column_spans.Exact(m, pass_begin, span)};
      return RelaxArea<V>(job, rows, pivot_groups.End(m) - group_begin);
    };
    // The group's passes on its own cells, recording the pivot-column cells
    // as they go (each is the row's cell kk, just set by the passes before
    // it).
    const auto own = [&](std::size_t m) {
      const std::size_t group_begin = pivot_groups.Begin(m);
      const std::size_t group_width = pivot_groups.End(m) - group_begin;
      // The same columns of the next row group, from memory while these
      // rows work: the strip's cells are read once per block.
      if (g + 1 < end) {
        const std::size_t next_row = b.rows.Begin(g + 1);
        FetchCellsAhead(b.matrix + next_row * n + b.first + group_begin, n, b.rows.End(g + 1) - next_row,
                        group_width);
      }
      bool own_overflow = false;
      std::size_t kk = group_begin;
      if constexpr (requires { V::BroadcastLane(V::Broadcast(0.0), 0); }) {
        if (rows == V::kTileRows && group_width == V::kTileVectors * V::kLanes) {
          kk = OwnPassesInRegisters<V>(b, first_row, m, group_begin, row_spans);
        }
      }
      for (; kk < group_begin + group_width; ++kk) {
        const double* pivot = b.block_rows + kk * size + group_begin;
        const ValueSpan pivot_span = b.block_column_spans[m * size + kk];
        ValueSpan span = kNoValues;
        for (std::size_t i = first_row; i < first_row + rows; ++i) {
          double* row = b.matrix + i * n + b.first;
          const double via = row[kk];
          const ValueSpan own_span = SpanOf(via);
          b.pivot_columns[i * size + kk] = via;
          span = Widen(span, own_span);
          if (KindOf(Widen(pivot_span, own_span)) == SumKind::kExact) {
            // The cell kk is done with the others and put back: its lane
            // is not part of the pass (nor of the spans).
            RelaxSpan<V>(row + group_begin, pivot, via, group_width, SumKind::kExact);
            row[kk] = via;
          } else {
            own_overflow |= RelaxOneRow<V>(row + group_begin, pivot, group_width, kk - group_begin,
                                           b.summaries[kk]);
          }
        }
        row_spans[kk] = span;
      }
      return own_overflow;
    };
    const StripOutcome outcome = RelaxInStripOrder(pivot_groups.Count(), size, passes_of, row_spans, tiles, own);
    overflow |= outcome.overflow;
    b.row_group_all_passes[g] = outcome.all_passes;
  }
  return overflow;
}

// Copies `count` values from `from` to `to` and returns their span: a
// vector at a time where the variant gives the spans of lanes, value by
// value elsewhere (and for a vector with a denormal or a value that is not
// finite).
template <class V>
ValueSpan CopyWithSpan(double* __restrict to, const double* __restrict from, std::size_t count) {
  ValueSpan span = kNoValues;
  std::size_t c = 0;
  if constexpr (HasLaneSpans<V>) {
    for (; c + V::kLanes <= count; c += V::kLanes) {
      V::Store(to + c, V::Load(from + c));
      long long top[V::kLanes];
      long long low[V::kLanes];
      if (WidenedLaneSpans<V>(from + c, 0, 1, top, low)) {
        span = Widen(span, WidenLanes<V>(top, low));
      } else {
        for (std::size_t t = c; t < c + V::kLanes; ++t) span = Widen(span, SpanOf(from[t]));
      }
    }
  }
  for (; c < count; ++c) {
    to[c] = from[c];
    span = Widen(span, SpanOf(from[c]));
  }
  return span;
}

// The own passes of K's row group u (a whole tile of rows, from K's row
// `begin` on) on a whole tile's width of the row strip, that of column
// group h, with the cells in registers, on the guess that every sum is
// exact, looked at once they have all run as in OwnPassesOnExactGuess: pass
// kk records the tile's row kk as it stands as the pivot row and takes the
// tile's other rows through it; its span against that of the rows'
// pivot-column cells (block_row_spans) decides. False, with nothing of the
// matrix or of the spans written, when a pass's sums are not all exact or a
// recorded cell is a denormal or not finite.
template <class V>
bool OwnRowPassesOnExactGuess(const PivotBlock& b, std::size_t h, std::size_t u, std::size_t begin,
                              ValueSpan* column_spans) {
  constexpr std::size_t kRows = V::kTileRows;
  constexpr std::size_t kVectors = V::kTileVectors;
  constexpr std::size_t kLanes = V::kLanes;
  using D = typename V::D;
  const std::size_t size = b.size;
  const std::size_t first_row = b.first + begin;
  double* const cells = b.matrix + first_row * b.n + b.columns.Begin(h);
  D cell[kRows][kVectors];
  LoadTile<V, kRows, kVectors, false>(cell, cells, b.n, kLanes);
#pragma GCC unroll 16
  for (std::size_t t = 0; t < kRows; ++t) {
    double* const recorded = b.RecordedRow(h, begin + t);
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) V::Store(recorded + v * kLanes, cell[t][v]);
#pragma GCC unroll 16
    for (std::size_t r = 0; r < kRows; ++r) {
      if (r == t) continue;
      const D via = V::Broadcast(b.pivot_columns[(first_row + r) * size + begin + t]);
#pragma GCC unroll 16
      for (std::size_t v = 0; v < kVectors; ++v) {
        cell[r][v] = V::Min(V::Detour(via, cell[t][v]), cell[r][v]);
      }
    }
  }
  ValueSpan spans[kRows];
  for (std::size_t t = 0; t < kRows; ++t) {
    const double* const recorded = b.RecordedRow(h, begin + t);
    long long top[kLanes];
    long long low[kLanes];
    if (!WidenedLaneSpans<V>(recorded, kLanes, kVectors, top, low)) return false;
    const ValueSpan span = WidenLanes<V>(top, low);
    if (KindOf(Widen(span, b.block_row_spans[u * size + begin + t])) != SumKind::kExact) return false;
    spans[t] = span;
  }
  for (std::size_t t = 0; t < kRows; ++t) column_spans[begin + t] = spans[t];
  StoreTile<V, kRows, kVectors, false>(cell, cells, b.n, kLanes);
  return true;
}

// Step 2, the row strip, for column groups [begin, end): the same with rows
// and columns exchanged, its units the groups of rows.group of K's rows.
// (Units of one group each leave the fewest passes to the loop one by one:
// every unit's cells go through the others' passes in two tiles at most,
// however small the units.)
template <class V>
bool RelaxRowStrip(const PivotBlock& b, std::size_t begin, std::size_t end) {
  const std::size_t n = b.n;
  const std::size_t size = b.size;
  const BlockGroups row_groups{size, b.rows.group};
  const auto passes_of = [&](std::size_t u) { return row_groups.Passes(u); };
  const SpansAround row_spans(b.block_row_spans, size, row_groups.Count(), passes_of);
  bool overflow = false;
  for (std::size_t h = begin; h < end; ++h) {
    const std::size_t start = b.columns.Begin(h);
    const std::size_t width = b.columns.End(h) - start;
    ValueSpan* const column_spans = b.column_group_spans + h * size;
    const auto tiles = [&](std::size_t u, std::size_t pass_begin, std::size_t pass_end, ValueSpan span) {
      const std::size_t first_row = b.first + row_groups.Begin(u);
      const TileJob job{.cells = b.matrix + first_row * n + start,
                        .n = n,
                        .pivot_rows = b.RecordedRow(h, 0),
                        .row_stride = b.columns.group,
                        .pivot_column = b.pivot_columns + first_row * size,
                        .column_stride = size,
                        .row_spans = b.block_row_spans + u * size,
                        .column_spans = column_spans,
                        .begin = pass_begin,
                        .end = pass_end,
                        .all_exact = row_spans.Exact(u, pass_begin, span)};
      return RelaxArea<V>(job, row_groups.End(u) - row_groups.Begin(u), width);
    };
    // The group's passes on its own rows, recording the pivot rows' cells
    // as they go.
    const auto own = [&](std::size_t u) {
      const BlockGroups::Range passes = row_groups.Passes(u);
      // The cells of the unit after next (and, from the first, of the
      // next one), from memory while these rows work: the next unit's
      // first tile reads its cells right after these few passes, too soon
      // for memory to bring them.
      for (std::size_t ahead = u == 0 ? 1 : 2; ahead <= 2 && u + ahead < row_groups.Count(); ++ahead) {
        const BlockGroups::Range next = row_groups.Passes(u + ahead);
        FetchCellsAhead(b.matrix + (b.first + next.begin) * n + start, n, next.end - next.begin, width);
      }
      if constexpr (HasLaneSpans<V>) {
        if (passes.end - passes.begin == V::kTileRows && width == V::kTileVectors * V::kLanes &&
            OwnRowPassesOnExactGuess<V>(b, h, u, passes.begin, column_spans)) {
          return false;
        }
      }
      bool own_overflow = false;
      for (std::size_t kk = passes.begin; kk < passes.end; ++kk) {
        const double* source = b.matrix + (b.first + kk) * n + start;
        double* recorded = b.RecordedRow(h, kk);
        const ValueSpan span = CopyWithSpan<V>(recorded, source, width);
        column_spans[kk] = span;
        for (std::size_t r = passes.begin; r < passes.end; ++r) {
          if (r == kk) continue;
          const double via = b.pivot_columns[(b.first + r) * size + kk];
          own_overflow |= RelaxSpan<V>(b.matrix + (b.first + r) * n + start, recorded, via, width,
                                       KindOf(Widen(span, SpanOf(via))));
        }
      }
      return own_overflow;
    };
    const StripOutcome outcome = RelaxInStripOrder(row_groups.Count(), size, passes_of, column_spans, tiles, own);
    overflow |= outcome.overflow;
    b.column_group_all_passes[h] = outcome.all_passes;
  }
  return overflow;
}

// Step 3, the interior cells of row groups [row_begin, row_end) and column
// groups [column_begin, column_end), all passes of the block at once.
template <class V>
bool RelaxInterior(const PivotBlock& b, std::size_t row_begin, std::size_t row_end,
                   std::size_t column_begin, std::size_t column_end) {
  const std::size_t n = b.n;
  const std::size_t size = b.size;
  bool overflow = false;
  // Column group by column group, so that the recorded pivot rows of the
  // group stay in the nearest cache while the row groups go by.
  for (std::size_t h = column_begin; h < column_end; ++h) {
    const std::size_t start = b.columns.Begin(h);
    const std::size_t width = b.columns.End(h) - start;
    // Most tiles are whole and have exact sums: runs of them one below the
    // other go to the loop of the passes at once, the others tile by tile.
    const bool whole_tiles = width == V::kTileVectors * V::kLanes;
    std::size_t g = row_begin;
    while (g < row_end) {
      const std::size_t first_row = b.rows.Begin(g);
      const auto exact = [&](std::size_t group) {
        return KindOf(Widen(b.row_group_all_passes[group], b.column_group_all_passes[h])) ==
               SumKind::kExact;
      };
      const auto whole = [&](std::size_t group) {
        return whole_tiles && b.rows.End(group) - b.rows.Begin(group) == V::kTileRows;
      };
      const bool all_exact = exact(g);
      const TileJob job{.cells = b.matrix + first_row * n + start,
                        .n = n,
                        .pivot_rows = b.RecordedRow(h, 0),
                        .row_stride = b.columns.group,
                        .pivot_column = b.pivot_columns + first_row * size,
                        .column_stride = size,
                        .row_spans = b.row_group_spans + g * size,
                        .column_spans = b.column_group_spans + h * size,
                        .begin = 0,
                        .end = size,
                        .all_exact = all_exact};
      std::size_t run_end = g;
      if (all_exact && whole(g)) {
        // The tiles below, as long as they are whole, exact and take the
        // rows that follow.
        run_end = g + 1;
        while (run_end < row_end && b.rows.Begin(run_end) == b.rows.End(run_end - 1) &&
               whole(run_end) && exact(run_end)) {
          ++run_end;
        }
      }
      if (run_end > g) {
        ExactTileColumn<V>(job, run_end - g);
        g = run_end;
        continue;
      }
      // The next tile's cells from memory while this one works.
      if (g + 1 < row_end) {
        const std::size_t next_row = b.rows.Begin(g + 1);
        FetchCellsAhead(b.matrix + next_row * n + start, n, b.rows.End(g + 1) - next_row, width);
      }
      overflow |= RelaxArea<V>(job, b.rows.End(g) - first_row, width);
      ++g;
    }
  }
  return overflow;
}

template <class V>
constexpr BlockedKernels MakeBlockedKernels() {
  return BlockedKernels{V::kTileRows, V::kTileVectors * V::kLanes, V::kSizes, &RelaxDiagonal<V>,
                        &RelaxColumnStrip<V>, &RelaxRowStrip<V>, &RelaxInterior<V>};
}
