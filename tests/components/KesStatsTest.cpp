// Properties, loading, moments, median, mode and the summary of the
// statistics components over real SQLite files.

#include "tests/support/StatsFixture.h"

#include <kestrel/platform/rtl/FloatMath.h>

#include <algorithm>
#include <cmath>

namespace kes::test {
namespace {

const std::string kLargeQuestion =
    "Large dataset. Show progress\n\r during loading or calculating.";

// A new component has the documented defaults; the two classes differ only
// in the spare cache entry 8.
TEST_F(StatsTest, NewComponentsHaveTheirDefaults) {
  TKestrelQuery q(nullptr);
  TKestrelTable t(nullptr);
  EXPECT_EQ(q.StatFieldName(), "");
  EXPECT_EQ(q.ScaleBy(), 1.0);
  EXPECT_EQ(q.FreqClasses(), 10);
  EXPECT_EQ(q.RecordPlotCount(), 500);
  EXPECT_EQ(q.ShowCalcProgress(), TBoolPlus::Prompt);
  const Word expected[11] = {10, 5, 10, 15, 20, 25, 35, 50, 0, 0, 0};
  for (Word i = 0; i <= 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.GetdsCachedFreqData(i).NumClasses, i == 8 ? 100 : expected[i]);
    EXPECT_EQ(q.GetdsCachedFreqData(i).NumClasses, expected[i]);
  }
  EXPECT_EQ(q.GetdsStdDev(), 0);
  EXPECT_EQ(q.dsMinimum, 0);
}

TEST_F(StatsTest, PropertyWritesKeepTheirBounds) {
  TKestrelQuery q(nullptr);
  q.SetdsFreqClasses(60);
  EXPECT_EQ(q.FreqClasses(), 50);
  EXPECT_EQ(q.GetdsCachedFreqData(0).NumClasses, 50);
  q.SetdsFreqClasses(0);
  EXPECT_EQ(q.FreqClasses(), 0);
  EXPECT_EQ(q.GetdsCachedFreqData(0).NumClasses, 0);

  q.SetdsMaxPlotCount(20000);
  EXPECT_EQ(q.RecordPlotCount(), 10000);
  q.SetdsMaxPlotCount(0);
  EXPECT_EQ(q.RecordPlotCount(), 0);

  struct Case {
    double Value;
    double Expected;
    bool Rejected;
  };
  const Case cases[] = {{0.00005, 1.0, true},      {0, 1.0, true},
                        {-0.00005, 1.0, true},     {0.0001, 1.0, true},
                        {0.00011, 0.00011, false}, {-0.5, -0.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    q.SetdsScaleFactor(7); // a rejected value gives 1.0, not the previous one
    FMessages.ClearCalls();
    q.SetdsScaleFactor(c.Value);
    EXPECT_EQ(q.ScaleBy(), c.Expected);
    ASSERT_EQ(FMessages.Calls().size(), c.Rejected ? 1u : 0u);
    if (c.Rejected) {
      EXPECT_EQ(FMessages.Calls()[0].Msg, "Cannot Scale by 0.");
      EXPECT_EQ(FMessages.Calls()[0].DlgType, TMsgDlgType::mtError);
      EXPECT_EQ(FMessages.Calls()[0].Buttons, mbOK);
    }
  }
}

// Only the five numeric field classes and their descendants are listed, in
// field order; the dataset is left open or closed as it was found.
TEST_F(StatsTest, NumericFieldsAreListedInFieldOrder) {
  const std::string path = FDir.File("mixed.sqlite");
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE mixed (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, amount REAL, "
           "price MONEY, small SMALLINT, w WORD, big BIGINT, dec DECIMAL(10,2), day DATE, "
           "n INTEGER, flag BOOLEAN)");
    b.Insert("mixed",
             {{1LL, std::string("a"), 1.5, 2.0, 3LL, 4LL, 5LL, 6.5, std::string("2020-01-01"), 7LL,
               1LL}});
  }
  TKestrelTable t(nullptr);
  t.SetDatabaseName(path);
  t.SetTableName("mixed");
  const TStringList& fields = t.GetNumericFields();
  EXPECT_EQ(fields.Text(), "id\namount\nprice\nsmall\nw\nn\n");
  EXPECT_FALSE(t.Active());

  t.Open();
  t.Initialize();
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.GetNumericFields().Count(), 6);
  EXPECT_TRUE(FMessages.Calls().empty());
}

