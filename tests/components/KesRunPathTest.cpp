// A summary that nothing watches reads its records in runs and works out
// the second pass on helper threads; one that a progress hook follows goes
// record by record. Both must leave the same figures, bit for bit, the same
// class tables, the same error and the dataset in the same place, on
// tables of several runs of kept values.

#include "tests/support/StatsFixture.h"

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/platform/rtl/FloatMath.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <typeinfo>

namespace kes::test {
namespace {

// Past two runs of kept values (32,768 each) and a short third one.
constexpr std::size_t kRecords = 70000;

using TCell = std::variant<std::monostate, long long, double, std::string>;
using TFill = std::function<TCell(std::size_t Row)>;

// What a summary leaves behind: its error, every figure it stored, bit for
// bit, every count and percentage of every class table, the records it
// stepped onto and where the dataset stands afterwards.
struct TOutcome {
  std::string Error;
  std::vector<std::uint64_t> Figures;
  std::vector<std::uint32_t> Counts;
  std::uint64_t Steps = 0;
  bool operator==(const TOutcome&) const = default;
};

void Add(std::vector<std::uint64_t>& Figures, double V) {
  Figures.push_back(std::bit_cast<std::uint64_t>(V));
}

TOutcome Summarize(TKestrelTable& T, bool Watched) {
  if (Watched) SetProgressHook([](GaugeKind, int, const std::string&) {});
  TOutcome o;
  const auto start = T.StepCount();
  try {
    T.Summarize();
  } catch (const Exception& e) {
    o.Error = std::string(typeid(e).name()) + ": " + e.Message();
  }
  SetProgressHook(nullptr);
  o.Steps = T.StepCount() - start;
  const TLoadFigures& load = T.LastLoad();
  o.Counts.push_back(load.Ended);
  o.Counts.push_back(static_cast<std::uint32_t>(load.Count));
  for (const double v : {load.Total, load.Minimum, load.Maximum, T.dsMinimum, T.dsMaximum,
                         T.GetdsMu3(), T.GetdsMu4()})
    Add(o.Figures, v);
  if (o.Error.empty()) {
    for (const double v : {T.GetdsMean(), T.GetdsVariance(), T.GetdsSkew(), T.GetdsKurtosis(),
                           T.GetdsMedian(), T.GetdsMode(), T.GetdsStdDev(), T.GetdsTotal()})
      Add(o.Figures, v);
    for (Word i = 1; i <= 200; ++i) Add(o.Figures, T.GetdsValue(i));
  }
  for (Word k = 1; k <= T.FreqClasses() + 1; ++k) o.Counts.push_back(T.GetdsClassCountWide(k));
  for (Word i = 0; i <= 7; ++i) {
    const TFreqClassDataWide e = T.GetdsCachedFreqDataWide(i);
    for (int k = 1; k <= e.NumClasses + 1; ++k) {
      o.Counts.push_back(e.ClassCount[k]);
      Add(o.Figures, e.ClassPercent[k]);
      Add(o.Figures, e.ClassCumPercent[k]);
      Add(o.Figures, e.ClassStart[k]);
    }
  }
  // A failed pass leaves the dataset on its first record.
  o.Counts.push_back(T.Eof());
  if (!T.Eof()) Add(o.Figures, T.FieldByName("amount").AsFloat());
  return o;
}

class RunPathTest : public StatsTest {
protected:
  std::unique_ptr<TKestrelTable> Open(const std::string& Decl, const TFill& Fill) {
    if (FDatabase.empty()) {
      FDatabase = FDir.File("run" + std::to_string(++FFiles) + ".sqlite");
      TSqliteBuilder b(FDatabase);
      b.Exec("CREATE TABLE data (amount " + Decl + ")");
      b.Insert("data", 1, kRecords, [&](std::size_t Row, TSqlRow& R) { R[0] = Fill(Row); });
    }
    auto t = std::make_unique<TKestrelTable>(nullptr);
    t->SetDatabaseName(FDatabase);
    t->SetTableName("data");
    Prepare(*t);
    return t;
  }

  // The outcome of a summary on the run path and on the watched path, each
  // on a component of its own; the run path's summary is repeated on its
  // component, whose second load reads the kept values in runs.
  void ExpectSamePaths(const std::string& Decl, const TFill& Fill, double Scale = 1,
                       bool Wide = true) {
    FDatabase.clear();
    auto quiet = Open(Decl, Fill);
    auto watched = Open(Decl, Fill);
    for (TKestrelTable* t : {quiet.get(), watched.get()}) {
      t->SetWideCounts(Wide);
      if (Scale != 1) t->SetdsScaleFactor(Scale);
    }
    const TOutcome expected = Summarize(*watched, true);
    const TOutcome first = Summarize(*quiet, false);
    EXPECT_EQ(first.Error, expected.Error);
    EXPECT_EQ(first.Steps, expected.Steps);
    EXPECT_EQ(first.Counts, expected.Counts);
    EXPECT_TRUE(first.Figures == expected.Figures);
    const TOutcome again = Summarize(*quiet, false);
    EXPECT_EQ(again.Error, Summarize(*watched, true).Error);
    EXPECT_TRUE(again == first);
  }

