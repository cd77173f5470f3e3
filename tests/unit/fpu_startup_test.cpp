// The floating-point mode that StartUp leaves behind, whatever mode the
// process was in before. Windows' convention is a 53-bit significand; the
// cost arithmetic needs the 64-bit one, rounded to nearest.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/platform.h"
#include "arithmetic/x87_control.h"

namespace {

// Built where the x87 unit carries out the extended arithmetic; a build of
// the software implementation sets no floating-point mode.
#if defined(CENTRO_EXTENDED_X87)

using centro::x87::ControlWord;

// Precision control (bits 8-9) 10: a 53-bit significand; rounding control
// (bits 10-11) 11: toward zero; the invalid-operation exception (bit 0)
// unmasked.
constexpr unsigned short kDoubleTowardZero = 0x0E7E;

// Volatile operands keep the compiler from folding the sums at build time.
long double Sum(long double a, long double b) {
  volatile long double x = a;
  volatile long double y = b;
  volatile long double sum = x + y;
  return sum;
}

class FloatingPointStartUp : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ControlWord(); }
  void TearDown() override { centro::x87::LoadControlWord(saved_); }

 private:
  unsigned short saved_ = 0;
};

TEST_F(FloatingPointStartUp, GivesSixtyFourBitSignificandRoundedToNearest) {
  const long double tiny = std::ldexp(1.0L, -60);
  centro::x87::LoadControlWord(kDoubleTowardZero);
  // The starting mode really is the narrow one: 2^-60 is lost next to 1.
  ASSERT_EQ(Sum(1.0L, tiny), 1.0L);

  platform::StartUp();

  EXPECT_NE(Sum(1.0L, tiny), 1.0L);
  EXPECT_EQ(Sum(1.0L, tiny) - 1.0L, tiny);
  // 1 + 0.75 ulp of the 64-bit significand: to nearest gives 1 + 1 ulp,
  // toward zero would give 1.
  const long double ulp = std::ldexp(1.0L, -63);
  EXPECT_EQ(Sum(1.0L, 0.75L * ulp), 1.0L + ulp);
  // Exactly half an ulp above 1: the tie goes to the even neighbour, 1.
  EXPECT_EQ(Sum(1.0L, 0.5L * ulp), 1.0L);
  // 1 + 1.5 ulp: a tie between 1 + ulp and 1 + 2 ulp goes to the even one.
  EXPECT_EQ(Sum(1.0L, 1.5L * ulp), 1.0L + 2.0L * ulp);
  // Below zero, to nearest and toward zero differ as well.
  EXPECT_EQ(Sum(-1.0L, -0.75L * ulp), -1.0L - ulp);
}

TEST_F(FloatingPointStartUp, MasksEveryException) {
  centro::x87::LoadControlWord(kDoubleTowardZero);
  platform::StartUp();
  // Bits 0-5 are the masks of invalid, denormal, divide-by-zero, overflow,
  // underflow and precision; with all of them set an invalid operation gives
  // a NaN instead of a trap.
  EXPECT_EQ(ControlWord() & 0x3F, 0x3F);
  volatile long double zero = 0.0L;
  EXPECT_TRUE(std::isnan(static_cast<long double>(zero / zero)));
  volatile long double huge = std::ldexp(1.0L, 16000);
  EXPECT_TRUE(std::isinf(static_cast<long double>(huge * huge)));
}

#endif

}  // namespace
