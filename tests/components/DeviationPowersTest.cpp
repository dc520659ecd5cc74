// The moments pass forms powers by multiplication with a rounding check;
// they must equal raiseTo's exactly, on values of every magnitude.

#include "components/internal/DeviationPowers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kes::detail {
namespace {

void ExpectSame(double d) {
  try {
    raiseTo(2, d), raiseTo(3, d), raiseTo(4, d);
  } catch (const EOverflow&) {
    ASSERT_THROW(DeviationPowers(d), EOverflow) << d;
    return;
  }
  // Both ways of forming the exact products, whichever this processor uses.
  for (const TDeviationPowers& p : {DeviationPowers(d), DeviationPowersWith<TwoProduct>(d)}) {
    ASSERT_EQ(p.P2, raiseTo(2, d)) << d;
    ASSERT_EQ(p.P3, raiseTo(3, d)) << d;
    ASSERT_EQ(p.P4, raiseTo(4, d)) << d;
  }
}

TEST(DeviationPowers, EqualRaiseToBitForBit) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 200000; ++i) {
    const double m = mantissa(rng) * (rng() % 2 ? 1 : -1);
    ExpectSame(std::ldexp(m, i % 4 == 0 ? exponent(rng) : exponent(rng) / 30));
  }
  // Deviations as the passes meet them: decimal data less a mean.
  for (int i = -2000; i <= 2000; ++i) {
    ExpectSame(i / 10.0 - 0.05);
    ExpectSame(i);
  }
  ExpectSame(0.0);
  ExpectSame(-0.0);
  ExpectSame(1e-320);
  ExpectSame(1e300);
}

// A power that does not fit a double is the overflow of raiseTo.
TEST(DeviationPowers, OverflowIsRaised) { EXPECT_THROW(DeviationPowers(1e100), EOverflow); }

} // namespace
} // namespace kes::detail
