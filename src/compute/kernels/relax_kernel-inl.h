// The vector pivot pass, written once over a small set of lane operations.
// Each instruction-set file includes this inside an anonymous namespace,
// after its target pragma, and supplies the operations as a struct V:
//
//   D, M             a vector of doubles and a lane mask
//   kLanes, kAll     lanes per vector; the mask bits of all lanes
//   kMaskedLoads     true: loads and stores may leave lanes out (the last
//                    vector of a row is cut short); false: the last vector
//                    is moved back to end at the row's end, and the cells
//                    already done are done again (which changes nothing)
//   Broadcast(x), Load(p), Store(p, v), Add(a, b)
//   LoadLanes(p, bits), StoreLanes(p, v, old, bits): only the lanes in
//                    `bits` are written; the others keep `old`
//   LessEqual(s, r), Bits(m): a mask and its lanes as bits
//   Min(p, r)        per lane p < r ? p : r (r when unordered or equal)
//   CompareEight(r, b, via), optional: the lanes with via + b <= r of the
//                    eight vectors at r and b, as the 8 * kLanes bits of a
//                    word, vector v at bit v * kLanes
//   ExactSum(a, b, s): with s = a + b rounded once, the twice-rounded
//                    a + b by the rule of twice_rounded_sum.h; every |a|
//                    and |b| below kTwoSumSafe
//
// Needs what compute/kernels/variant_prelude.h includes, included before the
// pragma.
//
// The detour cost p is a + b rounded twice (arithmetic/twice_rounded_sum.h:
// the rule, why it holds, its constants): the vector code forms s = a + b
// rounded once and, where sums may round, the correction of ExactSum, in the
// processor's default floating-point mode (the program never changes it).
//
// When a vector may be skipped. p is s or one of its neighbours. When s > r
// the cell keeps r, since p >= the double below s >= r; when s or r is not a
// number the cell keeps r too. Only lanes with s <= r need p.

// The bit fields of a double (double_bits.h), as the vector integer
// operations take them.
constexpr long long kSignBits = static_cast<long long>(DoubleBits::kSignMask);
constexpr long long kExponentBits = static_cast<long long>(DoubleBits::kExponentMask);
constexpr long long kMagnitudeBits = static_cast<long long>(~DoubleBits::kSignMask);

// The vector at j of a row whose sums may round: every lane in `allowed`
// (all but the cell k) takes min(p, r).
template <class V>
[[gnu::always_inline]] inline void RelaxRoundedVector(double* __restrict row,
                                                      const double* __restrict pivot_row,
                                                      typename V::D via, std::size_t j,
                                                      unsigned allowed) {
  const typename V::D r = V::LoadLanes(row + j, allowed);
  const typename V::D b = V::LoadLanes(pivot_row + j, allowed);
  const typename V::D s = V::Add(via, b);
  const typename V::D p = V::ExactSum(via, b, s);
  if (allowed == V::kAll) {
    V::Store(row + j, V::Min(p, r));
  } else {
    V::StoreLanes(row + j, V::Min(p, r), r, allowed);
  }
}

// For each byte value: the positions of its set bits, one per byte, lowest
// first; and how many there are. The positions are laid out as the eight
// bytes of the word stand in memory (the word is copied to a byte list
// whole), so the byte that holds the first position depends on the
// processor's byte order.
struct BitPositions {
  std::uint64_t positions[256];
  std::uint8_t counts[256];
};

// The shift of the byte that stands at `index` in memory within a word.
constexpr unsigned ByteShift(unsigned index) {
  return std::endian::native == std::endian::little ? 8 * index : 8 * (7 - index);
}

constexpr BitPositions MakeBitPositions() {
  BitPositions table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned count = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((byte >> bit) & 1u) table.positions[byte] |= std::uint64_t{bit} << ByteShift(count++);
    }
    table.counts[byte] = static_cast<std::uint8_t>(count);
  }
  return table;
}

constexpr BitPositions kBitPositions = MakeBitPositions();

