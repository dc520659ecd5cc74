// Frequency classes, the class cache and the mode.

#include "tests/support/StatsFixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace kes::test {
namespace {

TEST_F(StatsTest, BoundsOfTenClassesOverZeroToTen) {
  auto q = Query({0, 10});
  q->GetdsMean();
  const double starts[] = {-0.55, 0.55, 1.65, 2.75, 3.85, 4.95, 6.05, 7.15, 8.25, 9.35};
  for (Word k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(q->GetdsClassStart(k), starts[k - 1], 1e-12);
    EXPECT_NEAR(q->GetdsClassEnd(k) - q->GetdsClassStart(k), 1.1, 1e-12);
    if (k > 1) {
      EXPECT_EQ(q->GetdsClassStart(k), q->GetdsClassEnd(k - 1));
    }
  }
  EXPECT_NEAR(q->GetdsClassEnd(10), 10.45, 1e-12);
  q->CalculateMoments();
  EXPECT_EQ(q->GetdsClassCount(1), 1);
  EXPECT_EQ(q->GetdsClassCount(10), 1);
  EXPECT_EQ(q->GetdsClassCount(11), 2); // totals row
  EXPECT_EQ(q->GetdsRange(), 10);
}

// A single class is [min - range, max): the maximum falls outside it.
TEST_F(StatsTest, OneClassLeavesTheMaximumOut) {
  auto q = Query({0, 10, 10});
  q->SetdsFreqClasses(1);
  q->GetdsMean();
  EXPECT_EQ(q->GetdsClassStart(1), -10);
  EXPECT_EQ(q->GetdsClassEnd(1), 10);
  q->CalculateMoments();
  EXPECT_EQ(q->GetdsClassCount(1), 1);
  EXPECT_NEAR(q->GetdsClassPercent(2), 100.0 / 3, 1e-12);
}

// Percentages are of all loaded values; the totals row's cumulative
// percentage adds its own share on top of the last class's.
TEST_F(StatsTest, PercentagesAndTotalsRow) {
  auto q = Query({0, 10, 10, 10});
  q->SetdsFreqClasses(2);
  q->GetdsMean();
  q->CalculateMoments();
  EXPECT_EQ(q->GetdsClassCount(1), 1);
  EXPECT_EQ(q->GetdsClassCount(2), 3);
  EXPECT_EQ(q->GetdsClassPercent(1), 25);
  EXPECT_EQ(q->GetdsClassPercent(2), 75);
  EXPECT_EQ(q->GetdsClassCumPercent(1), 25);
  EXPECT_EQ(q->GetdsClassCumPercent(2), 100);
  EXPECT_EQ(q->GetdsClassCount(3), 4);
  EXPECT_EQ(q->GetdsClassPercent(3), 100);
  EXPECT_EQ(q->GetdsClassCumPercent(3), 200);
}

// Ties go to the lowest class; the mode is the modal class's midpoint and
// GetdsModeClass its count.
TEST_F(StatsTest, ModeTakesTheFirstHighestClass) {
  TValues values = {0, 0, 0, 10, 10};
  for (int i = 0; i < 5; ++i) values.insert(values.end(), {3, 6});
  auto q = Query(values);
  q->SetdsFreqClasses(4);
  q->Summarize();
  EXPECT_EQ(q->GetdsClassCount(1), 3);
  EXPECT_EQ(q->GetdsClassCount(2), 5);
  EXPECT_EQ(q->GetdsClassCount(3), 5);
  EXPECT_EQ(q->GetdsClassCount(4), 2);
  EXPECT_EQ(q->GetdsModeClass(), 5);
  EXPECT_EQ(q->GetdsMode(), (q->GetdsClassStart(2) + q->GetdsClassEnd(2)) / 2);
  EXPECT_EQ(q->GetdsMode(), 3.125);
  // Cache entry 1 (5 classes) has a modal class of its own.
  const TFreqClassData five = q->GetdsCachedFreqData(1);
  Word best = 0;
  int m = 1;
  for (int k = 1; k <= 5; ++k)
    if (five.ClassCount[k] > best) best = five.ClassCount[k], m = k;
  EXPECT_EQ(five.ModeClass, best);
  EXPECT_EQ(five.Mode, (five.ClassStart[m] + five.ClassEnd[m]) / 2);
}

// Every cache entry has the mode of its own classes, and switching to an
// entry makes its mode the current one.
TEST_F(StatsTest, EveryCacheEntryHasItsMode) {
  TValues values;
  for (int i = 1; i <= 300; ++i) values.push_back(static_cast<double>(i * i % 97) + (i % 7) / 8.0);
  auto q = Query(values);
  q->Summarize();
  const int classes[] = {10, 5, 10, 15, 20, 25, 35, 50};
  for (int i = 0; i <= 7; ++i) {
    SCOPED_TRACE("cache entry " + std::to_string(i));
    const TFreqClassData e = q->GetdsCachedFreqData(static_cast<Word>(i));
    ASSERT_EQ(e.NumClasses, classes[i]);
    Word best = 0;
    int m = 0, total = 0;
    for (int k = 1; k <= e.NumClasses; ++k) {
      total += e.ClassCount[k];
      if (e.ClassCount[k] > best) best = e.ClassCount[k], m = k;
    }
    ASSERT_EQ(total, 300);
    EXPECT_GT(best, 0);
    EXPECT_EQ(e.ModeClass, best);
    EXPECT_EQ(e.Mode,
              static_cast<double>((static_cast<long double>(e.ClassEnd[m]) + e.ClassStart[m]) / 2));
    q->SetClassDataFromCache(i);
    EXPECT_EQ(q->FreqClasses(), classes[i]);
    EXPECT_EQ(q->GetdsModeClass(), best);
    EXPECT_EQ(q->GetdsMode(), e.Mode);
  }
}

TEST_F(StatsTest, ModeOfEmptyClassesIsClassOne) {
  TKestrelQuery q(nullptr);
  EXPECT_EQ(q.GetdsMode(), 0);
  EXPECT_EQ(q.GetdsModeClass(), 0);
}

// Switching to a cached table copies it without a pass; entry 0 brings the
// configured class count back.
TEST_F(StatsTest, ClassCacheSwitching) {
  auto q = Query({1, 2, 2, 3, 5, 8, 13, 21, 34, 55});
  q->Summarize();
  const auto steps = q->StepCount();
  const Word totalsBefore = q->GetdsClassCount(11);
  q->SetClassDataFromCache(1);
  EXPECT_EQ(q->FreqClasses(), 5);
  const TFreqClassData five = q->GetdsCachedFreqData(1);
  for (Word k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(q->GetdsClassCount(k), five.ClassCount[k]);
    EXPECT_EQ(q->GetdsClassStart(k), five.ClassStart[k]);
    EXPECT_EQ(q->GetdsClassCumPercent(k), five.ClassCumPercent[k]);
  }
  EXPECT_EQ(q->GetdsModeClass(), five.ModeClass);
  EXPECT_EQ(q->GetdsClassCount(11), totalsBefore); // the totals row is not copied
  q->SetClassDataFromCache(0);
  EXPECT_EQ(q->FreqClasses(), 10);
  EXPECT_EQ(q->StepCount(), steps);
}

// The cached record's bytes are the fixed little-endian layout.
TEST_F(StatsTest, CachedRecordLayout) {
  auto q = Query({1, 4, 4, 9});
  q->Summarize();
  const TFreqClassData e = q->GetdsCachedFreqData(2);
  unsigned char bytes[1748];
  static_assert(sizeof(bytes) == sizeof(TFreqClassData));
  std::memcpy(bytes, &e, sizeof bytes);
  auto word = [&](int at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
  auto dbl = [&](int at) {
    double d;
    std::memcpy(&d, bytes + at, 8);
    return d;
  };
  EXPECT_EQ(word(0), 10u);
  EXPECT_EQ(word(2), q->GetdsCachedFreqData(2).ModeClass);
  EXPECT_GT(word(2), 0u);
  EXPECT_EQ(dbl(4), e.Mode);
  EXPECT_EQ(dbl(12), e.ClassStart[1]);
  EXPECT_EQ(dbl(12 + 8 * 9), e.ClassStart[10]);
  EXPECT_EQ(dbl(420), e.ClassEnd[1]);
  EXPECT_EQ(dbl(828), e.ClassPercent[1]);
  EXPECT_EQ(dbl(1236), e.ClassCumPercent[1]);
  EXPECT_EQ(word(1644), e.ClassCount[1]);
  EXPECT_EQ(word(1644 + 2 * 10), 4u); // totals row of 10 classes
  EXPECT_EQ(word(1746), 0u);
  EXPECT_EQ(q->GetdsCachedFreqData(7).NumClasses, 50);
  EXPECT_EQ(q->GetdsCachedFreqData(9).NumClasses, 0);
}

// Positions outside the declared bounds raise the range-check error and
// touch nothing.
TEST_F(StatsTest, ClassPositionsAreRangeChecked) {
  auto q = Query({1, 2, 3});
  q->Summarize();
  EXPECT_THROW(q->GetdsClassStart(0), ERangeError);
  EXPECT_THROW(q->GetdsClassStart(52), ERangeError);
  EXPECT_THROW(q->GetdsClassCount(52), ERangeError);
  EXPECT_EQ(q->GetdsClassCount(q->FreqClasses() + 1), 3);
  EXPECT_THROW(q->GetdsCachedFreqData(11), ERangeError);
  EXPECT_THROW(q->CacheClass(2, 11), ERangeError);
  EXPECT_THROW(q->SetClassDataFromCache(-1), ERangeError);
  EXPECT_THROW(q->SetClassDataFromCache(11), ERangeError);
  EXPECT_EQ(q->FreqClasses(), 10);
  // A table's spare entry has 100 classes: making it current cannot fit.
  auto t = Table({1, 2, 3});
  t->Summarize();
  EXPECT_THROW(t->SetClassDataFromCache(8), ERangeError);
}

// A value on the end of a class is the next class's alone, counted one at a
// time as a descendant counts it (PlaceClass, CacheClass) as by a pass.
TEST_F(StatsTest, AValueOnAClassEndIsCountedOnce) {
  auto q = Query({0, 10});
  q->GetdsMean();
  q->ClearClassCounts();
  const double edge = q->GetdsClassEnd(3);
  ASSERT_EQ(edge, q->GetdsClassStart(4));
  q->PlaceClass(edge);
  EXPECT_EQ(q->GetdsClassCount(3), 0);
  EXPECT_EQ(q->GetdsClassCount(4), 1);
  EXPECT_EQ(q->GetdsClassCount(11), 1); // totals row
  for (int i = 0; i <= 7; ++i) {
    SCOPED_TRACE(i);
    const TFreqClassData before = q->GetdsCachedFreqData(static_cast<Word>(i));
    const double end = before.ClassEnd[2];
    q->CacheClass(end, i);
    const TFreqClassData after = q->GetdsCachedFreqData(static_cast<Word>(i));
    EXPECT_EQ(after.ClassCount[2], before.ClassCount[2]);
    EXPECT_EQ(after.ClassCount[3], before.ClassCount[3] + 1);
    EXPECT_EQ(after.ClassCount[after.NumClasses + 1], before.ClassCount[before.NumClasses + 1] + 1);
  }
}

// ---- The class-counting pass against the plain algorithm ------------------
//
// The component counts a pass's values with a search over the bounds and
// rebuilds percentages once per pass. This reference counts every value into
// every table by testing each class and rebuilding all percentages after each
// value, raising where the plain algorithm would, so the two can be compared
// on random data, class counts, stale bounds and error cases.

struct TRefTable {
  int C = 0;
  std::array<long long, 52> Count{};
  std::array<double, 52> Start{}, End{}, Percent{}, Cum{};
};
struct TRefError {
  const char* Kind;
};

void RefCheck(int k) {
  if (k < 1 || k > 51) throw TRefError{"range"};
}

double RefPercent(long long Count, int DataCount) {
  if (DataCount == 0) throw TRefError{Count == 0 ? "invalid" : "zerodivide"};
  return static_cast<double>(static_cast<long double>(Count) / DataCount * 100);
}

void RefCount(TRefTable& T, double v, int DataCount) {
  for (int k = 1; k <= T.C; ++k) {
    RefCheck(k);
    if (T.Start[k] <= v && v < T.End[k]) {
      if (T.Count[k] + 1 > 65535) throw TRefError{"range"};
      ++T.Count[k];
    }
  }
  RefCheck(T.C + 1);
  T.Count[T.C + 1] = 0;
  for (int k = 1; k <= T.C + 1; ++k) {
    T.Percent[k] = RefPercent(T.Count[k], DataCount);
    T.Cum[k] = k == 1 ? T.Percent[k]
                      : static_cast<double>(static_cast<long double>(T.Percent[k]) + T.Cum[k - 1]);
    if (k <= T.C) {
      if (T.Count[T.C + 1] + T.Count[k] > 65535) throw TRefError{"range"};
      T.Count[T.C + 1] += T.Count[k];
    }
  }
}

template <class S> std::array<TRefTable, 9> Snapshot(const S& Stats) {
  std::array<TRefTable, 9> t;
  t[0].C = Stats.FreqClasses();
  for (Word k = 1; k <= 51; ++k) {
    t[0].Count[k] = Stats.GetdsClassCount(k);
    t[0].Start[k] = Stats.GetdsClassStart(k);
    t[0].End[k] = Stats.GetdsClassEnd(k);
    t[0].Percent[k] = Stats.GetdsClassPercent(k);
    t[0].Cum[k] = Stats.GetdsClassCumPercent(k);
  }
  for (Word i = 0; i <= 7; ++i) {
    const TFreqClassData e = Stats.GetdsCachedFreqData(i);
    TRefTable& r = t[i + 1u];
    r.C = e.NumClasses;
    for (int k = 1; k <= 51; ++k) {
      r.Count[k] = e.ClassCount[k];
      r.Start[k] = e.ClassStart[k];
      r.End[k] = e.ClassEnd[k];
      r.Percent[k] = e.ClassPercent[k];
      r.Cum[k] = e.ClassCumPercent[k];
    }
  }
  return t;
}

// The reference of one class-counting pass; returns the error it ends with.
std::string RefPass(std::array<TRefTable, 9>& T, const std::vector<double>& Values, int DataCount) {
  for (TRefTable& t : T)
    for (int k = 1; k <= t.C && k <= 51; ++k) t.Count[k] = 0;
  try {
    for (double v : Values)
      for (TRefTable& t : T) RefCount(t, v, DataCount);
  } catch (const TRefError& e) {
    return e.Kind;
  }
  return "";
}

// The bounds a load gives C classes over [Min, Max], worked out here: C
// classes of width (range / C + range) / C, the first starting half a width
// below the minimum, each rounded to double as it is stored. Sets classes
// First..Last of T.
void RefBounds(TRefTable& T, double Min, double Max, int C, int First = 1, int Last = 0) {
  if (Last == 0) Last = C;
  using L = long double;
  const double r = static_cast<double>(L{Max} - Min);
  const double w = static_cast<double>(L{r} / C + r);
  double start = static_cast<double>(L{Min} - L{w} / (2 * L(C)));
  for (int k = 1; k <= Last; ++k) {
    const double end = static_cast<double>(L{w} / C + start);
    if (k >= First) {
      T.Start[k] = start;
      T.End[k] = end;
    }
    start = end;
  }
}

template <class S> std::string RunPass(S& Stats) {
  try {
    Stats.CalculateMoments();
  } catch (const ERangeError&) {
    return "range";
  } catch (const EInvalidOp&) {
    return "invalid";
  } catch (const EZeroDivide&) {
    return "zerodivide";
  }
  return "";
}

void ExpectSameTables(const std::array<TRefTable, 9>& A, const std::array<TRefTable, 9>& B) {
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i == 0 ? std::string("current table") : "cache entry " + std::to_string(i - 1));
    ASSERT_EQ(A[i].C, B[i].C);
    for (int k = 1; k <= 51; ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(A[i].Count[k], B[i].Count[k]);
      ASSERT_EQ(A[i].Start[k], B[i].Start[k]);
      ASSERT_EQ(A[i].End[k], B[i].End[k]);
      ASSERT_EQ(A[i].Percent[k], B[i].Percent[k]);
      ASSERT_EQ(A[i].Cum[k], B[i].Cum[k]);
    }
  }
}

