// Minimum costs and the distribution centre on small matrices, the whole
// sequence of passes against an exact reference, overflow detection, and the
// allocation of the cost data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "compute/centre.h"
#include "compute/cost_matrix.h"
#include "compute/relax.h"
#include "platform/platform.h"
#include "support/cost_data.h"
#include "support/exact.h"

#if defined(__SANITIZE_ADDRESS__)
// An allocation that cannot be had must come back empty under the address
// checker too, as it does in a normal build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using support::AllocateCostData;
using centro::ChooseCentre;
using centro::ComputeSums;
using centro::CostData;
using centro::RelaxAllPivots;
using centro::RelaxThroughPivot;

const double kMax = std::numeric_limits<double>::max();
constexpr int kBeyondDoubleRange = 205;

using Rows = std::vector<std::vector<double>>;

void LoadInto(CostData& data, const Rows& rows) {
  ASSERT_EQ(AllocateCostData(static_cast<std::int32_t>(rows.size()), data), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows.size(); ++j) data.Row(i)[j] = rows[i][j];
  }
}

Rows MatrixOf(const CostData& data) {
  Rows rows(data.Size(), std::vector<double>(data.Size()));
  for (std::size_t i = 0; i < data.Size(); ++i) {
    for (std::size_t j = 0; j < data.Size(); ++j) rows[i][j] = data.Row(i)[j];
  }
  return rows;
}

class Compute : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }

  void Load(const Rows& rows) { LoadInto(data_, rows); }
  Rows Matrix() const { return MatrixOf(data_); }
  int Pass(std::size_t k) { return RelaxThroughPivot(data_.cost_matrix, data_.Size(), k, 1, platform::SystemServices()); }
  int AllPasses() { return RelaxAllPivots(data_.cost_matrix, data_.Size(), 1, platform::SystemServices()); }

  CostData data_;
};

TEST_F(Compute, DetourThroughTheMiddleNode) {
  Load({{0, 1, 9}, {9, 0, 1}, {9, 9, 0}});
  ASSERT_EQ(Pass(0), 0);
  EXPECT_EQ(Matrix(), (Rows{{0, 1, 9}, {9, 0, 1}, {9, 9, 0}}));  // nothing is cheaper through node 0
  ASSERT_EQ(Pass(1), 0);
  EXPECT_EQ(Matrix(), (Rows{{0, 1, 2}, {9, 0, 1}, {9, 9, 0}}));
  ASSERT_EQ(Pass(2), 0);
  EXPECT_EQ(Matrix(), (Rows{{0, 1, 2}, {9, 0, 1}, {9, 9, 0}}));
}

TEST_F(Compute, AnEqualDetourKeepsTheCell) {
  // -0 and +0 compare equal: a detour summing to +0 leaves a typed -0.
  Load({{0, 1, 2}, {9, 0, 1}, {9, 9, 0}});
  data_.Row(2)[0] = -0.0;
  data_.Row(2)[1] = 0.0;
  data_.Row(1)[0] = 0.0;
  ASSERT_EQ(Pass(1), 0);
  EXPECT_EQ(data_.Row(0)[2], 2.0);
  EXPECT_TRUE(std::signbit(data_.Row(2)[0]));
}

TEST_F(Compute, DiagonalIsLoweredOnlyThroughAnotherNode) {
  Load({{5, 1}, {1, 0}});
  ASSERT_EQ(Pass(0), 0);
  EXPECT_EQ(data_.Row(0)[0], 5.0);  // row and column 0 are the pivot's own
  ASSERT_EQ(Pass(1), 0);
  EXPECT_EQ(data_.Row(0)[0], 2.0);
  EXPECT_EQ(data_.Row(1)[1], 0.0);
}

TEST_F(Compute, NegativeCycleRunsItsCourse) {
  Load({{0, 1}, {-3, 0}});
  ASSERT_EQ(AllPasses(), 0);
  EXPECT_EQ(Matrix(), (Rows{{-2, 1}, {-3, -2}}));
  ASSERT_EQ(ComputeSums(data_), 0);
  std::int32_t centre = -1;
  ASSERT_EQ(ChooseCentre(data_, centre), 0);
  // Totals: node 0: (-1) + (-5) = -6; node 1: (-5) + (-1) = -6: a tie.
  EXPECT_EQ(centre, 0);
}

