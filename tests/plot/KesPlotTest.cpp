#include <kestrel/plot/KesPlot.h>

#include "tests/plot/PlotFixture.h"
#include "tests/support/Messages.h"
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/ui/Application.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kes {
namespace {

using namespace plot;
using test::PlotTest;

// ---- the window as its form file lays it out ---------------------------------------

TEST(KesPlotLayout, ControlsComeFromTheFormFile) {
  TKestrelPlotForm f(nullptr);
  EXPECT_EQ(f.Caption(), "Kestrel Statistics Plot Form");
  EXPECT_EQ(f.Left(), 140);
  EXPECT_EQ(f.Top(), 80);
  EXPECT_EQ(f.ClientWidth(), 420);
  EXPECT_EQ(f.ClientHeight(), 272);
  EXPECT_EQ(f.BorderStyle(), bsSingle);
  EXPECT_EQ(f.BorderIcons(), BorderIconBit(biSystemMenu));
  EXPECT_EQ(f.Position(), poScreenCenter);
  EXPECT_EQ(f.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(f.Font().Height(), -11);
  EXPECT_TRUE(f.Font().Style().Contains(fsBold));
  EXPECT_FALSE(f.Icon().Empty());

  EXPECT_EQ(f.Panel1->Align(), alRight);
  EXPECT_EQ(f.Panel1->BoundsRect(), Rect(376, 0, 420, 253));
  EXPECT_EQ(f.Panel2->BoundsRect(), Rect(3, 6, 371, 249));
  EXPECT_EQ(f.Panel2->BevelInner(), bvLowered);
  EXPECT_EQ(f.PlotImage->Parent(), f.Panel2);
  EXPECT_EQ(f.PlotImage->BoundsRect(), Rect(56, 12, 362, 225));
  EXPECT_TRUE(f.PlotImage->Stretch());
  EXPECT_FALSE(f.PlotImage->ShowHint());
  EXPECT_EQ(f.PlotImage->Hint(), "|");
  EXPECT_EQ(f.StatusBar->Align(), alBottom);
  EXPECT_EQ(f.StatusBar->BoundsRect(), Rect(0, 253, 420, 272));
  EXPECT_EQ(f.StatusBar->Alignment(), taLeftJustify);
  EXPECT_EQ(f.StatusBar->BevelInner(), bvLowered);
  EXPECT_EQ(f.StatusBar->Font().Name(), "Arial");
  EXPECT_EQ(f.StatusBar->Font().Height(), -11);
  EXPECT_EQ(f.StatusBar->Font().Color(), clBlack);

  struct Button {
    TSpeedButton* button;
    int top;
    const char* hint;
    int glyphs; // 0: the caption "Color"
  } buttons[] = {
      {f.sbtnInputOrder, 4, "Plot datafield vs. Dataset Order|", 1},
      {f.sbtnHistogram, 39, "Plot histogram for selected datafield|", 1},
      {f.sbtnFreqPolygon, 74, "Plot Frequency Polygon for selected datafield|", 1},
      {f.sbtnCumHistogram, 110, "Plot cumulative % histogram for selected datafield|", 1},
      {f.sbtnReset, 145, "Clear Plot|", 2},
      {f.sbtnColor, 180, "Set Plot Colors|", 0},
      {f.sbtnClose, 215, "Close Plot Form|", 2},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.hint);
    EXPECT_EQ(b.button->Parent(), f.Panel1);
    EXPECT_EQ(b.button->BoundsRect(), Rect(6, b.top, 39, b.top + 34));
    EXPECT_EQ(b.button->Hint(), b.hint);
    EXPECT_TRUE(b.button->Flat());
    EXPECT_TRUE(b.button->ShowHint());
    EXPECT_TRUE(static_cast<bool>(b.button->OnClick));
    if (b.glyphs == 0) {
      EXPECT_TRUE(b.button->Glyph().Bitmap().Empty());
    } else {
      EXPECT_EQ(b.button->NumGlyphs(), b.glyphs);
      EXPECT_EQ(b.button->Glyph().Bitmap().Width(), 20 * b.glyphs);
      EXPECT_EQ(b.button->Glyph().Bitmap().Height(), 20);
    }
  }
  EXPECT_EQ(f.sbtnColor->Caption(), "Color");
  EXPECT_EQ(f.sbtnColor->Font().Color(), clMaroon);
  EXPECT_EQ(f.sbtnColor->Font().Name(), "SwitzerlandCondBlack");
  EXPECT_EQ(f.sbtnColor->Font().Height(), -11);
  EXPECT_FALSE(f.sbtnColor->Font().Style().Contains(fsBold));
  EXPECT_EQ(f.sbtnReset->OnClickName(), "ResetPlotEnv");

  struct Label {
    TLabel* label;
    TRect bounds; // xMinLabel: left and top only, it takes its text's size
    TAlignment alignment;
    const char* caption;
  } labels[] = {
      {f.yMaxLabel, Rect(6, 15, 53, 29), taRightJustify, "yMax"},
      {f.yMidLabel, Rect(6, 112, 52, 126), taRightJustify, "yMid"},
      {f.yMinLabel, Rect(6, 209, 52, 223), taRightJustify, "yMin"},
      {f.xMinLabel, Rect(52, 227, 0, 0), taLeftJustify, "xMin"},
      {f.xMidLabel, Rect(157, 227, 258, 241), taCenter, "xMid"},
      {f.xMaxLabel, Rect(261, 227, 362, 241), taRightJustify, "xMax"},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE(l.caption);
    EXPECT_EQ(l.label->Parent(), f.Panel2);
    EXPECT_EQ(l.label->Caption(), l.caption);
    EXPECT_EQ(l.label->Alignment(), l.alignment);
    EXPECT_EQ(l.label->Font().Name(), "Arial");
    EXPECT_EQ(l.label->Font().Height(), -11);
    EXPECT_EQ(l.label->Font().Color(), clBlack);
    EXPECT_TRUE(l.label->Font().Style().Empty());
    EXPECT_EQ(l.label->AutoSize(), l.label == f.xMinLabel);
    if (l.label == f.xMinLabel) {
      EXPECT_EQ(l.label->Left(), 52);
      EXPECT_EQ(l.label->Top(), 227);
    } else {
      EXPECT_EQ(l.label->BoundsRect(), l.bounds);
    }
  }
}

// Every menu item: its place, caption, hint, tag, visibility and binding.
TEST(KesPlotLayout, PopupMenusHoldEveryItem) {
  TKestrelPlotForm f(nullptr);
  struct Item {
    TMenuItem* item;
    TMenuItem* parent;
    const char* caption;
    const char* hint;
    int tag;
    const char* onClick;
  } items[] = {
      {f.Plots1, &f.ColorPopup->Items(), "&Plots", "Set color of plot scatter dots", 0, ""},
      {f.mnuBlack, f.Plots1, "&Black", "Set plot scatter dots to black", 0, "mnuBlackClick"},
      {f.mnuMaroon, f.Plots1, "&Maroon", "Set plot scatter dots to maroon", 0, "mnuMaroonClick"},
      {f.mnuGray, f.Plots1, "&Gray", "Set plot scatter dots to dark gray", 0, "mnuGrayClick"},
      {f.mnuBlue, f.Plots1, "Bl&ue", "Set plot scatter dots to navy blue", 0, "mnuBlueClick"},
      {f.mnuGreen, f.Plots1, "G&reen", "Set plot scatter dots to green", 0, "mnuGreenClick"},
      {f.N1, &f.ColorPopup->Items(), "-", "", 0, ""},
      {f.Background1, &f.ColorPopup->Items(), "&Background", "Set plot background colors", 0, ""},
      {f.White1, f.Background1, "&White", "Set plot background to white", 0, "White1Click"},
      {f.Yellow1, f.Background1, "&Yellow", "Set plot background to yellow", 0, "Yellow1Click"},
      {f.Aqua1, f.Background1, "&Aqua", "Set plot background to light blue", 0, "Aqua1Click"},
      {f.Teal1, f.Background1, "&Teal", "Set plot background to teal green", 0, "Teal1Click"},
      {f.FirstSet1, &f.ScatterPopup->Items(), "&First Set", "", 0, "FirstSet1Click"},
      {f.PrevSet1, &f.ScatterPopup->Items(), "&Prior Set", "", 0, "PrevSet1Click"},
      {f.NextSet1, &f.ScatterPopup->Items(), "&Next Set", "", 0, "NextSet1Click"},
      {f.FrequencyClasses1, &f.HistogramPopup->Items(), "&Frequency Classes",
       "Change the number of freqency classes for the histogram", 8, ""},
      {f.N2, &f.HistogramPopup->Items(), "-", "", 0, ""},
      {f.PlotHistogram1, &f.HistogramPopup->Items(), "Plot &Histogram",
       "Plot the histogram (polygon) with current frequency class count", 0, "PlotHistogram1Click"},
  };
  for (const Item& i : items) {
    SCOPED_TRACE(i.item->Name());
    EXPECT_EQ(i.item->Parent(), i.parent);
    EXPECT_EQ(i.item->Caption(), i.caption);
    EXPECT_EQ(i.item->Hint(), i.hint);
    EXPECT_EQ(i.item->Tag(), i.tag);
    EXPECT_EQ(i.item->OnClickName(), i.onClick);
    EXPECT_TRUE(i.item->Visible());
    EXPECT_FALSE(i.item->Checked());
    EXPECT_EQ(i.item->Enabled(), i.item != f.PrevSet1 && i.item != f.NextSet1);
  }
  EXPECT_EQ(f.ColorPopup->Items().Count(), 3);
  EXPECT_EQ(f.ScatterPopup->Items().Count(), 3);
  EXPECT_EQ(f.HistogramPopup->Items().Count(), 3);
  EXPECT_EQ(f.HistogramPopup->Items().Items(0), f.FrequencyClasses1);
  EXPECT_EQ(f.HistogramPopup->Items().Items(2), f.PlotHistogram1);
  EXPECT_EQ(f.ScatterPopup->OnPopupName(), "ScatterPopupPopup");

  TMenuItem* classes[] = {f.N51, f.N101, f.N151, f.N201, f.N251, f.N351, f.N501, f.N1001};
  const int counts[] = {5, 10, 15, 20, 25, 35, 50, 100};
  ASSERT_EQ(f.FrequencyClasses1->Count(), 8);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(counts[k]);
    TMenuItem* item = classes[k];
    EXPECT_EQ(f.FrequencyClasses1->Items(k), item);
    EXPECT_EQ(item->Caption(),
              "&" + std::to_string(k + 1) + "   " + std::to_string(counts[k]) + " Classes");
    EXPECT_EQ(item->Hint(),
              "Set the number of distinct frequency classes to " + std::to_string(counts[k]));
    EXPECT_EQ(item->Tag(), k + 1);
    EXPECT_EQ(item->OnClickName(), "FreqClassSet");
    EXPECT_EQ(item->Visible(), counts[k] != 100);
    EXPECT_FALSE(item->Checked());
  }
}

// ---- opening ----------------------------------------------------------------------

// Plot takes the counts and the range, then the window opens empty.
TEST_F(PlotTest, OpeningPreparesTheStateAndShowsAnEmptyWindow) {
  test::TValues values = test::Range(1, 1200);
  auto t = Table(values);
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *t, [&] {
    EXPECT_EQ(glDataset != nullptr && *glDataset == t.get(), true);
    EXPECT_EQ(n, 1200);
    EXPECT_EQ(nPlot, 500);
    EXPECT_EQ(glStart, 1);
    EXPECT_EQ(glStop, 500);
    EXPECT_EQ(xmin, 1);
    EXPECT_EQ(xmax, 1200);
    EXPECT_DOUBLE_EQ(WidthScale, 0.998);
    EXPECT_DOUBLE_EQ(HeightScale, 0.95);
    EXPECT_DOUBLE_EQ(PlotWidth, 305.388);
    EXPECT_DOUBLE_EQ(PlotHeight, 202.35);
    EXPECT_EQ(FontColor, clNavy);
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.Caption(), "Kestrel Dataset Plot Form");
    for (TLabel* l : {f.yMinLabel, f.yMidLabel, f.yMaxLabel, f.xMinLabel, f.xMidLabel, f.xMaxLabel})
      EXPECT_EQ(l->Caption(), "");
    EXPECT_EQ(f.PlotImage->Canvas().Image()->size(), QSize(306, 213));
    EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
    EXPECT_EQ(glLastDrawn, TDrawHistory::None);
    EXPECT_FALSE(f.NextSet1->Enabled());
    EXPECT_FALSE(f.PrevSet1->Enabled());
    EXPECT_TRUE(f.FirstSet1->Enabled());
    EXPECT_EQ(f.StatusBar->Caption(), "");
  });
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(glDataset, nullptr); // the caller's variable may go now

  auto small = Query(test::Range(1, 120));
  WhileShown(f, *small, [&] { EXPECT_EQ(nPlot, 120); });
}

