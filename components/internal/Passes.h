#pragma once
// The state of the passes apart from what drives them. A pass is a walk over
// the values (the component's over its dataset, with its dialog, cursor and
// callbacks; the figure set's over values in memory) that hands each value
// to a small state object and, at its end, lets the object store its
// results. Both drivers use these objects, so their arithmetic is one.

#include "ClassCounter.h"
#include "DeviationPowers.h"

#include <kestrel/components/KesStats.h>
#include <kestrel/platform/rtl/FloatMath.h>
#include <kestrel/toolkit/KesRoutines.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kes::detail {

inline const std::string kLoadingText = "Loading dataset, calculating totals, mean";
inline const std::string kMomentsText = "Calculating Variance, Skew, Kurtosis";
inline const std::string kVarianceText = "Calculating Variance";
inline const std::string kSkewText = "Calculating Skewness";
inline const std::string kKurtosisText = "Calculating Kurtosis";
inline const std::string kClassesText = "Counting Classes";
inline const std::string kLargeDatasetQuestion =
    "Large dataset. Show progress\n\r during loading or calculating.";

// A value as the passes take it: divided by the scale. Dividing a finite
// double by 1 is exact; this is the common case, and every value of every
// pass comes through here. A value that is not finite raises here.
[[gnu::noinline]] inline double ScaledValueChecked(double Value, double ScaleBy) {
  return StoreDouble(FDiv(Value, ScaleBy));
}
inline double ScaledValue(double Value, double ScaleBy) {
  if (ScaleBy == 1.0 && std::isfinite(Value)) [[likely]]
    return Value;
  return ScaledValueChecked(Value, ScaleBy);
}

// The first pass: the count, the value store (the first StoreCapacity
// values), the total, the minimum and the maximum. The results are the
// driver's own members, each stored as it is known, so a value that fails
// (a total past the range) keeps what was stored before it.
// The store is the component's fixed array, or a vector that grows as the
// values come (a summary per group, where most groups hold few values).
// Position is in 1..StoreCapacity, as the load checks before it stores, so
// the element is written directly.
inline void StoreValue(TStaticArray<double, 1, StoreCapacity>& Store, std::int32_t Position,
                       double V) {
  Store.Data()[Position - 1] = V;
}
inline void StoreValue(std::vector<double>& Store, std::int32_t, double V) { Store.push_back(V); }

template <class TStore> struct TLoadStateOf {
  TStore& Store;
  double& Total;
  double& Minimum;
  double& Maximum;
  // Every value, when the driver keeps them (for the median of all).
  std::vector<double>* All = nullptr;
  std::int32_t Count = 0;

  // First is the value at the first non-null record.
  void Start(double First) {
    Maximum = First;
    Minimum = First;
    Total = 0;
    if (All) All->clear();
  }
  void Consume(double V) { Take(V, Count, Total, Minimum, Maximum); }
  // Consume for each of N values (a NaN: a null, skipped) divided by
  // ScaleBy, none of which can fail (see the load's runs): the same steps,
  // with the results held in registers until the end.
  void ConsumeRun(const double* Values, std::size_t N, double ScaleBy) {
    double total = Total, minimum = Minimum, maximum = Maximum;
    std::int32_t count = Count;
    for (std::size_t i = 0; i < N; ++i)
      if (!std::isnan(Values[i]))
        Take(ScaledValue(Values[i], ScaleBy), count, total, minimum, maximum);
    Total = total;
    Minimum = minimum;
    Maximum = maximum;
    Count = count;
  }

private:
  [[gnu::always_inline]] void Take(double V, std::int32_t& N, double& Sum, double& Low,
                                   double& High) {
    ++N;
    if (N <= StoreCapacity) StoreValue(Store, N, V);
    if (All) All->push_back(V);
    Sum = AddToDouble(Sum, V);
    if (V > High) High = V;
    if (V < Low) Low = V;
  }
};

