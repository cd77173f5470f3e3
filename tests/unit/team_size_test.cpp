// The size of a team for a matrix and a number of processors: one member
// while threads would cost more than they save, then one per share of the
// work, never more than the processors or kMaxTeamSize, never fewer than 1.
#include <gtest/gtest.h>

#include <cstddef>

#include "compute/team/team_size.h"
#include "compute/team/worker_team.h"

namespace {

using centro::PassOrder;
using centro::TeamSizeFor;

struct Case {
  PassOrder order;
  std::size_t n;
  unsigned processors;
  unsigned members;
};

// One pass: a member per 2^21 cells. All passes: a member per 2^26 cell
// updates (n^3), and every processor from n = 4096 on.
constexpr Case kCases[] = {
    {PassOrder::kOnePass, 0, 8, 1},
    {PassOrder::kOnePass, 1, 8, 1},
    {PassOrder::kOnePass, 1448, 8, 1},  // 2,096,704 cells: just under one share
    {PassOrder::kOnePass, 2048, 8, 2},  // two shares exactly
    {PassOrder::kOnePass, 2897, 8, 4},  // 8,392,609 cells: just over four
    {PassOrder::kOnePass, 2048, 1, 1},
    {PassOrder::kOnePass, 20000, 7, 7},
    {PassOrder::kOnePass, 20000, 0, 1},  // no processor told: the caller alone
    {PassOrder::kOnePass, 100000, 1000, centro::kMaxTeamSize},
    {PassOrder::kAllPasses, 0, 8, 1},
    {PassOrder::kAllPasses, 300, 8, 1},
    {PassOrder::kAllPasses, 406, 8, 1},  // 66,923,416 updates: under one share
    {PassOrder::kAllPasses, 512, 8, 2},  // two shares exactly
    {PassOrder::kAllPasses, 600, 8, 3},
    {PassOrder::kAllPasses, 600, 2, 2},
    {PassOrder::kAllPasses, 4095, 1000, centro::kMaxTeamSize},  // 1023 shares
    {PassOrder::kAllPasses, 4095, 15, 15},
    {PassOrder::kAllPasses, 4096, 15, 15},
    {PassOrder::kAllPasses, 4096, 1000, centro::kMaxTeamSize},
    {PassOrder::kAllPasses, 1u << 20, 3, 3},  // n^3 would overflow
    {PassOrder::kAllPasses, 1u << 20, 0, 1},
};

TEST(TeamSize, FollowsTheWorkTheProcessorsAndTheLargestTeam) {
  for (const Case& c : kCases) {
    EXPECT_EQ(TeamSizeFor(c.order, c.n, c.processors), c.members)
        << (c.order == PassOrder::kOnePass ? "one pass" : "all passes") << ", n = " << c.n << ", "
        << c.processors << " processors";
  }
}

}  // namespace
