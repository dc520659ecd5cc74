#include <kestrel/reports/Kesoutpt.h>

#include "tests/support/Messages.h"
#include "tests/support/StatsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kes {
namespace {

using test::StatsTest;
using test::TValues;

// The fifteen labels in the order ShowOutput fills them.
std::vector<std::string> Labels(const TOutputForm& f) {
  std::vector<std::string> out;
  for (const TLabel* l : {f.labTableName, f.labFieldName, f.labCount, f.labMean, f.labMin, f.labMax,
                          f.labMode, f.labMedian, f.labTotal, f.labCoeff, f.labRange, f.labVariance,
                          f.labStdDev, f.labSkew, f.labKurtosis})
    out.push_back(l->Caption());
  return out;
}

// Shows windows through the modal hook: each showing records the labels of
// the window as it is on the screen, and what else the test wants to know.
class OutputTest : public StatsTest {
protected:
  TModalHookScope FHook{[this](TForm& form) {
    auto& out = dynamic_cast<TOutputForm&>(form);
    EXPECT_TRUE(out.Visible());
    EXPECT_TRUE(out.InModal());
    FShown.push_back(Labels(out));
    FCaptions.push_back(out.Caption());
    if (FWhileShown) FWhileShown(out);
    return mrOk;
  }};
  std::vector<std::vector<std::string>> FShown;
  std::vector<std::string> FCaptions;
  std::function<void(TOutputForm&)> FWhileShown;
};

TEST(OutputForm, LayoutComesFromTheFormFile) {
  TOutputForm f(nullptr);
  EXPECT_EQ(f.Name(), "OutputForm");
  EXPECT_EQ(f.Caption(), "Summary Output");
  EXPECT_EQ(f.BoundsRect(), Rect(228, 34, 228 + 343, 34 + 335));
  EXPECT_EQ(f.BorderStyle(), bsSingle);
  EXPECT_EQ(f.BorderIcons(), BorderIconBit(biSystemMenu));
  EXPECT_EQ(f.Position(), poScreenCenter);
  EXPECT_EQ(f.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(f.Font().Height(), -11);
  EXPECT_TRUE(f.Font().Style().Contains(fsBold));
  EXPECT_EQ(f.Font().Color(), clWindowText);
  EXPECT_EQ(f.Icon().Width(), 32);
  EXPECT_EQ(f.Icon().Height(), 32);

  for (TLabel* l : {f.Label1, f.Label2}) {
    EXPECT_EQ(l->Parent(), &f);
    EXPECT_EQ(l->Caption(), "Datafield Statistical Summary");
    EXPECT_TRUE(l->Transparent());
    EXPECT_EQ(l->Font().Name(), "Times New Roman");
    EXPECT_EQ(l->Font().Height(), -21);
    EXPECT_TRUE(l->Font().Style().Contains(fsBold));
  }
  EXPECT_EQ(f.Label1->BoundsRect(), Rect(39, 8, 305, 32));
  EXPECT_EQ(f.Label2->BoundsRect(), Rect(39, 9, 305, 33));
  EXPECT_EQ(f.Label1->Font().Color(), clWhite);
  EXPECT_EQ(f.Label2->Font().Color(), clMaroon);

  EXPECT_EQ(f.BitBtn1->BoundsRect(), Rect(133, 299, 210, 326));
  EXPECT_EQ(f.BitBtn1->Kind(), bkOK);
  EXPECT_EQ(f.BitBtn1->Caption(), "OK");
  EXPECT_EQ(f.BitBtn1->ModalResult(), mrOk);
  EXPECT_EQ(f.BitBtn1->TabOrder(), 0);

  EXPECT_EQ(f.Panel1->BoundsRect(), Rect(9, 35, 334, 293));
  EXPECT_EQ(f.Panel1->BevelInner(), bvLowered);
  EXPECT_EQ(f.Panel1->BevelOuter(), bvRaised);
  EXPECT_EQ(f.Panel1->Color(), clWhite);
  EXPECT_EQ(f.Bevel1->Parent(), f.Panel1);
  EXPECT_EQ(f.Bevel1->BoundsRect(), Rect(7, 74, 319, 77));

  struct Place {
    TLabel* label;
    int left, top;
    const char* caption;
  } places[] = {
      {f.labTableName, 12, 6, "TableName"},      {f.labFieldName, 12, 30, "FieldName"},
      {f.labCount, 12, 54, "DataCount"},         {f.labTotal, 12, 84, "DataTotals"},
      {f.labMean, 161, 84, "DataMean"},          {f.labMin, 12, 113, "DataMinimum"},
      {f.labVariance, 161, 113, "DataVariance"}, {f.labMax, 12, 142, "DataMaximum"},
      {f.labStdDev, 161, 142, "DataStdDev"},     {f.labRange, 12, 171, "DataRange"},
      {f.labCoeff, 161, 171, "DataCoeffVar"},    {f.labMode, 12, 200, "DataMode"},
      {f.labSkew, 161, 200, "DataSkew"},         {f.labMedian, 12, 229, "DataMedian"},
      {f.labKurtosis, 161, 229, "DataKurtosis"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.caption);
    EXPECT_EQ(p.label->Parent(), f.Panel1);
    EXPECT_EQ(p.label->Left(), p.left);
    EXPECT_EQ(p.label->Top(), p.top);
    EXPECT_EQ(p.label->Caption(), p.caption);
    EXPECT_TRUE(p.label->AutoSize());
    EXPECT_TRUE(p.label->Transparent());
    EXPECT_EQ(p.label->Font().Name(), "MS Sans Serif");
    EXPECT_EQ(p.label->Font().Height(), -11);
    EXPECT_EQ(p.label->Font().Color(), clBlack);
    EXPECT_EQ(p.label->Font().Style().Contains(fsBold), p.label == f.labTableName);
  }
  EXPECT_EQ(OutputForm, nullptr);
}

// The 2, 4, 9 example through a table and a query: the fifteen labels in
// their order, filled before the window shows.
TEST_F(OutputTest, FifteenLabelsOfTwoFourNine) {
  const std::vector<std::string> figures = {
      "Field Analyzed: amount", "Record Count: 3",  "Mean: 5.000",
      "Minimum: 2.000",         "Maximum: 9.000",   "Mode: 2.000",
      "Median: 4.000",          "Total: 15.000",    "Coeff of Variation: 72.111",
      "Range: 7.000",           "Variance: 13.000", "Standard Deviation: 3.606",
      "Skewness: .147 (+)",     "Kurtosis: 1.000"};
  auto expect = [&](const std::string& heading) {
    std::vector<std::string> all = {heading};
    all.insert(all.end(), figures.begin(), figures.end());
    return all;
  };

  auto t = Table({2, 4, 9});
  TDataSet* ds = t.get();
  TOutputForm tf(nullptr);
  tf.ShowOutput(ds);

  auto q = Query({2, std::nullopt, 4, 9});
  ds = q.get();
  TOutputForm qf(nullptr);
  qf.ShowOutput(ds);

  ASSERT_EQ(FShown.size(), 2u);
  EXPECT_EQ(FShown[0], expect("Table: data"));
  EXPECT_EQ(FShown[1], expect("Dataset Query: SELECT * FROM data"));
  EXPECT_EQ(FCaptions, (std::vector<std::string>{"Summary Output", "Summary Output"}));
  EXPECT_FALSE(tf.Visible()); // closed again
  EXPECT_TRUE(FMessages.Calls().empty());
}

// The heading names the data in full: the whole first SQL line, the whole
// table name with its directories.
TEST_F(OutputTest, HeadingNamesTheDataInFull) {
  auto q = std::make_unique<TKestrelQuery>(nullptr);
  q->SetDatabaseName(Database({1, 2, 4}));
  q->SQL().SetText("SELECT amount\nFROM data\nWHERE amount > 0");
  Prepare(*q);
  TDataSet* ds = q.get();
  TOutputForm qf(nullptr);
  qf.ShowOutput(ds);

  auto t = std::make_unique<TKestrelTable>(nullptr);
  t->SetDatabaseName(
      test::MakeValuesDatabase(FDir, "paths.db", "/srv/data/readings", "amount REAL", {1, 2, 4}));
  t->SetTableName("/srv/data/readings");
  Prepare(*t);
  ds = t.get();
  TOutputForm tf(nullptr);
  tf.ShowOutput(ds);

  ASSERT_EQ(FShown.size(), 2u);
  EXPECT_EQ(FShown[0][0], "Dataset Query: SELECT amount");
  EXPECT_EQ(FShown[0][2], "Record Count: 3");
  EXPECT_EQ(FShown[1][0], "Table: /srv/data/readings");
  // Past the heading, the query over several lines and the table over the
  // same values show the same fourteen labels.
  EXPECT_EQ(std::vector<std::string>(FShown[0].begin() + 1, FShown[0].end()),
            std::vector<std::string>(FShown[1].begin() + 1, FShown[1].end()));
  EXPECT_EQ(FShown[0][3], "Mean: 2.333");
}

// The patterns as the window shows them: no digit before the point under
// 1, no thousands separators, negatives with their sign after the words,
// the count as a plain integer, and the words kept for numbers too large
// for the fixed form.
TEST_F(OutputTest, NumbersAsTheWindowFormatsThem) {
  struct Case {
    const char* name;
    TValues values;
    std::vector<std::pair<int, std::string>> labels; // index in Labels(), text
  } cases[] = {
      {"fractions",
       {0, 1, 0.5, 0.25, 0.75},
       {{2, "Record Count: 5"},
        {3, "Mean: .500"},
        {4, "Minimum: .000"},
        {7, "Median: .500"},
        {8, "Total: 2.500"},
        {10, "Range: 1.000"},
        {12, "Standard Deviation: .395"},
        {13, "Skewness: .000 (0)"}}},
      {"no_thousands",
       {0, 1234567.8916, 1},
       {{5, "Maximum: 1234567.892"}, {8, "Total: 1234568.892"}}},
      {"negatives",
       {-0.25, -0.5, -2},
       {{3, "Mean: -.917"},
        {5, "Maximum: -.250"},
        {4, "Minimum: -2.000"},
        {9, "Coeff of Variation: -103.253"},
        {13, "Skewness: .283 (-)"}}},
      {"huge_variance",
       {-1.5e9, 1, 1.5e9},
       {{11, "Variance: 2.25E+18"}, {12, "Standard Deviation: 1500000000.000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FShown.clear();
    auto q = Query(c.values);
    TDataSet* ds = q.get();
    TOutputForm f(nullptr);
    f.ShowOutput(ds);
    ASSERT_EQ(FShown.size(), 1u);
    for (const auto& [index, text] : c.labels)
      EXPECT_EQ(FShown[0][static_cast<size_t>(index)], text);
  }
}

// Any other dataset fails the class-verifying conversion before anything
// runs: no window, no pass, no message, the labels as designed.
TEST_F(OutputTest, OtherDatasetsAreAnInvalidCast) {
  TTable plain(nullptr);
  plain.SetDatabaseName(Database({1, 2, 3}));
  plain.SetTableName("data");
  plain.SetName("Table1");
  plain.Open();
  plain.Next();
  TDataSet* ds = &plain;
  TOutputForm f(nullptr);
  test::ExpectThrowMessage<EInvalidCast>(
      [&] { f.ShowOutput(ds); },
      "Invalid class typecast: dataset 'Table1' is neither a TKestrelTable nor a TKestrelQuery");
  TDataSet* none = nullptr;
  test::ExpectThrowMessage<EInvalidCast>([&] { f.ShowOutput(none); },
                                         "Invalid class typecast: no dataset to summarise");
  EXPECT_TRUE(FShown.empty());
  EXPECT_TRUE(FMessages.Calls().empty());
  EXPECT_EQ(plain.FieldByName("amount").AsFloat(), 2); // not moved by a pass
  EXPECT_EQ(f.labCount->Caption(), "DataCount");
  EXPECT_EQ(f.labTableName->Caption(), "TableName");
}

// Errors of the summary reach the caller of Output; nothing is shown.
TEST_F(OutputTest, SummaryErrorsReachTheCaller) {
  auto q = Query({1, 2, 3});
  q->SetStatFieldName("nothere");
  test::ExpectThrowMessage<EDatabaseError>([&] { q->Output(); }, "Field 'nothere' not found");
  auto constant = Query({5, 5, 5});
  EXPECT_THROW(constant->Output(), EMathError); // a skewness of 0 / 0
  EXPECT_TRUE(FShown.empty());
}

// Output builds a window per call and summarises anew each time.
TEST_F(OutputTest, OutputShowsAFreshSummaryEachCall) {
  auto t = Table({2, 4, 9});
  std::vector<const TForm*> windows;
  FWhileShown = [&](TOutputForm& f) { windows.push_back(&f); };
  t->Output();
  t->SetdsScaleFactor(2);
  t->Output();
  ASSERT_EQ(FShown.size(), 2u);
  EXPECT_EQ(FShown[0][3], "Mean: 5.000");
  EXPECT_EQ(FShown[1][3], "Mean: 2.500");
  EXPECT_EQ(FShown[1][2], "Record Count: 3");
}

// Text from the data with control characters (a table name holding an
// escape sequence and a bell) is only painted: the label keeps it as it is,
// the window paints and saves, and nothing reaches a terminal.
TEST_F(OutputTest, ControlCharactersInTheDataArePaintedOnly) {
  const std::string name = "read\x1b[2J\x1b]0;owned\x07ings";
  auto t = std::make_unique<TKestrelTable>(nullptr);
  t->SetDatabaseName(test::MakeValuesDatabase(FDir, "ctl.db", name, "amount REAL", {2, 4, 9}));
  t->SetTableName(name);
  Prepare(*t);
  const std::string png = FDir.File("ctl.png");
  FWhileShown = [&](TOutputForm& f) { f.SaveToPng(png); };
  t->Output();
  ASSERT_EQ(FShown.size(), 1u);
  EXPECT_EQ(FShown[0][0], "Table: " + name);
  EXPECT_EQ(FShown[0][3], "Mean: 5.000");
  EXPECT_GT(test::ReadFileBytes(png).size(), 1000u);
}

} // namespace
} // namespace kes