// Only the package's statistics datasets can be plotted.
TEST_F(PlotTest, APlainDatasetIsAnInvalidCastBeforeTheWindowShows) {
  TTable plain(nullptr);
  plain.SetDatabaseName(Database({1.0, 2.0}));
  plain.SetTableName("data");
  TKestrelPlotForm f(nullptr);
  TDataSet* dataset = &plain;
  bool shown = false;
  TModalHookScope hook([&](TForm&) {
    shown = true;
    return mrOk;
  });
  test::ExpectThrowMessage<EInvalidCast>([&] { f.Plot(dataset); }, "Invalid class typecast");
  EXPECT_FALSE(shown);
}

// A field that cannot be plotted opens the window all the same; it draws
// nothing, the status line says why, and nothing divides by zero.
TEST_F(PlotTest, DataThatCannotBePlottedDrawNothingAndSayWhy) {
  struct Case {
    const char* name;
    test::TValues values;
    Word recordPlotCount;
    Word expectedPlot;
    const char* status;
  } cases[] = {
      {"no values", {}, 500, 0, "Nothing to plot: the field has fewer than two values."},
      {"one value", {4.0}, 500, 0, "Nothing to plot: the field has fewer than two values."},
      {"only nulls",
       {std::nullopt, std::nullopt},
       500,
       0,
       "Nothing to plot: the field has fewer than two values."},
      {"RecordPlotCount 0",
       {1.0, 2.0, 3.0},
       0,
       0,
       "Nothing to plot by dataset order: RecordPlotCount is 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = Query(c.values);
    q->SetdsMaxPlotCount(c.recordPlotCount);
    TKestrelPlotForm f(nullptr);
    WhileShown(f, *q, [&] {
      EXPECT_EQ(nPlot, c.expectedPlot);
      EXPECT_EQ(WidthScale, 1.0);
      EXPECT_EQ(f.StatusBar->Caption(), c.status);
      f.FirstSet1->Click();
      EXPECT_EQ(glLastDrawn, TDrawHistory::None);
      EXPECT_EQ(f.StatusBar->Caption(), c.status);
      EXPECT_FALSE(f.NextSet1->Enabled());
      EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
      f.sbtnInputOrder->Click();
      f.NextSet1->Click();
      f.PrevSet1->SetEnabled(true);
      f.PrevSet1->Click();
      EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
    });
  }
}

// With RecordPlotCount 0 the class plots still work: the polygon's
// midpoints then spread over the whole width.
TEST_F(PlotTest, RecordPlotCountZeroLeavesTheClassPlots) {
  auto q = DesignQuery();
  q->SetdsMaxPlotCount(0);
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    EXPECT_EQ(PlotWidth, 306);
    Draw(f, f.sbtnFreqPolygon);
    EXPECT_EQ(glLastDrawn, TDrawHistory::Polygon);
    // Class 6 (midpoint 55, count 40) at trunc(0.55 * 306) = 168, not at
    // trunc(0.55 * 305.388) = 167; its box runs to column 171.
    EXPECT_EQ(Pixel(f, 171, 175), DotColor);
    EXPECT_EQ(Pixel(f, 172, 175), clWhite);
  });
}

