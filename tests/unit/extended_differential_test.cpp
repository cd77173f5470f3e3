// The software implementation of the extended type (with the compiler's
// 128-bit integers where it has them) against the x87 unit, bit for bit:
// support/extended_differential.h says on which cases. 10^6 cases per
// operation; CENTRO_EXTENDED_CASES=100000000 gives the long run.
#include "support/extended_differential.h"

#if defined(__x86_64__)

namespace {

#if defined(__SIZEOF_INT128__)
static_assert(CENTRO_EXTENDED_WIDE_PRODUCTS == 1, "the 128-bit form must be the one built here");
#endif

TEST(ExtendedAgainstX87, Multiply) { CheckMultiply(CasesPerOperation()); }
TEST(ExtendedAgainstX87, Divide) { CheckDivide(CasesPerOperation()); }
TEST(ExtendedAgainstX87, Add) { CheckAdd(CasesPerOperation()); }
TEST(ExtendedAgainstX87, TimesTenPlusDigit) { CheckTimesTenPlusDigit(CasesPerOperation()); }
TEST(ExtendedAgainstX87, ConversionsAndNegation) { CheckConversions(CasesPerOperation()); }
TEST(ExtendedAgainstX87, AddTwiceRounded) { CheckAddTwiceRounded(CasesPerOperation()); }
TEST(ExtendedAgainstX87, Comparisons) { CheckComparisons(CasesPerOperation()); }
TEST(ExtendedAgainstX87, FromPartsAndThePowersOfTen) { CheckFromParts(CasesPerOperation()); }
TEST(ExtendedAgainstX87, WholeTokensThroughTheReader) { CheckTokens(CasesPerOperation()); }

}  // namespace

#endif
