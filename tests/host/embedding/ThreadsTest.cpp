// Passes on worker threads, in a host of the statistics library alone (no
// Qt): the GUI thread keeps the cursor to itself, a question gets its
// default answer (or the host's handler, on the worker), nothing waits for
// the GUI thread, and the progress hook follows each pass on its thread.
// CI also runs this suite under ThreadSanitizer.

#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesFigures.h>
#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesWindows.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Screen.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace kes::test {
namespace {

struct TFigures {
  int Count;
  double Mean, Variance, Skew, Kurtosis, Median;
  bool operator==(const TFigures&) const = default;
};

template <class T> TFigures Summary(T& Stats) {
  Stats.Summarize();
  return {Stats.GetdsDataCount(), Stats.GetdsMean(),     Stats.GetdsVariance(),
          Stats.GetdsSkew(),      Stats.GetdsKurtosis(), Stats.GetdsMedian()};
}

class ThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<std::optional<double>> values;
    // Above 1,000 records, so that the default Prompt asks its question.
    for (int i = 1; i <= 1500; ++i) values.push_back((i * 37) % 101 + i / 7.0);
    FDatabase = MakeValuesDatabase(FDir, "v.db", "data", "amount REAL", values);
    FPreviousCursorHook = Screen().SetCursorHook([this](TCursor c) {
      std::lock_guard<std::mutex> lock(FMutex);
      FCursorChanges.push_back({std::this_thread::get_id(), c});
    });
  }
  void TearDown() override {
    Screen().SetCursorHook(std::move(FPreviousCursorHook));
    SetProgressHook(nullptr);
  }

  template <class T> void Prepare(T& Stats) {
    Stats.SetDatabaseName(FDatabase);
    Stats.SetStatFieldName("amount");
    Stats.Open();
  }

  TTempDir FDir;
  std::string FDatabase;
  std::mutex FMutex;
  std::vector<std::pair<std::thread::id, TCursor>> FCursorChanges;
  TScreen::TCursorHook FPreviousCursorHook;
};

// The same figures as on the GUI thread, while the GUI thread works the
// cursor meanwhile and then joins; the question got its default answer.
TEST_F(ThreadsTest, PassOnAWorkerLeavesTheCursorAndAsksNobody) {
  TKestrelTable reference(nullptr);
  reference.SetTableName("data");
  reference.SetShowCalcProgress(TBoolPlus::Never);
  Prepare(reference);
  const TFigures expected = Summary(reference);
  FCursorChanges.clear();

  TKestrelQuery q(nullptr);
  q.SQL().Add("SELECT * FROM data");
  Prepare(q);
  ASSERT_EQ(q.ShowCalcProgress(), TBoolPlus::Prompt);
  std::mutex mutex;
  std::vector<std::thread::id> reporters;
  SetProgressHook([&](GaugeKind, int Percent, const std::string&) {
    EXPECT_TRUE(Percent >= 0 && Percent <= 100) << Percent;
    std::lock_guard<std::mutex> lock(mutex);
    reporters.push_back(std::this_thread::get_id());
  });
  TFigures got{};
  std::atomic<bool> done{false};
  std::thread pass([&] {
    got = Summary(q);
    done = true;
  });
  const std::thread::id worker = pass.get_id();
  while (!done) {
    Screen().SetCursor(crHourGlass);
    Screen().SetCursor(crDefault);
  }
  pass.join();

  EXPECT_EQ(got, expected);
  EXPECT_FALSE(reporters.empty());
  for (const std::thread::id& reporter : reporters) EXPECT_EQ(reporter, worker);
  for (const auto& [thread, cursor] : FCursorChanges)
    EXPECT_EQ(thread, std::this_thread::get_id()) << "cursor " << cursor;
  EXPECT_EQ(Screen().Cursor(), crDefault);
  // No dialog was wanted, and none was made: no window library came in.
  EXPECT_EQ(StatisticsWindows(), nullptr);
}

// A dialog that would be shown on the GUI thread is not made on a worker,
// and the window library stays unloaded; a host's handler answers there.
TEST_F(ThreadsTest, WorkerShowsNoDialogAndCallsTheHostsHandlerOnItsThread) {
  std::vector<std::thread::id> asked;
  TMessageHandler previous =
      SetMessageHandler([&](const std::string& Msg, TMsgDlgType, TMsgDlgButtons) -> TModalResult {
        if (Msg.rfind("Large dataset", 0) == 0) asked.push_back(std::this_thread::get_id());
        return mrYes; // show progress: on a worker, that builds no dialog
      });
  TKestrelTable t(nullptr);
  t.SetTableName("data");
  Prepare(t);
  std::atomic<int> reports{0};
  SetProgressHook([&](GaugeKind, int, const std::string&) { ++reports; });
  std::thread::id worker;
  std::thread pass([&] {
    worker = std::this_thread::get_id();
    t.Summarize();
  });
  pass.join();
  SetMessageHandler(std::move(previous));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], worker);
  EXPECT_GT(reports, 0);
  EXPECT_TRUE(FCursorChanges.empty());
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  EXPECT_EQ(text.str().find("libkestrel_widgets"), std::string::npos);
}

