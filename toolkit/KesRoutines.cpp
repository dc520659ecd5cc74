#include <kestrel/toolkit/KesRoutines.h>

#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/db/Fields.h>
#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Dialogs.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace kes {

// ---------------------------------------------------------------------------
// Helpers

std::int64_t percentage(double x) {
  // 100 * x needs at most 60 significant bits, so the long double product is
  // exact and the truncation sees the true value, not a rounded one.
  const long double p = 100.0L * static_cast<long double>(x);
  // Converting a NaN or an out-of-range value is undefined; the bounds are
  // -2^63 (inclusive) and 2^63 (exclusive), both exact in long double.
  if (!(p >= -9223372036854775808.0L && p < 9223372036854775808.0L)) RaiseInvalidOp();
  return static_cast<std::int64_t>(p);
}

bool NumericField(const TField* field) {
  if (field == nullptr) return false;
  return dynamic_cast<const TFloatField*>(field) != nullptr ||
      dynamic_cast<const TIntegerField*>(field) != nullptr ||
      dynamic_cast<const TSmallintField*>(field) != nullptr ||
      dynamic_cast<const TWordField*>(field) != nullptr ||
      dynamic_cast<const TCurrencyField*>(field) != nullptr;
}

std::string deleteStr(std::string s, int index, int count) {
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return s;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
  return s;
}

std::string ParseMessage(const TStringList& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\n\r";
  }
  return text;
}

// ---------------------------------------------------------------------------
// Sorting

void quickSort(double* a, int lo, int hi) {
  if (hi <= lo) return;
  const auto at = [a](int p) -> double& { return a[p - 1]; };
  const double pivot = at(hi);
  int i = lo - 1;
  int j = hi;
  double t;
  for (;;) {
    // Each scan tests its bound before it compares: the left scan stops at
    // hi, where the pivot lies, and the right one never looks at lo, so
    // neither leaves lo..hi and no sentinel is needed. Both stop on keys
    // equal to the pivot, which splits runs of equal values near the middle.
    do {
      ++i;
    } while (i != hi && at(i) < pivot);
    do {
      --j;
    } while (j != lo && at(j) > pivot);
    t = at(i);
    at(i) = at(j);
    at(j) = t;
    if (!(i < j)) break;
  }
  // Undo the last exchange and put the pivot in place.
  at(j) = at(i);
  at(i) = at(hi);
  at(hi) = t;
  // Input already in order splits off one element per level, so the depth
  // reaches n (10,000 for the value store); a frame holds only the bounds,
  // the pivot and one saved value.
  quickSort(a, lo, i - 1);
  quickSort(a, i + 1, hi);
}

void sortDataset(const double* source, double* target, int n) {
  // The median of a failed load passes -1, which sorts nothing, like 0 and 1.
  assert(n <= kValueStoreSize && "sortDataset: n above 10000");
  std::memcpy(target, source, sizeof(double) * kValueStoreSize);
  if (n <= 1) return;
  // Values in ascending order are one sequence, whoever sorts them, unless
  // two differ that compare equal: -0 and +0, whose order is the partition
  // exchange's own (and a NaN, which orders nothing). Without such a pair
  // a sort with no bad case gives the same bits; a column already in order
  // would cost the partition exchange n levels of n comparisons.
  bool negativeZero = false, positiveZero = false, unordered = false;
  for (int p = 0; p < n; ++p) {
    const double v = target[p];
    if (v == 0) (std::signbit(v) ? negativeZero : positiveZero) = true;
    unordered = unordered || std::isnan(v);
  }
  if (unordered || (negativeZero && positiveZero))
    quickSort(target, 1, n);
  else
    std::sort(target, target + n);
}

// ---------------------------------------------------------------------------
// Random deviates