using TLoadState = TLoadStateOf<TStaticArray<double, 1, StoreCapacity>>;

inline double MeanOf(double Total, std::int32_t Count) { return StoreDouble(FDiv(Total, Count)); }

// The median of the first N stored values; Sorted receives the sorted copy.
inline double MedianOfStore(TStaticArray<double, 1, StoreCapacity>& Values,
                            TStaticArray<double, 1, StoreCapacity>& Sorted, int N) {
  sortDataset(Values.Data(), Sorted.Data(), N);
  const int h = N / 2;
  if (N % 2 != 0) return Sorted[h + 1];
  return StoreDouble(FDiv(FAdd(Sorted[h], Sorted[h + 1]), 2));
}

// The figures that follow from the others, as every driver stores them.
inline double StdDevOf(double Variance) { return StoreDouble(FSqrt(Variance)); }
inline double CoeffVariationOf(double StdDev, double Mean) {
  return StoreDouble(FMul(FDiv(StdDev, Mean), 100));
}
inline double RangeOf(double Minimum, double Maximum) {
  return StoreDouble(FSub(Maximum, Minimum));
}
inline std::string SkewSignOf(double Mu3) {
  switch (sgn(Mu3)) {
  case -1: return "(-)";
  case 1: return "(+)";
  default: return "(0)";
  }
}

// Bounds of one class table from the minimum and maximum; the range is
// stored as it is known.
inline void ComputeBounds(const TClassTable& T, double Minimum, double Maximum, double& Range) {
  const int C = *T.NumClasses;
  const double r = StoreDouble(FSub(Maximum, Minimum));
  Range = r;
  const double w = StoreDouble(FAdd(FDiv(r, C), r));
  TClassValues& start = *T.Start;
  TClassValues& end = *T.End;
  start[1] = StoreDouble(FSub(Minimum, FDiv(w, 2 * static_cast<Extended>(C))));
  end[1] = StoreDouble(FAdd(FDiv(w, C), start[1]));
  for (int k = 2; k <= C; ++k) {
    start[k] = end[k - 1];
    end[k] = StoreDouble(FAdd(FDiv(w, C), start[k]));
  }
}

// Midpoint and count of the class with the highest count, the lowest
// number on ties.
inline void ComputeMode(const TWideClassCounts& Count, const TClassValues& Start,
                        const TClassValues& End, Word NumClasses, double& Mode,
                        std::uint32_t& ModeClass) {
  std::uint32_t best = Count[1];
  int m = 1;
  for (int k = 2; k <= NumClasses; ++k) {
    if (Count[k] > best) {
      best = Count[k];
      m = k;
    }
  }
  Mode = StoreDouble(FDiv(FAdd(End[m], Start[m]), 2));
  ModeClass = best;
}

// Where a moment pass stores its results: the component's own members, so
// each is stored the moment it is known and a division that fails keeps
// what was stored before it.
struct TMomentResults {
  double& Variance;
  double& Mu3;
  double& Mu4;
  double& Skew;
  double& Kurtosis;
  bool& VarianceDone;
  bool& SkewDone;
  bool& KurtosisDone;
};

inline double SkewFrom(double Mu3, double Variance) {
  return StoreDouble(FDiv(raiseTo(2, Mu3), raiseTo(3, Variance)));
}
inline double KurtosisFrom(double Mu4, double Variance) {
  return StoreDouble(FDiv(Mu4, FMul(Variance, Variance)));
}

// The per-pass steps of the moment passes. RunMomentPass is the frame: the
// dialog, the guard, the walk over the non-null values and their progress
// reports. A step holds its sums over the deviations from the mean the pass
// began with, takes one value at a time (Consume) and stores its results
// (Finish, given n - 1). Its constants mark where it departs from the
// frame's common order, each with what that order decides.

