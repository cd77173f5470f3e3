// The cost prompt, moved on cell by cell, against the text formatted afresh
// for every cell, across every change in the number of digits.
#include "output/cost_prompt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using centro::CostPrompt;

std::string Formatted(std::uint64_t row, std::uint64_t column) {
  return " Costo[" + std::to_string(row) + "," + std::to_string(column) + "] : ";
}

TEST(CostPrompt, StartsAtTheFirstCell) {
  EXPECT_EQ(CostPrompt().Text(), " Costo[1,1] : ");
  EXPECT_EQ(CostPrompt(2, 3).Text(), " Costo[2,3] : ");
  EXPECT_EQ(CostPrompt(4294967295u, 4294967295u).Text(), Formatted(4294967295u, 4294967295u));
}

TEST(CostPrompt, EveryCellOfTheMatrixEntryInOrder) {
  // As the matrix entry moves it: along each row, then to the next row.
  for (std::uint64_t n : {1, 2, 9, 10, 11, 99, 100, 101, 1000}) {
    CostPrompt prompt;
    for (std::uint64_t i = 1; i <= n; ++i) {
      for (std::uint64_t j = 1; j <= n; ++j) {
        ASSERT_EQ(prompt.Text(), Formatted(i, j)) << "N = " << n;
        prompt.NextColumn();
      }
      prompt.NextRow();
    }
  }
}

TEST(CostPrompt, ColumnsAcrossEveryLengthUpToSevenDigits) {
  CostPrompt prompt(37, 1);
  for (std::uint64_t column = 1; column <= 1000001; ++column) {
    ASSERT_EQ(prompt.Text(), Formatted(37, column));
    prompt.NextColumn();
  }
}

TEST(CostPrompt, RowsAcrossEveryLengthUpToSevenDigits) {
  CostPrompt prompt(1, 12345);
  ASSERT_EQ(prompt.Text(), Formatted(1, 12345));
  for (std::uint64_t row = 2; row <= 1000001; ++row) {
    prompt.NextColumn();
    prompt.NextRow();
    ASSERT_EQ(prompt.Text(), Formatted(row, 1));
    prompt.NextColumn();
    ASSERT_EQ(prompt.Text(), Formatted(row, 2));
  }
}

TEST(CostPrompt, TheLongestNumbers) {
  // From nine digits to ten, past the largest node count, and up to ten
  // digits in both numbers at once.
  for (std::uint32_t start : {999999990u, 2147483640u, 4294967280u}) {
    CostPrompt columns(4294967295u, start);
    CostPrompt rows(start, 4294967295u);
    ASSERT_EQ(rows.Text(), Formatted(start, 4294967295u));
    for (std::uint64_t k = start; k < std::uint64_t{start} + 30; ++k) {
      ASSERT_EQ(columns.Text(), Formatted(4294967295u, k));
      columns.NextColumn();
      if (k > start) {
        ASSERT_EQ(rows.Text(), Formatted(k, 1));
      }
      rows.NextRow();
    }
  }
}

}  // namespace
