#pragma once
// Plot windows driven headless: Plot runs under the modal hook, so a test
// body sees the window "shown" (activated, cleared), clicks its buttons and
// menu items, and reads the pixels of the image's bitmap.

#include "tests/support/StatsFixture.h"
#include <kestrel/plot/KesPlot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kes::test {

class PlotTest : public StatsTest {
protected:
  // Shows Form for Stats by Plot and runs Body while it is shown.
  void WhileShown(TKestrelPlotForm& Form, TDataSet& Stats, const std::function<void()>& Body) {
    TDataSet* dataset = &Stats;
    bool ran = false;
    TModalHookScope hook([&](TForm&) {
      ran = true;
      Body();
      return mrOk;
    });
    Form.Plot(dataset);
    EXPECT_TRUE(ran) << "the window was not shown";
  }

  // A query over DesignValues(Scale), summarized, so its classes hold counts.
  std::unique_ptr<TKestrelQuery> DesignQuery(int Scale = 1);

  // Presses Button and picks the command that draws its plot: First Set
  // for the input-order button, the plot command for the class plots.
  static void Draw(TKestrelPlotForm& Form, TSpeedButton* Button) {
    Button->Click();
    (Button == Form.sbtnInputOrder ? Form.FirstSet1 : Form.PlotHistogram1)->Click();
  }

  static TColor Pixel(TKestrelPlotForm& Form, int X, int Y) {
    return Form.PlotImage->Canvas().Pixels(X, Y);
  }
  // The columns of row Y that have Color, left to right.
  static std::vector<int> ColumnsOf(TKestrelPlotForm& Form, int Y, TColor Color) {
    std::vector<int> columns;
    for (int x = 0; x < Form.PlotImage->Width(); ++x)
      if (Pixel(Form, x, Y) == Color) columns.push_back(x);
    return columns;
  }
  // Checks the dot of a polygon vertex at (X, Y): it covers the 4 x 4 box
  // from (X, Y) but the corners, so its right column is X + 3 and its bottom
  // row Y + 3. The lines cross at most one pixel of each, and only the line
  // into the vertex (from the left, up to column X) may take the fill's
  // colour. Vertices are 20 or more columns apart.
  static void ExpectDotAt(TKestrelPlotForm& Form, int X, int Y) {
    int dot = 0;
    for (int y = Y; y < Y + 4; ++y)
      for (int x = X; x < X + 4; ++x) dot += Pixel(Form, x, y) == plot::DotColor;
    EXPECT_GE(dot, 3);
    int right = -1, bottom = -1;
    for (int y = Y - 3; y <= Y + 7 && y < Form.PlotImage->Height(); ++y)
      for (int x = X - 3; x <= X + 8; ++x) {
        if (Pixel(Form, x, y) != plot::DotColor) continue;
        right = std::max(right, x);
        if (x > X) bottom = std::max(bottom, y);
      }
    EXPECT_EQ(right, X + 3);
    EXPECT_EQ(bottom, Y + 3);
  }
  // How many pixels of the surface have Color.
  static int CountOf(TKestrelPlotForm& Form, TColor Color) {
    int count = 0;
    for (int y = 0; y < Form.PlotImage->Height(); ++y)
      for (int x = 0; x < Form.PlotImage->Width(); ++x) count += Pixel(Form, x, y) == Color;
    return count;
  }

  // The menus open through this hook, which remembers the last one.
  TPopupMenu* FLastPopup = nullptr;
  TPopupHookScope FPopups{[this](TPopupMenu& Menu) { FLastPopup = &Menu; }};
};

// 10 classes of width 10 from 0 to 100 over 500 values (so nPlot is 500 at
// the default RecordPlotCount). The load puts C classes of width
// (range / C + range) / C half a width below the minimum, so a minimum of 5
// and a maximum of 5 + 1000 / 11 give the bounds 0, 10, ..., 100 exactly.
// Class 1 holds Scale * 200 values, class 2 half of that, class 3 none, and
// the rest falls off toward class 10.
inline constexpr double kDesignMaximum = 5 + 1000.0 / 11;
inline TValues DesignValues(int Scale = 1) {
  TValues v{kDesignMaximum};
  const struct {
    double value;
    int count;
  } classes[] = {{5, 200}, {15, 100}, {35, 50}, {45, 50}, {55, 40},
                 {65, 30}, {75, 20},  {85, 5},  {95, 5}};
  for (const auto& c : classes) {
    const int count = Scale * c.count - (c.value == 95 ? 1 : 0);
    for (int i = 0; i < count; ++i) v.push_back(c.value);
  }
  return v;
}

inline std::unique_ptr<TKestrelQuery> PlotTest::DesignQuery(int Scale) {
  auto q = Query(DesignValues(Scale));
  q->Summarize();
  return q;
}

} // namespace kes::test
