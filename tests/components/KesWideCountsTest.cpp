// Class counts past 65,535: WideCounts on both components, against an
// independent computation, and the 16-bit counts it leaves untouched.

#include "tests/support/StatsFixture.h"
#include "tests/support/WideValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kes::test {
namespace {

using Ext = long double;

double Round(Ext V) { return static_cast<double>(V); }

std::vector<double> NonNull(const TValues& Values) {
  std::vector<double> v;
  for (const auto& x : Values)
    if (x) v.push_back(*x);
  return v;
}

// One class table worked out from its definition: bounds from the minimum,
// maximum and class count; counts by testing every class; percentages of
// all values; the totals row; the modal class.
struct TRefClasses {
  int C = 0;
  std::vector<double> Start, End, Percent, Cum; // positions 1..C + 1
  std::vector<long long> Count;
  double Mode = 0;
  long long ModeClass = 0;
};

TRefClasses RefClasses(const std::vector<double>& Values, double Min, double Max, int C) {
  TRefClasses t;
  t.C = C;
  t.Start.assign(C + 2, 0);
  t.End.assign(C + 2, 0);
  t.Percent.assign(C + 2, 0);
  t.Cum.assign(C + 2, 0);
  t.Count.assign(C + 2, 0);
  const double r = Round(Ext(Max) - Min);
  const double w = Round(Ext(r) / C + r);
  t.Start[1] = Round(Ext(Min) - Ext(w) / (2 * Ext(C)));
  t.End[1] = Round(Ext(w) / C + t.Start[1]);
  for (int k = 2; k <= C; ++k) {
    t.Start[k] = t.End[k - 1];
    t.End[k] = Round(Ext(w) / C + t.Start[k]);
  }
  for (double v : Values)
    for (int k = 1; k <= C; ++k)
      if (t.Start[k] <= v && v < t.End[k]) ++t.Count[k];
  const Ext n = static_cast<Ext>(Values.size());
  for (int k = 1; k <= C; ++k) t.Count[C + 1] += t.Count[k];
  for (int k = 1; k <= C + 1; ++k) {
    t.Percent[k] = Round(Ext(t.Count[k]) / n * 100);
    t.Cum[k] = k == 1 ? t.Percent[k] : Round(Ext(t.Percent[k]) + t.Cum[k - 1]);
  }
  int m = 1;
  for (int k = 2; k <= C; ++k)
    if (t.Count[k] > t.Count[m]) m = k;
  t.Mode = Round((Ext(t.End[m]) + t.Start[m]) / 2);
  t.ModeClass = t.Count[m];
  return t;
}

// A class table as a component reports it, at full width.
struct TSeenClasses {
  int C = 0;
  std::vector<double> Start, End, Percent, Cum;
  std::vector<long long> Count;
  double Mode = 0;
  long long ModeClass = 0;
};

template <class S> TSeenClasses Current(const S& Stats) {
  TSeenClasses t;
  t.C = Stats.FreqClasses();
  t.Start = t.End = t.Percent = t.Cum = std::vector<double>(t.C + 2, 0);
  t.Count.assign(t.C + 2, 0);
  for (int k = 1; k <= t.C + 1; ++k) {
    const Word i = static_cast<Word>(k);
    if (k <= t.C) {
      t.Start[k] = Stats.GetdsClassStart(i);
      t.End[k] = Stats.GetdsClassEnd(i);
    }
    t.Count[k] = Stats.GetdsClassCountWide(i);
    t.Percent[k] = Stats.GetdsClassPercent(i);
    t.Cum[k] = Stats.GetdsClassCumPercent(i);
  }
  t.ModeClass = Stats.GetdsModeClassWide();
  return t;
}

TSeenClasses Entry(const TFreqClassDataWide& E) {
  TSeenClasses t;
  t.C = E.NumClasses;
  t.Start = t.End = t.Percent = t.Cum = std::vector<double>(t.C + 2, 0);
  t.Count.assign(t.C + 2, 0);
  for (int k = 1; k <= t.C + 1; ++k) {
    if (k <= t.C) {
      t.Start[k] = E.ClassStart[k];
      t.End[k] = E.ClassEnd[k];
    }
    t.Count[k] = E.ClassCount[k];
    t.Percent[k] = E.ClassPercent[k];
    t.Cum[k] = E.ClassCumPercent[k];
  }
  t.Mode = E.Mode;
  t.ModeClass = E.ModeClass;
  return t;
}

void ExpectSame(const TSeenClasses& Seen, const TRefClasses& Ref, bool CheckMode) {
  ASSERT_EQ(Seen.C, Ref.C);
  for (int k = 1; k <= Ref.C + 1; ++k) {
    SCOPED_TRACE("class " + std::to_string(k));
    if (k <= Ref.C) {
      EXPECT_EQ(Seen.Start[k], Ref.Start[k]);
      EXPECT_EQ(Seen.End[k], Ref.End[k]);
    }
    EXPECT_EQ(Seen.Count[k], Ref.Count[k]);
    EXPECT_EQ(Seen.Percent[k], Ref.Percent[k]);
    EXPECT_EQ(Seen.Cum[k], Ref.Cum[k]);
  }
  EXPECT_EQ(Seen.ModeClass, Ref.ModeClass);
  if (CheckMode) {
    EXPECT_EQ(Seen.Mode, Ref.Mode);
  }
}

class WideCountsTest : public StatsTest {};

// Both components start with 16-bit counts, and the property is a run-time
// one: neither publishes it, so form files and the property list stay as
// they were.
TEST_F(WideCountsTest, OffByDefaultAndNotPublished) {
  TKestrelQuery q(nullptr);
  TKestrelTable t(nullptr);
  EXPECT_FALSE(q.WideCounts());
  EXPECT_FALSE(t.WideCounts());
  q.SetWideCounts(true);
  EXPECT_TRUE(q.WideCounts());
  EXPECT_FALSE(t.WideCounts());
  EXPECT_EQ(q.Published()->Find("WideCounts"), nullptr);
  EXPECT_EQ(t.Published()->Find("WideCounts"), nullptr);
  EXPECT_EQ(q.Published()->Find("ShowCalcProgress")->Name(), "ShowCalcProgress");
}

// 200,000 values (and nulls among them) on a statistics table: every figure
// and every class table against a computation from the definitions.
TEST_F(WideCountsTest, TwoHundredThousandValuesAgainstTheDefinitions) {
  const TValues values = WideValues(200000, 997);
  const std::vector<double> v = NonNull(values);
  ASSERT_EQ(v.size(), 200000u);
  auto t = Table(values);
  t->SetWideCounts(true);
  t->Summarize();

  // Count, total, mean, extremes: the values are whole numbers, so the
  // total is exact.
  double total = 0;
  for (double x : v) total += x;
  const double mean = Round(Ext(total) / 200000);
  const double lo = *std::min_element(v.begin(), v.end());
  const double hi = *std::max_element(v.begin(), v.end());
  EXPECT_EQ(t->GetdsDataCount(), 200000);
  EXPECT_EQ(t->GetdsTotal(), total);
  EXPECT_EQ(t->GetdsMean(), mean);
  EXPECT_EQ(t->dsMinimum, lo);
  EXPECT_EQ(t->dsMaximum, hi);
  EXPECT_EQ(t->GetdsRange(), hi - lo);

  // The median is that of the first 10,000 values, with the warning.
  std::vector<double> first(v.begin(), v.begin() + 10000);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(t->GetdsMedian(), Round((Ext(first[4999]) + first[5000]) / 2));
  ASSERT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_EQ(FMessages.Calls()[0].Msg,
            "Median is calculated based on\n\ronly the first 10000 records.");

  // Moments in extended precision from the same mean; the component rounds
  // every term to a double, so the two agree to a few units in the 12th
  // digit. The third moment of nearly symmetric data is small: its
  // tolerance follows the size of the cubes, not of their sum.
  Ext s2 = 0, s3 = 0, s4 = 0, a3 = 0;
  for (double x : v) {
    const Ext d = Ext(x) - mean;
    s2 += d * d;
    s3 += d * d * d;
    a3 += std::fabs(d * d * d);
    s4 += d * d * d * d;
  }
  const Ext n1 = 199999;
  const double variance = Round(s2 / n1), mu3 = Round(s3 / n1), mu4 = Round(s4 / n1);
  EXPECT_NEAR(t->GetdsVariance(), variance, variance * 1e-12);
  EXPECT_NEAR(t->GetdsMu3(), mu3, static_cast<double>(a3 / n1) * 1e-12);
  EXPECT_NEAR(t->GetdsMu4(), mu4, mu4 * 1e-12);
  EXPECT_NEAR(t->GetdsStdDev(), std::sqrt(variance), std::sqrt(variance) * 1e-12);
  EXPECT_NEAR(t->GetdsKurtosis(), mu4 / (variance * variance), 1e-11);
  const double skew = Round(Ext(mu3) * mu3 / (Ext(variance) * variance * variance));
  EXPECT_NEAR(t->GetdsSkew(), skew, 1e-9);
  EXPECT_EQ(t->GetdsSkewSign(), mu3 < 0 ? "(-)" : "(+)");

  // The current table and cache entries 0 to 7, every one adding up to
  // the count, and some past what 16 bits hold.
  ExpectSame(Current(*t), RefClasses(v, lo, hi, 10), false);
  EXPECT_EQ(t->GetdsMode(), RefClasses(v, lo, hi, 10).Mode);
  const int counts[] = {10, 5, 10, 15, 20, 25, 35, 50};
  for (Word i = 0; i <= 7; ++i) {
    SCOPED_TRACE("cache entry " + std::to_string(i));
    const TRefClasses ref = RefClasses(v, lo, hi, counts[i]);
    EXPECT_EQ(ref.Count[ref.C + 1], 200000);
    ExpectSame(Entry(t->GetdsCachedFreqDataWide(i)), ref, true);
  }
  EXPECT_GT(RefClasses(v, lo, hi, 5).ModeClass, 65535);
}

// Where a count does not fit 16 bits, the 16-bit getters raise the
// range-check error of the platform's narrowing; the wide ones answer.
TEST_F(WideCountsTest, SixteenBitGettersRaiseForWideCounts) {
  auto q = Query(WideValues(140000));
  q->SetWideCounts(true);
  q->Summarize();
  // Ten classes hold fewer than 65,536 values each; their totals row does not.
  for (Word k = 1; k <= 10; ++k) EXPECT_EQ(q->GetdsClassCount(k), q->GetdsClassCountWide(k));
  EXPECT_EQ(q->GetdsModeClass(), q->GetdsModeClassWide());
  EXPECT_EQ(q->GetdsClassCountWide(11), 140000u);
  try {
    q->GetdsClassCount(11);
    FAIL() << "no range-check error";
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), "Range check error: 140000 does not fit in 0..65535");
  }
  EXPECT_THROW(q->GetdsCachedFreqData(0), ERangeError);
  EXPECT_THROW(q->GetdsClassCountWide(52), ERangeError);
  EXPECT_THROW(q->GetdsCachedFreqDataWide(11), ERangeError);

  // Five classes: the middle one alone holds more than 65,535.
  const TFreqClassDataWide five = q->GetdsCachedFreqDataWide(1);
  ASSERT_GT(five.ModeClass, 65535u);
  q->SetClassDataFromCache(1);
  EXPECT_EQ(q->GetdsModeClassWide(), five.ModeClass);
  EXPECT_THROW(q->GetdsModeClass(), ERangeError);
  for (Word k = 1; k <= 5; ++k) EXPECT_EQ(q->GetdsClassCountWide(k), five.ClassCount[k]);
}