// SetAxes writes the ends and the middle of both axes with the decimals asked.
TEST(KesPlotAxes, LabelsShowEndsAndMiddle) {
  TKestrelPlotForm f(nullptr);
  f.SetAxes(1, 500, 0.5, 2.25, 0, 2);
  EXPECT_EQ(f.xMinLabel->Caption(), "1");
  EXPECT_EQ(f.xMaxLabel->Caption(), "500");
  EXPECT_EQ(f.xMidLabel->Caption(), FloatToStrF(250.5, TFloatFormat::ffFixed, 7, 0));
  EXPECT_EQ(f.xMidLabel->Caption(), "251");
  EXPECT_EQ(f.yMinLabel->Caption(), "0.50");
  EXPECT_EQ(f.yMaxLabel->Caption(), "2.25");
  EXPECT_EQ(f.yMidLabel->Caption(), "1.38");
  // Seven significant digits at most; beyond them the scientific form.
  f.SetAxes(-12.345678, 123456789, 0, 0, 2, 0);
  EXPECT_EQ(f.xMinLabel->Caption(), "-12.35");
  EXPECT_EQ(f.xMaxLabel->Caption(), "1.234568E+8");
}

// ---- colours, clearing, activation -----------------------------------------------------

TEST_F(PlotTest, ColourCommandsWithNothingDrawn) {
  auto q = Query(test::DesignValues());
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    f.Yellow1->Click();
    EXPECT_EQ(CountOf(f, clYellow), 306 * 213);
    EXPECT_EQ(CanvasColor, clYellow);
    EXPECT_EQ(glLastDrawn, TDrawHistory::None);

    f.mnuGreen->Click();
    EXPECT_EQ(DotColor, clGreen);
    EXPECT_EQ(f.sbtnColor->Font().Color(), clGreen);
    EXPECT_EQ(CountOf(f, clYellow), 306 * 213);
    EXPECT_EQ(glLastDrawn, TDrawHistory::None);
    f.White1->Click();
    f.mnuMaroon->Click();
  });
}

