// The figure set: of a table, and of the same values in memory, which must
// agree bit for bit; the figures the front ends give where the component's
// summary fails part of the way.

#include "tests/support/StatsFixture.h"

#include <kestrel/components/KesFigures.h>
#include <kestrel/components/KesGaugeLazy.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>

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


// ---- Several fields, and groups, in one walk per pass ---------------------------

class SharedWalkTest : public FiguresTest {
protected:
  // A table "t" of the rows, columns declared by Decl.
  std::string Make(const std::string& Decl, const std::vector<TSqlRow>& Rows) {
    const std::string path = FDir.File("walk" + std::to_string(++FFiles) + ".sqlite");
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE t(" + Decl + ")");
    b.Insert("t", Rows);
    return path;
  }
  template <class T> static void Open(T& Stats, const std::string& Path) {
    Stats.SetDatabaseName(Path);
    Stats.SetShowCalcProgress(TBoolPlus::Never);
    Stats.SetWideCounts(true);
    Stats.Open();
  }
  // What FiguresOf gives the field alone on a component of its own, or the
  // message it raises.
  template <class T>
  static void ExpectAsAlone(T& Alone, const std::string& Field, const TFigures& Shared) {
    SCOPED_TRACE("field " + Field);
    Alone.SetStatFieldName(Field);
    TFigureOptions options;
    options.ExactMedian = true;
    try {
      const TFigures f = FiguresOf(Alone, options);
      EXPECT_EQ(Shared.Failure, "");
      ExpectSameFigures(Shared, f);
      EXPECT_EQ(Shared.Records, f.Records);
      EXPECT_EQ(Shared.Field, f.Field);
    } catch (const Exception& e) {
      EXPECT_EQ(Shared.Failure, e.Message());
      EXPECT_FALSE(Shared.Total.has_value());
    }
  }
};

// Fields of every kind a summary meets, read together, each as it is
// alone: a text value that stops one field stops no other, and the fields
// whose steps fail take their fallback passes without the others.
TEST_F(SharedWalkTest, SeveralFieldsAsEachAlone) {
  const std::vector<double> scattered = Scattered(1500);
  std::vector<TSqlRow> rows;
  for (int i = 0; i < 1500; ++i) {
    TSqlRow r(7);
    r[0].emplace<double>(scattered[static_cast<std::size_t>(i)]);
    r[1].emplace<double>(7.0);
    if (i == 700)
      r[3].emplace<std::string>("abc");
    else
      r[3].emplace<double>(i % 13);
    r[4].emplace<double>(1e200 * (i % 3 + 1));
    r[5].emplace<double>(1e-300 * (i % 4 + 1));
    if (i % 5) r[6].emplace<long long>(i);
    rows.push_back(std::move(r));
  }
  const std::string db = Make("a REAL, b REAL, c REAL, d REAL, e REAL, f REAL, g INTEGER", rows);
  const std::vector<std::string> fields = {"a", "b", "c", "d", "e", "f", "g", "a"};
  TKestrelTable shared(nullptr), alone(nullptr);
  shared.SetTableName("t");
  alone.SetTableName("t");
  Open(shared, db);
  Open(alone, db);
  shared.SetStatFieldName("b");
  TFigureOptions options;
  options.ExactMedian = true;
  const std::vector<TFigures> figures = FiguresOf(shared, fields, options);
  ASSERT_EQ(figures.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) ExpectAsAlone(alone, fields[i], figures[i]);
  EXPECT_EQ(figures[3].Failure, "'abc' is not a valid floating point value (field 'd')");
  EXPECT_EQ(figures[1].Reason("skewness"), "all values are equal");
  EXPECT_EQ(figures[2].Count, 0);
  EXPECT_EQ(figures[0].Heading, "Table: t");
  EXPECT_EQ(shared.StatFieldName(), "b"); // the component's own field stays

  // The same through a query.
  TKestrelQuery query(nullptr), queryAlone(nullptr);
  query.SQL().Add("SELECT * FROM t");
  queryAlone.SQL().Add("SELECT * FROM t");
  Open(query, db);
  Open(queryAlone, db);
  const std::vector<TFigures> fromQuery = FiguresOf(query, {"a", "d", "g"}, options);
  ExpectAsAlone(queryAlone, "a", fromQuery[0]);
  ExpectAsAlone(queryAlone, "d", fromQuery[1]);
  ExpectAsAlone(queryAlone, "g", fromQuery[2]);
}