// The lanes with s <= r of vector v of a block, as bits at v * kLanes (for
// v below 8 within its group of eight).
template <class V>
[[gnu::always_inline]] inline std::uint64_t CompareLanes(const double* __restrict row,
                                                         const double* __restrict pivot_row,
                                                         typename V::D via, std::size_t block,
                                                         std::size_t v) {
  const std::size_t j = block + v * V::kLanes;
  const typename V::D s = V::Add(via, V::Load(pivot_row + j));
  return static_cast<std::uint64_t>(V::Bits(V::LessEqual(s, V::Load(row + j))))
         << ((v % 8) * V::kLanes);
}

// The bits kept after the spreading step that moves group v of kLanes bits
// up by (8 - kLanes) * (v & moved).
constexpr std::uint64_t SpreadMask(std::size_t lanes, unsigned moved) {
  std::uint64_t mask = 0;
  for (unsigned v = 0; v < 8; ++v) {
    mask |= ((std::uint64_t{1} << lanes) - 1) << (lanes * v + (8 - lanes) * (v & moved));
  }
  return mask;
}

// From eight groups of kLanes bits (group v at v * kLanes), the byte whose
// bit v tells whether group v has a bit set.
template <std::size_t kLanes>
constexpr unsigned VectorsWithLanes(std::uint64_t lanes) {
  if constexpr (kLanes < 8) {
    // Spread the groups to one per byte: group v moves up by
    // (8 - kLanes) * v, in three steps for the bits 4, 2 and 1 of v.
    constexpr unsigned kStep = 8 - kLanes;
    lanes = (lanes | lanes << (4 * kStep)) & SpreadMask(kLanes, 4);
    lanes = (lanes | lanes << (2 * kStep)) & SpreadMask(kLanes, 6);
    lanes = (lanes | lanes << kStep) & SpreadMask(kLanes, 7);
  }
  // Fold each byte onto its lowest bit, then gather those eight bits.
  lanes |= lanes >> 4;
  lanes |= lanes >> 2;
  lanes |= lanes >> 1;
  lanes &= 0x0101010101010101;
  return static_cast<unsigned>((lanes * 0x0102040810204080) >> 56);
}

template <std::size_t kLanes>
constexpr bool VectorsWithLanesHolds() {
  for (unsigned noted = 0; noted < 256; ++noted) {
    for (unsigned lane = 0; lane < kLanes; ++lane) {
      std::uint64_t one_lane = 0;   // one lane set in each noted group
      std::uint64_t all_lanes = 0;  // every lane set in each noted group
      for (unsigned v = 0; v < 8; ++v) {
        if ((noted >> v) & 1u) {
          one_lane |= std::uint64_t{1} << (kLanes * v + lane);
          all_lanes |= ((std::uint64_t{1} << kLanes) - 1) << (kLanes * v);
        }
      }
      if (VectorsWithLanes<kLanes>(one_lane) != noted) return false;
      if (VectorsWithLanes<kLanes>(all_lanes) != noted) return false;
    }
  }
  return true;
}
static_assert(VectorsWithLanesHolds<2>() && VectorsWithLanesHolds<4>() &&
              VectorsWithLanesHolds<8>());

// The last vector of a row whose length n is not a multiple of kLanes: the
// lanes past the whole vectors, cut off, or (without masked loads) a whole
// vector moved back to end at n, its first cells done a second time (which
// changes nothing).
struct CutShortEnd {
  std::size_t start;
  unsigned lanes;
};

template <class V>
constexpr CutShortEnd LastVector(std::size_t n) {
  const std::size_t whole_end = n - n % V::kLanes;
  if constexpr (V::kMaskedLoads) {
    return {whole_end, (1u << (n - whole_end)) - 1u};
  } else {
    return {n - V::kLanes, V::kAll};
  }
}

// What every loop over a row of a pass starts from: the row's cell of the
// pivot column (the detour's first part), broadcast, and the end of the
// row's whole vectors among its n cells.
template <class V>
struct RowStart {
  double via_pivot;
  typename V::D via;
  std::size_t whole_end;

