#pragma once
// The second, third and fourth powers of one deviation, bit for bit as
// raiseTo(2, d), raiseTo(3, d) and raiseTo(4, d) give them, at a fraction of
// the cost: the moments pass needs all three for every value, and each
// raiseTo costs a logarithm and an exponential in extended precision.
//
// The powers are formed as exact products. e^(n ln|d|) in extended
// precision lies within a small bound of the exact power, so both round to
// the same double unless the exact power lies near the midpoint between two
// doubles; the check below proves it does not, and otherwise falls back to
// raiseTo itself. On data of a few hundred in size, about one value in
// thirteen takes the fallback for one of its powers.

#include <kestrel/toolkit/KesRoutines.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kes::detail {

struct TDeviationPowers {
  double P2, P3, P4;
};

// Exact products of doubles as an unevaluated sum Hi + Lo: Dekker's
// algorithm with Veltkamp's split in plain double arithmetic, or a fused
// multiply-add where the processor has one. (The build keeps the compiler
// from fusing operations itself, which would break the split.)
struct TDoubleDouble {
  double Hi, Lo;
};

inline TDoubleDouble Split(double A) {
  const double c = 134217729.0 * A; // 2^27 + 1
  const double hi = c - (c - A);
  return {hi, A - hi};
}

inline TDoubleDouble TwoProduct(double A, double B) {
  const double p = A * B;
  const TDoubleDouble a = Split(A), b = Split(B);
  return {p, ((a.Hi * b.Hi - p) + a.Hi * b.Lo + a.Lo * b.Hi) + a.Lo * b.Lo};
}

// The same with a fused multiply-add, on processors that have one.
__attribute__((target("fma"))) inline TDoubleDouble TwoProductFma(double A, double B) {
  const double p = A * B;
  return {p, __builtin_fma(A, B, -p)};
}

// The double nearest Hi + Lo (|Lo| about an ulp of Hi or less, Hi > 0 well
// inside the normal range), or 0 when some value within a relative
// distance Tol of it might round to another double.
inline double RoundSafely(TDoubleDouble V, double Tol) {
  const double r = V.Hi + V.Lo;
  const double err = V.Lo - (r - V.Hi); // V - r, exactly enough
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(r);
  // Half an ulp of r is 2^(exponent - 1076); below a power of two the next
  // double down is half as far.
  const bool belowPowerOfTwo = (bits & 0xFFFFFFFFFFFFFull) == 0 && err < 0;
  const double halfUlp = std::bit_cast<double>(((bits >> 52) - (belowPowerOfTwo ? 54 : 53)) << 52);
  return std::fabs(err) + r * Tol < halfUlp ? r : 0;
}

// How far the exact second, third and fourth powers of an x = m 2^E may
// lie from what raiseTo computes, relative to them: one set for each
// exponent E in -240..240 and each sixteenth J of the mantissa's range
// (m in [1 + J/16, 1 + (J + 1)/16)), for the largest bound on |ln x| there,
// which bounds those of every x in it.
struct TTolerances {
  double P2, P3, P4;
};

inline TTolerances TolerancesFor(int E, int J) {
  // Relative distance between the sums below (within 2^-100 of the exact
  // powers) and e^(n ln x) in extended, in units of 2^-63: ln x within an
  // ulp of it, n times that, the rounding of the product n l, the
  // exponential within an ulp (1); a quarter more for headroom. With
  // x = m 2^E: ln m <= m - 1 and ln m >= (m - 1)/m bound |ln x| from above,
  // the first by E ln 2 + (J + 1)/16, the second by E ln 2 - t/(1 + t) for
  // t = J/16 (as they are computed, each bound is monotone in m).
  constexpr double ln2 = 0.6931471805599453;
  const double t = J / 16.0;
  const double lnBound = E >= 0 ? E * ln2 + (J + 1) / 16.0 : -E * ln2 - t / (1 + t);
  constexpr double unit = 0x1p-63;
  // An ulp of ln x (as a long double) is at most the ulp of a bound on it,
  // nudged up past the rounding of that bound: the power of two at or below
  // it, times 2^-63. The product n l is exact for n = 2 and 4 (a power of
  // two) and within half an ulp of 3 l for n = 3.
  const auto ulpUnits = [](double V) {
    const auto exponent = std::bit_cast<std::uint64_t>(V) >> 52 & 0x7FF;
    return exponent == 0 ? 0.0 : std::bit_cast<double>(exponent << 52);
  };
  const double lnCeiling = lnBound * (1 + 0x1p-40);
  const double lnUlp = ulpUnits(lnCeiling);
  auto tol = [&](int n) {
    return (1.25 * (n * lnUlp + (n == 3 ? 0.5 * ulpUnits(3 * lnCeiling) : 0) + 1)) * unit;
  };
  return {tol(2), tol(3), tol(4)};
}