// A colour change redraws what is shown, in the new colours.
TEST_F(PlotTest, ColourCommandsRedrawThePlot) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    Draw(f, f.sbtnHistogram);
    ASSERT_EQ(glLastDrawn, TDrawHistory::Histogram);
    f.Teal1->Click();
    EXPECT_EQ(glLastDrawn, TDrawHistory::Histogram);
    EXPECT_EQ(f.Caption(), "Histogram for amount from  data");
    EXPECT_EQ(Pixel(f, 150, 5), clTeal); // above every bar
    EXPECT_EQ(Pixel(f, 0, 100), clBlack); // the outline of bar 1
    EXPECT_NE(Pixel(f, 10, 100), clTeal); // its fill
    EXPECT_EQ(Pixel(f, 75, 100), clTeal); // over the empty class 3
    EXPECT_EQ(f.xMaxLabel->Caption(), "100.00");

    // Dots by record order take the new dot colour; the set is not read again.
    Draw(f, f.sbtnInputOrder);
    f.mnuBlue->Click();
    EXPECT_EQ(glLastDrawn, TDrawHistory::InputOrder);
    EXPECT_GT(CountOf(f, clNavy), 0);
    EXPECT_EQ(CountOf(f, clMaroon), 0);
    EXPECT_EQ(f.sbtnColor->Font().Color(), clNavy);
    f.White1->Click();
    f.mnuMaroon->Click();
  });
}

TEST_F(PlotTest, ResetAndActivationClearEverything) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "reset" : "activation");
      Draw(f, f.sbtnHistogram);
      f.PlotImageMouseDown(nullptr, mbLeft, 0, 45, 10);
      ASSERT_TRUE(f.PlotImage->ShowHint());
      ASSERT_NE(f.xMinLabel->Caption(), "");
      Draw(f, f.sbtnInputOrder);
      ASSERT_TRUE(f.NextSet1->Enabled());
      if (pass == 0) {
        f.sbtnReset->Click();
        EXPECT_TRUE(f.NextSet1->Enabled()); // the set commands stay as they were
      } else {
        f.PrevSet1->SetEnabled(true);
        f.sbtnReset->SetEnabled(false);
        f.WindowDeactivated();
        f.WindowActivated();
        EXPECT_FALSE(f.NextSet1->Enabled());
        EXPECT_FALSE(f.PrevSet1->Enabled());
        EXPECT_TRUE(f.sbtnReset->Enabled());
      }
      EXPECT_EQ(f.Caption(), "Kestrel Dataset Plot Form");
      for (TLabel* l :
           {f.yMinLabel, f.yMidLabel, f.yMaxLabel, f.xMinLabel, f.xMidLabel, f.xMaxLabel})
        EXPECT_EQ(l->Caption(), "");
      EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
      EXPECT_FALSE(f.PlotImage->ShowHint());
      EXPECT_EQ(f.PlotImage->Hint(), "|");
      EXPECT_EQ(glLastDrawn, TDrawHistory::None);
      EXPECT_EQ(lastX, 0);
      EXPECT_EQ(glStart, 1); // activation leaves the set where it was
    }
  });
}

// The menus open under their buttons: middle of the button, its bottom edge.
TEST_F(PlotTest, PopupsOpenUnderTheirButtons) {
  auto q = Query(test::DesignValues());
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    struct Case {
      TSpeedButton* button;
      TPopupMenu* popup;
    } cases[] = {{f.sbtnInputOrder, f.ScatterPopup},
                 {f.sbtnHistogram, f.HistogramPopup},
                 {f.sbtnFreqPolygon, f.HistogramPopup},
                 {f.sbtnCumHistogram, f.HistogramPopup},
                 {f.sbtnColor, f.ColorPopup}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.button->Name());
      FLastPopup = nullptr;
      c.button->Click();
      ASSERT_EQ(FLastPopup, c.popup);
      EXPECT_EQ(c.popup->PopupPoint(),
                Point(f.Left() + 376 + 6 + 16, f.Top() + 0 + c.button->Top() + 34));
    }
  });
}

TEST_F(PlotTest, CloseEndsTheShowing) {
  auto q = Query(test::DesignValues());
  TKestrelPlotForm f(nullptr);
  TDataSet* dataset = q.get();
  TModalResult result = mrNone;
  TModalHookScope hook([&](TForm&) {
    f.sbtnClose->Click();
    result = f.ModalResult();
    return mrNone;
  });
  f.Plot(dataset);
  EXPECT_EQ(result, mrCancel);
  EXPECT_FALSE(f.Visible());
}

// ---- the class plots, pixel by pixel ------------------------------------------------------

// With classes 0-10, ..., 90-100 and W 306: borders at 0, 30, 61, ..., 275,
// 306; tops at H - trunc(count / 200 * 202.35).
TEST_F(PlotTest, HistogramBarsSitOnTheClassBorders) {
  auto q = DesignQuery();
  ASSERT_EQ(q->GetdsModeClass(), 200);
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    Draw(f, f.sbtnHistogram);
    ASSERT_EQ(glLastDrawn, TDrawHistory::Histogram);
    EXPECT_TRUE(f.PlotImage->ShowHint());
    EXPECT_EQ(f.xMinLabel->Caption(), "0.00");
    EXPECT_EQ(f.xMidLabel->Caption(), "50.00");
    EXPECT_EQ(f.yMaxLabel->Caption(), "200");
    EXPECT_EQ(f.yMidLabel->Caption(), "100");
    EXPECT_EQ(f.yMinLabel->Caption(), "0");

    const int y = 211; // a row every bar but the empty one covers
    struct Bar {
      int klass, left, right, top;
    } bars[] = {{1, 0, 30, 11}, {2, 30, 61, 112}, {10, 275, 306, 208}};
    for (const Bar& b : bars) {
      SCOPED_TRACE(b.klass);
      EXPECT_EQ(Pixel(f, b.left, y), clBlack); // left outline
      EXPECT_EQ(Pixel(f, b.right - 1, y), clBlack); // right outline, inside [left, right)
      EXPECT_EQ(Pixel(f, b.left + 3, b.top), clBlack); // top outline
      EXPECT_NE(Pixel(f, b.left + 3, b.top - 1), clBlack);
      EXPECT_EQ(Pixel(f, b.left + 3, 212), clBlack); // bottom outline in the last row
      const TColor fill = Pixel(f, b.left + 2, b.top + 2);
      EXPECT_EQ((fill >> 16) & 0xFF, 0); // random red and green, no blue
    }
    EXPECT_EQ(Pixel(f, 15, 10), clWhite); // above the top of class 1 at 11
    EXPECT_EQ(Pixel(f, 31, 111), clWhite); // above the top of class 2 at 112
    // Class 3 is empty: a bar of no height, nothing drawn between 61 and 91.
    for (int x = 62; x < 91; ++x) ASSERT_EQ(Pixel(f, x, 212), clWhite) << x;
    // The counts stand on white at the middle of each bar.
    EXPECT_EQ(Pixel(f, 15, (11 + 213) / 2), clWhite);
    EXPECT_GT(CountOf(f, clWhite), 0);
  });
}