TEST_F(StatsTest, NumericFieldsOfAMissingTableFailAndStayEmpty) {
  TKestrelTable t(nullptr);
  t.SetDatabaseName(Database({1, 2}));
  t.SetTableName("nothere");
  EXPECT_THROW(t.GetNumericFields(), EDatabaseError);
  EXPECT_FALSE(t.Active());
  t.SetTableName("data");
  EXPECT_EQ(t.GetNumericFields().Text(), "amount\n");
  t.SetTableName("nothere");
  EXPECT_THROW(t.GetNumericFields(), EDatabaseError);
  EXPECT_FALSE(t.Active());
}

// The 2, 4, 9 example: every figure of the summary.
TEST_F(StatsTest, SummaryOfTwoFourNine) {
  auto q = Query({2, 4, 9});
  q->Summarize();
  EXPECT_EQ(q->GetdsDataCount(), 3);
  EXPECT_EQ(q->GetdsTotal(), 15);
  EXPECT_EQ(q->GetdsMean(), 5);
  EXPECT_EQ(q->GetdsMedian(), 4);
  EXPECT_EQ(q->dsMinimum, 2);
  EXPECT_EQ(q->dsMaximum, 9);
  EXPECT_EQ(q->GetdsRange(), 7);
  EXPECT_EQ(q->GetdsVariance(), 13);
  EXPECT_EQ(q->GetdsMu3(), 18);
  EXPECT_EQ(q->GetdsMu4(), 169);
  EXPECT_DOUBLE_EQ(q->GetdsStdDev(), std::sqrt(13.0));
  EXPECT_DOUBLE_EQ(q->GetdsSkew(), 324.0 / 2197.0);
  EXPECT_NEAR(q->GetdsSkew(), 0.147474, 5e-7);
  EXPECT_EQ(q->GetdsKurtosis(), 1);
  EXPECT_EQ(q->GetdsSkewSign(), "(+)");
  EXPECT_NEAR(q->GetdsCoeffVariation(), 72.111026, 5e-7);
  const double stored[] = {2, 4, 9};
  for (Word i = 1; i <= 3; ++i) EXPECT_EQ(q->GetdsValue(i), stored[i - 1]);
  EXPECT_TRUE(q->GetdsLoaded());
  EXPECT_TRUE(FMessages.Calls().empty());
}

TEST_F(StatsTest, TableAndQueryGiveTheSameSummary) {
  const TValues values = {3.25, -1, 8, 8, 0.5, 12, 7.75};
  auto q = Query(values);
  auto t = Table(values);
  q->Summarize();
  t->Summarize();
  EXPECT_EQ(q->GetdsMean(), t->GetdsMean());
  EXPECT_EQ(q->GetdsVariance(), t->GetdsVariance());
  EXPECT_EQ(q->GetdsKurtosis(), t->GetdsKurtosis());
  EXPECT_EQ(q->GetdsMode(), t->GetdsMode());
  EXPECT_EQ(q->GetdsMedian(), 7.75);
}