TEST_F(Compute, OneNodeIsLeftAsTyped) {
  Load({{-7.25}});
  ASSERT_EQ(Pass(0), 0);
  EXPECT_EQ(data_.Row(0)[0], -7.25);
  ASSERT_EQ(ComputeSums(data_), 0);
  EXPECT_EQ(data_.row_sums[0], -7.25);
  EXPECT_EQ(data_.column_sums[0], -7.25);
  std::int32_t centre = -1;
  ASSERT_EQ(ChooseCentre(data_, centre), 0);
  EXPECT_EQ(centre, 0);
}

TEST_F(Compute, PivotRowAndColumnAreNeverWritten) {
  // A negative pivot diagonal would lower the whole pivot row and column if
  // they were relaxed too.
  Load({{0, 4, 6, 1}, {2, -5, 3, 8}, {7, 1, 0, 2}, {3, 9, 4, 0}});
  const Rows before = Matrix();
  ASSERT_EQ(Pass(1), 0);
  const Rows after = Matrix();
  for (std::size_t t = 0; t < 4; ++t) {
    EXPECT_EQ(after[1][t], before[1][t]) << "row cell " << t;
    EXPECT_EQ(after[t][1], before[t][1]) << "column cell " << t;
  }
  EXPECT_EQ(after[0][2], 6.0);   // 4 + 3 = 7 is dearer
  EXPECT_EQ(after[2][0], 3.0);   // 1 + 2
  EXPECT_EQ(after[2][3], 2.0);   // 1 + 8 = 9 is dearer
  EXPECT_EQ(after[3][0], 3.0);   // 9 + 2 = 11 is dearer
}

TEST_F(Compute, SumsIncludeTheDiagonalAndAreRecomputedFromZero) {
  Load({{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5}});
  data_.row_sums[0] = 1000;  // whatever was there before is not carried on
  data_.column_sums[2] = -1000;
  ASSERT_EQ(ComputeSums(data_), 0);
  EXPECT_EQ(std::vector<double>(data_.row_sums, data_.row_sums + 3), (std::vector<double>{6, 15, 24.5}));
  EXPECT_EQ(std::vector<double>(data_.column_sums, data_.column_sums + 3), (std::vector<double>{12, 15, 18.5}));
}

TEST_F(Compute, SumsAddInAscendingOrder) {
  // 2^53 + 1 + 1: in ascending order each 1 is lost when stored as a double
  // (ties to even), in any other grouping 2 survives.
  const double big = exact::PowerOfTwo(53);
  Load({{big, 1, 1}, {1, 0, 0}, {1, 0, 0}});
  ASSERT_EQ(ComputeSums(data_), 0);
  EXPECT_EQ(data_.row_sums[0], big);
  EXPECT_EQ(data_.column_sums[0], big);
}

TEST_F(Compute, EqualTotalsChooseTheLowerNode) {
  struct Case {
    std::vector<double> rows, columns;
    std::int32_t centre;
  };
  const Case cases[] = {
      {{5, 3, 3}, {5, 4, 4}, 1},          // 7 at nodes 1 and 2
      {{1, 2, 0}, {2, 1, 3}, 0},          // 3 everywhere
      {{4, 3, 2, 1}, {4, 3, 2, 1.5}, 3},  // strictly smallest last
      {{0, -0.0}, {-0.0, 0}, 0},          // +0 and -0 totals are equal
  };
  for (const Case& c : cases) {
    CostData data;
    ASSERT_EQ(AllocateCostData(static_cast<std::int32_t>(c.rows.size()), data), 0);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      data.row_sums[i] = c.rows[i];
      data.column_sums[i] = c.columns[i];
    }
    std::int32_t centre = -1;
    ASSERT_EQ(ChooseCentre(data, centre), 0);
    EXPECT_EQ(centre, c.centre);
  }
}

// Overflow: a detour cost, a partial sum or a node total beyond the double
// range is reported.
TEST_F(Compute, DetourOverflowIsReported) {
  const Rows cases[] = {
      {{0, kMax, 0}, {0, 0, kMax}, {0, 0, 0}},      // [0][1] + [1][2], positive
      {{0, -kMax, 0}, {0, 0, -kMax}, {0, 0, 0}},    // negative
      {{0, kMax, 5}, {kMax, 0, 5}, {5, 5, 0}},      // the diagonal detour [0][1] + [1][0]
  };
  for (const Rows& rows : cases) {
    CostData data;
    LoadInto(data, rows);
    EXPECT_EQ(RelaxThroughPivot(data.cost_matrix, 3, 1, 1, platform::SystemServices()), kBeyondDoubleRange);
  }
}