// The tolerances of a positive normal X with an exponent in -240..240, by
// its exponent and the first four bits of its mantissa.
inline const TTolerances& ToleranceOf(double X) {
  constexpr int kFirst = (1023 - 240) << 4;
  static const auto table = [] {
    std::array<TTolerances, 481 * 16> t{};
    for (int e = -240; e <= 240; ++e)
      for (int j = 0; j < 16; ++j)
        t[static_cast<std::size_t>((e + 240) * 16 + j)] = TolerancesFor(e, j);
    return t;
  }();
  return table[(std::bit_cast<std::uint64_t>(X) >> 48) - kFirst];
}

template <TDoubleDouble (*Product)(double, double)>
inline TDeviationPowers DeviationPowersWith(double D) {
  // The exponent from the bits, as ilogb gives it for a normal D; zero,
  // subnormals, infinities and NaN all fall outside the range below.
  const int e = static_cast<int>((std::bit_cast<std::uint64_t>(D) >> 52) & 0x7FF) - 1023;
  if (e < -240 || e > 240) return {raiseTo(2, D), raiseTo(3, D), raiseTo(4, D)};
  const double x = std::fabs(D);
  const TDoubleDouble x2 = Product(x, x);
  const TDoubleDouble c = Product(x2.Hi, x);
  const TDoubleDouble x3{c.Hi, c.Lo + x2.Lo * x};
  const TDoubleDouble f = Product(x2.Hi, x2.Hi);
  const TDoubleDouble x4{f.Hi, f.Lo + 2 * x2.Hi * x2.Lo};
  const TTolerances& tol = ToleranceOf(x);
  TDeviationPowers p;
  const double r2 = RoundSafely(x2, tol.P2);
  const double r3 = RoundSafely(x3, tol.P3);
  const double r4 = RoundSafely(x4, tol.P4);
  if (r2 != 0 && r3 != 0 && r4 != 0) [[likely]]
    return {r2, D < 0 ? -r3 : r3, r4};
  // raiseTo's own steps, with the logarithm that all its powers share taken
  // once.
  const long double l = std::log(std::fabs(static_cast<long double>(D)));
  const auto power = [&](int n) {
    const long double q = FExp(static_cast<long double>(n) * l);
    return StoreDouble(even(n) ? q : static_cast<long double>(sgn(D)) * q);
  };
  p.P2 = r2 != 0 ? r2 : power(2);
  p.P3 = r3 != 0 ? (D < 0 ? -r3 : r3) : power(3);
  p.P4 = r4 != 0 ? r4 : power(4);
  return p;
}


// Flattened: the products can only be inlined into code built for the fused
// multiply-add, and a call to each costs more than the product.
__attribute__((target("fma"), flatten)) inline TDeviationPowers DeviationPowersFma(double D) {
  return DeviationPowersWith<TwoProductFma>(D);
}

inline TDeviationPowers DeviationPowers(double D) {
  static const bool fma = __builtin_cpu_supports("fma");
  return fma ? DeviationPowersFma(D) : DeviationPowersWith<TwoProduct>(D);
}

} // namespace kes::detail
