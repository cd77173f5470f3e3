// The tasks of a block of the blocked order, apart from any run: every
// group of the strips and every cell group of the interior in exactly one
// task, each interior task waiting for exactly the strip tasks whose
// records it reads, the tasks over the next block's rows first, and enough
// tasks for a team. For the tiles of every variant and a few others, sizes
// that do and do not divide n, every block of a run, and teams from one
// member to the largest.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "compute/blocked/block_plan.h"
#include "compute/team/team_size.h"
#include "compute/team/worker_team.h"
#include "compute/variant_drivers.h"

namespace {

using centro::BlockPlan;
using centro::GroupLayout;
using centro::GroupRange;
using centro::InteriorTask;

struct Tile {
  std::size_t rows;
  std::size_t columns;
  centro::BlockingSizes sizes;
};

// Tiles of no variant with the reference's sizes, then every variant's
// tiles with its own.
std::vector<Tile> Tiles() {
  const centro::BlockingSizes sizes = centro::ReferenceRelaxVariant().blocked.sizes;
  std::vector<Tile> tiles = {{1, 1, sizes},  {6, 32, sizes}, {3, 16, sizes},
                             {4, 6, sizes},  {4, 64, sizes}, {7, 100, sizes}};
  for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
    tiles.push_back({variant.blocked.tile_rows, variant.blocked.tile_columns, variant.blocked.sizes});
  }
  return tiles;
}

// Ranges that follow one another from 0 to `count`, none empty.
void ExpectCovered(const std::vector<GroupRange>& ranges, std::size_t count, const std::string& what) {
  std::size_t at = 0;
  for (const GroupRange& range : ranges) {
    ASSERT_EQ(range.begin, at) << what;
    ASSERT_LT(range.begin, range.end) << what;
    at = range.end;
  }
  EXPECT_EQ(at, count) << what;
}

void CheckBlock(std::size_t n, std::size_t first, std::size_t size, Tile tile, unsigned members) {
  const GroupLayout rows(n, first, size, tile.rows);
  const GroupLayout columns(n, first, size, tile.columns);
  const BlockPlan plan = centro::PlanBlock(rows, columns, tile.rows, tile.columns, tile.sizes, members);
  const std::string where = "n " + std::to_string(n) + ", block " + std::to_string(first) + " + " +
                            std::to_string(size) + ", tile " + std::to_string(tile.rows) + " x " +
                            std::to_string(tile.columns) + ", members " + std::to_string(members);

  // The strips: every group in one task, in order.
  std::vector<GroupRange> column_strip;
  std::vector<GroupRange> row_strip;
  for (std::size_t t = 0; t < plan.StripTasks(); ++t) {
    if (plan.IsColumnStripTask(t)) {
      ASSERT_EQ(row_strip.size(), 0u) << where << ": the column strip's tasks come first";
      column_strip.push_back(plan.ColumnStripTask(t));
    } else {
      row_strip.push_back(plan.RowStripTask(t));
    }
  }
  ExpectCovered(column_strip, rows.count, where + ": column strip");
  ExpectCovered(row_strip, columns.count, where + ": row strip");
  if (rows.count == 0) return;  // the block is the whole matrix: no interior

  // The interior: every pair of a row task and a column of tasks once, the
  // early ones first; each task reads the records of its own column-strip
  // task and of the row-strip tasks over its columns, and of no other.
  std::vector<int> pairs(plan.column_strip_tasks * plan.interior_columns, 0);
  std::vector<GroupRange> interior_columns(plan.interior_columns);
  std::vector<InteriorTask> tasks;
  for (std::size_t t = 0; t < plan.EarlyTasks(); ++t) tasks.push_back(plan.EarlyTask(t));
  for (std::size_t t = 0; t < plan.OtherTasks(); ++t) tasks.push_back(plan.OtherTask(t));
  ASSERT_EQ(tasks.size(), pairs.size()) << where;
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    const InteriorTask& task = tasks[t];
    ASSERT_LT(task.row_task, plan.column_strip_tasks) << where;
    ASSERT_LT(task.columns.begin, task.columns.end) << where;
    const std::size_t column = task.row_strip_tasks.begin - plan.column_strip_tasks;
    ASSERT_EQ(column % plan.strips_per_column, 0u) << where;
    const std::size_t index = task.row_task * plan.interior_columns + column / plan.strips_per_column;
    ASSERT_LT(index, pairs.size()) << where;
    ++pairs[index];
    const GroupRange own_rows = plan.ColumnStripTask(task.row_task);
    EXPECT_EQ(task.rows.begin, own_rows.begin) << where;
    EXPECT_EQ(task.rows.end, own_rows.end) << where;
    ASSERT_LT(task.row_strip_tasks.begin, task.row_strip_tasks.end) << where;
    ASSERT_LE(task.row_strip_tasks.end, plan.StripTasks()) << where;
    EXPECT_EQ(plan.RowStripTask(task.row_strip_tasks.begin).begin, task.columns.begin) << where;
    EXPECT_EQ(plan.RowStripTask(task.row_strip_tasks.end - 1).end, task.columns.end) << where;
    interior_columns[column / plan.strips_per_column] = task.columns;
  }
  for (std::size_t p = 0; p < pairs.size(); ++p) ASSERT_EQ(pairs[p], 1) << where << ": pair " << p;
  ExpectCovered(interior_columns, columns.count, where + ": the interior's columns");

  // Every cell group once, counted where the block is small enough.
  if (rows.count * columns.count <= 200000) {
    std::vector<int> cells(rows.count * columns.count, 0);
    for (const InteriorTask& task : tasks) {
      for (std::size_t g = task.rows.begin; g < task.rows.end; ++g) {
        for (std::size_t h = task.columns.begin; h < task.columns.end; ++h) ++cells[g * columns.count + h];
      }
    }
    for (std::size_t c = 0; c < cells.size(); ++c) ASSERT_EQ(cells[c], 1) << where << ": cell group " << c;
  }

  // The early tasks: on a team before a block of the same size, exactly the
  // row tasks that hold the next block's rows, in one stretch.
  const std::size_t next = first + size;
  if (members > 1 && next + size <= n) {
    ASSERT_GT(plan.early_row_tasks, 0u) << where;
    for (std::size_t r = 0; r < plan.column_strip_tasks; ++r) {
      const GroupRange groups = plan.ColumnStripTask(r);
      const bool holds_next =
          rows.Begin(groups.begin) < next + size && rows.End(groups.end - 1) > next;
      const bool early = r >= plan.early_row_first && r < plan.early_row_first + plan.early_row_tasks;
      EXPECT_EQ(early, holds_next) << where << ": row task " << r;
    }
  } else {
    EXPECT_EQ(plan.EarlyTasks(), 0u) << where;
  }

  // A team has tasks enough for every member to take a few, where the
  // rows allow it.
  if (members > 1) {
    const std::size_t wanted = tile.sizes.tasks_per_member * members;
    const std::size_t most = rows.count * plan.interior_columns;
    EXPECT_GE(tasks.size(), most < wanted ? most : wanted) << where;
  }
}

