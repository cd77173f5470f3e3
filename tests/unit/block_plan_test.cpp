// The tasks of a block of the blocked order, apart from any run: every
// group of the strips and every cell group of the interior in exactly one
// task, each interior task waiting for exactly the strip tasks whose
// records it reads, the tasks over the next block's rows first, and enough
// tasks for a team. For the tiles of every variant and a few others, sizes
// that do and do not divide n, every block of a run, and teams from one
// member to the largest. Then the sizes themselves, which no check of
// coverage sees (a wrong cut only costs speed): the tasks of one block, and
// of one pass in the per-pass order, for teams of 1, 2 and 8.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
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
    EXPECT_GE(sizes.tasks_per_member, 1u) << variant.name;
    EXPECT_EQ(centro::DefaultBlockSize(kernels, 0), 1u) << variant.name;
    EXPECT_EQ(centro::DefaultBlockSize(kernels, sizes.block - 1), sizes.block - 1) << variant.name;
    EXPECT_EQ(centro::DefaultBlockSize(kernels, sizes.block + 1), sizes.block) << variant.name;
  }
}

// The variant of this name, or nullptr where this processor has none.
const centro::RelaxVariant* VariantNamed(const char* name) {
  for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
    if (std::strcmp(variant.name, name) == 0) return &variant;
  }
  return nullptr;
}

// The first block (128 pivots) of n nodes with a variant's own tiles and
// sizes: the groups of a task, the tasks of each strip and the last one's
// groups, the columns of the interior's tasks and the row-strip tasks that
// the last column waits for, and the early row tasks. The reference's tiles
// are 4 x 64, the AVX2 variant's 3 x 16; the rows and columns outside the
// block are n - 128.
struct PlannedBlock {
  const char* variant;
  std::size_t n;
  unsigned members;
  std::size_t row_groups;
  std::size_t column_strip_tasks;
  GroupRange last_column_strip_task;
  std::size_t column_groups;
  std::size_t row_strip_tasks;
  GroupRange last_row_strip_task;
  std::size_t interior_columns;
  GroupRange last_interior_columns;
  GroupRange last_interior_waits_for;
  std::size_t early_row_first;
  std::size_t early_row_tasks;
};

constexpr PlannedBlock kPlannedBlocks[] = {
    // 872 rows in 218 groups of 4, 872 columns in 14 groups of 64: 14 row
    // tasks of 16 groups by 2 columns of 8 row-strip tasks are enough for 1
    // and 2 members (4 tasks each), too few for 8 (32), whose row tasks
    // shrink to 218 * 2 / 32 = 13 groups. A team's early tasks are those
    // over rows 128 .. 255, groups 0 .. 31.
    {"reference", 1000, 1, 16, 14, {208, 218}, 1, 14, {13, 14}, 2, {8, 14}, {22, 28}, 14, 0},
    {"reference", 1000, 2, 16, 14, {208, 218}, 1, 14, {13, 14}, 2, {8, 14}, {22, 28}, 0, 2},
    {"reference", 1000, 8, 13, 17, {208, 218}, 1, 14, {13, 14}, 2, {8, 14}, {25, 31}, 0, 3},
    // 172 rows in 43 groups, 3 column groups: 3 tasks of the interior, fewer
    // than a team of one would want, are left whole for it; a team's rows
    // are cut to 43 / 8 and 43 / 32 groups.
    {"reference", 300, 1, 16, 3, {32, 43}, 1, 3, {2, 3}, 1, {0, 3}, {3, 6}, 3, 0},
    {"reference", 300, 2, 5, 9, {40, 43}, 1, 3, {2, 3}, 1, {0, 3}, {9, 12}, 0, 7},
    {"reference", 300, 8, 1, 43, {42, 43}, 1, 3, {2, 3}, 1, {0, 3}, {43, 46}, 0, 32},
    // 872 rows in 291 groups of 3, 872 columns in 55 groups of 16: row
    // tasks of 85 groups (255 rows), row-strip tasks of 16 groups (256
    // columns), one to a column of the interior (256 columns); 4 by 4
    // tasks of the interior are too few for 8 members (32), whose row tasks
    // shrink to 291 * 4 / 32 = 36 groups. The early rows are groups 0 .. 42.
    {"avx2", 1000, 1, 85, 4, {255, 291}, 16, 4, {48, 55}, 4, {48, 55}, {7, 8}, 4, 0},
    {"avx2", 1000, 2, 85, 4, {255, 291}, 16, 4, {48, 55}, 4, {48, 55}, {7, 8}, 0, 1},
    {"avx2", 1000, 8, 36, 9, {288, 291}, 16, 4, {48, 55}, 4, {48, 55}, {12, 13}, 0, 2},
};