template <class S> void ExpectSameFigures(S& Narrow, S& Wide) {
  auto bits = [](double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
  };
  EXPECT_EQ(Narrow.GetdsDataCount(), Wide.GetdsDataCount());
  for (auto f :
       {&S::GetdsTotal, &S::GetdsMean, &S::GetdsMedian, &S::GetdsVariance, &S::GetdsSkew,
        &S::GetdsKurtosis, &S::GetdsStdDev, &S::GetdsRange, &S::GetdsMode, &S::GetdsCoeffVariation})
    EXPECT_EQ(bits((Narrow.*f)()), bits((Wide.*f)()));
  EXPECT_EQ(bits(Narrow.GetdsMu3()), bits(Wide.GetdsMu3()));
  EXPECT_EQ(bits(Narrow.GetdsMu4()), bits(Wide.GetdsMu4()));
  EXPECT_EQ(Narrow.GetdsSkewSign(), Wide.GetdsSkewSign());
  EXPECT_EQ(Narrow.GetdsModeClass(), Wide.GetdsModeClass());
  for (Word k = 1; k <= 51; ++k) {
    SCOPED_TRACE("position " + std::to_string(k));
    EXPECT_EQ(Narrow.GetdsClassCount(k), Wide.GetdsClassCount(k));
    EXPECT_EQ(Narrow.GetdsClassCount(k), Wide.GetdsClassCountWide(k));
    EXPECT_EQ(bits(Narrow.GetdsClassStart(k)), bits(Wide.GetdsClassStart(k)));
    EXPECT_EQ(bits(Narrow.GetdsClassEnd(k)), bits(Wide.GetdsClassEnd(k)));
    EXPECT_EQ(bits(Narrow.GetdsClassPercent(k)), bits(Wide.GetdsClassPercent(k)));
    EXPECT_EQ(bits(Narrow.GetdsClassCumPercent(k)), bits(Wide.GetdsClassCumPercent(k)));
  }
  // The cache records byte for byte, as a host that copies them sees them.
  for (Word i = 0; i <= 10; ++i) {
    SCOPED_TRACE("cache entry " + std::to_string(i));
    const TFreqClassData a = Narrow.GetdsCachedFreqData(i), b = Wide.GetdsCachedFreqData(i);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  }
}