// Five fields cost the walks of one, and the large-dataset question comes
// once; a missing field raises before any walk.
TEST_F(SharedWalkTest, OneWalkPerPassAndOneQuestion) {
  std::vector<TSqlRow> rows;
  for (int i = 0; i < 1200; ++i)
    rows.push_back({double(i), double(i % 7), double(i * i), 1.0 * (i % 2), -1.0 * i});
  const std::string db = Make("a REAL, b REAL, c REAL, d REAL, e REAL", rows);
  TKestrelTable t(nullptr);
  t.SetTableName("t");
  Open(t, db);
  t.SetShowCalcProgress(TBoolPlus::Prompt);
  auto walked = [&](const std::vector<std::string>& Fields) {
    TScriptedMessages messages({mrNo});
    const std::uint64_t before = t.StepCount();
    const std::vector<TFigures> f = FiguresOf(t, Fields);
    EXPECT_EQ(f.size(), Fields.size());
    std::size_t asked = 0;
    for (const auto& call : messages.Calls())
      asked += call.Msg == "Large dataset. Show progress\n\r during loading or calculating.";
    EXPECT_EQ(asked, 1u);
    return t.StepCount() - before;
  };
  const std::uint64_t one = walked({"a"});
  EXPECT_EQ(walked({"a", "b", "c", "d", "e"}), one);
  EXPECT_LE(one, 2u * 1200u + 2u);
  TScriptedMessages none;
  const std::uint64_t before = t.StepCount();
  try {
    FiguresOf(t, {"a", "nope"});
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'nope' not found");
  }
  EXPECT_EQ(t.StepCount(), before);
  EXPECT_TRUE(none.Calls().empty());
}