TEST_F(StatsTest, ClassCountingMatchesThePlainAlgorithm) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = std::uniform_int_distribution<int>(2, 400)(rng);
    const int kind = round % 4; // 0 fresh bounds, 1 stale bounds, 2 cached table, 3 ties on bounds
    TValues values;
    std::vector<double> read;
    for (int i = 0; i < n; ++i) {
      if (rng() % 10 == 0) {
        values.push_back(std::nullopt);
        continue;
      }
      double v = kind == 3 ? static_cast<double>(rng() % 11)
                           : std::uniform_real_distribution<double>(-50, 150)(rng);
      values.push_back(v);
      read.push_back(v);
    }
    if (read.size() < 2) continue;
    auto q = Query(values);
    const int classes = std::uniform_int_distribution<int>(1, 50)(rng);
    q->SetdsFreqClasses(static_cast<Word>(classes));
    q->GetdsMean();
    const double lo = *std::min_element(read.begin(), read.end());
    const double hi = *std::max_element(read.begin(), read.end());
    const int presets[] = {5, 10, 15, 20, 25, 35, 50};
    int fresh = classes, picked = -1;
    if (kind == 1) {
      // Bounds left by a load with another class count: classes past the
      // fresh ones hold older bounds that may overlap.
      q->SetdsFreqClasses(50);
      q->LoadDataSet();
      fresh = std::uniform_int_distribution<int>(1, 30)(rng);
      q->SetdsFreqClasses(static_cast<Word>(fresh));
      q->SetdsScaleFactor(2);
      q->LoadDataSet();
      q->SetdsScaleFactor(1);
      q->SetdsFreqClasses(50);
    } else if (kind == 2) {
      q->CalculateMoments();
      picked = std::uniform_int_distribution<int>(0, 7)(rng);
      q->SetClassDataFromCache(picked);
    }
    auto expected = Snapshot(*q);
    // The bounds the loads left, worked out apart from the component: the
    // last load (halved values in kind 1) gave every table its bounds, and
    // in kind 1 the 50-class load before it gave the first two tables'
    // classes past the fresh ones.
    const double scale = kind == 1 ? 2 : 1;
    for (int i = 0; i < 9; ++i) {
      TRefTable& t = expected[static_cast<std::size_t>(i)];
      const int c = i <= 1 ? fresh : presets[i - 2];
      RefBounds(t, lo / scale, hi / scale, c);
      if (kind == 1 && i <= 1) RefBounds(t, lo, hi, 50, fresh + 1);
    }
    if (picked >= 0) {
      TRefTable& current = expected[0];
      RefBounds(current, lo, hi, picked == 0 ? classes : presets[picked - 1]);
    }
    const std::string expectedError = RefPass(expected, read, q->GetdsDataCount());
    EXPECT_EQ(RunPass(*q), expectedError);
    ExpectSameTables(Snapshot(*q), expected);
  }
}