// Each class count of the popups draws its histogram and its polygon up to
// the top: the modal class reaches row 213 - trunc(202.35) = 11, and the
// axis names its count.
TEST_F(PlotTest, EveryClassCountPlotsItsModalClassAtTheTop) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    const struct {
      TMenuItem* Item;
      Word Classes;
    } picks[] = {{f.N51, 5},   {f.N101, 10}, {f.N151, 15}, {f.N201, 20},
                 {f.N251, 25}, {f.N351, 35}, {f.N501, 50}};
    for (TSpeedButton* button : {f.sbtnHistogram, f.sbtnFreqPolygon}) {
      for (const auto& p : picks) {
        SCOPED_TRACE(button->Name() + " " + std::to_string(p.Classes));
        button->Click();
        p.Item->Click();
        ASSERT_EQ(q->FreqClasses(), p.Classes);
        int best = 0;
        for (Word k = 1; k <= p.Classes; ++k) best = std::max<int>(best, q->GetdsClassCount(k));
        ASSERT_GT(best, 0);
        EXPECT_EQ(f.yMaxLabel->Caption(), IntToStr(best));
        if (button == f.sbtnHistogram) {
          ASSERT_EQ(glLastDrawn, TDrawHistory::Histogram);
          // The top outline spans the modal bar, a class wide.
          EXPECT_GE(ColumnsOf(f, 11, clBlack).size(), static_cast<std::size_t>(306 / p.Classes));
        } else {
          ASSERT_EQ(glLastDrawn, TDrawHistory::Polygon);
          EXPECT_FALSE(ColumnsOf(f, 12, DotColor).empty());
        }
        EXPECT_TRUE(ColumnsOf(f, 10, clBlack).empty());
      }
    }
  });
}

// Counts are written while the largest class holds 999 or fewer values.
TEST_F(PlotTest, HistogramCountsStopAtAThousand) {
  for (int scale : {1, 5}) {
    SCOPED_TRACE(scale);
    auto q = DesignQuery(scale);
    TKestrelPlotForm f(nullptr);
    WhileShown(f, *q, [&] {
      Draw(f, f.sbtnHistogram);
      int whiteInBar1 = 0, blackInBar1 = 0;
      for (int y = 12; y < 212; ++y)
        for (int x = 1; x < 29; ++x) {
          whiteInBar1 += Pixel(f, x, y) == clWhite;
          blackInBar1 += Pixel(f, x, y) == clBlack;
        }
      if (scale == 1) {
        EXPECT_EQ(q->GetdsModeClass(), 200);
        EXPECT_GT(whiteInBar1, 10); // "200" in black on white
        EXPECT_GT(blackInBar1, 5);
      } else {
        EXPECT_EQ(q->GetdsModeClass(), 1000);
        EXPECT_EQ(whiteInBar1, 0);
      }
    });
  }
}

// Pixel positions come from extended intermediates, cut only at the end:
// where the exact value lies just below a whole pixel, a quotient rounded
// to double first would land one pixel further (or, the other way, short).
TEST_F(PlotTest, PixelPositionsKeepExtendedIntermediates) {
  struct Case {
    const char* name;
    int count; // values, so nPlot at the default RecordPlotCount
    int dot; // i of the one visible dot: record 1 + i
    double xmax; // record 1: no dot of its own, only the range
    double value; // record 1 + i; every other record is 0, below the surface
    int X, Y; // the dot's box
  } cases[] = {
      {"120 records, dot 20 (double: 51, 142)", 120, 20, 57, 20, 50, 143},
      {"18 records, dot 13 (double: 220)", 18, 13, 57, 57, 221, 11},
      {"27 records, dot 3 (double: 34, 42)", 27, 3, 71, 60, 33, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TValues values(c.count, 0.0);
    values[0] = c.xmax;
    values[c.dot] = c.value;
    auto q = Query(values);
    TKestrelPlotForm f(nullptr);
    WhileShown(f, *q, [&] {
      Draw(f, f.sbtnInputOrder);
      int left = 306, top = 213;
      for (int y = 0; y < 213; ++y)
        for (int x0 = 0; x0 < 306; ++x0)
          if (Pixel(f, x0, y) != clWhite) {
            left = std::min(left, x0);
            top = std::min(top, y);
          }
      EXPECT_EQ(left, c.X);
      EXPECT_EQ(top, c.Y);
    });
  }

  // Bar tops alike: 213 - trunc(20 / 57 * 202.35) is 143 (double: 142).
  test::TValues values{test::kDesignMaximum};
  values.insert(values.end(), 57, 5.0);
  values.insert(values.end(), 20, 15.0);
  auto q = Query(values);
  q->Summarize();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    ASSERT_EQ(q->GetdsModeClass(), 57);
    ASSERT_EQ(q->GetdsClassCount(2), 20);
    Draw(f, f.sbtnHistogram);
    EXPECT_EQ(Pixel(f, 40, 143), clBlack);
    EXPECT_EQ(Pixel(f, 40, 142), clWhite);
  });
}