// What the first walk reads serves the later ones where it fits in the
// bound (four times the kept rows' memory); past it, every walk reads the
// dataset again, each value where it was. Either way each field is as it
// is alone: text numbers read through the field, a text that stops one
// field after the bound was passed, nulls.
TEST_F(SharedWalkTest, PastTheKeptBoundEachWalkReadsAgain) {
  constexpr int kRows = 100000; // two batches of the walk
  const std::vector<double> scattered = Scattered(kRows);
  std::vector<TSqlRow> rows;
  for (int i = 0; i < kRows; ++i) {
    const double v = scattered[static_cast<std::size_t>(i)];
    TSqlRow r(5);
    r[0].emplace<double>(v);
    if (i % 7) r[1].emplace<double>(v * 3);
    if (i % 1000 == 999)
      r[2].emplace<std::string>("2.5");
    else
      r[2].emplace<double>(i % 11);
    r[3].emplace<long long>(i);
    if (i == 50000)
      r[4].emplace<std::string>("bad");
    else
      r[4].emplace<double>(-v);
    rows.push_back(std::move(r));
  }
  const std::string db = Make("a REAL, b REAL, c REAL, d INTEGER, e REAL", rows);
  const std::vector<std::string> fields = {"a", "b", "c", "d", "e"};
  const std::size_t memory = TDataSet::KeptRowsMemory();
  struct Case {
    const char* Name;
    std::size_t KeptRowsMemory; // 5 x 100,000 values pass four times 512 KiB
    bool Kept;
    bool Followed; // a progress hook reads the walks' reports
  } cases[] = {{"kept", memory, true, false},
               {"read again", 512 * 1024, false, false},
               {"kept, followed", memory, true, true},
               {"read again, followed", 512 * 1024, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataSet::SetKeptRowsMemory(c.KeptRowsMemory);
    std::vector<std::pair<GaugeKind, int>> reports;
    if (c.Followed)
      SetProgressHook([&](GaugeKind Kind, int Percent, const std::string&) {
        reports.emplace_back(Kind, Percent);
      });
    TKestrelTable shared(nullptr), alone(nullptr);
    shared.SetTableName("t");
    alone.SetTableName("t");
    Open(shared, db);
    Open(alone, db);
    TFigureOptions options;
    options.ExactMedian = true;
    const std::uint64_t before = shared.StepCount();
    const std::vector<TFigures> figures = FiguresOf(shared, fields, options);
    const std::uint64_t steps = shared.StepCount() - before;
    TDataSet::SetKeptRowsMemory(memory);
    SetProgressHook(nullptr);
    if (c.Followed) {
      // Each walk reports as it goes, up to all of it.
      ASSERT_GT(reports.size(), 10u);
      EXPECT_EQ(reports.front().first, GaugeKind::Horizontal);
      int last = 0;
      for (const auto& [kind, percent] : reports) {
        if (percent < last) { // the next walk
          EXPECT_EQ(last, 100);
        }
        last = percent;
      }
      EXPECT_EQ(last, 100);
      EXPECT_EQ(reports.back().first, GaugeKind::Round);
    }
    if (c.Kept) // one walk, and the landing back on the first record
      EXPECT_EQ(steps, std::uint64_t{kRows + 1});
    else
      EXPECT_GE(steps, std::uint64_t{2 * kRows});
    ASSERT_EQ(figures.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) ExpectAsAlone(alone, fields[i], figures[i]);
    EXPECT_EQ(figures[4].Failure, "'bad' is not a valid floating point value (field 'e')");
    EXPECT_EQ(figures[1].Count, kRows - (kRows + 6) / 7);
    EXPECT_TRUE(figures[2].Total.has_value());
  }
}

// Long runs of values take the moments pass on helper threads, each field
// its own, whether the later walk replays what the first kept or reads the
// dataset again: still each field as it is alone, where a power overflows
// in the middle of a run, where a class count passes its limit (narrow
// counts) and where it cannot (wide counts), with nulls and integers.
TEST_F(SharedWalkTest, LongRunsOnHelperThreadsAsEachAlone) {
  constexpr int kRows = 100000;
  const std::vector<double> scattered = Scattered(kRows);
  std::vector<TSqlRow> rows;
  for (int i = 0; i < kRows; ++i) {
    const double v = scattered[static_cast<std::size_t>(i)];
    TSqlRow r(4);
    r[0].emplace<double>(v);
    r[1].emplace<double>(i == 60001 ? 1e200 : v);
    if (i % 11) r[2].emplace<double>(i % 3 ? 5.0 : v);
    if (i % 7) r[3].emplace<long long>(i % 1000);
    rows.push_back(std::move(r));
  }
  const std::string db = Make("a REAL, b REAL, c REAL, d INTEGER", rows);
  const std::vector<std::string> fields = {"a", "b", "c", "d"};
  const std::size_t memory = TDataSet::KeptRowsMemory();
  for (const bool wide : {true, false})
    for (const std::size_t kept : {memory, std::size_t{512 * 1024}}) {
      SCOPED_TRACE(std::string(wide ? "wide" : "narrow") + (kept == memory ? ", kept" : ""));
      TDataSet::SetKeptRowsMemory(kept);
      TKestrelTable shared(nullptr), alone(nullptr);
      shared.SetTableName("t");
      alone.SetTableName("t");
      Open(shared, db);
      Open(alone, db);
      shared.SetWideCounts(wide);
      alone.SetWideCounts(wide);
      TFigureOptions options;
      options.ExactMedian = true;
      const std::vector<TFigures> figures = FiguresOf(shared, fields, options);
      TDataSet::SetKeptRowsMemory(memory);
      ASSERT_EQ(figures.size(), fields.size());
      for (std::size_t i = 0; i < fields.size(); ++i) ExpectAsAlone(alone, fields[i], figures[i]);
      EXPECT_FALSE(figures[1].Variance.has_value());
      EXPECT_EQ(figures[2].ClassTables.empty(), !wide);
    }
}

// A large table of a file read on several threads in the first walk, by
// ranges of rowids, where that is provably the one-thread read, and by one
// thread elsewhere: each field as it is alone either way, with nulls,
// integers in a real column, texts that read as numbers, a text that stops
// its field at that record, gaps in the rowids; nothing beside the file.
TEST_F(SharedWalkTest, ReadOnSeveralThreadsAsEachAlone) {
  struct Case {
    const char* Name;
    const char* Pragma; // before the table is made
    const char* Key; // the first column's declaration
    long long (*Rowid)(long long Row);
  };
  const Case cases[] = {
      {"rowid table", "", "k INTEGER", [](long long) { return 0LL; }},
      {"gaps in the rowids", "", "k INTEGER PRIMARY KEY",
       [](long long i) { return i < 90000 ? 3 * i + 1 : (1LL << 40) + 50000 * i; }},
      {"write-ahead log", "PRAGMA journal_mode=WAL", "k INTEGER", [](long long) { return 0LL; }},
      {"without rowid", "", "k INTEGER PRIMARY KEY", [](long long i) { return i + 1; }},
  };
  constexpr long long kRows = 150000;
  const std::vector<double> scattered = Scattered(static_cast<int>(kRows));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = FDir.File(std::string("threads") + std::to_string(++FFiles));
    std::filesystem::create_directory(dir);
    const std::string db = dir + "/t.sqlite";
    {
      TSqliteBuilder b(db);
      if (*c.Pragma) b.Exec(c.Pragma);
      b.Exec(std::string("CREATE TABLE t(") + c.Key + ", a REAL, b REAL, c REAL, d INTEGER)" +
             (std::string(c.Name) == "without rowid" ? " WITHOUT ROWID" : ""));
      b.Insert("t", 5, kRows, [&](std::size_t Row, TSqlRow& r) {
        const auto i = static_cast<long long>(Row);
        const double v = scattered[Row];
        r[0] = c.Rowid(i) ? TSqlValue(c.Rowid(i)) : TSqlValue(i % 100);
        r[1] = i % 13 == 0 ? TSqlValue() : i % 7 == 0 ? TSqlValue(i) : TSqlValue(v);
        r[2] = i == 120001 ? TSqlValue(std::string("abc")) : TSqlValue(v * 3);
        r[3] = i % 5000 == 17 ? TSqlValue(std::string("2.5")) : TSqlValue(v - 1);
        r[4] = i % 11 ? TSqlValue(i % 1000) : TSqlValue();
      });
    }
    auto files = [&] {
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> before = files();
    const std::vector<std::string> fields = {"a", "b", "c", "d", "k"};
    TKestrelTable shared(nullptr), alone(nullptr);
    shared.SetTableName("t");
    alone.SetTableName("t");
    Open(shared, db);
    Open(alone, db);
    TFigureOptions options;
    options.ExactMedian = true;
    const std::uint64_t steps = shared.StepCount();
    const std::vector<TFigures> figures = FiguresOf(shared, fields, options);
    // One walk, kept for the later ones, and the landing back on the first
    // record.
    EXPECT_EQ(shared.StepCount() - steps, std::uint64_t{kRows + 1});
    EXPECT_EQ(shared.WalkedRecords(), kRows);
    if (std::string(c.Name) != "write-ahead log") {
      EXPECT_EQ(files(), before);
    }
    ASSERT_EQ(figures.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) ExpectAsAlone(alone, fields[i], figures[i]);
    EXPECT_EQ(figures[1].Failure, "'abc' is not a valid floating point value (field 'b')");
    EXPECT_EQ(figures[0].Count, kRows - (kRows + 12) / 13);
    EXPECT_EQ(figures[0].Records, kRows);
  }
}

// A writer that waits to commit (it cannot while the datasets hold their
// reads) keeps new connections from reading: the walk reads alone, the
// same records, and the writer commits nothing meanwhile.
TEST_F(SharedWalkTest, AWriterWaitingToCommitLeavesTheReadToOneThread) {
  const std::string db = FDir.File("waiting.sqlite");
  {
    TSqliteBuilder b(db);
    b.Exec("CREATE TABLE t(a REAL, b REAL)");
    b.Insert("t", 2, 100000, [](std::size_t Row, TSqlRow& r) {
      r[0] = static_cast<double>(Row % 977) / 3.0;
      r[1] = static_cast<long long>(Row % 13);
    });
  }
  TKestrelTable shared(nullptr), alone(nullptr);
  shared.SetTableName("t");
  alone.SetTableName("t");
  Open(shared, db);
  Open(alone, db);
  TSqliteBuilder writer(db);
  writer.Exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (1e300, 1e300)");
  EXPECT_ANY_THROW(writer.Exec("COMMIT")); // waits now, holding off new reads
  TFigureOptions options;
  options.ExactMedian = true;
  const std::vector<TFigures> figures = FiguresOf(shared, {"a", "b"}, options);
  ExpectAsAlone(alone, "a", figures[0]);
  ExpectAsAlone(alone, "b", figures[1]);
  EXPECT_EQ(figures[0].Records, 100000);
  writer.Exec("ROLLBACK");
}

// A new copy renamed over the database after the open (as a program that
// updates a file whole does) is not what the dataset reads: the threads,
// which open the file by its name, must not read it in its place.
TEST_F(SharedWalkTest, AFileRenamedOverTheDatabaseIsNotRead) {
  const auto make = [&](const std::string& Path, double Offset) {
    TSqliteBuilder b(Path);
    b.Exec("CREATE TABLE t(a REAL, b REAL)");
    b.Insert("t", 2, 100000, [Offset](std::size_t Row, TSqlRow& r) {
      r[0] = static_cast<double>(Row % 977) / 3.0 + Offset;
      r[1] = static_cast<long long>(Row % 13) * (Offset + 1);
    });
  };
  const std::string db = FDir.File("renamed.sqlite"), copy = FDir.File("copy.sqlite");
  make(db, 0);
  make(copy, 1000);
  TKestrelTable shared(nullptr), alone(nullptr);
  shared.SetTableName("t");
  alone.SetTableName("t");
  Open(shared, db);
  Open(alone, db);
  std::filesystem::rename(copy, db);
  TFigureOptions options;
  options.ExactMedian = true;
  const std::vector<TFigures> figures = FiguresOf(shared, {"a", "b"}, options);
  ExpectAsAlone(alone, "a", figures[0]);
  ExpectAsAlone(alone, "b", figures[1]);
  ASSERT_TRUE(figures[0].Maximum.has_value());
  EXPECT_LT(*figures[0].Maximum, 1000.0);
}

// Each group as a query selecting its records alone, in the same order:
// integer 1 and real 1.0 one group, text '1' another, text by its bytes,
// NULL a group of its own, a group whose value fails, a constant group and
// one whose values are all null.
TEST_F(SharedWalkTest, GroupsAsAQueryOfEachAlone) {
  struct Group {
    TSqlValue Key;
    const char* Where;
    TGroupValue::TKind Kind;
    const char* Shown;
  };
  const Group groups[] = {
      {1LL, "g = 1", TGroupValue::Integer, "1"},
      {std::string("1"), "g = '1'", TGroupValue::Text, "1"},
      {std::monostate{}, "g IS NULL", TGroupValue::Null, ""},
      {std::string("a"), "g = 'a'", TGroupValue::Text, "a"},
      {std::string("A"), "g = 'A'", TGroupValue::Text, "A"},
      {2.5, "g = 2.5", TGroupValue::Real, "2.5"},
      {std::string("const"), "g = 'const'", TGroupValue::Text, "const"},
      {std::string("nulls"), "g = 'nulls'", TGroupValue::Text, "nulls"},
      {std::string("bad"), "g = 'bad'", TGroupValue::Text, "bad"},
  };
  const std::vector<double> scattered = Scattered(3000);
  std::vector<TSqlRow> rows;
  long long bad = 0;
  for (int i = 0; i < 3000; ++i) {
    // The groups first appear in their order, then mixed.
    const std::size_t g = static_cast<std::size_t>(i < 9 ? i : i * 7 % 9);
    TSqlRow r(2);
    bad += g == 8;
    r[0] = groups[g].Key;
    if (g == 0 && i % 2) r[0].emplace<double>(1.0); // real 1.0 with integer 1
    if (g == 8 && i > 2000)
      r[1].emplace<std::string>("oops");
    else if (g != 7 && i % 11 != 0)
      r[1].emplace<double>(g == 6 ? 4.25 : scattered[static_cast<std::size_t>(i)]);
    rows.push_back(std::move(r));
  }
  const std::string db = Make("g, v REAL", rows);
  TKestrelTable t(nullptr);
  t.SetTableName("t");
  Open(t, db);
  TFigureOptions options;
  options.ExactMedian = true;
  const std::vector<TFigures> figures = GroupFiguresOf(t, "g", {"v"}, options);
  ASSERT_EQ(figures.size(), std::size(groups));
  long long records = 0;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Group& g = groups[i];
    SCOPED_TRACE(g.Where);
    EXPECT_EQ(figures[i].GroupColumn, "g");
    EXPECT_EQ(figures[i].Group.Kind, g.Kind);
    EXPECT_EQ(figures[i].Group.Shown, g.Shown);
    TKestrelQuery alone(nullptr);
    alone.SQL().Add(std::string("SELECT * FROM t WHERE ") + g.Where + " ORDER BY rowid");
    Open(alone, db);
    ExpectAsAlone(alone, "v", figures[i]);
    records += figures[i].Records;
  }
  EXPECT_EQ(records, 3000 - bad); // the failed group has no figures
  EXPECT_EQ(figures[6].Reason("skewness"), "all values are equal");
  EXPECT_EQ(figures[7].Count, 0);
  EXPECT_EQ(figures[8].Failure, "'oops' is not a valid floating point value (field 'v')");
}

// Past the most groups, an error naming the limit; at it, every group.
TEST_F(SharedWalkTest, MostGroups) {
  std::vector<TSqlRow> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({static_cast<long long>(i % 4), double(i)});
  const std::string db = Make("g INTEGER, v REAL", rows);
  TKestrelTable t(nullptr);
  t.SetTableName("t");
  Open(t, db);
  TFigureOptions options;
  options.MaxGroups = 4;
  EXPECT_EQ(GroupFiguresOf(t, "g", {"v"}, options).size(), 4u);
  options.MaxGroups = 3;
  try {
    GroupFiguresOf(t, "g", {"v"}, options);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Column 'g' has more than 3 groups, the most a summary takes");
  }
}

} // namespace
} // namespace kes::test