  RowStart(double via_cell, std::size_t n)
      : via_pivot(via_cell), via(V::Broadcast(via_cell)), whole_end(n - n % V::kLanes) {}
};

// Vectors of a row are taken in blocks of at most this many.
constexpr std::size_t kBlockVectors = 256;

// A row whose sums may round, in two sweeps over each block of vectors. The
// first only compares: it notes the vectors that have a lane with s <= r,
// appending their numbers to a list without a branch that depends on the
// data. The second works out the exact cost for the listed vectors alone.
// Most vectors are not listed; a branch per vector would be guessed wrong
// each time one is.
template <class V>
inline void RelaxRoundedRow(double* __restrict row, const double* __restrict pivot_row,
                            std::size_t n, std::size_t k) {
  constexpr std::size_t kLanes = V::kLanes;
  const RowStart<V> start(row[k], n);
  const typename V::D via = start.via;
  const std::size_t whole_end = start.whole_end;
  const std::size_t k_vector = k - k % kLanes;
  const unsigned k_allowed = V::kAll & ~(1u << (k - k_vector));
  std::uint8_t listed[kBlockVectors + 8];
  for (std::size_t block = 0; block < whole_end; block += kBlockVectors * kLanes) {
    const std::size_t left = (whole_end - block) / kLanes;
    const std::size_t vectors = left < kBlockVectors ? left : kBlockVectors;
    std::size_t count = 0;
    for (std::size_t group = 0; group < vectors; group += 8) {
      const std::size_t in_group = vectors - group < 8 ? vectors - group : 8;
      std::uint64_t lanes = 0;
      if (in_group == 8) [[likely]] {
        if constexpr (requires { V::CompareEight(row, pivot_row, via); }) {
          const std::size_t j = block + group * kLanes;
          lanes = V::CompareEight(row + j, pivot_row + j, via);
        } else {
#pragma GCC unroll 8
          for (std::size_t v = 0; v < 8; ++v) lanes |= CompareLanes<V>(row, pivot_row, via, block, group + v);
        }
      } else {
        for (std::size_t v = 0; v < in_group; ++v) lanes |= CompareLanes<V>(row, pivot_row, via, block, group + v);
      }
      // The cell k itself compares as s = r whenever [k][k] is 0; it is
      // not part of the pass and must not list its vector.
      const std::size_t k_offset = k - (block + group * kLanes);  // wraps when k is before
      if (k_offset < 8 * kLanes) lanes &= ~(std::uint64_t{1} << k_offset);
      const unsigned noted = VectorsWithLanes<kLanes>(lanes);
      const std::uint64_t numbers =
          kBitPositions.positions[noted] + std::uint64_t{0x0101010101010101} * group;
      std::memcpy(listed + count, &numbers, sizeof numbers);
      count += kBitPositions.counts[noted];
    }
    for (std::size_t t = 0; t < count; ++t) {
      const std::size_t j = block + std::size_t{listed[t]} * kLanes;
      RelaxRoundedVector<V>(row, pivot_row, via, j, j == k_vector ? k_allowed : V::kAll);
    }
  }
  if (whole_end == n) return;
  const CutShortEnd end = LastVector<V>(n);
  unsigned allowed = end.lanes;
  if (k >= end.start && k < end.start + kLanes) allowed &= ~(1u << (k - end.start));
  RelaxRoundedVector<V>(row, pivot_row, via, end.start, allowed);
}

// min(s, r) for the lanes in `bits` of the vector at j of a row whose sums
// are exact.
template <class V>
[[gnu::always_inline]] inline void RelaxExactLanes(double* __restrict row,
                                                   const double* __restrict pivot_row,
                                                   typename V::D via, std::size_t j,
                                                   unsigned bits) {
  const typename V::D r = V::LoadLanes(row + j, bits);
  const typename V::D s = V::Add(via, V::LoadLanes(pivot_row + j, bits));
  V::StoreLanes(row + j, V::Min(s, r), r, bits);
}