TEST_F(Compute, NearOverflowIsNotReported) {
  // kMax plus something well inside half a unit rounds back to kMax.
  Load({{0, kMax, 9}, {9, 0, 1e290}, {9, 9, 0}});
  ASSERT_EQ(Pass(1), 0);
  EXPECT_EQ(data_.Row(0)[2], 9.0);
}

TEST_F(Compute, OneOverflowingDetourFarIntoAWideMatrixIsReported) {
  // Only [30][3] + [3][33] overflows; every other detour of pass 3 is finite.
  Rows wide(37, std::vector<double>(37, 1.0));
  wide[30][3] = kMax;
  wide[3][33] = kMax;
  Load(wide);
  EXPECT_EQ(Pass(3), kBeyondDoubleRange);
}

TEST_F(Compute, SumOverflowIsReported) {
  const Rows cases[] = {
      {{kMax, kMax}, {0, 0}},                  // a row
      {{kMax, -kMax}, {kMax, -kMax}},          // a column only: the rows sum to 0
      {{kMax, kMax, -kMax}, {0, 0, 0}, {0, 0, 0}},  // a partial sum, though the whole row is kMax
      {{-kMax, 0}, {-kMax, 0}},                // negative
  };
  for (const Rows& rows : cases) {
    CostData data;
    LoadInto(data, rows);
    EXPECT_EQ(ComputeSums(data), kBeyondDoubleRange);
  }
}

// Row and column sums against the exact twice-rounded chains, on sizes
// around the groups of rows summed together, with values whose sums fall
// next to halfway points and values near the top of the range, where a
// partial sum goes the long way round (and may overflow only to come back
// within range: it must not).
TEST_F(Compute, SumsMatchTheExactChainsWhateverTheSize) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           exact::PowerOfTwo(0) + exact::PowerOfTwo(-52),
                           exact::PowerOfTwo(-53) + exact::PowerOfTwo(-105),
                           -(exact::PowerOfTwo(-54) + exact::PowerOfTwo(-106)),
                           0.1,
                           123456.789,
                           exact::PowerOfTwo(1019),
                           -exact::PowerOfTwo(1019) * 1.5,
                           exact::PowerOfTwo(1018) + exact::PowerOfTwo(966)};
  std::mt19937 random(77031);
  for (std::size_t n : {1u, 7u, 8u, 9u, 16u, 19u, 40u, 67u}) {
    Rows rows(n, std::vector<double>(n));
    for (auto& row : rows) {
      for (double& cell : row) cell = values[random() % std::size(values)];
    }
    // Every row and column begins 1, 2^-53 + 2^-105 (or the other way
    // round): rounded twice the sum is 1, rounded once 1 + 2^-52.
    const double past_half = exact::PowerOfTwo(-53) + exact::PowerOfTwo(-105);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        if (i < 2 || j < 2) rows[i][j] = (i + j) % 2 == 0 ? 1.0 : past_half;
      }
    }
    bool overflow = false;
    std::vector<double> row_sums(n, 0.0), column_sums(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        row_sums[i] = exact::TwiceRoundedSum(row_sums[i], rows[i][j]);
        column_sums[j] = exact::TwiceRoundedSum(column_sums[j], rows[i][j]);
        overflow |= std::isinf(row_sums[i]) || std::isinf(column_sums[j]);
      }
    }
    CostData data;
    LoadInto(data, rows);
    ASSERT_EQ(ComputeSums(data), overflow ? kBeyondDoubleRange : 0) << "N = " << n;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(data.row_sums[i], row_sums[i]) << "N = " << n << ", row " << i;
      EXPECT_EQ(data.column_sums[i], column_sums[i]) << "N = " << n << ", column " << i;
    }
  }
}

TEST_F(Compute, NodeTotalOverflowIsReported) {
  for (std::size_t node : {0u, 1u, 2u}) {
    CostData data;
    ASSERT_EQ(AllocateCostData(3, data), 0);
    data.row_sums[node] = kMax;
    data.column_sums[node] = kMax / 2;
    std::int32_t centre = -1;
    EXPECT_EQ(ChooseCentre(data, centre), kBeyondDoubleRange) << "node " << node;
  }
}