TEST_F(StatsTest, SkewSignFollowsTheThirdMoment) {
  struct Case {
    TValues Values;
    const char* Sign;
  };
  const Case cases[] = {{{1, 2, 3}, "(0)"}, {{1, 8, 9}, "(-)"}, {{2, 4, 9}, "(+)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sign);
    auto q = Query(c.Values);
    q->GetdsMean();
    q->CalculateMoments();
    EXPECT_EQ(q->GetdsSkewSign(), c.Sign);
    EXPECT_GE(q->GetdsSkew(), 0);
  }
}

TEST_F(StatsTest, ScaleByDividesEveryValue) {
  auto q = Query({2, 4, 9});
  q->SetdsScaleFactor(10);
  EXPECT_TRUE(q->GetdsLoaded());
  EXPECT_EQ(q->GetdsValue(1), 0.2);
  EXPECT_EQ(q->GetdsValue(2), 0.4);
  EXPECT_EQ(q->GetdsValue(3), 0.9);
  EXPECT_DOUBLE_EQ(q->GetdsTotal(), 1.5);
}

// Nulls are skipped and not counted; positions count values, not records.
TEST_F(StatsTest, NullsAreSkipped) {
  auto q = Query({5, std::nullopt, 3});
  EXPECT_EQ(q->GetdsDataCount(), 2);
  EXPECT_EQ(q->GetdsValue(1), 5);
  EXPECT_EQ(q->GetdsValue(2), 3);
  EXPECT_EQ(q->dsMinimum, 3);

  auto r = Query({std::nullopt, 5, 7});
  r->LoadDataSet();
  EXPECT_EQ(r->dsMinimum, 5);
  EXPECT_EQ(r->dsMaximum, 7);
}

// Fewer than two values: the load fails, every getter loads again, and the
// failure values are -1, 0 and 0; a field of nulls ends its search.
TEST_F(StatsTest, FailedLoadsRepeat) {
  struct Case {
    const char* Name;
    TValues Values;
    double Minimum;
  };
  const Case cases[] = {
      {"one value", {4}, 4}, {"only nulls", {std::nullopt, std::nullopt}, 0}, {"empty", {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto q = Query(c.Values);
    TCursorLog cursor; // each load shows the hourglass once
    EXPECT_EQ(q->GetdsDataCount(), -1);
    EXPECT_EQ(q->GetdsTotal(), 0);
    EXPECT_EQ(q->GetdsMean(), 0);
    EXPECT_FALSE(q->GetdsLoaded());
    EXPECT_EQ(std::count(cursor.Changes().begin(), cursor.Changes().end(), crHourGlass), 4);
    EXPECT_EQ(q->dsMinimum, c.Minimum);
    EXPECT_EQ(q->dsMaximum, c.Minimum);
    // The median of a failed load is position 1 of the store.
    EXPECT_EQ(q->GetdsMedian(), c.Minimum);
  }
}

TEST_F(StatsTest, LoadedResultsNeedNoFurtherPass) {
  auto q = Query({1, 2, 3, 4});
  EXPECT_EQ(q->GetdsMean(), 2.5);
  const auto steps = q->StepCount();
  q->GetdsTotal();
  q->GetdsDataCount();
  q->GetdsMedian();
  EXPECT_EQ(q->StepCount(), steps);
  q->Initialize(); // stale flags, values kept
  EXPECT_EQ(q->dsMaximum, 4);
  EXPECT_EQ(q->GetdsValue(4), 4);
  q->GetdsMean();
  EXPECT_GT(q->StepCount(), steps);
}

// The large-dataset question: asked above 1000 records with Prompt only;
// the answer decides between the dialog and the hourglass, for the load and
// the passes after it.
TEST_F(StatsTest, LargeDatasetQuestion) {
  struct Case {
    const char* Name;
    int Records;
    TBoolPlus Mode;
    std::vector<TModalResult> Answers;
    bool Asked;
    bool Hourglass;
  };
  const Case cases[] = {
      {"1000 records", 1000, TBoolPlus::Prompt, {}, false, true},
      {"1001, No", 1001, TBoolPlus::Prompt, {mrNo}, true, true},
      {"1001, Yes", 1001, TBoolPlus::Prompt, {mrYes}, true, false},
      {"Never", 1001, TBoolPlus::Never, {}, false, true},
      {"Always", 1001, TBoolPlus::Always, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto q = Query(Range(1, c.Records));
    q->SetShowCalcProgress(c.Mode);
    TScriptedMessages answers(c.Answers);
    TCursorLog cursor;
    q->GetdsMean();
    q->CalculateMoments();
    ASSERT_EQ(answers.Calls().size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
      EXPECT_EQ(answers.Calls()[0].Msg, kLargeQuestion);
      EXPECT_EQ(answers.Calls()[0].DlgType, TMsgDlgType::mtConfirmation);
      EXPECT_EQ(answers.Calls()[0].Buttons, mbYes | mbNo);
    }
    const std::vector<TCursor> twoPasses = {crHourGlass, crDefault, crHourGlass, crDefault};
    EXPECT_EQ(cursor.Changes(), c.Hourglass ? twoPasses : std::vector<TCursor>{});
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_FALSE(q->ControlsDisabled());
  }
}

// One component loaded again and again: each load asks afresh (Prompt) or
// not at all, and neither an earlier Yes nor an earlier No outlives it.
TEST_F(StatsTest, EachLoadDecidesItsOwnProgress) {
  struct Step {
    const char* Name;
    TBoolPlus Mode;
    std::vector<TModalResult> Answers;
    bool Hourglass;
  };
  const Step steps[] = {
      {"Prompt, Yes", TBoolPlus::Prompt, {mrYes}, false},
      {"Never after Yes", TBoolPlus::Never, {}, true},
      {"Prompt, Yes again", TBoolPlus::Prompt, {mrYes}, false},
      {"Prompt, No after Yes", TBoolPlus::Prompt, {mrNo}, true},
      {"Always after No", TBoolPlus::Always, {}, false},
      {"Prompt, Yes after Always", TBoolPlus::Prompt, {mrYes}, false},
      {"Always after Yes", TBoolPlus::Always, {}, false},
      {"Never after Always", TBoolPlus::Never, {}, true},
  };
  auto q = Query(Range(1, 1001));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    q->SetShowCalcProgress(s.Mode);
    TScriptedMessages answers(s.Answers);
    TCursorLog cursor;
    q->Initialize();
    ASSERT_TRUE(q->LoadDataSet());
    q->CalculateMoments();
    EXPECT_EQ(answers.Calls().size(), s.Answers.size());
    const std::vector<TCursor> twoPasses = {crHourGlass, crDefault, crHourGlass, crDefault};
    EXPECT_EQ(cursor.Changes(), s.Hourglass ? twoPasses : std::vector<TCursor>{});
  }
}

// 10,000 values are all stored; past that they are counted, not stored.
TEST_F(StatsTest, ValueStoreHoldsTheFirstTenThousand) {
  TValues values;
  for (int i = 0; i < 12000; ++i) values.push_back((i * 7919) % 12011);
  auto q = Query(values);
  EXPECT_EQ(q->GetdsDataCount(), 12000);
  double total = 0;
  for (const auto& v : values) total += *v;
  EXPECT_EQ(q->GetdsTotal(), total);
  EXPECT_EQ(q->GetdsValue(10000), *values[9999]);
  EXPECT_EQ(q->GetdsValue(12000), 0);
  EXPECT_TRUE(FMessages.Calls().empty());
  EXPECT_EQ(q->GetdsValue(10001), 0);
  ASSERT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_EQ(FMessages.Calls()[0].Msg, "Records above # 10000 not stored.");
  EXPECT_EQ(FMessages.Calls()[0].DlgType, TMsgDlgType::mtWarning);
  EXPECT_THROW(q->GetdsValue(0), ERangeError);

  // The median is that of the stored values, with a warning per computation.
  FMessages.ClearCalls();
  std::vector<double> first(10000);
  for (int i = 0; i < 10000; ++i)
    first[static_cast<std::size_t>(i)] = *values[static_cast<std::size_t>(i)];
  std::sort(first.begin(), first.end());
  EXPECT_EQ(q->GetdsMedian(), (first[4999] + first[5000]) / 2);
  EXPECT_EQ(q->GetdsMedian(), (first[4999] + first[5000]) / 2);
  ASSERT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_EQ(FMessages.Calls()[0].Msg,
            "Median is calculated based on\n\ronly the first 10000 records.");
  EXPECT_EQ(q->GetdsValue(1), *values[0]); // the store keeps record order
}

TEST_F(StatsTest, ExactlyTenThousandValuesNeedNoWarning) {
  auto q = Query(Range(1, 10000));
  EXPECT_EQ(q->GetdsMedian(), 5000.5);
  EXPECT_EQ(q->GetdsValue(10000), 10000);
  EXPECT_TRUE(FMessages.Calls().empty());
}

TEST_F(StatsTest, MedianOfEvenCountKeepsRecordOrder) {
  auto q = Query({9, 2, 10, 4});
  EXPECT_EQ(q->GetdsMedian(), 6.5);
  EXPECT_EQ(q->GetdsValue(1), 9);
  EXPECT_EQ(q->GetdsValue(4), 4);
}

// The getters after a combined pass make no pass and show no dialog.
TEST_F(StatsTest, MomentGettersReuseTheCombinedPass) {
  auto q = Query({2, 4, 9});
  q->GetdsMean();
  q->CalculateMoments();
  const auto steps = q->StepCount();
  TCursorLog cursor;
  EXPECT_EQ(q->GetdsVariance(), 13);
  EXPECT_DOUBLE_EQ(q->GetdsSkew(), 324.0 / 2197.0);
  EXPECT_EQ(q->GetdsKurtosis(), 1);
  EXPECT_EQ(q->StepCount(), steps);
  EXPECT_TRUE(cursor.Changes().empty());
}

// Each getter's own pass gives what the combined pass gives, but for the
// last bits where the variance squares by multiplication instead of powers.
TEST_F(StatsTest, SeparatePassesAgreeWithTheCombinedOne) {
  auto a = Query({2, 4, 9, 1.5, 7});
  auto b = Query({2, 4, 9, 1.5, 7});
  a->GetdsMean();
  b->GetdsMean();
  a->CalculateMoments();
  const double variance = b->GetdsVariance();
  EXPECT_DOUBLE_EQ(variance, a->GetdsVariance());
  EXPECT_DOUBLE_EQ(b->GetdsSkew(), a->GetdsSkew());
  EXPECT_DOUBLE_EQ(b->GetdsKurtosis(), a->GetdsKurtosis());
  EXPECT_EQ(b->GetdsMu3(), a->GetdsMu3());
  EXPECT_EQ(b->GetdsMu4(), a->GetdsMu4());
  for (Word i = 1; i <= 11; ++i) EXPECT_EQ(b->GetdsClassCount(i), a->GetdsClassCount(i));
}

// Faults stop a pass at the failing step; what was stored before stays, the
// pass's flags stay unset, and the pass still cleans up after itself.
TEST_F(StatsTest, FloatingPointFaults) {
  {
    SCOPED_TRACE("constant field");
    auto q = Query({7, 7, 7});
    q->SetShowCalcProgress(TBoolPlus::Always);
    EXPECT_EQ(q->GetdsMean(), 7);
    EXPECT_EQ(q->GetdsVariance(), 0);
    EXPECT_THROW(q->CalculateMoments(), EInvalidOp); // 0 / 0 in the skewness
    EXPECT_EQ(q->GetdsMu3(), 0);
    EXPECT_EQ(q->GetdsMu4(), 0);
    const auto steps = q->StepCount();
    EXPECT_THROW(q->GetdsSkew(), EInvalidOp);
    EXPECT_GT(q->StepCount(), steps); // not flagged as done
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_FALSE(q->ControlsDisabled());
  }
  {
    SCOPED_TRACE("skewness on a new component");
    auto q = Query({1, 2, 3});
    EXPECT_THROW(q->GetdsSkew(), EZeroDivide); // variance still 0
  }
  {
    SCOPED_TRACE("mean of zero");
    auto q = Query({-1, 1});
    q->Summarize();
    EXPECT_THROW(q->GetdsCoeffVariation(), EZeroDivide);
  }
  {
    SCOPED_TRACE("no classes");
    auto q = Query({1, 2, 3});
    q->SetdsFreqClasses(0);
    EXPECT_THROW(q->LoadDataSet(), EZeroDivide);
    EXPECT_EQ(q->dsMaximum, 3); // the pass itself completed
    EXPECT_FALSE(q->ControlsDisabled());
  }
  {
    SCOPED_TRACE("one value");
    auto q = Query({5});
    q->GetdsMean();
    EXPECT_THROW(q->CalculateMoments(), EMathError);
  }
}

TEST_F(StatsTest, DatasetErrorsReachTheCaller) {
  auto q = Query({1, 2});
  q->SetStatFieldName("missing");
  EXPECT_THROW(q->LoadDataSet(), EDatabaseError);
  EXPECT_FALSE(q->ControlsDisabled());
  EXPECT_EQ(Screen().Cursor(), crDefault);

  TKestrelQuery empty(nullptr);
  empty.SetStatFieldName("amount");
  try {
    empty.LoadDataSet();
    FAIL() << "no SQL lines";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (0)");
  }

  auto closed = Query({1, 2});
  closed->Close();
  EXPECT_THROW(closed->Summarize(), EDatabaseError);
  EXPECT_FALSE(closed->Active());
}

// A pass that fails half-way (a text among the numbers) leaves the dataset
// whole: on its first record with every field readable, controls enabled,
// the cursor back, for a table (whose passes read one column) and a query.
TEST_F(StatsTest, FailedPassLeavesTheDatasetOnItsFirstRecord) {
  const std::string db = FDir.File("broken.sqlite");
  {
    TSqliteBuilder b(db);
    b.Exec("CREATE TABLE data (id INTEGER, name TEXT, amount REAL)");
    b.Insert("data", 3, 3000, [](std::size_t Row, TSqlRow& V) {
      V[0] = static_cast<long long>(Row + 1);
      V[1] = "n" + std::to_string(Row + 1);
      if (Row == 1800)
        V[2] = std::string("abc");
      else
        V[2] = 0.5 * static_cast<double>(Row + 1);
    });
  }
  TKestrelTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("data");
  TKestrelQuery query(nullptr);
  query.SetDatabaseName(db);
  query.SQL().Add("SELECT * FROM data");
  for (TDataSet* ds : {static_cast<TDataSet*>(&table), static_cast<TDataSet*>(&query)}) {
    SCOPED_TRACE(ds == &table ? "table" : "query");
    auto run = [&] {
      if (ds == &table) {
        Prepare(table);
        table.Summarize();
      } else {
        Prepare(query);
        query.Summarize();
      }
    };
    EXPECT_THROW(run(), EConvertError);
    ASSERT_TRUE(ds->Active());
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("id").AsString(), "1");
    EXPECT_EQ(ds->FieldByName("name").AsString(), "n1");
    EXPECT_EQ(ds->FieldByName("amount").AsFloat(), 0.5);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_EQ(Screen().Cursor(), crDefault);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("name").AsString(), "n2");
  }
}

// A summary makes exactly two passes over the records, and repeats them.
TEST_F(StatsTest, SummarizeMakesTwoPasses) {
  auto q = Query(Range(1, 500));
  const auto before = q->StepCount();
  q->First();
  while (!q->Eof()) q->Next();
  const auto onePass = q->StepCount() - before;
  q->First();
  const auto start = q->StepCount();
  q->Summarize();
  const auto summary = q->StepCount() - start;
  // Each pass also returns to the first record once or twice.
  EXPECT_GE(summary, 2 * onePass);
  EXPECT_LE(summary, 2 * onePass + 5);
  q->Summarize();
  EXPECT_EQ(q->StepCount() - start, 2 * summary);
}

// A pass over the kept values that fails at one value stops on that value's
// record, with every value before it counted into the classes and none
// after it, wherever the value lies in the runs the values are kept in.
TEST_F(StatsTest, PassOverKeptValuesStopsAtTheFailingValue) {
  struct Case {
    const char* Name;
    int Failing; // 0-based record of the value whose powers overflow
  };
  const Case cases[] = {{"first record", 0},
                        {"inside the first run", 1000},
                        {"last of the first run", 32767},
                        {"first of the second run", 32768},
                        {"inside the second run", 35001}};
  const int records = 40000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TValues values;
    int before = 0; // values before the failing one
    for (int i = 0; i < records; ++i) {
      if (i == c.Failing)
        values.push_back(1e200);
      else if (i % 7 == 3)
        values.push_back(std::nullopt);
      else
        values.push_back(i % 100);
      if (i < c.Failing && i % 7 != 3) ++before;
    }
    auto t = Table(values);
    t->SetWideCounts(true);
    ASSERT_TRUE(t->GetdsLoaded());
    ASSERT_EQ(t->KeptValueRecords(), records);
    const auto start = t->StepCount();
    EXPECT_THROW(t->CalculateMoments(), EOverflow);
    // The pass stepped onto every record up to the failing one; the failed
    // pass then goes back to the first record.
    EXPECT_EQ(t->StepCount() - start, static_cast<std::uint64_t>(c.Failing) + 2);
    EXPECT_EQ(t->GetdsClassCount(static_cast<Word>(t->FreqClasses() + 1)),
              static_cast<std::uint32_t>(before));
    EXPECT_EQ(t->FieldByName("amount").AsFloat(), c.Failing == 0 ? 1e200 : 0);
  }
}

} // namespace
} // namespace kes::test