// A row whose sums are all exact: min(s, r) in every lane, without a branch
// on the data. The cell k is done with the others and then put back: the
// loop reads it only for itself (the row's [i][k] is already broadcast).
template <class V>
inline void RelaxExactRow(double* __restrict row, const double* __restrict pivot_row,
                          std::size_t n, std::size_t k) {
  const RowStart<V> start(row[k], n);
  for (std::size_t j = 0; j < start.whole_end; j += V::kLanes) {
    V::Store(row + j, V::Min(V::Add(start.via, V::Load(pivot_row + j)), V::Load(row + j)));
  }
  if (start.whole_end != n) {
    const CutShortEnd end = LastVector<V>(n);
    RelaxExactLanes<V>(row, pivot_row, start.via, end.start, end.lanes);
  }
  row[k] = start.via_pivot;
}

// Row i != k of pass k: the row's [i][k] decides, with the summary of the
// pivot row, which loop the row takes. Returns true when a detour cost
// overflows.
template <class V>
inline bool RelaxOneRow(double* row, const double* pivot_row, std::size_t n, std::size_t k,
                        const PivotRowSummary& summary) {
  if (n < V::kLanes || !summary.finite) return RelaxRowCellByCell(row, pivot_row, n, k);
  const double via_pivot = row[k];
  if (!std::isfinite(via_pivot)) [[unlikely]] {
    // Not a cost a run can hold; done cell by cell like the reference.
    return RelaxRowCellByCell(row, pivot_row, n, k);
  }
  // Most rows with exact sums pass the quick test; when no row of the pass
  // can have exact sums, a row of values below kTwoSumSafe needs no further
  // look.
  if (QuickExactRow(summary, via_pivot)) {
    RelaxExactRow<V>(row, pivot_row, n, k);
    return false;
  }
  if (summary.no_exact_rows && std::fabs(via_pivot) < kTwoSumSafe) {
    RelaxRoundedRow<V>(row, pivot_row, n, k);
    return false;
  }
  const RowPlan plan = PlanRow(summary, via_pivot);
  switch (plan.kind) {
    case SumKind::kExact: RelaxExactRow<V>(row, pivot_row, n, k); break;
    case SumKind::kRounded: RelaxRoundedRow<V>(row, pivot_row, n, k); break;
    case SumKind::kExtended: RelaxRowCellByCell(row, pivot_row, n, k); break;
  }
  return plan.overflow;
}

// Rows [begin, end) of pass k, row k skipped. Everything the row loops
// call is built into this one function, as a pass of small rows pays for
// every call and every value the compiler cannot keep in a register.
template <class V>
[[gnu::flatten]] bool RelaxRows(double* matrix, std::size_t n, std::size_t k, const PivotRowSummary& summary,
               std::size_t begin, std::size_t end) {
  const double* pivot_row = matrix + k * n;
  bool overflow = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (i == k) continue;
    overflow |= RelaxOneRow<V>(matrix + i * n, pivot_row, n, k, summary);
  }
  return overflow;
}

// The detour costs of the pairs (a[t], b[t]) as the pass forms them: in
// vectors when every value of the vector is below kTwoSumSafe in magnitude,
// as a row of the pass would be, one at a time otherwise.
template <class V>
void AddPairs(const double* a, const double* b, double* out, std::size_t count) {
  std::size_t t = 0;
  for (; t + V::kLanes <= count; t += V::kLanes) {
    bool in_range = true;
    for (std::size_t l = 0; l < V::kLanes; ++l) {
      in_range = in_range && std::fabs(a[t + l]) < kTwoSumSafe && std::fabs(b[t + l]) < kTwoSumSafe;
    }
    if (!in_range) {
      for (std::size_t l = 0; l < V::kLanes; ++l) out[t + l] = AddTwiceRounded(a[t + l], b[t + l]);
      continue;
    }
    const typename V::D va = V::Load(a + t);
    const typename V::D vb = V::Load(b + t);
    V::Store(out + t, V::ExactSum(va, vb, V::Add(va, vb)));
  }
  for (; t < count; ++t) out[t] = AddTwiceRounded(a[t], b[t]);
}