// Every pass of whole runs against a reference worked out with the exact
// twice-rounded sums. The cells come from a small set in which many detour
// sums fall next to halfway points, where rounding once would differ.
TEST_F(Compute, WholeRunsMatchTheExactReference) {
  const double p = exact::PowerOfTwo(0);
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           p + exact::PowerOfTwo(-52),
                           exact::PowerOfTwo(-53) + exact::PowerOfTwo(-105),
                           exact::PowerOfTwo(-53) - exact::PowerOfTwo(-106),
                           -(exact::PowerOfTwo(-54) + exact::PowerOfTwo(-106)),
                           3.0,
                           0.1,
                           2.5,
                           -1.25,
                           7.0,
                           1e16,
                           1e-300,
                           123456.789};
  std::mt19937 random(582940);
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 33u}) {
    Rows rows(n, std::vector<double>(n));
    for (auto& row : rows) {
      for (double& cell : row) cell = values[random() % std::size(values)];
    }
    CostData data;
    LoadInto(data, rows);
    for (std::size_t k = 0; k < n; ++k) {
      // The reference pass reads the matrix as it was before the pass.
      const Rows before = rows;
      for (std::size_t i = 0; i < n; ++i) {
        if (i == k) continue;
        for (std::size_t j = 0; j < n; ++j) {
          if (j == k) continue;
          const double path = exact::TwiceRoundedSum(before[i][k], before[k][j]);
          if (rows[i][j] > path) rows[i][j] = path;
        }
      }
      ASSERT_EQ(RelaxThroughPivot(data.cost_matrix, n, k, 1, platform::SystemServices()), 0);
      ASSERT_EQ(MatrixOf(data), rows) << "N = " << n << ", after pivot " << k;
    }
    ASSERT_EQ(ComputeSums(data), 0);
    for (std::size_t i = 0; i < n; ++i) {
      double row_sum = 0.0, column_sum = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        row_sum = exact::TwiceRoundedSum(row_sum, rows[i][j]);
        column_sum = exact::TwiceRoundedSum(column_sum, rows[j][i]);
      }
      EXPECT_EQ(data.row_sums[i], row_sum) << "N = " << n << ", row " << i;
      EXPECT_EQ(data.column_sums[i], column_sum) << "N = " << n << ", column " << i;
    }
    std::int32_t centre = -1;
    ASSERT_EQ(ChooseCentre(data, centre), 0);
    std::int32_t expected = 0;
    double best = exact::TwiceRoundedSum(data.row_sums[0], data.column_sums[0]);
    for (std::size_t i = 1; i < n; ++i) {
      const double total = exact::TwiceRoundedSum(data.row_sums[i], data.column_sums[i]);
      if (total < best) {
        best = total;
        expected = static_cast<std::int32_t>(i);
      }
    }
    EXPECT_EQ(centre, expected) << "N = " << n;
  }
}

// Allocation.
TEST(CostDataAllocation, RefusedCountsAndSizesLeaveTheDataEmpty) {
  struct Case {
    std::int32_t count;
    int error;
  };
  const Case cases[] = {
      {0, 201},           // no node to choose
      {-1, 201},          // negative
      {INT32_MIN, 201},
      {INT32_MAX, 201},   // N * N * 8 bytes cannot be expressed in a size
      {100000000, 203},   // expressible, but far more memory than there is
  };
  for (const Case& c : cases) {
    CostData data;
    EXPECT_EQ(AllocateCostData(c.count, data), c.error) << c.count;
    EXPECT_EQ(data.node_count, 0) << c.count;
    EXPECT_EQ(data.cost_matrix, nullptr) << c.count;
    EXPECT_EQ(data.row_sums, nullptr) << c.count;
    EXPECT_EQ(data.column_sums, nullptr) << c.count;
  }
}

TEST(CostDataAllocation, EveryElementStartsAtZero) {
  for (std::int32_t n : {1, 3, 200}) {
    CostData data;
    ASSERT_EQ(AllocateCostData(n, data), 0);
    ASSERT_EQ(data.node_count, n);
    const std::size_t size = static_cast<std::size_t>(n);
    for (std::size_t t = 0; t < size * size; ++t) {
      ASSERT_EQ(data.cost_matrix[t], 0.0);
      ASSERT_FALSE(std::signbit(data.cost_matrix[t]));
    }
    for (std::size_t t = 0; t < size; ++t) {
      ASSERT_EQ(data.row_sums[t], 0.0);
      ASSERT_EQ(data.column_sums[t], 0.0);
    }
    // Rows are laid out one after another, from a 64-byte boundary on.
    EXPECT_EQ(data.Row(size - 1), data.cost_matrix + (size - 1) * size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data.cost_matrix) % 64, 0u);
  }
}

}  // namespace
