// A summary, or a chain of getters, reports statistics of one state of the
// data even when another program commits between (or during) its passes,
// and of one set of rows even when the statement gives other rows at every
// run; it reads the column that the field stands for, whatever its name.

#include "tests/support/StatsFixture.h"

#include <kestrel/reports/KesGauge.h>

#include <cmath>
#include <stdexcept>

namespace kes::test {
namespace {

struct TSummary {
  int Count;
  double Total, Mean, Variance, Skew, Kurtosis, Median, Mode, Minimum, Maximum;
  bool operator==(const TSummary&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TSummary& s) {
  return os << "n=" << s.Count << " total=" << s.Total << " mean=" << s.Mean
            << " var=" << s.Variance << " skew=" << s.Skew << " kurt=" << s.Kurtosis
            << " median=" << s.Median << " mode=" << s.Mode << " min=" << s.Minimum
            << " max=" << s.Maximum;
}

template <class T> TSummary Collect(T& Stats) {
  return {Stats.GetdsDataCount(), Stats.GetdsTotal(),    Stats.GetdsMean(),   Stats.GetdsVariance(),
          Stats.GetdsSkew(),      Stats.GetdsKurtosis(), Stats.GetdsMedian(), Stats.GetdsMode(),
          Stats.dsMinimum,        Stats.dsMaximum};
}

// Runs Write once, at the first progress report of the next pass.
class TWriteDuringPass {
public:
  explicit TWriteDuringPass(std::function<void()> Write) : FWrite(std::move(Write)) {
    FPrevious = TKESGaugeDlg::SetReportHook(
        [this](const TKESGaugeDlg&, GaugeKind, double, const std::string&) {
          if (FDone) return;
          FDone = true;
          try {
            FWrite();
            FCommitted = true;
          } catch (const std::runtime_error&) {
            FCommitted = false; // a rollback-journal writer cannot commit past our lock
          }
        });
  }
  ~TWriteDuringPass() { TKESGaugeDlg::SetReportHook(std::move(FPrevious)); }
  bool Done() const { return FDone; }
  bool Committed() const { return FCommitted; }

private:
  std::function<void()> FWrite;
  TKESGaugeDlg::TReportHook FPrevious;
  bool FDone = false;
  bool FCommitted = false;
};

class ConsistencyTest : public StatsTest {
protected:
  // 1..200 with a few nulls; the write makes every even value a thousand
  // times larger and adds rows, which changes every statistic.
  static TValues Data() {
    TValues v = Range(1, 200);
    v[7] = std::nullopt;
    v[150] = std::nullopt;
    return v;
  }
  static constexpr const char* kWrite =
      "UPDATE data SET amount = amount * 1000 WHERE CAST(amount AS INTEGER) % 2 = 0;"
      "INSERT INTO data VALUES (5e6), (NULL), (-7)";

