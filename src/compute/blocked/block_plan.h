// The tasks of one block of the blocked order: which groups of rows and
// columns each task covers, which tasks of the interior come first (those
// over the next block's rows), and which strip tasks an interior task
// waits for. Worked out from the block, the kernels' tile and the members
// alone, so that the shapes can be checked apart from any run.
#pragma once

#include <cstddef>

#include "arithmetic/size_arithmetic.h"
#include "compute/blocked/blocked_order.h"

namespace centro {

// Groups [begin, end) of a layout.
struct GroupRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// An interior task: its row groups and column groups, and the strip tasks
// whose records it reads: column-strip task `row_task` and the row-strip
// tasks [row_strip_tasks.begin, row_strip_tasks.end) (numbered after the
// column strip's, as the marks of the strip tasks are).
struct InteriorTask {
  std::size_t row_task = 0;
  GroupRange rows;
  GroupRange columns;
  GroupRange row_strip_tasks;
};

struct BlockPlan {
  std::size_t row_group_count = 0;     // the block's row groups (rows.count)
  std::size_t column_group_count = 0;  // and column groups
  std::size_t row_groups = 1;          // per task of the column strip and the interior
  std::size_t column_groups = 1;       // per task of the row strip
  std::size_t strips_per_column = 1;   // row-strip tasks per column of interior tasks
  std::size_t column_strip_tasks = 0;
  std::size_t row_strip_tasks = 0;
  std::size_t interior_columns = 0;    // columns of interior tasks
  // The interior's tasks over the next block's rows: row tasks
  // early_row_first on, early_row_tasks of them, by every column of tasks.
  std::size_t early_row_first = 0;
  std::size_t early_row_tasks = 0;

  // The strip tasks: the column strip's, then the row strip's.
  std::size_t StripTasks() const { return column_strip_tasks + row_strip_tasks; }
  bool IsColumnStripTask(std::size_t t) const { return t < column_strip_tasks; }
  // The row groups of column-strip task t.
  GroupRange ColumnStripTask(std::size_t t) const {
    const std::size_t begin = t * row_groups;
    return {begin, Least(begin + row_groups, row_group_count)};
  }
  // The column groups of strip task t, a task of the row strip.
  GroupRange RowStripTask(std::size_t t) const {
    const std::size_t begin = (t - column_strip_tasks) * column_groups;
    return {begin, Least(begin + column_groups, column_group_count)};
  }

  // The interior's early tasks, then the others.
  std::size_t EarlyTasks() const { return early_row_tasks * interior_columns; }
  std::size_t OtherTasks() const { return (column_strip_tasks - early_row_tasks) * interior_columns; }
  // Early task t: down the early row tasks of one column, then the next.
  InteriorTask EarlyTask(std::size_t t) const {
    return Interior(early_row_first + t % early_row_tasks, t / early_row_tasks);
  }
  // Other task t: down the other row tasks of one stretch of columns, then
  // of the next, so that a member's run covers about the same cells in
  // every block; neighbouring tasks share their columns, and with them the
  // recorded pivot rows they read.
  InteriorTask OtherTask(std::size_t t) const {
    const std::size_t other_rows = column_strip_tasks - early_row_tasks;
    const std::size_t rows = t % other_rows;
    return Interior(rows < early_row_first ? rows : rows + early_row_tasks, t / other_rows);
  }

  // The interior task of row task `row_task` and column `column` of the
  // interior's tasks.
  InteriorTask Interior(std::size_t row_task, std::size_t column) const {
    InteriorTask task;
    task.row_task = row_task;
    task.rows = ColumnStripTask(row_task);
    const std::size_t column_begin = column * strips_per_column * column_groups;
    task.columns = {column_begin, Least(column_begin + strips_per_column * column_groups, column_group_count)};
    const std::size_t first_row_strip = column_strip_tasks + column * strips_per_column;
    task.row_strip_tasks = {first_row_strip, Least(first_row_strip + strips_per_column, StripTasks())};
    return task;
  }
};

// The tasks of the block laid out by `rows` and `columns` (the block's
// pivots are rows.first .. rows.first + rows.size - 1 of rows.n), for
// kernels of tiles of tile_rows by tile_columns whose tasks aim at `sizes`
// (a team's tasks at least sizes.tasks_per_member per member, with fewer
// rows where needed), and a team of `members`.
// The early tasks exist only on a team, and only before a block of the same
// size: one of another size lays out the records of the pivot columns
// otherwise, over rows this block's tasks still read.
BlockPlan PlanBlock(const GroupLayout& rows, const GroupLayout& columns, std::size_t tile_rows,
                    std::size_t tile_columns, const BlockingSizes& sizes, unsigned members);

}  // namespace centro