  std::string FDatabase;
};

TCell Null() { return std::monostate{}; }

// Randomised values of every magnitude and sign, with nulls, integers and
// repeats of the extremes, scaled and not, in wide and narrow tables: no
// figure, count or percentage differs in its last bit.
TEST_F(RunPathTest, RunPathGivesTheFiguresOfTheWatchedPath) {
  struct Case {
    const char* Name;
    std::function<TCell(std::mt19937_64&, std::size_t)> Value;
    double Scale;
    const char* Decl;
  };
  const Case cases[] = {
      {"uniform with nulls",
       [](std::mt19937_64& g, std::size_t) -> TCell {
         if (g() % 20 == 0) return Null();
         return std::uniform_real_distribution<double>(-1e6, 1e6)(g);
       },
       1, "REAL"},
      {"every magnitude",
       [](std::mt19937_64& g, std::size_t) -> TCell {
         const double m = std::uniform_real_distribution<double>(1, 2)(g);
         const int e = static_cast<int>(g() % 121) - 60;
         return (g() % 2 ? -1.0 : 1.0) * std::ldexp(m, e);
       },
       1, "REAL"},
      {"scaled, with exact repeats of the extremes",
       [](std::mt19937_64& g, std::size_t Row) -> TCell {
         if (Row % 97 == 0) return Row % 2 ? 1000.0 : -250.5;
         return std::uniform_real_distribution<double>(-250.5, 1000)(g);
       },
       0.37, "REAL"},
      {"integers",
       [](std::mt19937_64& g, std::size_t) -> TCell {
         return static_cast<long long>(g() % 2000001) - 1000000;
       },
       1, "INTEGER"},
      {"one value", [](std::mt19937_64&, std::size_t) -> TCell { return 42.5; }, 1, "REAL"},
      {"tiny deviations",
       [](std::mt19937_64& g, std::size_t) -> TCell {
         return 1 + std::uniform_real_distribution<double>(0, 1e-9)(g);
       },
       1, "REAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::mt19937_64 g(20270101);
    std::vector<TCell> values;
    for (std::size_t i = 0; i < kRecords; ++i) values.push_back(c.Value(g, i));
    ExpectSamePaths(
        c.Decl, [&](std::size_t Row) { return values[Row]; }, c.Scale);
  }
}

// A value that fails the load or the moments, wherever it lies in the
// runs, fails both paths alike: the same error, the same figures kept
// from before it, the same classes counted and the dataset back on its
// first record; in a narrow table, the class whose count runs past its
// limit fails both paths at the same value.
TEST_F(RunPathTest, FailuresAreThoseOfTheWatchedPath) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* Name;
    std::size_t Row;
    TCell Value;
    bool Twice; // a second such value 1,234 records on: one alone cannot fail
  };
  // 1e80 overflows its own fourth power but moves the mean too little for
  // the other values' powers to overflow.
  const Case cases[] = {
      {"a text read by the load, inside a run", 5000, std::string("abc"), false},
      {"a text read by the load, first of a run", 4096, std::string("abc"), false},
      {"an infinite value in the load", 40000, inf, false},
      {"a total past the range", 33000, 1.7e308, true},
      {"powers past the range, first record", 0, 1e80, false},
      {"powers past the range, last of a run", 32767, 1e80, false},
      {"powers past the range, first of a run", 32768, 1e80, false},
      {"powers past the range, in the short run", 66000, -1e80, false},
      {"sums past the range", 50001, 1e77, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSamePaths("REAL", [&](std::size_t Row) -> TCell {
      if (Row == c.Row || (c.Twice && Row == c.Row + 1234)) return c.Value;
      if (Row % 11 == 3) return Null();
      return static_cast<double>(Row % 1000) / 8;
    });
  }
  // Narrow counts near their limit are counted one by one after the sums:
  // a class past its limit, or a value whose powers or sums fail first.
  struct Narrow {
    const char* Name;
    double Value;
    std::size_t Rows[2];
  };
  const Narrow narrow[] = {{"narrow counts", 0, {}},
                           {"narrow counts, powers past the range first", 1e80, {40000, 40000}},
                           {"narrow counts, sums past the range first", 1e77, {40000, 41234}}};
  for (const Narrow& c : narrow) {
    SCOPED_TRACE(c.Name);
    ExpectSamePaths(
        "REAL",
        [&](std::size_t Row) -> TCell {
          if (c.Value != 0 && (Row == c.Rows[0] || Row == c.Rows[1])) return c.Value;
          return Row % 20 == 0 ? static_cast<double>(Row % 7) : 3.5;
        },
        1, false);
  }
}

} // namespace
} // namespace kes::test