// Polygon: vertices at trunc((mid - lo) * PlotWidth / (hi - lo)), from
// (0, 213) to (306, 213).
TEST_F(PlotTest, PolygonRunsThroughTheClassMidpoints) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    f.sbtnFreqPolygon->Click();
    EXPECT_EQ(f.PlotHistogram1->Caption(), "Plot &Polygon");
    f.PlotHistogram1->Click();
    ASSERT_EQ(glLastDrawn, TDrawHistory::Polygon);
    EXPECT_TRUE(f.PlotImage->ShowHint());
    EXPECT_EQ(f.Caption(), "Frequency Polygon for amount from  data");
    // Class 1 (midpoint 5, count 200) at (15, 11); class 10 (95, 5) at (290, 208).
    // A dot covers its 4 x 4 box but the corners; the line to the next
    // vertex, drawn later, crosses its left part.
    EXPECT_EQ(Pixel(f, 16, 11), DotColor);
    EXPECT_EQ(Pixel(f, 17, 11), DotColor);
    EXPECT_EQ(Pixel(f, 18, 12), DotColor);
    EXPECT_EQ(Pixel(f, 18, 13), DotColor);
    EXPECT_EQ(Pixel(f, 16, 10), clWhite);
    EXPECT_EQ(Pixel(f, 19, 12), clWhite);
    EXPECT_EQ(Pixel(f, 15, 11), clBlack); // where the next line starts
    EXPECT_EQ(Pixel(f, 290, 209), DotColor);
    EXPECT_EQ(Pixel(f, 289, 209), clWhite);
    EXPECT_EQ(Pixel(f, 291, 207), clWhite);
    // Every vertex: X = trunc((i - 0.5) / 10 * 305.388), Y = 213 -
    // trunc(count / 200 * 202.35); class 3 is empty, its vertex on the
    // bottom edge.
    const struct {
      int X, Y;
    } vertices[] = {{15, 11},   {45, 112},  {76, 213},  {106, 163}, {137, 163},
                    {167, 173}, {198, 183}, {229, 193}, {259, 208}, {290, 208}};
    for (std::size_t i = 0; i < std::size(vertices); ++i) {
      SCOPED_TRACE("vertex " + std::to_string(i + 1));
      if (vertices[i].Y < 213) ExpectDotAt(f, vertices[i].X, vertices[i].Y);
    }
    // The line leaves the bottom-left corner and ends at the bottom-right one.
    EXPECT_NE(Pixel(f, 0, 212), clWhite);
    EXPECT_EQ(f.PlotImage->Canvas().PenPos(), Point(306, 213));
    // The flood fill of each dot runs into the line pixels it touches.
    EXPECT_EQ(CountOf(f, clBlack) + CountOf(f, DotColor) + CountOf(f, clWhite), 306 * 213);
  });
}

TEST_F(PlotTest, CumulativeHistogramReachesTheTopWithTheLastClass) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    f.sbtnCumHistogram->Click();
    EXPECT_EQ(f.PlotHistogram1->Caption(), "Plot &Histogram");
    f.PlotHistogram1->Click();
    ASSERT_EQ(glLastDrawn, TDrawHistory::CumulHistogram);
    EXPECT_EQ(f.Caption(), "Cumulative % Histogram for amount from  data");
    EXPECT_EQ(f.yMaxLabel->Caption(), "100");
    EXPECT_EQ(f.yMidLabel->Caption(), "50");
    EXPECT_EQ(Pixel(f, 290, 11), clBlack);
    EXPECT_EQ(Pixel(f, 290, 10), clWhite);
    // Class 1 holds 40 %: top at 213 - trunc(0.4 * 202.35) = 133.
    EXPECT_EQ(Pixel(f, 10, 133), clBlack);
    EXPECT_EQ(Pixel(f, 10, 132), clWhite);
    // No counts: in every column the background ends where its bar begins.
    for (int x = 0; x < 306; ++x) {
      int y = 0;
      while (y < 213 && Pixel(f, x, y) == clWhite) ++y;
      while (y < 213 && Pixel(f, x, y) != clWhite) ++y;
      ASSERT_EQ(y, 213) << "white inside the bar of column " << x;
    }
  });
}

// Each class-plot button names its plot in the plot command and makes it
// the one the command draws, also at the next showing.
TEST_F(PlotTest, ThePlotCommandDrawsThePlotOfTheLastButton) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  struct Case {
    TSpeedButton* button;
    const char* caption;
    TDrawHistory kind;
  } cases[] = {
      {f.sbtnFreqPolygon, "Plot &Polygon", TDrawHistory::Polygon},
      {f.sbtnHistogram, "Plot &Histogram", TDrawHistory::Histogram},
      {f.sbtnFreqPolygon, "Plot &Polygon", TDrawHistory::Polygon},
      {f.sbtnCumHistogram, "Plot &Histogram", TDrawHistory::CumulHistogram},
  };
  WhileShown(f, *q, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.button->Name());
      c.button->Click();
      EXPECT_EQ(glCurrentPlot, c.kind);
      EXPECT_EQ(f.PlotHistogram1->Caption(), c.caption);
      f.PlotHistogram1->Click();
      EXPECT_EQ(glLastDrawn, c.kind);
    }
  });
  WhileShown(f, *q, [&] {
    f.PlotHistogram1->Click();
    EXPECT_EQ(glLastDrawn, TDrawHistory::CumulHistogram);
  });
}

