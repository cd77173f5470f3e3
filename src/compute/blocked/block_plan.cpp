#include "compute/blocked/block_plan.h"

namespace centro {

namespace {

std::size_t AtLeastOne(std::size_t a) { return a < 1 ? 1 : a; }

}  // namespace

BlockPlan PlanBlock(const GroupLayout& rows, const GroupLayout& columns, std::size_t tile_rows,
                    std::size_t tile_columns, const BlockingSizes& sizes, unsigned members) {
  BlockPlan plan;
  plan.row_group_count = rows.count;
  plan.column_group_count = columns.count;
  // Tasks of some sizes.strip_task_cells rows of the column strip and as
  // many columns of the row strip; the interior's of the same rows by
  // sizes.interior_task_columns columns, with fewer rows where the members would
  // otherwise run out of tasks.
  plan.column_groups = AtLeastOne(sizes.strip_task_cells / tile_columns);
  plan.strips_per_column = AtLeastOne(sizes.interior_task_columns / (plan.column_groups * tile_columns));
  plan.row_strip_tasks = CeilingDivide(columns.count, plan.column_groups);
  plan.interior_columns = CeilingDivide(plan.row_strip_tasks, plan.strips_per_column);
  plan.row_groups = AtLeastOne(sizes.strip_task_cells / tile_rows);
  const std::size_t wanted = sizes.tasks_per_member * members;
  if (members > 1 && CeilingDivide(rows.count, plan.row_groups) * plan.interior_columns < wanted) {
    plan.row_groups = AtLeastOne(rows.count * plan.interior_columns / wanted);
  }
  plan.column_strip_tasks = CeilingDivide(rows.count, plan.row_groups);
  // The row tasks over the next block's rows, which come first in its
  // stretch of rows.
  plan.early_row_first = plan.column_strip_tasks;
  plan.early_row_tasks = 0;
  const std::size_t next = rows.first + rows.size;
  if (members > 1 && next + rows.size <= rows.n) {
    const std::size_t first_group = rows.low_groups;
    const std::size_t last_group = first_group + CeilingDivide(rows.size, tile_rows) - 1;
    plan.early_row_first = first_group / plan.row_groups;
    const std::size_t last_task = last_group / plan.row_groups;
    plan.early_row_tasks =
        (last_task < plan.column_strip_tasks - 1 ? last_task : plan.column_strip_tasks - 1) + 1 -
        plan.early_row_first;
  }
  return plan;
}

}  // namespace centro
