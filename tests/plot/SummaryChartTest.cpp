// SummaryChart and the plot window each statistics component owns.

#include <kestrel/plot/KesPlot.h>

#include "tests/plot/PlotFixture.h"
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/reports/KesClass.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kes {
namespace {

using namespace plot;
using test::PlotTest;

// What one showing of a component's plot window saw.
struct TShowing {
  TKestrelPlotForm* form = nullptr;
  int n = 0;
  std::string caption;
};

class SummaryChartTest : public PlotTest {
protected:
  // SummaryChart, drawing the histogram while the window is shown.
  template <class S> TShowing Chart(S& Stats) {
    TShowing seen;
    TModalHookScope hook([&](TForm& Form) {
      seen.form = dynamic_cast<TKestrelPlotForm*>(&Form);
      if (!seen.form) return mrCancel;
      seen.n = n;
      seen.form->sbtnHistogram->Click();
      seen.form->PlotHistogram1->Click();
      seen.caption = seen.form->Caption();
      return mrOk;
    });
    Stats.SummaryChart();
    return seen;
  }
};

// Each component shows its own data in its own window, and the window keeps
// its colours from one showing to the next.
TEST_F(SummaryChartTest, TwoComponentsEachShowTheirOwnData) {
  auto a = Table(test::DesignValues());
  auto b = Query(test::Range(1, 40));
  a->Summarize();
  b->Summarize();
  const TShowing first = Chart(*a);
  const TShowing second = Chart(*b);
  ASSERT_NE(first.form, nullptr);
  ASSERT_NE(second.form, nullptr);
  EXPECT_NE(first.form, second.form);
  EXPECT_EQ(first.n, 500);
  EXPECT_EQ(first.caption, "Histogram for amount from data");
  EXPECT_EQ(second.n, 40);
  EXPECT_EQ(second.caption, "Histogram for amount from  data");
  EXPECT_FALSE(first.form->Visible());

  // Colours chosen in one showing are there at the next.
  {
    TModalHookScope hook([&](TForm& Form) {
      static_cast<TKestrelPlotForm&>(Form).Aqua1->Click();
      return mrOk;
    });
    a->SummaryChart();
  }
  EXPECT_EQ(CanvasColor, clAqua);
  const TShowing again = Chart(*a);
  EXPECT_EQ(again.form, first.form);
  EXPECT_EQ(again.form->PlotImage->Canvas().Pixels(150, 5), clAqua);
}

// The class table window and the plot window of one component show that
// component's data, and neither is the other component's.
TEST_F(SummaryChartTest, FrequencyDisplayAndSummaryChartShowTheirOwnData) {
  auto a = Query(test::DesignValues());
  auto b = Query(test::Range(1, 40));
  a->Summarize();
  b->Summarize();
  b->SetClassDataFromCache(1); // 5 classes
  struct TSeen {
    TForm* window = nullptr;
    int rows = 0;
    std::string count1;
  };
  const auto frequencies = [](auto& Stats) {
    TSeen seen;
    TModalHookScope hook([&](TForm& Form) {
      auto* f = dynamic_cast<TClassDisplayForm*>(&Form);
      seen.window = f;
      if (f) {
        seen.rows = f->StringGrid1->RowCount();
        seen.count1 = f->StringGrid1->Cells(3, 1);
      }
      return mrOk;
    });
    Stats.FrequencyDisplay();
    return seen;
  };
  const TSeen tableA = frequencies(*a), tableB = frequencies(*b);
  const TShowing plotA = Chart(*a), plotB = Chart(*b);
  ASSERT_NE(tableA.window, nullptr);
  ASSERT_NE(tableB.window, nullptr);
  EXPECT_NE(tableA.window, tableB.window);
  EXPECT_EQ(tableA.count1, "200");
  EXPECT_EQ(tableB.rows, 5 + 1); // the headings and 5 classes
  EXPECT_NE(plotA.form, plotB.form);
  EXPECT_NE(static_cast<TForm*>(plotA.form), tableA.window);
  EXPECT_EQ(plotA.n, 500);
  EXPECT_EQ(plotB.n, 40);
  EXPECT_EQ(b->FreqClasses(), 5);
  EXPECT_EQ(plotB.form->xMaxLabel->Caption(),
            FloatToStrF(b->GetdsClassEnd(5), TFloatFormat::ffFixed, 7, 2));
}

// Destroying one component leaves the other's window usable, status line
// and hint handler included.
TEST_F(SummaryChartTest, DestroyingOneLeavesTheOtherUsable) {
  auto a = Query(test::Range(1, 40));
  auto b = Query(test::DesignValues());
  b->Summarize();
  a.reset();
  bool tableShown = false;
  {
    TModalHookScope hook([&](TForm& Form) {
      tableShown = dynamic_cast<TClassDisplayForm*>(&Form) != nullptr;
      return mrOk;
    });
    b->FrequencyDisplay();
  }
  EXPECT_TRUE(tableShown);
  const TShowing seen = Chart(*b);
  ASSERT_NE(seen.form, nullptr);
  EXPECT_EQ(seen.n, 500);
  EXPECT_EQ(glLastDrawn, TDrawHistory::Histogram);
  Application().SetHint("hint after the other went");
  EXPECT_EQ(seen.form->StatusBar->Caption(), "hint after the other went");
  Application().SetHint("");
}

// The window's errors reach the caller of SummaryChart; no window shows.
TEST_F(SummaryChartTest, LoadErrorsReachTheCaller) {
  auto q = Query(test::Range(1, 3));
  q->SetStatFieldName("missing");
  bool shown = false;
  TModalHookScope hook([&](TForm&) {
    shown = true;
    return mrOk;
  });
  EXPECT_THROW(q->SummaryChart(), EDatabaseError);
  EXPECT_FALSE(shown);
}

} // namespace
} // namespace kes
