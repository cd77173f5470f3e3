// The software implementation of the extended type in its portable form
// (64-bit halves for the products and quotients of significands, as on a
// compiler without 128-bit integers) against the x87 unit, bit for bit, on
// the same cases as extended_differential_test.cpp.
#define CENTRO_EXTENDED_PORTABLE_PRODUCTS 1
#include "support/extended_differential.h"

#if defined(__x86_64__)

namespace {

static_assert(CENTRO_EXTENDED_WIDE_PRODUCTS == 0, "the portable form must be the one built here");

TEST(PortableExtendedAgainstX87, Multiply) { CheckMultiply(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, Divide) { CheckDivide(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, Add) { CheckAdd(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, TimesTenPlusDigit) { CheckTimesTenPlusDigit(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, ConversionsAndNegation) { CheckConversions(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, AddTwiceRounded) { CheckAddTwiceRounded(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, Comparisons) { CheckComparisons(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, FromPartsAndThePowersOfTen) { CheckFromParts(CasesPerOperation()); }
TEST(PortableExtendedAgainstX87, WholeTokensThroughTheReader) { CheckTokens(CasesPerOperation()); }

}  // namespace

#endif