// A pass before any load divides its percentages by a count of 0.
TEST_F(StatsTest, ClassCountingBeforeALoadFails) {
  auto q = Query({3, 1, 2});
  auto expected = Snapshot(*q);
  EXPECT_EQ(RefPass(expected, {3, 1, 2}, 0), "invalid");
  EXPECT_EQ(RunPass(*q), "invalid");
  ExpectSameTables(Snapshot(*q), expected);
}

// Counts are 16-bit: a class, or the classes of one table together, cannot
// pass 65,535, and the pass stops at the value that would.
TEST_F(StatsTest, MoreThan65535ValuesCannotBeClassed) {
  struct Case {
    const char* Name;
    std::function<double(int)> Value;
  };
  const Case cases[] = {
      {"one class overflows", [](int i) { return i < 2 ? i * 100.0 : 1.0; }},
      {"totals row overflows", [](int i) { return static_cast<double>(i % 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TValues values;
    std::vector<double> read;
    for (int i = 0; i < 65537; ++i) {
      values.push_back(c.Value(i));
      read.push_back(c.Value(i));
    }
    auto q = Query(values);
    q->GetdsMean();
    auto expected = Snapshot(*q);
    EXPECT_EQ(RefPass(expected, read, 65537), "range");
    EXPECT_EQ(RunPass(*q), "range");
    ExpectSameTables(Snapshot(*q), expected);
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_FALSE(q->ControlsDisabled());
    EXPECT_THROW(q->Summarize(), ERangeError);
  }
}

} // namespace
} // namespace kes::test
