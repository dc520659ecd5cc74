// The figure set: of a table, and of the same values in memory, which must
// agree bit for bit; the figures the front ends give where the component's
// summary fails part of the way.

#include "tests/support/StatsFixture.h"

#include <kestrel/components/KesFigures.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <thread>

namespace kes::test {
namespace {

std::vector<double> Rising(int N) {
  std::vector<double> v;
  for (int i = 1; i <= N; ++i) v.push_back(i);
  return v;
}

// Values of several magnitudes in no order, repeatable.
std::vector<double> Scattered(int N) {
  std::vector<double> v;
  std::uint32_t s = 12345;
  for (int i = 0; i < N; ++i) {
    s = s * 1103515245u + 12345u;
    v.push_back(static_cast<double>(s % 100000) / 7.0 - 4000.0);
  }
  return v;
}

std::uint64_t Bits(double V) { return std::bit_cast<std::uint64_t>(V); }

// Two optional figures are the same: both absent, or the same double.
void ExpectSame(const char* Name, const std::optional<double>& A, const std::optional<double>& B) {
  SCOPED_TRACE(Name);
  ASSERT_EQ(A.has_value(), B.has_value());
  if (A) {
    EXPECT_EQ(Bits(*A), Bits(*B)) << *A << " vs " << *B;
  }
}

void ExpectSameFigures(const TFigures& A, const TFigures& B) {
  EXPECT_EQ(A.Count, B.Count);
  EXPECT_EQ(A.MedianValues, B.MedianValues);
  ExpectSame("total", A.Total, B.Total);
  ExpectSame("mean", A.Mean, B.Mean);
  ExpectSame("minimum", A.Minimum, B.Minimum);
  ExpectSame("maximum", A.Maximum, B.Maximum);
  ExpectSame("range", A.Range, B.Range);
  ExpectSame("variance", A.Variance, B.Variance);
  ExpectSame("std_dev", A.StdDev, B.StdDev);
  ExpectSame("coeff_variation", A.CoeffVariation, B.CoeffVariation);
  ExpectSame("mu3", A.Mu3, B.Mu3);
  ExpectSame("mu4", A.Mu4, B.Mu4);
  ExpectSame("skewness", A.Skewness, B.Skewness);
  ExpectSame("kurtosis", A.Kurtosis, B.Kurtosis);
  ExpectSame("median", A.Median, B.Median);
  ExpectSame("mode", A.Mode, B.Mode);
  ExpectSame("skewness_signed", A.SkewnessSigned, B.SkewnessSigned);
  ExpectSame("excess_kurtosis", A.ExcessKurtosis, B.ExcessKurtosis);
  ExpectSame("median_all", A.MedianAll, B.MedianAll);
  EXPECT_EQ(A.SkewSign, B.SkewSign);
  EXPECT_EQ(A.Undefined, B.Undefined);
  EXPECT_EQ(A.ClassTablesReason, B.ClassTablesReason);
  ASSERT_EQ(A.ClassTables.size(), B.ClassTables.size());
  for (std::size_t t = 0; t < A.ClassTables.size(); ++t) {
    const TClassTableFigures &a = A.ClassTables[t], &b = B.ClassTables[t];
    SCOPED_TRACE("class table " + std::to_string(t));
    EXPECT_EQ(a.NumClasses, b.NumClasses);
    EXPECT_EQ(Bits(a.Mode), Bits(b.Mode));
    EXPECT_EQ(a.ModeClass, b.ModeClass);
    ASSERT_EQ(a.Classes.size(), b.Classes.size());
    for (std::size_t k = 0; k < a.Classes.size(); ++k) {
      EXPECT_EQ(Bits(a.Classes[k].Start), Bits(b.Classes[k].Start));
      EXPECT_EQ(Bits(a.Classes[k].End), Bits(b.Classes[k].End));
      EXPECT_EQ(a.Classes[k].Count, b.Classes[k].Count);
      EXPECT_EQ(Bits(a.Classes[k].Percent), Bits(b.Classes[k].Percent));
      EXPECT_EQ(Bits(a.Classes[k].CumPercent), Bits(b.Classes[k].CumPercent));
    }
  }
}

class FiguresTest : public StatsTest {
protected:
  // The figures of a table holding Values, with WideCounts on.
  TFigures OfTable(const std::vector<double>& Values) {
    auto t = Table(TValues(Values.begin(), Values.end()));
    t->SetWideCounts(true);
    TFigureOptions options;
    options.ExactMedian = true;
    return FiguresOf(*t, options);
  }
};

// Values in memory give what a table holding them gives, to the bit, also
// where the summary fails part of the way.
TEST_F(FiguresTest, ValuesInMemoryAgreeWithATable) {
  struct Case {
    const char* Name;
    std::vector<double> Values;
  };
  const Case cases[] = {
      {"two, four, nine", {2, 4, 9}},
      {"scattered", Scattered(2000)},
      {"constant", {7, 7, 7, 7, 7}},
      {"more than 65,535", Scattered(70000)},
      {"more than 10,000", Rising(12000)},
      {"one value", {3}},
      {"no values", {}},
      {"squares overflow", {1e200, 2e200}},
      {"cubes overflow", {1e100, 2e100, -1e100}},
      {"powers vanish", {1e-300, 2e-300, 4e-300}},
      {"range past the largest number", {1e308, -1e308}},
      {"class width past the largest number", {-8e307, 8e307}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFigures values = SummarizeValues(c.Values);
    const TFigures table = OfTable(c.Values);
    ExpectSameFigures(values, table);
    EXPECT_EQ(values.Records, static_cast<long long>(c.Values.size()));
    EXPECT_EQ(table.Records, static_cast<long long>(c.Values.size()));
  }
}

TEST_F(FiguresTest, FiguresOfKnownValues) {
  const TFigures f = SummarizeValues(std::vector<double>{2, 4, 9});
  EXPECT_EQ(f.Count, 3);
  EXPECT_EQ(f.Mean, 5);
  EXPECT_EQ(f.Median, 4);
  EXPECT_EQ(f.MedianAll, 4);
  EXPECT_EQ(f.Variance, 13);
  EXPECT_DOUBLE_EQ(*f.Skewness, 324.0 / 2197.0);
  EXPECT_EQ(f.Kurtosis, 1);
  EXPECT_EQ(f.SkewSign, "(+)");
  EXPECT_EQ(f.Warning(true), "");
  ASSERT_EQ(f.ClassTables.size(), 8u);
  EXPECT_EQ(f.ClassTables[0].NumClasses, 10);
  EXPECT_EQ(f.ClassTables[7].NumClasses, 50);
  // A query over the same values gives the same figures, and names itself.
  auto q = Query({2, 4, 9});
  const TFigures ofQuery = FiguresOf(*q);
  EXPECT_EQ(ofQuery.DataKind, "query");
  EXPECT_EQ(ofQuery.DataSource, "SELECT * FROM data");
  EXPECT_EQ(ofQuery.Heading, "Dataset Query: SELECT * FROM data");
  EXPECT_FALSE(ofQuery.ExactMedian);
  EXPECT_FALSE(ofQuery.MedianAll);
  ExpectSame("variance", ofQuery.Variance, f.Variance);
  ExpectSame("kurtosis", ofQuery.Kurtosis, f.Kurtosis);
}

// More than 10,000 values: the median reads the first 10,000 in record
// order, median_all every value.
TEST_F(FiguresTest, MedianOfTheFirstTenThousandAndOfAll) {
  std::vector<double> values = Rising(12001);
  std::reverse(values.begin(), values.end()); // the first 10,000 are the largest
  const TFigures f = SummarizeValues(values);
  EXPECT_EQ(f.MedianValues, 10000);
  EXPECT_EQ(f.Median, (12001 + 2002) / 2.0);
  EXPECT_EQ(f.MedianAll, 6001);
  EXPECT_EQ(f.Count, 12001);
}

// Where the summary fails part of the way, the figures that do not depend
// on the failed step stand, and the others say why.
TEST_F(FiguresTest, WhatStandsWhenAStepFails) {
  {
    SCOPED_TRACE("constant");
    const TFigures f = SummarizeValues(std::vector<double>{7, 7, 7, 7, 7});
    EXPECT_EQ(f.Variance, 0);
    EXPECT_EQ(f.Mode, 7);
    EXPECT_FALSE(f.Skewness);
    EXPECT_EQ(f.Reason("skewness"), "all values are equal");
    EXPECT_TRUE(f.ClassTables.empty());
    EXPECT_EQ(f.Reason("class table"), "all values are equal");
    EXPECT_EQ(f.Warning(true),
              "the values: skewness, kurtosis, class table undefined: all "
              "values are equal");
  }
  {
    SCOPED_TRACE("squares overflow");
    const TFigures f = SummarizeValues(std::vector<double>{1e200, 2e200});
    EXPECT_FALSE(f.Variance);
    EXPECT_EQ(f.Reason("variance"),
              "the squares of the deviations from the mean exceed the range of numbers");
    ASSERT_EQ(f.ClassTables.size(), 8u);
    for (const TClassTableFigures& t : f.ClassTables) {
      std::uint32_t counted = 0;
      for (const TClassFigures& k : t.Classes) counted += k.Count;
      EXPECT_EQ(counted, 2u);
    }
    EXPECT_EQ(f.Mode, f.ClassTables[0].Mode);
    EXPECT_EQ(f.Median, 1.5e200);
  }
  {
    SCOPED_TRACE("range past the largest number");
    const TFigures f = SummarizeValues(std::vector<double>{1e308, -1e308});
    EXPECT_EQ(f.Count, 2);
    EXPECT_EQ(f.Total, 0);
    EXPECT_EQ(f.Mean, 0);
    EXPECT_EQ(f.Minimum, -1e308);
    EXPECT_EQ(f.Maximum, 1e308);
    EXPECT_EQ(f.Median, 0);
    EXPECT_FALSE(f.Range);
    EXPECT_FALSE(f.Mode);
    for (const char* figure : {"range", "variance", "mode", "class table"})
      EXPECT_EQ(f.Reason(figure), "the range of the values exceeds the largest number") << figure;
  }
  {
    SCOPED_TRACE("no values");
    const TFigures f = SummarizeValues(std::vector<double>{});
    EXPECT_EQ(f.Count, 0);
    EXPECT_EQ(f.Total, 0);
    EXPECT_FALSE(f.Mean);
    EXPECT_FALSE(f.MedianAll);
    EXPECT_EQ(f.Reason("median of all values"), "the field has no values");
  }
}

// Values that cannot be summarised at all still raise.
TEST_F(FiguresTest, ValuesThatCannotBeReadRaise) {
  const double inf = std::numeric_limits<double>::infinity();
  try {
    SummarizeValues(std::vector<double>{1, inf});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "the values cannot be summarised: it holds an infinite value, or the "
              "total of its values exceeds the range of numbers");
  }
  EXPECT_THROW(SummarizeValues(std::vector<double>{1, std::nan("")}), Exception);
}

// Several threads at once, each with its own values: the same figures as
// one thread alone.
TEST_F(FiguresTest, SeveralThreadsAtOnce) {
  const std::vector<double> values = Scattered(20000);
  const TFigures alone = SummarizeValues(values);
  std::vector<TFigures> results(4);
  std::vector<std::thread> threads;
  for (TFigures& r : results) threads.emplace_back([&] { r = SummarizeValues(values); });
  for (std::thread& t : threads) t.join();
  for (const TFigures& r : results) ExpectSameFigures(r, alone);
}

} // namespace
} // namespace kes::test
