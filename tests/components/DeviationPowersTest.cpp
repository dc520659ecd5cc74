// The moments pass forms powers by multiplication with a rounding check;
// they must equal raiseTo's exactly, on values of every magnitude.

#include "components/internal/DeviationPowers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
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

// The tolerances kept for a sixteenth of a binade are never tighter than
// those worked out from the bound on |ln x| of each value in it, at either
// end of the sixteenth and in between.
TEST(DeviationPowers, TolerancesCoverEveryValueOfTheirRange) {
  constexpr double ln2 = 0.6931471805599453;
  const auto ulpUnits = [](double V) {
    const auto exponent = std::bit_cast<std::uint64_t>(V) >> 52 & 0x7FF;
    return exponent == 0 ? 0.0 : std::bit_cast<double>(exponent << 52);
  };
  const auto expectCovered = [&](double x) {
    const int e = std::ilogb(x);
    const double frac = x / std::ldexp(1.0, e) - 1;
    const double lnBound = e >= 0 ? e * ln2 + frac : -e * ln2 - frac / (1 + frac);
    const double lnCeiling = lnBound * (1 + 0x1p-40);
    const double lnUlp = ulpUnits(lnCeiling);
    const auto tol = [&](int n) {
      return (1.25 * (n * lnUlp + (n == 3 ? 0.5 * ulpUnits(3 * lnCeiling) : 0) + 1)) * 0x1p-63;
    };
    const TTolerances& kept = ToleranceOf(x);
    ASSERT_GE(kept.P2, tol(2)) << x;
    ASSERT_GE(kept.P3, tol(3)) << x;
    ASSERT_GE(kept.P4, tol(4)) << x;
  };
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> within(0.0, 1.0);
  for (int e = -240; e <= 240; ++e)
    for (int j = 0; j < 16; ++j) {
      const double first = std::ldexp(1 + j / 16.0, e);
      const double next = std::ldexp(1 + (j + 1) / 16.0, e);
      expectCovered(first);
      expectCovered(std::nextafter(next, 0.0));
      expectCovered(first + (next - first) * within(rng));
    }
}

// A power that does not fit a double is the overflow of raiseTo.
TEST(DeviationPowers, OverflowIsRaised) { EXPECT_THROW(DeviationPowers(1e100), EOverflow); }

} // namespace
} // namespace kes::detail
