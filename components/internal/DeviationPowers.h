#pragma once
// The second, third and fourth powers of one deviation, bit for bit as
// raiseTo(2, d), raiseTo(3, d) and raiseTo(4, d) give them, at a fraction of
// the cost: the moments pass needs all three for every value, and each
// raiseTo costs a logarithm and an exponential in extended precision.
//
// The powers are formed by extended multiplication, which is closer to the
// exact power than e^(n ln|d|) is. Both are within a small bound of the
// exact value, so both round to the same double unless the exact power lies
// near the midpoint between two doubles; the check below proves it does not
// and otherwise falls back to raiseTo itself. The fallback is taken for
// roughly one value in a few hundred.

#include "toolkit/KesTools.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kes::detail {

struct TDeviationPowers {
  double P2, P3, P4;
};

// True when every value within a relative distance Tol of A (> 0, a
// product of doubles well inside the normal range) rounds to the same
// double as A does: A's distance to the nearest rounding midpoint exceeds
// A * Tol. A - d is exact, since d is A rounded to fewer bits.
inline bool RoundsSafely(long double A, long double Tol) {
  const double d = static_cast<double>(A);
  const long double err = A - static_cast<long double>(d);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
  const std::uint64_t exponent = bits >> 52;  // A > 0: no sign bit
  // Half an ulp of d is 2^(exponent - 1076); below a power of two the next
  // double down is half as far.
  const bool belowPowerOfTwo = (bits & 0xFFFFFFFFFFFFFull) == 0 && err < 0;
  const double halfUlp = std::bit_cast<double>((exponent - (belowPowerOfTwo ? 54 : 53)) << 52);
  return std::fabs(err) + A * Tol < halfUlp;
}

inline TDeviationPowers DeviationPowers(double D) {
  const int e = D != 0 && std::isfinite(D) ? std::ilogb(D) : 0;
  if (D == 0 || !std::isfinite(D) || e < -240 || e > 240)
    return {raiseTo(2, D), raiseTo(3, D), raiseTo(4, D)};
  const long double x = std::fabs(static_cast<long double>(D));
  const long double x2 = x * x;
  const long double x3 = x2 * x;
  const long double x4 = x2 * x2;
  // Relative distance between these products and e^(n ln x) in extended, in
  // units of 2^-63: ln x within an ulp (|ln x| units), n times it and the
  // rounding of that product (1.5 n |ln x|), the exponential within an ulp
  // (1), three roundings of the products (1.5); then twice that for
  // headroom. |ln x| <= (|e| + 1) ln 2 for x in [2^e, 2^(e+1)).
  const long double lnBound = (std::abs(e) + 1) * 0.6931471805599453L;
  const long double unit = 1.0842021724855044340e-19L;  // 2^-63
  auto tol = [&](int n) { return (3 * n * lnBound + 5) * unit; };
  const double sign = D < 0 ? -1.0 : 1.0;
  TDeviationPowers p;
  p.P2 = RoundsSafely(x2, tol(2)) ? static_cast<double>(x2) : raiseTo(2, D);
  p.P3 = RoundsSafely(x3, tol(3)) ? sign * static_cast<double>(x3) : raiseTo(3, D);
  p.P4 = RoundsSafely(x4, tol(4)) ? static_cast<double>(x4) : raiseTo(4, D);
  return p;
}

} // namespace kes::detail
