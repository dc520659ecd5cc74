// A host that links the statistics library alone: its components compute
// everything, own no windows, and no windowing system is loaded.

#include "tests/support/StatsFixture.h"
#include <kestrel/components/KesWindows.h>

#include <gtest/gtest.h>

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

} // namespace
} // namespace kes