// A class count picked from the polygon's popup switches the dataset's
// classes, checks that item alone and draws the polygon again at once.
TEST_F(PlotTest, PickingAClassCountRedrawsThePlotOfThePopup) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    f.sbtnFreqPolygon->Click();
    ASSERT_EQ(FLastPopup, f.HistogramPopup);
    EXPECT_EQ(f.N151->Caption(), "&3   15 Classes");
    f.N151->Click();
    EXPECT_EQ(q->FreqClasses(), 15);
    for (TMenuItem* i : {f.N51, f.N101, f.N151, f.N201, f.N251, f.N351, f.N501, f.N1001})
      EXPECT_EQ(i->Checked(), i == f.N151) << i->Name();
    ASSERT_EQ(glLastDrawn, TDrawHistory::Polygon);
    // Fifteen classes of width 6.4646... from 1.7677 put the values 5, 15,
    // 35, 45, 55, 65, 75, 85, 95 in classes 1, 3, 6, 7, 9, 10, 12, 13, 15,
    // with counts 200, 100, 50, 50, 40, 30, 20, 5, 5 (95.909 joins class
    // 15). Vertex i is at X = trunc((i - 0.5) / 15 * 305.388) (on 306 the
    // third would be at 51) and Y = 213 - trunc(count / 200 * 202.35).
    const struct {
      Word Class;
      int X, Y;
    } vertices[] = {{1, 10, 11},    {2, 30, 213},   {3, 50, 112},   {4, 71, 213},   {5, 91, 213},
                    {6, 111, 163},  {7, 132, 163},  {8, 152, 213},  {9, 173, 173},  {10, 193, 183},
                    {11, 213, 213}, {12, 234, 193}, {13, 254, 208}, {14, 274, 213}, {15, 295, 208}};
    for (const auto& v : vertices) {
      SCOPED_TRACE("vertex " + std::to_string(v.Class));
      if (v.Y == 213) {
        EXPECT_EQ(q->GetdsClassCount(v.Class), 0);
        continue; // its dot lies below the picture; row 212 shows it below
      }
      ExpectDotAt(f, v.X, v.Y);
    }
    // On the last row the lines meet at the empty classes' vertices (30,
    // 71, 91, 152, 213, 274) and leave the corner (0, 213) and class 15 for
    // (306, 213).
    EXPECT_EQ(ColumnsOf(f, 212, clBlack),
              (std::vector<int>{0, 30, 71, 91, 152, 153, 212, 214, 268, 269, 270, 271, 277, 278,
                                279, 280, 303, 304}));
    EXPECT_EQ(f.yMaxLabel->Caption(), IntToStr(q->GetdsModeClass()));

    // The cumulative button's popup draws the cumulative histogram, also on a pick.
    f.sbtnCumHistogram->Click();
    f.N51->Click();
    EXPECT_EQ(q->FreqClasses(), 5);
    EXPECT_EQ(glLastDrawn, TDrawHistory::CumulHistogram);
    EXPECT_TRUE(f.N51->Checked());
    EXPECT_FALSE(f.N151->Checked());
  });
  EXPECT_EQ(q->FreqClasses(), 5); // the choice stays with the dataset
  // The plot command does nothing before any class-plot button was pressed.
  glCurrentPlot = TDrawHistory::None;
  WhileShown(f, *q, [&] {
    f.PlotHistogram1->Click();
    EXPECT_EQ(glLastDrawn, TDrawHistory::None);
    EXPECT_TRUE(f.N51->Checked()); // the check mark stays where it was put
  });
}

// Captions name a table by its file name, the polygon by its whole TableName.
TEST_F(PlotTest, CaptionsNameTheTable) {
  const std::string db = test::MakeValuesDatabase(FDir, "dirs.db", "archive/2024/data",
                                                  "amount REAL", test::DesignValues());
  TKestrelTable t(nullptr);
  t.SetDatabaseName(db);
  t.SetTableName("archive/2024/data");
  Prepare(t);
  t.Summarize();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, t, [&] {
    Draw(f, f.sbtnHistogram);
    EXPECT_EQ(f.Caption(), "Histogram for amount from data");
    Draw(f, f.sbtnCumHistogram);
    EXPECT_EQ(f.Caption(), "Cumulative % Histogram for amount from data");
    Draw(f, f.sbtnFreqPolygon);
    EXPECT_EQ(f.Caption(), "Frequency Polygon for amount from archive/2024/data");
    Draw(f, f.sbtnInputOrder);
    EXPECT_EQ(f.Caption(), "Plot of amount from data by Dataset Order");
  });
}

// All values equal: the dots sit at mid-height, the class plots draw nothing
// and say why, the read-out stays silent; no floating-point error anywhere.
TEST_F(PlotTest, AllValuesEqual) {
  auto q = Query(test::TValues(600, 7.0));
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    Draw(f, f.sbtnInputOrder);
    EXPECT_EQ(glLastDrawn, TDrawHistory::InputOrder);
    EXPECT_EQ(f.yMaxLabel->Caption(), "7.00");
    // 213 - trunc(202.35 / 2) = 112: the dots' boxes start there.
    EXPECT_EQ(Pixel(f, 100, 113), DotColor);
    EXPECT_EQ(Pixel(f, 100, 111), clWhite);
    EXPECT_EQ(Pixel(f, 100, 116), clWhite);
    for (TSpeedButton* b : {f.sbtnHistogram, f.sbtnFreqPolygon, f.sbtnCumHistogram}) {
      SCOPED_TRACE(b->Name());
      b->Click();
      f.PlotHistogram1->Click();
      EXPECT_EQ(glLastDrawn, TDrawHistory::None);
      EXPECT_EQ(f.StatusBar->Caption(),
                "Nothing to plot: all values are equal, so the classes have no width.");
      EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
      f.PlotImage->SetHint("stale");
      f.PlotImageMouseMove(nullptr, 0, 0, 0);
      EXPECT_EQ(f.PlotImage->Hint(), "|");
    }
  });
}

// Before any summary the classes hold no counts: the histogram and the
// polygon have no height to scale to.
TEST_F(PlotTest, ClassesWithoutCountsDrawNothing) {
  auto q = Query(test::DesignValues());
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    ASSERT_EQ(q->GetdsModeClass(), 0);
    for (TSpeedButton* b : {f.sbtnHistogram, f.sbtnFreqPolygon}) {
      b->Click();
      f.PlotHistogram1->Click();
      EXPECT_EQ(glLastDrawn, TDrawHistory::None);
      EXPECT_EQ(f.StatusBar->Caption(),
                "Nothing to plot: the classes hold no counts yet (summarize the dataset first).");
      EXPECT_EQ(CountOf(f, clWhite), 306 * 213);
    }
  });
}

// ---- the pointer read-out --------------------------------------------------------------

