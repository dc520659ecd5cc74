// A host that links the statistics library alone: its components compute
// everything, own no windows, and no windowing system is loaded.

#include "tests/support/StatsFixture.h"
#include <kestrel/components/KesWindows.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kes {
namespace {

std::string LoadedLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

class CoreOnlyTest : public test::StatsTest {};

TEST_F(CoreOnlyTest, ComponentsOwnNoWindowsAndLoadNoWindowSystem) {
  auto t = Table(test::Range(1, 40));
  auto q = Query(test::Range(1, 40));
  t->Summarize();
  q->Summarize();
  EXPECT_DOUBLE_EQ(t->GetdsMean(), 20.5);
  EXPECT_DOUBLE_EQ(q->GetdsMedian(), 20.5);
  EXPECT_EQ(StatisticsWindows(), nullptr);
  EXPECT_EQ(t->ClassDisplayWindow(), nullptr);
  EXPECT_EQ(t->PlotWindow(), nullptr);
  EXPECT_EQ(q->ClassDisplayWindow(), nullptr);
  EXPECT_EQ(q->PlotWindow(), nullptr);
  const std::string loaded = LoadedLibraries();
  EXPECT_NE(loaded.find("libkestrel_core.so"), std::string::npos);
  EXPECT_EQ(loaded.find("libQt6"), std::string::npos);
  EXPECT_EQ(loaded.find("libkestrel_widgets"), std::string::npos);
}

// A host's worker thread may have a small stack; a component made on it, and
// a summary run there, must fit.
TEST_F(CoreOnlyTest, ComponentsFitOnASmallThreadStack) {
  struct TRun {
    std::string Database;
    double Mean = 0, Median = 0;
    std::string Error;
  } run{Database(test::Range(1, 40)), 0, 0, {}};
  auto body = [](void* Arg) -> void* {
    auto& r = *static_cast<TRun*>(Arg);
    try {
      TKestrelTable t(nullptr);
      t.SetDatabaseName(r.Database);
      t.SetTableName("data");
      Prepare(t);
      t.Summarize();
      r.Mean = t.GetdsMean();
      r.Median = t.GetdsMedian();
    } catch (const std::exception& e) {
      r.Error = e.what();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.Error, "");
  EXPECT_DOUBLE_EQ(run.Mean, 20.5);
  EXPECT_DOUBLE_EQ(run.Median, 20.5);
}

} // namespace
} // namespace kes
