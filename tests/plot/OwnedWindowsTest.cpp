// The class table window and the plot window that a statistics component
// owns when the window library is linked: made hidden with it, freed with it.

#include <kestrel/reports/KesDisplay.h>

#include "tests/plot/PlotFixture.h"
#include <kestrel/platform/ui/Application.h>

#include <gtest/gtest.h>

namespace kes {
namespace {

using namespace plot;
using test::PlotTest;

using TOwnedClassForm = TOwnedForm<TClassDisplayForm>;
using TOwnedPlotForm = TOwnedForm<TKestrelPlotForm>;

// Both windows exist, hidden, as soon as the component does, and go with it.
TEST_F(PlotTest, OwnedWindowsAreMadeHiddenAtConstructionAndFreedWithTheComponent) {
  auto t = Table(test::Range(1, 40));
  auto q = Query(test::Range(1, 40));
  const auto expectHiddenWindows = [](auto& Stats) {
    auto* classForm = dynamic_cast<TOwnedClassForm*>(Stats.ClassDisplayWindow());
    auto* plotForm = dynamic_cast<TOwnedPlotForm*>(Stats.PlotWindow());
    ASSERT_NE(classForm, nullptr);
    ASSERT_NE(plotForm, nullptr);
    EXPECT_FALSE(classForm->Form().Visible());
    EXPECT_FALSE(plotForm->Form().Visible());
    // Made, not only reserved: the plot window's creation ran.
    EXPECT_EQ(plotForm->Form().PlotImage->Hint(), "|");
  };
  expectHiddenWindows(*t);
  expectHiddenWindows(*q);
  EXPECT_NE(t->PlotWindow(), q->PlotWindow());

  // A component owned by each form tells when the form frees what it owns.
  int freed = 0;
  struct TSentinel : TComponent {
    TSentinel(TComponent* Owner, int& Freed) : TComponent(Owner), FFreed(Freed) {}
    ~TSentinel() override { ++FFreed; }
    int& FFreed;
  };
  new TSentinel(&dynamic_cast<TOwnedClassForm&>(*t->ClassDisplayWindow()).Form(), freed);
  new TSentinel(&dynamic_cast<TOwnedPlotForm&>(*t->PlotWindow()).Form(), freed);
  t.reset();
  EXPECT_EQ(freed, 2);
  // The other component's windows stay.
  EXPECT_NE(dynamic_cast<TOwnedPlotForm*>(q->PlotWindow()), nullptr);
}

// The colours that every plot window shares are set when a plot window is
// made. Both components' windows are made with the components, so colours
// chosen in the first one's plot stay when the second one's plot is first
// shown.
TEST_F(PlotTest, ColoursChosenInOnePlotStayWhenAnotherComponentsPlotIsFirstShown) {
  auto a = Table(test::Range(1, 40));
  auto b = Query(test::Range(1, 40));
  a->Summarize();
  b->Summarize();
  {
    TModalHookScope hook([&](TForm& Form) {
      auto& plot = static_cast<TKestrelPlotForm&>(Form);
      plot.mnuGreen->Click();
      plot.Teal1->Click();
      return mrOk;
    });
    a->SummaryChart();
  }
  ASSERT_EQ(DotColor, clGreen);
  ASSERT_EQ(CanvasColor, clTeal);
  TColor background = clNone;
  {
    TModalHookScope hook([&](TForm& Form) {
      background = static_cast<TKestrelPlotForm&>(Form).PlotImage->Canvas().Pixels(150, 5);
      return mrOk;
    });
    b->SummaryChart();
  }
  EXPECT_EQ(DotColor, clGreen);
  EXPECT_EQ(CanvasColor, clTeal);
  EXPECT_EQ(background, clTeal);
}

} // namespace
} // namespace kes
