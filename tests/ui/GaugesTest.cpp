#include <kestrel/platform/ui/Gauges.h>

#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/UI.h>

#include <gtest/gtest.h>

namespace kes {
namespace {

// Progress stays within MinValue..MaxValue and gives the percentage shown.
TEST(Gauge, ProgressIsClampedAndGivesThePercentage) {
  TGauge g(nullptr);
  struct Case {
    int set, progress, percent;
  } cases[] = {{0, 0, 0}, {99, 99, 99}, {100, 100, 100}, {250, 100, 100}, {-3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    g.SetProgress(c.set);
    EXPECT_EQ(g.Progress(), c.progress);
    EXPECT_EQ(g.PercentDone(), c.percent);
  }
  g.SetMinValue(50);
  g.SetMaxValue(150);
  g.SetProgress(75);
  EXPECT_EQ(g.PercentDone(), 25);
  g.SetMaxValue(50);
  EXPECT_EQ(g.PercentDone(), 0); // empty range
}

// On a shown form, a new value invalidates the gauge and the same value does not.
TEST(Gauge, SameValueInvalidatesNothing) {
  TForm form(nullptr);
  auto* g = new TGauge(&form);
  g->SetParent(&form);
  form.Show();
  form.Update();
  g->SetProgress(0);
  EXPECT_FALSE(form.HasInvalidRegion());
  g->SetProgress(1);
  EXPECT_TRUE(form.HasInvalidRegion());
  form.Update();
  g->SetProgress(1);
  g->SetProgress(-5); // clamps to 0: a change
  EXPECT_TRUE(form.HasInvalidRegion());
}

// The bar fills its inside from the left in proportion; the pie fills from twelve o'clock.
TEST(Gauge, DrawsOnACanvas) {
  TGauge g(nullptr);
  g.SetBounds(0, 0, 102, 20);
  g.SetForeColor(clNavy);
  g.SetBackColor(clWhite);
  g.SetShowText(false);
  g.SetProgress(25);
  TBitmap bmp(110, 30);
  g.PaintTo(bmp.Canvas(), 4, 5);
  EXPECT_EQ(bmp.Canvas().Pixels(4, 5), clBlack); // border
  EXPECT_EQ(bmp.Canvas().Pixels(3, 5), clWhite); // outside: untouched
  int navy = 0;
  for (int x = 5; x < 105; ++x) navy += bmp.Canvas().Pixels(x, 15) == clNavy;
  EXPECT_EQ(navy, 25);
  EXPECT_EQ(bmp.Canvas().Pixels(5, 15), clNavy);
  EXPECT_EQ(bmp.Canvas().Pixels(30, 15), clWhite);

  TGauge pie(nullptr);
  pie.SetKind(gkPie);
  pie.SetBounds(0, 0, 55, 55);
  pie.SetBorderStyle(bsNone);
  pie.SetForeColor(clNavy);
  pie.SetShowText(false);
  pie.SetProgress(25);
  TBitmap round(55, 55);
  pie.PaintTo(round.Canvas(), 0, 0);
  EXPECT_EQ(round.Canvas().Pixels(38, 15), clNavy); // upper right quarter: done
  EXPECT_EQ(round.Canvas().Pixels(15, 15), clWhite); // upper left: not yet
  EXPECT_EQ(round.Canvas().Pixels(38, 40), clWhite); // lower right: not yet
}

// The grid keeps its cells when it changes shape and checks every position.
TEST(StringGrid, CellsSurviveReshapingAndAreBounded) {
  TStringGrid grid(nullptr);
  grid.SetColCount(6);
  grid.SetRowCount(11);
  grid.SetCells(0, 0, "Class");
  grid.SetCells(5, 10, "100.000");
  grid.SetRowCount(51);
  EXPECT_EQ(grid.Cells(0, 0), "Class");
  EXPECT_EQ(grid.Cells(5, 10), "100.000");
  EXPECT_EQ(grid.Cells(5, 50), "");
  grid.SetRowCount(6);
  EXPECT_EQ(grid.Cells(0, 0), "Class");
  try {
    grid.Cells(5, 6);
    ADD_FAILURE() << "no error";
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), "Grid index out of range (5, 6)");
  }
  EXPECT_THROW(grid.SetCells(6, 0, "x"), ERangeError);
  EXPECT_THROW(grid.ColWidths(-1), ERangeError);
}

// Rows past the visible area scroll; the fixed heading row stays.
TEST(StringGrid, ScrollsBelowTheFixedRows) {
  TStringGrid grid(nullptr);
  grid.SetBounds(0, 0, 403, 254);
  grid.SetColCount(6);
  grid.SetDefaultRowHeight(20);
  grid.SetRowCount(51);
  grid.SetScrollBars(ssVertical);
  EXPECT_EQ(grid.VisibleRowCount(), 10); // whole rows in (254 - 4 - 21)
  grid.SetTopRow(100);
  EXPECT_EQ(grid.TopRow(), 41); // the last row shows at the bottom
  grid.SetTopRow(0);
  EXPECT_EQ(grid.TopRow(), 1);
  grid.SetRowCount(11);
  EXPECT_EQ(grid.TopRow(), 1);
}

} // namespace
} // namespace kes