// Where 16-bit counts succeed, the wide ones give the same figures and
// class tables bit for bit: 65,535 values, the totals rows full to the last
// count 16 bits hold.
TEST_F(WideCountsTest, AtTheSixteenBitLimitOnAndOffAgree) {
  const TValues values = WideValues(65535, 1000);
  auto narrow = Query(values);
  auto wide = Query(values);
  wide->SetWideCounts(true);
  narrow->Summarize();
  wide->Summarize();
  ASSERT_EQ(narrow->GetdsClassCount(11), 65535);
  ExpectSameFigures(*narrow, *wide);

  auto narrowTable = Table(values);
  auto wideTable = Table(values);
  wideTable->SetWideCounts(true);
  narrowTable->Summarize();
  wideTable->Summarize();
  ExpectSameFigures(*narrowTable, *wideTable);
}

// Off, the 65,536th value still ends the class-counting pass with the
// range-check error, on both components, and the wide counts take it.
TEST_F(WideCountsTest, OffStillRaisesAtTheNextValue) {
  const TValues values = WideValues(65536);
  auto q = Query(values);
  auto t = Table(values);
  for (TDataSet* d : {static_cast<TDataSet*>(q.get()), static_cast<TDataSet*>(t.get())}) {
    SCOPED_TRACE(d == q.get() ? "query" : "table");
    try {
      if (d == q.get())
        q->Summarize();
      else
        t->Summarize();
      FAIL() << "no range-check error";
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.Message(), "Range check error: 65536 does not fit in 0..65535");
    }
  }

  q->SetWideCounts(true);
  t->SetWideCounts(true);
  q->Summarize();
  t->Summarize();
  EXPECT_EQ(q->GetdsClassCountWide(11), 65536u);
  EXPECT_EQ(t->GetdsClassCountWide(11), 65536u);
  EXPECT_EQ(q->GetdsCachedFreqDataWide(7).ClassCount[51], 65536u);
  // Switching back makes the next pass 16-bit again.
  q->SetWideCounts(false);
  EXPECT_THROW(q->CalculateMoments(), ERangeError);
}

} // namespace
} // namespace kes::test