// CalculateMoments: the three sums and the class tables in one pass.
struct TMomentsStep {
  // A value that cannot be read (its scaling overflows) is never reported.
  static constexpr bool ReadsFirst = true;
  static constexpr bool ShowsFirst = false;
  static constexpr bool CountsClasses = true;
  static const std::string& Text() { return kMomentsText; }

  double Mean;
  double Sum2 = 0, Sum3 = 0, Sum4 = 0;

  // A power that overflows stops the pass before the value reaches a class.
  void Consume(double V, TClassCounter& Classes) {
    const TDeviationPowers p = DeviationPowers(SubToDouble(V, Mean));
    Sum2 = AddToDouble(Sum2, p.P2);
    Sum3 = AddToDouble(Sum3, p.P3);
    Sum4 = AddToDouble(Sum4, p.P4);
    Classes.Count(V);
  }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Variance = StoreDouble(FDiv(Sum2, Divisor));
    R.Mu3 = StoreDouble(FDiv(Sum3, Divisor));
    R.Mu4 = StoreDouble(FDiv(Sum4, Divisor));
    R.Skew = SkewFrom(R.Mu3, R.Variance);
    R.Kurtosis = KurtosisFrom(R.Mu4, R.Variance);
    R.VarianceDone = true;
    R.KurtosisDone = true;
    R.SkewDone = true;
  }
};

// GetdsVariance: the squares, by plain multiplication, and the class tables.
struct TVarianceStep {
  static constexpr bool ReadsFirst = false;
  // The dialog (or the hourglass) comes up before the title is worked out,
  // so a host that watches the dialog sees it shown untitled first.
  static constexpr bool ShowsFirst = true;
  static constexpr bool CountsClasses = true;
  static const std::string& Text() { return kVarianceText; }

  double Mean;
  double Sum2 = 0;

  // The classes take the value before an overflowing square stops the pass.
  void Consume(double V, TClassCounter& Classes) {
    Classes.Count(V);
    const double d = SubToDouble(V, Mean);
    Sum2 = StoreDouble(FAdd(Sum2, FMul(d, d)));
  }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Variance = StoreDouble(FDiv(Sum2, Divisor));
    R.VarianceDone = true;
  }
};

// GetdsSkew: the cubes, with the variance as it stands.
struct TSkewStep {
  static constexpr bool ReadsFirst = false;
  static constexpr bool ShowsFirst = false;
  static constexpr bool CountsClasses = false;
  static const std::string& Text() { return kSkewText; }

  double Mean;
  double Sum3 = 0;

  void Consume(double V) { Sum3 = AddToDouble(Sum3, raiseTo(3, SubToDouble(V, Mean))); }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Mu3 = StoreDouble(FDiv(Sum3, Divisor));
    R.Skew = SkewFrom(R.Mu3, R.Variance);
    R.SkewDone = true;
  }
};

// GetdsKurtosis: the fourth powers, with the variance as it stands.
struct TKurtosisStep {
  static constexpr bool ReadsFirst = false;
  static constexpr bool ShowsFirst = false;
  static constexpr bool CountsClasses = false;
  static const std::string& Text() { return kKurtosisText; }

  double Mean;
  double Sum4 = 0;

  void Consume(double V) { Sum4 = AddToDouble(Sum4, raiseTo(4, SubToDouble(V, Mean))); }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Mu4 = StoreDouble(FDiv(Sum4, Divisor));
    R.Kurtosis = KurtosisFrom(R.Mu4, R.Variance);
    R.KurtosisDone = true;
  }
};

// CountClasses: the class tables alone, for data whose powers cannot be
// summed.
struct TClassesStep {
  static constexpr bool ReadsFirst = false;
  static constexpr bool ShowsFirst = false;
  static constexpr bool CountsClasses = true;
  static const std::string& Text() { return kClassesText; }

  double Mean;

  void Consume(double V, TClassCounter& Classes) { Classes.Count(V); }
  void Finish(Extended, const TMomentResults&) const {}
};

} // namespace kes::detail