TEST(BlockPlan, EveryGroupOfEveryBlockIsInExactlyOneTask) {
  const std::size_t sizes[] = {1, 2, 7, 64, 127, 128, 129, 300, 1000};
  const std::size_t blocks[] = {1, 5, 32, 128, 0};  // 0: the whole matrix
  const unsigned teams[] = {1, 2, 3, 7, 64, centro::kMaxTeamSize};
  for (const Tile tile : Tiles()) {
    for (const std::size_t n : sizes) {
      for (std::size_t block : blocks) {
        if (block == 0 || block > n) block = n;
        // Every block of a run for the smaller sizes; the first two, a
        // middle one and the last two of the larger ones.
        std::vector<std::size_t> firsts;
        for (std::size_t first = 0; first < n; first += block) firsts.push_back(first);
        if (firsts.size() > 6) {
          firsts = {firsts[0], firsts[1], firsts[firsts.size() / 2], firsts[firsts.size() - 2],
                    firsts.back()};
        }
        for (const std::size_t first : firsts) {
          const std::size_t size = block < n - first ? block : n - first;
          for (const unsigned members : teams) {
            CheckBlock(n, first, size, tile, members);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

TEST(BlockPlan, LargeMatricesOfTheDefaultBlock) {
  for (const Tile tile : Tiles()) {
    for (const std::size_t n : {4000u, 4097u}) {
      const std::size_t block = tile.sizes.block;
      for (const std::size_t first : {std::size_t{0}, 15 * block, (n - 1) / block * block}) {
        const std::size_t size = block < n - first ? block : n - first;
        for (const unsigned members : {1u, 2u, 16u, centro::kMaxTeamSize}) {
          CheckBlock(n, first, size, tile, members);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Every variant's sizes: none zero, a task of the interior no narrower than
// one of the row strip, a sub-block of the row strip within a block, and the
// default block never more than the nodes.
TEST(BlockPlan, EveryVariantsSizesAreSane) {
  for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
    const centro::BlockedKernels& kernels = variant.blocked;
    const centro::BlockingSizes& sizes = kernels.sizes;
    EXPECT_GE(kernels.tile_rows, 1u) << variant.name;
    EXPECT_GE(kernels.tile_columns, 1u) << variant.name;
    EXPECT_GE(sizes.block, 1u) << variant.name;
    EXPECT_GE(sizes.strip_task_cells, 1u) << variant.name;
    EXPECT_GE(sizes.interior_task_columns, sizes.strip_task_cells) << variant.name;
    EXPECT_GE(sizes.sub_block_pivots, 1u) << variant.name;
    EXPECT_LE(sizes.sub_block_pivots, sizes.block) << variant.name;
    EXPECT_GE(sizes.tasks_per_member, 1u) << variant.name;
    EXPECT_EQ(centro::DefaultBlockSize(kernels, 0), 1u) << variant.name;
    EXPECT_EQ(centro::DefaultBlockSize(kernels, sizes.block - 1), sizes.block - 1) << variant.name;
    EXPECT_EQ(centro::DefaultBlockSize(kernels, sizes.block + 1), sizes.block) << variant.name;
  }
}

}  // namespace