TEST_F(PlotTest, ReadOutNamesTheClassUnderThePointer) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  const std::string class2 = "Class 2 midpoint is 15.00|This is class 2. Class frequency is 100.";
  WhileShown(f, *q, [&] {
    // Over the empty surface: no tooltip, no status text.
    f.PlotImage->MouseMove(0, 45, 10);
    EXPECT_EQ(f.PlotImage->Hint(), "|");

    Draw(f, f.sbtnHistogram);
    f.PlotImage->MouseMove(0, 45, 10); // through the form file's binding
    EXPECT_EQ(f.PlotImage->Hint(), class2 + " Click mouse to update class data.");
    EXPECT_EQ(f.PlotImage->TooltipText(), "Class 2 midpoint is 15.00");
    f.PlotImage->MouseDown(mbLeft, 0, 45, 10);
    EXPECT_EQ(lastX, 45);
    f.PlotImage->MouseMove(0, 45, 10);
    EXPECT_EQ(f.PlotImage->Hint(), class2 + " Class 2 midpoint is 15.00");
    // 30 is the border of classes 1 and 2: the higher class wins.
    f.PlotImage->MouseMove(0, 30, 10);
    EXPECT_EQ(f.PlotImage->Hint(), class2 + " Class 2 midpoint is 15.00");
    f.PlotImage->MouseMove(0, 10, 10); // 35 pixels from the press: more than 30.6
    EXPECT_EQ(f.PlotImage->Hint(),
              "Class 1 midpoint is 5.00|This is class 1. Class frequency is 200. Click mouse "
              "to update class data.");
    // Outside every class the hint stays.
    f.PlotImage->MouseMove(0, 400, 10);
    EXPECT_EQ(f.PlotImage->Hint().substr(0, 8), "Class 1 ");

    Draw(f, f.sbtnFreqPolygon);
    EXPECT_EQ(lastX, 0); // cleared with the surface
    f.PlotImage->MouseMove(0, 305, 10);
    EXPECT_EQ(f.PlotImage->Hint(),
              "Class 10 midpoint is 95.00|This is class 10. Class frequency is 5. Click mouse "
              "to update class data.");

    for (TSpeedButton* b : {f.sbtnCumHistogram, f.sbtnInputOrder}) {
      SCOPED_TRACE(b->Name());
      b->Click();
      if (b == f.sbtnInputOrder)
        f.FirstSet1->Click();
      else
        f.PlotHistogram1->Click();
      f.PlotImage->MouseMove(0, 45, 10);
      EXPECT_EQ(f.PlotImage->Hint(), "|");
      EXPECT_EQ(f.PlotImage->TooltipText(), "");
    }
  });
}

// The read-out reaches the status line through the application's hint.
TEST_F(PlotTest, ReadOutReachesTheStatusLine) {
  auto q = DesignQuery();
  TKestrelPlotForm f(nullptr);
  WhileShown(f, *q, [&] {
    Draw(f, f.sbtnHistogram);
    f.PlotImage->MouseEnter();
    f.PlotImage->MouseMove(0, 45, 10);
    EXPECT_EQ(f.StatusBar->Caption(),
              "This is class 2. Class frequency is 100. Click mouse to update class data.");
    f.PlotImage->MouseLeave();
    f.N151->Highlight();
    EXPECT_EQ(f.StatusBar->Caption(), "Set the number of distinct frequency classes to 15");
    f.sbtnClose->MouseEnter();
    EXPECT_EQ(f.StatusBar->Caption(), "");
    f.sbtnClose->MouseLeave();
  });
}

// ---- the hint handler ---------------------------------------------------------------

// Each window installs its ShowHint and, when destroyed, hands the handler
// it replaced on, in whatever order the windows go.
TEST(KesPlotHints, DestroyingAWindowRestoresTheHandlerItReplaced) {
  int outside = 0;
  const TNotifyEvent saved = Application().SetOnHint([&](TObject*) { ++outside; });
  const auto fire = [](const std::string& text) { Application().SetHint(text); };
  for (bool laterFirst : {true, false}) {
    SCOPED_TRACE(laterFirst ? "later window first" : "earlier window first");
    outside = 0;
    auto a = std::make_unique<TKestrelPlotForm>(nullptr);
    auto b = std::make_unique<TKestrelPlotForm>(nullptr);
    fire("one");
    EXPECT_EQ(b->StatusBar->Caption(), "one"); // the window created last
    EXPECT_EQ(a->StatusBar->Caption(), "");
    if (laterFirst) {
      b.reset();
      fire("two");
      EXPECT_EQ(a->StatusBar->Caption(), "two");
      a.reset();
    } else {
      a.reset();
      fire("two");
      EXPECT_EQ(b->StatusBar->Caption(), "two");
      b.reset();
    }
    EXPECT_EQ(outside, 0);
    fire("three");
    EXPECT_EQ(outside, 1);
    fire("");
  }
  Application().SetOnHint(saved);
}

// EnableMenuItem: a disabled item loses its hint.
TEST(KesPlotMenus, EnableMenuItemEmptiesTheHintOfADisabledItem) {
  TKestrelPlotForm f(nullptr);
  f.EnableMenuItem(f.mnuBlack, true);
  EXPECT_TRUE(f.mnuBlack->Enabled());
  EXPECT_EQ(f.mnuBlack->Hint(), "Set plot scatter dots to black");
  f.EnableMenuItem(f.mnuBlack, false);
  EXPECT_FALSE(f.mnuBlack->Enabled());
  EXPECT_EQ(f.mnuBlack->Hint(), "");
}

// A pixel position beyond any bitmap is kept in range, so drawing far
// outside costs nothing and changes nothing.
TEST(KesPlotDots, DotsFarOutsideDrawNothing) {
  TKestrelPlotForm f(nullptr);
  f.SetCanvasColor(clWhite);
  for (std::int32_t v :
       {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()})
    f.DrawDots(v, v, 65535, clWhite);
  f.DrawDots(-5, 100, 4, clWhite);
  int drawn = 0;
  for (int y = 0; y < 213; ++y)
    for (int x = 0; x < 306; ++x) drawn += f.PlotImage->Canvas().Pixels(x, y) != clWhite;
  EXPECT_EQ(drawn, 0);
  f.DrawDots(10, 10, 4, clWhite);
  EXPECT_EQ(f.PlotImage->Canvas().Pixels(11, 11), f.PlotImage->Canvas().Brush().Color());
}

} // namespace
} // namespace kes