// Two components on two workers at once give what each gives alone.
TEST_F(ThreadsTest, TwoComponentsOnTwoWorkersAtOnce) {
  TKestrelTable a(nullptr), b(nullptr);
  for (TKestrelTable* t : {&a, &b}) {
    t->SetTableName("data");
    Prepare(*t);
  }
  b.SetdsScaleFactor(10);
  std::atomic<int> reports{0};
  SetProgressHook([&](GaugeKind, int, const std::string&) { ++reports; });
  TFigures fa{}, fb{};
  std::thread ta([&] { fa = Summary(a); });
  std::thread tb([&] { fb = Summary(b); });
  ta.join();
  tb.join();
  SetProgressHook(nullptr);
  EXPECT_GT(reports, 0);
  a.SetShowCalcProgress(TBoolPlus::Never);
  b.SetShowCalcProgress(TBoolPlus::Never);
  EXPECT_EQ(Summary(a), fa);
  EXPECT_EQ(Summary(b), fb);
  EXPECT_NE(fa.Mean, fb.Mean);
}

// A summary of several runs of kept values, which a pass that nothing
// watches works out on helper threads of its own, gives on a worker what a
// hook's record-by-record passes give.
TEST_F(ThreadsTest, SummaryOnHelperThreadsGivesTheWatchedFigures) {
  std::vector<std::optional<double>> values;
  for (int i = 0; i < 70000; ++i)
    values.push_back(i % 13 == 0 ? std::nullopt : std::optional<double>((i * 7919) % 1000 / 3.0));
  const std::string db = MakeValuesDatabase(FDir, "runs.db", "data", "amount REAL", values);
  TKestrelTable quiet(nullptr), watched(nullptr);
  for (TKestrelTable* t : {&quiet, &watched}) {
    t->SetTableName("data");
    t->SetDatabaseName(db);
    t->SetStatFieldName("amount");
    t->SetShowCalcProgress(TBoolPlus::Never);
    t->Open();
  }
  TFigures fq{}, fw{};
  std::thread worker([&] { fq = Summary(quiet); });
  worker.join();
  SetProgressHook([](GaugeKind, int, const std::string&) {});
  fw = Summary(watched);
  SetProgressHook(nullptr);
  EXPECT_EQ(fq, fw);
  EXPECT_EQ(fq.Count, 70000 - 70000 / 13 - 1);
}

// Several fields in one walk per pass on a worker, each field's moments
// pass taking its long runs on helper threads of its own: each field's
// figures as the field alone gives them.
TEST_F(ThreadsTest, SeveralFieldsOnHelperThreadsAsEachAlone) {
  const std::string db = FDir.File("fields.db");
  {
    TSqliteBuilder b(db);
    b.Exec("CREATE TABLE data(a REAL, b REAL, c INTEGER)");
    b.Insert("data", 3, 70000, [](std::size_t Row, TSqlRow& Values) {
      const auto i = static_cast<long long>(Row);
      Values[0] = (i * 7919) % 1000 / 3.0;
      Values[1] = i % 17 ? TSqlValue((i * 31) % 977 / 7.0) : TSqlValue();
      Values[2] = i % 101;
    });
  }
  TKestrelTable shared(nullptr), alone(nullptr);
  for (TKestrelTable* t : {&shared, &alone}) {
    t->SetTableName("data");
    t->SetDatabaseName(db);
    t->SetShowCalcProgress(TBoolPlus::Never);
    t->SetWideCounts(true);
    t->Open();
  }
  const std::vector<std::string> fields = {"a", "b", "c"};
  std::vector<kes::TFigures> together, each;
  std::thread worker([&] {
    together = FiguresOf(shared, fields);
    for (const std::string& f : fields) {
      alone.SetStatFieldName(f);
      each.push_back(FiguresOf(alone));
    }
  });
  worker.join();
  ASSERT_EQ(together.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i]);
    EXPECT_EQ(together[i].Count, each[i].Count);
    EXPECT_EQ(together[i].Variance, each[i].Variance);
    EXPECT_EQ(together[i].Skewness, each[i].Skewness);
    EXPECT_EQ(together[i].Kurtosis, each[i].Kurtosis);
    EXPECT_EQ(together[i].Mode, each[i].Mode);
    EXPECT_TRUE(together[i].Variance.has_value());
  }
}

} // namespace
} // namespace kes::test
