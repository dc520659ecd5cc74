// The plot window over 200,000 values with wide class counts: the class
// plots scale to the modal class's count past 65,535, the read-out names
// it, and the record sets still stop at the value store. To keep the
// pictures:
//
//   KES_TEST_PICTURES=/tmp build/tests/plot/kes_plot_tests --gtest_filter='PlotWide*'
//
// writes KesPlotWide-Histogram10.png, -Histogram5.png, -Polygon5.png,
// -CumHistogram5.png and -InputOrder.png there.

#include <kestrel/plot/KesPlot.h>

#include "tests/plot/PlotFixture.h"
#include "tests/support/Pictures.h"
#include "tests/support/WideValues.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kes {
namespace {

using namespace plot;
using test::PlotTest;

class PlotWide : public PlotTest {
protected:
  void SetUp() override {
    FStats = Query(test::WideValues(200000));
    FStats->SetWideCounts(true);
    FStats->Summarize();
  }

  // Saves the window's client area; the picture shows the bitmap as drawn.
  static void Keep(TKestrelPlotForm& Form, const std::string& Name) {
    test::SavedPicture(Name, [&](const std::string& Path) {
      ASSERT_TRUE(Form.PaintToImage().save(QString::fromStdString(Path), "PNG")) << Path;
    });
  }

  // The pixel column of a class bound, as the bars put it.
  int Column(double Bound) const {
    const double lo = FStats->GetdsClassStart(1), hi = FStats->GetdsClassEnd(FStats->FreqClasses());
    return static_cast<int>((static_cast<long double>(Bound) - lo) /
                            (static_cast<long double>(hi) - lo) * 306);
  }

  // Each bar's top edge in its middle column: the row Height says, with
  // the background just above it.
  void ExpectBars(TKestrelPlotForm& Form, const std::function<long double(Word)>& Height) {
    for (Word i = 1; i <= FStats->FreqClasses(); ++i) {
      SCOPED_TRACE("class " + std::to_string(i));
      const int mid = (Column(FStats->GetdsClassStart(i)) + Column(FStats->GetdsClassEnd(i))) / 2;
      const int top = 213 - static_cast<int>(Height(i) * PlotHeight);
      if (top >= 213) continue; // an empty class has no bar to see
      EXPECT_NE(Pixel(Form, mid, top), CanvasColor);
      if (top > 0) {
        EXPECT_EQ(Pixel(Form, mid, top - 1), CanvasColor);
      }
    }
  }

  std::unique_ptr<TKestrelQuery> FStats;
};

// Histogram, polygon and cumulative histogram of ten and of five classes:
// the vertical scale is the modal class's wide count, every bar and vertex
// stands at its own count over it, and the read-out gives the count.
TEST_F(PlotWide, ClassPlotsScaleToTheWideModalCount) {
  TKestrelQuery& q = *FStats;
  TKestrelPlotForm f(nullptr);
  WhileShown(f, q, [&] {
    const auto byCount = [&](Word i) {
      return static_cast<long double>(q.GetdsClassCountWide(i)) / q.GetdsModeClassWide();
    };
    Draw(f, f.sbtnHistogram);
    ASSERT_EQ(glLastDrawn, TDrawHistory::Histogram);
    EXPECT_EQ(f.yMaxLabel->Caption(), IntToStr(q.GetdsModeClassWide()));
    ExpectBars(f, byCount);
    Keep(f, "KesPlotWide-Histogram10.png");

    f.sbtnHistogram->Click();
    f.N51->Click();
    ASSERT_EQ(q.FreqClasses(), 5);
    const std::uint32_t mode = q.GetdsModeClassWide();
    ASSERT_GT(mode, 65535u);
    EXPECT_EQ(f.yMaxLabel->Caption(), IntToStr(mode));
    ExpectBars(f, byCount);
    // The modal bar reaches the top of the scale.
    EXPECT_NE(Pixel(f, (Column(q.GetdsClassStart(3)) + Column(q.GetdsClassEnd(3))) / 2, 11),
              CanvasColor);
    Keep(f, "KesPlotWide-Histogram5.png");

    // The read-out over the modal class, after a click there.
    const int X = (Column(q.GetdsClassStart(3)) + Column(q.GetdsClassEnd(3))) / 2;
    f.PlotImageMouseDown(nullptr, mbLeft, 0, X, 100);
    f.PlotImageMouseMove(nullptr, 0, X, 100);
    const std::string hint = f.PlotImage->Hint();
    EXPECT_NE(hint.find("Class frequency is " + IntToStr(mode) + "."), std::string::npos) << hint;

    f.sbtnFreqPolygon->Click();
    f.PlotHistogram1->Click();
    ASSERT_EQ(glLastDrawn, TDrawHistory::Polygon);
    EXPECT_EQ(f.yMaxLabel->Caption(), IntToStr(mode));
    const double lo = q.GetdsClassStart(1), hi = q.GetdsClassEnd(5);
    for (Word i = 1; i <= 5; ++i) {
      const double mid = (q.GetdsClassStart(i) + q.GetdsClassEnd(i)) / 2;
      const int vx = static_cast<int>((mid - lo) * PlotWidth / (hi - lo));
      const int vy = 213 - static_cast<int>(byCount(i) * PlotHeight);
      int dot = 0;
      for (int y = vy; y < vy + 4; ++y)
        for (int x0 = vx; x0 < vx + 4; ++x0) dot += Pixel(f, x0, y) == DotColor;
      EXPECT_GE(dot, 3) << "vertex " << i;
    }
    Keep(f, "KesPlotWide-Polygon5.png");

    f.sbtnCumHistogram->Click();
    f.PlotHistogram1->Click();
    ASSERT_EQ(glLastDrawn, TDrawHistory::CumulHistogram);
    EXPECT_EQ(f.yMaxLabel->Caption(), "100");
    ExpectBars(f,
               [&](Word i) { return static_cast<long double>(q.GetdsClassCumPercent(i)) / 100; });
    Keep(f, "KesPlotWide-CumHistogram5.png");
  });
}

// The record sets stop at the value store's 10,000 values, however many
// more the field has, and show the stored values.
TEST_F(PlotWide, RecordSetsStopAtTheStore) {
  TKestrelQuery& q = *FStats;
  TKestrelPlotForm f(nullptr);
  WhileShown(f, q, [&] {
    EXPECT_EQ(n, 200000);
    EXPECT_EQ(nPlot, 500);
    Draw(f, f.sbtnInputOrder);
    Keep(f, "KesPlotWide-InputOrder.png");
    for (int k = 0; k < 19; ++k) {
      f.sbtnInputOrder->Click();
      ASSERT_TRUE(f.NextSet1->Enabled()) << "Next Set " << k + 1;
      f.NextSet1->Click();
    }
    EXPECT_EQ(glStart, 9501);
    EXPECT_EQ(glStop, 10000);
    f.sbtnInputOrder->Click();
    ASSERT_EQ(FLastPopup, f.ScatterPopup);
    EXPECT_FALSE(f.NextSet1->Enabled());
    for (int i = 1; i <= glStop - glStart; ++i)
      ASSERT_EQ(x[i], q.GetdsValue(static_cast<Word>(glStart + i))) << "position " << i;
  });
}

} // namespace
} // namespace kes