void ExpectRange(GroupRange range, GroupRange expected, const std::string& what) {
  EXPECT_EQ(range.begin, expected.begin) << what;
  EXPECT_EQ(range.end, expected.end) << what;
}

TEST(BlockPlan, TheTasksOfOneBlockHaveTheirSizes) {
  for (const PlannedBlock& expected : kPlannedBlocks) {
    const std::string where = std::string(expected.variant) + ", n " + std::to_string(expected.n) + ", " +
                              std::to_string(expected.members) + " members";
    const centro::RelaxVariant* variant = VariantNamed(expected.variant);
    if (variant == nullptr) continue;  // not on this processor
    const centro::BlockedKernels& kernels = variant->blocked;
    ASSERT_EQ(kernels.sizes.block, 128u) << where;
    const GroupLayout rows(expected.n, 0, 128, kernels.tile_rows);
    const GroupLayout columns(expected.n, 0, 128, kernels.tile_columns);
    const BlockPlan plan =
        centro::PlanBlock(rows, columns, kernels.tile_rows, kernels.tile_columns, kernels.sizes, expected.members);
    EXPECT_EQ(plan.row_groups, expected.row_groups) << where;
    ASSERT_EQ(plan.column_strip_tasks, expected.column_strip_tasks) << where;
    ExpectRange(plan.ColumnStripTask(plan.column_strip_tasks - 1), expected.last_column_strip_task,
                where + ", the column strip's last task");
    EXPECT_EQ(plan.column_groups, expected.column_groups) << where;
    ASSERT_EQ(plan.row_strip_tasks, expected.row_strip_tasks) << where;
    ExpectRange(plan.RowStripTask(plan.StripTasks() - 1), expected.last_row_strip_task,
                where + ", the row strip's last task");
    ASSERT_EQ(plan.interior_columns, expected.interior_columns) << where;
    const InteriorTask last = plan.Interior(plan.column_strip_tasks - 1, plan.interior_columns - 1);
    ExpectRange(last.columns, expected.last_interior_columns, where + ", the interior's last columns");
    ExpectRange(last.row_strip_tasks, expected.last_interior_waits_for, where + ", what they wait for");
    EXPECT_EQ(plan.early_row_first, expected.early_row_first) << where;
    EXPECT_EQ(plan.early_row_tasks, expected.early_row_tasks) << where;
  }
}

// One pass in the per-pass order: a team of one takes all the rows at once;
// a team, some 4 tasks per member, the last one shorter.
TEST(PassRows, TheTasksOfOnePassHaveTheirSizes) {
  struct Cut {
    const char* variant;
    std::size_t n;
    unsigned members;
    std::size_t rows_per_task;
    std::size_t tasks;
  };
  const Cut cuts[] = {
      {"reference", 1000, 1, 1000, 1}, {"reference", 1000, 2, 125, 8}, {"reference", 1000, 8, 32, 32},
      {"reference", 300, 8, 10, 30},   {"reference", 1, 8, 1, 1},      {"avx2", 1000, 1, 1000, 1},
      {"avx2", 1000, 2, 125, 8},       {"avx2", 1000, 8, 32, 32},
  };
  for (const Cut& expected : cuts) {
    const std::string where = std::string(expected.variant) + ", n " + std::to_string(expected.n) + ", " +
                              std::to_string(expected.members) + " members";
    const centro::RelaxVariant* variant = VariantNamed(expected.variant);
    if (variant == nullptr) continue;  // not on this processor
    const centro::PassRowTasks cut = centro::CutPassRows(expected.n, expected.members, variant->blocked.sizes);
    EXPECT_EQ(cut.rows_per_task, expected.rows_per_task) << where;
    EXPECT_EQ(cut.tasks, expected.tasks) << where;
  }
}

}  // namespace
