// The moments runner's three sums, added side by side where the processor
// has wide vectors, give what AddToDouble gives one addition at a time, bit
// for bit, and fail at the same value with the same error: on sums that land near midpoints
// between doubles, on powers of two, below and past the range where
// AddToDouble goes the long double way, and on overflow.

#include "components/internal/MomentsRunner.h"

#include <kestrel/platform/rtl/FloatMath.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kes::detail {
namespace {

struct TSummed {
  std::uint64_t Sums[3];
  std::size_t Done;
  std::string Error;
  bool operator==(const TSummed&) const = default;
};

template <class F> TSummed Sum(F Add, const std::vector<double>& P, const double (&Start)[3]) {
  double sums[3] = {Start[0], Start[1], Start[2]};
  TSummed r{};
  try {
    Add(sums, P.data(), P.size() / 3 - 1, r.Done);
  } catch (const Exception& e) {
    r.Error = e.Message();
  }
  // After a failure the sums are never read.
  if (r.Error.empty())
    for (int i = 0; i < 3; ++i) r.Sums[i] = std::bit_cast<std::uint64_t>(sums[i]);
  return r;
}

// AddToDouble one addition at a time.
void Plain(double (&Sums)[3], const double* P, std::size_t N, std::size_t& Done) {
  for (Done = 0; Done < N; ++Done)
    for (int k = 0; k < 3; ++k) Sums[k] = AddToDouble(Sums[k], P[3 * Done + k]);
}

double NearMidpoint(std::mt19937_64& G, double S) {
  const double ulp = std::nextafter(std::fabs(S), INFINITY) - std::fabs(S);
  const double off = std::ldexp(double(int(G() % 3) - 1), -int(8 + G() % 40));
  return ulp * (0.5 + off) * (G() % 3 ? 1 : -1) + (G() % 4 ? 0 : ulp * double(G() % 8));
}

TEST(AddPowers, SideBySideGivesEachSumOfAddToDouble) {
  std::mt19937_64 g(7);
  auto uniform = [&](double A, double B) {
    return std::uniform_real_distribution<double>(A, B)(g);
  };
  struct Case {
    const char* Name;
    double Start;
    std::function<double(double Sum)> Next; // the next power, given the sum so far
  };
  const Case cases[] = {
      {"random magnitudes", 0,
       [&](double) { return std::ldexp(uniform(-1, 1), int(g() % 80) - 40); }},
      // Half an ulp of the sum, give or take a little: the sum lands on or
      // near a midpoint, where rounding through long double may differ.
      {"near midpoints", 1, [&](double s) { return NearMidpoint(g, s); }},
      {"near midpoints of tiny sums", 0x1p-990, [&](double s) { return NearMidpoint(g, s); }},
      {"at powers of two", 1,
       [&](double s) {
         const double to = std::exp2(std::ceil(std::log2(std::fabs(s)) + (g() % 2)));
         return (to - std::fabs(s)) * (1 + std::ldexp(double(int(g() % 5) - 2), -52));
       }},
      {"tiny sums", 0, [&](double) { return std::ldexp(uniform(-1, 1), -1000 + int(g() % 100)); }},
      {"toward overflow", 1e307, [&](double) { return uniform(0, 2e306); }},
  };
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int trial = 0; trial < 20; ++trial) {
      // The sums the powers are chosen by: AddToDouble's own.
      std::vector<double> p;
      double sums[3] = {c.Start, -c.Start, c.Start};
      const double start[3] = {sums[0], sums[1], sums[2]};
      for (int i = 0; i < 300; ++i)
        for (double& s : sums) {
          p.push_back(c.Next(s));
          s = std::isfinite(s + p.back()) ? s + p.back() : s;
        }
      p.push_back(0); // the one read past the last
      const TSummed expected = Sum(Plain, p, start);
      EXPECT_EQ(Sum(AddPowers, p, start), expected);
      if (avx2) {
        EXPECT_EQ(Sum(AddPowersAvx2, p, start), expected);
      }
    }
  }
}

} // namespace
} // namespace kes::detail
