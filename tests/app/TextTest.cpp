// The texts that name the data and make the summary lines, as the windows,
// the plot captions and the command line all take them.

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesText.h>

#include <gtest/gtest.h>

namespace kes::test {
namespace {

// A table is named by its file name, a query by its first line less 13
// characters; the headings name both in full.
TEST(DataName, TablesAndQueries) {
  TKestrelTable table(nullptr);
  table.SetTableName("data/2024/sales.db");
  EXPECT_EQ(DataName(table), "sales.db");
  EXPECT_EQ(SummaryHeading(table), "Table: data/2024/sales.db");
  EXPECT_EQ(TableDataName(""), "");

  TKestrelQuery query(nullptr);
  query.SQL().Add("SELECT * FROM customer");
  query.SQL().Add("WHERE id > 3");
  EXPECT_EQ(DataName(query), " customer");
  EXPECT_EQ(SummaryHeading(query), "Dataset Query: SELECT * FROM customer");
  query.SQL().SetText("SELECT 1");
  EXPECT_EQ(DataName(query), "");
}

// A query of no lines has no first line: the list-index error, for every
// title that names the data.
TEST(DataName, QueryWithoutSql) {
  TKestrelQuery query(nullptr);
  EXPECT_THROW(DataName(query), EListError);
  EXPECT_THROW(SummaryHeading(query), EListError);
}

// Fifteen lines in the window's order, three decimals, no digit before the
// point for a zero integer part; a figure that is absent reads "undefined".
TEST(SummaryLines, FiguresAndUndefined) {
  TSummaryFigures f;
  f.Heading = "Table: t";
  f.Field = "v";
  f.Count = 3;
  f.Mean = 0.6;
  f.Minimum = -0.25;
  f.Maximum = 1234.5678;
  f.Mode = 1;
  f.Median = 2;
  f.Total = 1.8;
  f.CoeffVariation = 50;
  f.Range = -0.5;
  f.Variance = 0.0004;
  f.StdDev = 0.02;
  f.SkewSign = "(+)";
  const std::vector<std::string> expected = {"Table: t",
                                             "Field Analyzed: v",
                                             "Record Count: 3",
                                             "Mean: .600",
                                             "Minimum: -.250",
                                             "Maximum: 1234.568",
                                             "Mode: 1.000",
                                             "Median: 2.000",
                                             "Total: 1.800",
                                             "Coeff of Variation: 50.000",
                                             "Range: -.500",
                                             "Variance: .000",
                                             "Standard Deviation: .020",
                                             "Skewness: undefined",
                                             "Kurtosis: undefined"};
  EXPECT_EQ(SummaryLines(f), expected);
  f.Skew = 0.25;
  f.Kurtosis = 3;
  f.Count.reset();
  const std::vector<std::string> lines = SummaryLines(f);
  EXPECT_EQ(lines[2], "Record Count: undefined");
  EXPECT_EQ(lines[13], "Skewness: .250 (+)");
  EXPECT_EQ(lines[14], "Kurtosis: 3.000");
}

} // namespace
} // namespace kes::test