namespace {

detail::TRandomState gRandom{};

constexpr std::int32_t kM1 = 259200, kA1 = 7141, kC1 = 54773;
constexpr std::int32_t kM2 = 134456, kA2 = 8121, kC2 = 28411;
constexpr std::int32_t kM3 = 243000, kA3 = 4561, kC3 = 51349;

// The generators are 32-bit signed arithmetic. For seeds from -2147428874 up
// every intermediate fits, but a lower seed makes 54773 - seed overflow. So
// the arithmetic is done in uint32_t, which wraps modulo 2^32, and converted
// back to int32_t (modular since C++20): two's-complement wrap-around, never
// signed overflow. The remainder is then taken on the signed value, truncated
// toward zero, so a wrapped state can come out negative.
std::int32_t Wrap(std::uint32_t v) noexcept { return static_cast<std::int32_t>(v); }

std::int32_t Advance(std::int32_t s, std::int32_t a, std::int32_t c, std::int32_t m) noexcept {
  return Wrap(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(s) +
              static_cast<std::uint32_t>(c)) %
      m;
}

// The two factors are the decimal constants themselves, close to but not
// equal to 1/134456 and 1/259200, which is why an entry can slightly
// exceed 1.
double Entry(std::int32_t s1, std::int32_t s2) noexcept {
  return static_cast<double>(
      (static_cast<long double>(s1) + static_cast<long double>(s2) * 7.4373773e-6L) *
      3.8580247e-6L);
}

void Seed(int seed) noexcept {
  detail::TRandomState& r = gRandom;
  r.ranState1 = Wrap(static_cast<std::uint32_t>(kC1) - static_cast<std::uint32_t>(seed)) % kM1;
  r.ranState1 = Advance(r.ranState1, kA1, kC1, kM1);
  r.ranState2 = r.ranState1 % kM2;
  r.ranState1 = Advance(r.ranState1, kA1, kC1, kM1);
  r.ranState3 = r.ranState1 % kM3;
  for (int k = 1; k <= 97; ++k) {
    r.ranState1 = Advance(r.ranState1, kA1, kC1, kM1);
    r.ranState2 = Advance(r.ranState2, kA2, kC2, kM2);
    r.ranTable[k] = Entry(r.ranState1, r.ranState2);
  }
}

} // namespace

double ran1(int& seed) {
  detail::TRandomState& r = gRandom;
  if (seed < 0) {
    Seed(seed);
    seed = 1;
  }
  r.ranState1 = Advance(r.ranState1, kA1, kC1, kM1);
  r.ranState2 = Advance(r.ranState2, kA2, kC2, kM2);
  r.ranState3 = Advance(r.ranState3, kA3, kC3, kM3);
  // |ranState3| < 243000, so the product fits; only a negative state can
  // give a slot of 0 or below.
  const std::int32_t k = 1 + (97 * r.ranState3) / kM3;
  if (k > 97 || k < 1) MessageDlg("Problem with ran1 generator.", TMsgDlgType::mtError, mbOK);
  // For such a slot the table's range check raises ERangeError here, before
  // anything is read or written.
  const double result = 10.0 * r.ranTable[k];
  r.ranTable[k] = Entry(r.ranState1, r.ranState2);
  return result;
}

double expdev(int seed) {
  int local = seed;
  double u;
  do {
    u = ran1(local);
  } while (!(u > 0.0 && u < 1.0));
  return static_cast<double>(-std::log(static_cast<long double>(u)));
}

double gasdev(int seed) {
  detail::TRandomState& r = gRandom;
  if (r.gliset != 0) {
    r.gliset = 0;
    return r.spareGauss;
  }
  int local = seed;
  double x1, x2, rr;
  do {
    const double u1 = ran1(local);
    const double u2 = ran1(local);
    x1 = static_cast<double>(2.0L * u1 - 1.0L);
    x2 = static_cast<double>(2.0L * u2 - 1.0L);
    rr = static_cast<double>(static_cast<long double>(x1) * x1 + static_cast<long double>(x2) * x2);
    // The exact centre (r = 0) has no direction; -2 ln r / r is not finite
    // there, so that pair is drawn again like one outside the circle.
  } while (!(rr < 1.0 && rr > 0.0));
  const double fac =
      static_cast<double>(std::sqrt(-2.0L * std::log(static_cast<long double>(rr)) / rr));
  r.spareGauss = static_cast<double>(static_cast<long double>(x1) * fac);
  r.gliset = 1;
  return static_cast<double>(static_cast<long double>(x2) * fac);
}

void initgliset(int value) { gRandom.gliset = value; }

namespace detail {

const TRandomState& RandomState() noexcept { return gRandom; }

void ResetRandomState() noexcept { gRandom = TRandomState{}; }

} // namespace detail

} // namespace kes