  // The statistics of Data() in a file nobody writes.
  TSummary Reference() {
    auto t = Table(Data());
    t->Summarize();
    return Collect(*t);
  }
};

// A commit in the middle of Summarize's load pass changes nothing of what
// the summary reports; in WAL mode the writer's commit goes through, in
// rollback-journal mode it waits for the dataset's lock and gives up.
TEST_F(ConsistencyTest, SummaryReadsOneState) {
  const TSummary expected = Reference();
  for (const bool wal : {true, false}) {
    SCOPED_TRACE(wal ? "WAL" : "rollback journal");
    auto t = Table(Data());
    if (wal) {
      t->Close();
      TSqliteBuilder(t->DatabaseName()).Exec("PRAGMA journal_mode=WAL");
      t->Open();
    }
    TSqliteBuilder writer(t->DatabaseName());
    {
      TWriteDuringPass during([&] { writer.Exec(kWrite); });
      t->Summarize();
      ASSERT_TRUE(during.Done());
      EXPECT_EQ(during.Committed(), wal);
    }
    EXPECT_EQ(Collect(*t), expected);

    // The next open reads the new state (once the rollback writer commits).
    t->Close();
    if (!wal) writer.Exec(kWrite);
    t->Open();
    t->Summarize();
    EXPECT_NE(Collect(*t).Mean, expected.Mean);
    EXPECT_EQ(Collect(*t).Count, expected.Count + 2);
  }
}

// The same for a chain of getters that the caller drives pass by pass
// (load, variance, skewness, kurtosis: four passes), with the commit
// between the load and the others.
TEST_F(ConsistencyTest, ChainOfGettersReadsOneState) {
  const auto chain = [](auto& Stats, const std::function<void()>& Between) {
    Stats.Initialize();
    std::vector<double> out{Stats.GetdsMean()};
    Between();
    out.push_back(Stats.GetdsVariance());
    out.push_back(Stats.GetdsSkew());
    out.push_back(Stats.GetdsKurtosis());
    out.push_back(Stats.RecordCount());
    return out;
  };
  const auto walTable = [&] {
    auto t = Table(Data());
    t->Close();
    TSqliteBuilder(t->DatabaseName()).Exec("PRAGMA journal_mode=WAL");
    t->Open();
    return t;
  };
  auto reference = Table(Data());
  const std::vector<double> expected = chain(*reference, [] {});
  auto t = walTable();
  EXPECT_EQ(chain(*t, [&] { TSqliteBuilder(t->DatabaseName()).Exec(kWrite); }), expected);
  // A query the same way; its count comes from the same state too.
  auto q = Query(Data());
  q->Close();
  TSqliteBuilder(q->DatabaseName()).Exec("PRAGMA journal_mode=WAL");
  q->Open();
  EXPECT_EQ(chain(*q, [&] { TSqliteBuilder(q->DatabaseName()).Exec(kWrite); }), expected);
}

// The values of Field on the records that the open dataset walks now.
TValues RowsOf(TDataSet& Ds, const std::string& Field) {
  TValues out;
  TField& f = Ds.FieldByName(Field);
  for (Ds.First(); !Ds.Eof(); Ds.Next())
    out.push_back(f.IsNull() ? std::nullopt : std::optional(f.AsFloat()));
  return out;
}

// A statement that picks other rows at every run: the summary's figures
// (the load, the moments, the classes, the count) all come from the one
// set of rows that the open keeps, the same as a table of those rows in
// that order gives.
TEST_F(ConsistencyTest, RowsThatDifferAtEveryRun) {
  for (const char* sql : {"SELECT amount FROM data ORDER BY random() LIMIT 3",
                          "SELECT amount FROM data WHERE abs(random()) % 2 = 0",
                          "SELECT amount + abs(random() % 1000) AS amount FROM data"}) {
    SCOPED_TRACE(sql);
    auto q = std::make_unique<TKestrelQuery>(nullptr);
    q->SetDatabaseName(Database(Range(1, 20)));
    q->SQL().Add(sql);
    Prepare(*q);
    q->Summarize();
    const TSummary got = Collect(*q);
    const TValues rows = RowsOf(*q, "amount");
    EXPECT_EQ(RowsOf(*q, "amount"), rows);
    EXPECT_EQ(q->RecordCount(), static_cast<int>(rows.size()));
    auto reference = Table(rows);
    reference->Summarize();
    EXPECT_EQ(got, Collect(*reference));

    // The class counts add up to the count of the values, and to 100 %.
    const Word classes = q->FreqClasses();
    ASSERT_GT(classes, 0);
    int counted = 0;
    for (Word i = 1; i <= classes; ++i) counted += q->GetdsClassCount(i);
    EXPECT_EQ(counted, got.Count);
    EXPECT_NEAR(q->GetdsClassCumPercent(classes), 100.0, 1e-9);
  }
}

// A view that swaps the names of its table's columns: the summary of each
// of its fields is that of the column the field stands for.
TEST_F(ConsistencyTest, ViewThatSwapsColumnNames) {
  const std::string path = Database(Range(1, 3));
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, total REAL, amount INTEGER);"
           "INSERT INTO orders VALUES (1, 10.5, 1), (2, 20.25, 2), (3, NULL, 4), (4, 40, 8);"
           "CREATE VIEW v_orders AS SELECT id, total AS amount, amount AS quantity FROM orders");
  }
  const struct {
    const char* Field;
    TValues Values;
  } cases[] = {{"amount", {10.5, 20.25, std::nullopt, 40}}, {"quantity", {1, 2, 4, 8}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    auto view = std::make_unique<TKestrelTable>(nullptr);
    view->SetDatabaseName(path);
    view->SetTableName("v_orders");
    Prepare(*view);
    view->SetStatFieldName(c.Field);
    view->Summarize();
    auto reference = Table(c.Values);
    reference->Summarize();
    EXPECT_EQ(Collect(*view), Collect(*reference));
  }
}

} // namespace
} // namespace kes::test
