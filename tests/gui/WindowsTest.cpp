// The package's windows through their real entry points on a real display,
// with no modal or popup hook: every button pressed, every popup opened and
// left, the keyboard, a window manager's close, and then the dataset gone.

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Gui.h"
#include "tests/gui/Driver.h"
#include "tests/gui/MainWindowDriver.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/plot/KesPlot.h>
#include <kestrel/reports/KesClass.h>
#include <kestrel/reports/KesGauge.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>

#include <memory>

namespace kes::test {
namespace {

// Gives each test its own database and datasets on it. The database members outlive the datasets,
// which are locals of the tests. Each test still resets its dataset and calls Settle, so the
// destruction runs inside the test, after the windows were used.
class Windows : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<std::optional<double>> values;
    // 37 and 101 share no factor, so the 35 values all differ, and they come unsorted: i = 1, 2, 3
    // gives 37.5, 74.5, 10.5. The null after them makes a 36th row without a number.
    for (int i = 1; i <= 35; ++i) values.push_back((i * 37) % 101 + 0.5);
    values.push_back(std::nullopt);
    FDb = MakeValuesDatabase(FDir, "v.db", "sales", "amount REAL", values);
  }
  // The table has no owner, so the returned pointer alone destroys it.
  std::unique_ptr<TKestrelTable> Dataset(TBoolPlus Progress = TBoolPlus::Never) {
    auto t = std::make_unique<TKestrelTable>(nullptr);
    t->SetDatabaseName(FDb);
    t->SetTableName("sales");
    t->SetStatFieldName("amount");
    t->SetShowCalcProgress(Progress);
    // Sets of ten: the plot test's starts of 1 and 11 and its hint "Plot records 11 to 20." depend
    // on this number.
    t->SetdsMaxPlotCount(10);
    t->Open();
    return t;
  }
  TTempDir FDir;
  std::string FDb;
};

// The summary window: the focus starts on OK, Tab keeps it there (nothing
// else takes the focus), Enter presses it; a second showing is closed by
// the window manager. It shows what the headless path shows.
TEST_F(Windows, SummaryEnterOnTheDefaultButtonAndAWindowManagersClose) {
  auto stats = Dataset();
  std::string headless;
  {
    // The hook answers in place of the modal showing. It lives only in this block, so the Output
    // calls further down show the real window.
    TModalHookScope hook([&](TForm& f) {
      headless = dynamic_cast<TOutputForm&>(f).labMean->Caption();
      return mrOk;
    });
    stats->Output();
  }
  std::string mean;
  QWidget *ok = nullptr, *first = nullptr, *afterTab = nullptr;
  bool hidden = false;
  TScript s;
  // The order is steps, then Start, then the call that shows the window; the step acts while that
  // call is running. A failed ASSERT leaves just the step's lambda, so the checks after Output
  // still run.
  s.On<TOutputForm>("enter", [&](TOutputForm& f) {
    ASSERT_TRUE(WaitShown(f));
    mean = f.labMean->Caption();
    ok = f.BitBtn1->Handle();
    first = FocusIn(f);
    KeyOn(first, Qt::Key_Tab);
    afterTab = FocusIn(f);
    KeyOn(afterTab, Qt::Key_Return);
  });
  s.Start();
  stats->Output();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  TScript again;
  again.On<TOutputForm>("window manager", [&](TOutputForm& f) {
    ASSERT_TRUE(WaitShown(f));
    CloseByWindowManager(f);
    hidden = WaitUntil([&] { return !f.Handle()->isVisible(); });
  });
  again.Start();
  stats->Output();
  EXPECT_TRUE(again.Finished()) << again.Failure();
  EXPECT_EQ(mean, headless);
  EXPECT_FALSE(mean.empty());
  EXPECT_EQ(first, ok);
  EXPECT_EQ(afterTab, ok);
  EXPECT_TRUE(hidden);
  stats.reset();
  Settle();
}

// The class table: its class-count box opened for real and left three
// ways (a pick changes the table; Escape and a click outside do not), the
// Tab order OK -> grid -> box -> OK, a window manager's close and OK by a
// click.
TEST_F(Windows, ClassTableDropDownLeftEachWayTabOrderAndClose) {
  auto stats = Dataset();
  stats->Summarize();
  int rowsBefore = 0, rowsAfterEscape = 0, rowsAfterOutside = 0, rowsAfterPick = 0;
  int topBefore = 0, topAfterPage = 0, topAfterHome = 0;
  std::vector<QWidget*> chain, expected;
  TScript first;
  first.On<TClassDisplayForm>("window manager", [&](TClassDisplayForm& f) {
    ASSERT_TRUE(WaitShown(f));
    CloseByWindowManager(f);
    WaitUntil([&] { return !f.Handle()->isVisible(); });
  });
  first.Start();
  stats->FrequencyDisplay();
  EXPECT_TRUE(first.Finished()) << first.Failure();
  TScript s;
  s.On<TClassDisplayForm>("drop-down", [&](TClassDisplayForm& f) {
    ASSERT_TRUE(WaitShown(f));
    rowsBefore = f.StringGrid1->RowCount();
    QWidget* list = OpenDropDown(*f.ComboBox1);
    KeyOn(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !list->isVisible(); }));
    rowsAfterEscape = f.StringGrid1->RowCount();
    list = OpenDropDown(*f.ComboBox1);
    // The point is 5 pixels in from the form's left edge and 5 up from its bottom. An open popup
    // also receives the clicks outside it, so the point is converted from form to screen to list
    // coordinates and the click is sent to the list.
    ClickAt(list, list->mapFromGlobal(f.Handle()->mapToGlobal(QPoint(5, f.Height() - 5))));
    EXPECT_TRUE(WaitUntil([&] { return !list->isVisible(); }));
    rowsAfterOutside = f.StringGrid1->RowCount();
    PickInDropDown(*f.ComboBox1, "5");
    Settle();
    rowsAfterPick = f.StringGrid1->RowCount();
    // The Tab order, from OK.
    f.OKBtn->Handle()->setFocus();
    // Three Tabs from OK must come round to OK again, so both lists hold four entries, the first
    // being the start.
    expected = {f.OKBtn->Handle(), f.StringGrid1->Handle(), f.ComboBox1->Handle(),
                f.OKBtn->Handle()};
    chain.push_back(FocusIn(f));
    for (int i = 0; i < 3; ++i) {
      KeyOn(FocusIn(f), Qt::Key_Tab);
      QWidget* w = FocusIn(f);
      // The box's inner parts count as the box.
      while (w && w != f.StringGrid1->Handle() && w != f.ComboBox1->Handle() &&
             w != f.OKBtn->Handle())
        w = w->parentWidget();
      // If the climb meets none of the three controls, w ends as null, and a null in the chain
      // makes the comparison with expected fail.
      chain.push_back(w);
    }
    // With 50 classes the grid scrolls, from the keyboard too.
    PickInDropDown(*f.ComboBox1, "50");
    f.StringGrid1->Handle()->setFocus();
    // Read after the switch to 50 classes, so both keys are measured on the long grid: Page Down
    // must raise the top row, and Home must bring back this value.
    topBefore = f.StringGrid1->TopRow();
    KeyOn(FocusIn(f), Qt::Key_PageDown);
    topAfterPage = f.StringGrid1->TopRow();
    KeyOn(FocusIn(f), Qt::Key_Home);
    topAfterHome = f.StringGrid1->TopRow();
    ClickOn(*f.OKBtn);
  });
  s.Start();
  stats->FrequencyDisplay();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_EQ(rowsAfterEscape, rowsBefore);
  EXPECT_EQ(rowsAfterOutside, rowsBefore);
  EXPECT_EQ(rowsAfterPick, rowsBefore - 5); // 10 classes before, 5 now
  EXPECT_EQ(chain, expected);
  EXPECT_GT(topAfterPage, topBefore);
  EXPECT_EQ(topAfterHome, topBefore);
  stats.reset();
  Settle();
}

// The plot window: every button, every popup (a pick, Escape, a click
// outside), the hints on the status line as the pointer rests on menu
// items and buttons, and a window manager's close.
TEST_F(Windows, PlotEveryButtonEveryPopupHintsAndClose) {
  using namespace plot;
  auto stats = Dataset();
  stats->Summarize();
  // Filled by the steps while the window is up and compared after both showings. The starts begin
  // at 0, so a start that was never read differs from the expected 1 or 11.
  struct TSeen {
    std::int32_t FirstStart = 0, NextStart = 0, PriorStart = 0;
    TDrawHistory AfterHistogram{}, AfterPolygon{}, AfterCumulative{}, AfterReset{};
    bool FiveChecked = false;
    TColor Dots = clNone, Canvas = clNone;
    std::string HintPlots, HintMaroon, HintOnButton, HintNextSet;
  } seen;
  bool hidden = false;
  TScript s;
  // Four steps serve two showings. The first three share one window, build on each other's state
  // and end with its Close button; the fourth meets the window of the second SummaryChart call.
  s.On<TKestrelPlotForm>("input order",
                         [&](TKestrelPlotForm& f) {
                           ASSERT_TRUE(WaitShown(f));
                           ClickOn(*f.sbtnInputOrder);
                           Pick(*f.ScatterPopup, "First Set");
                           seen.FirstStart = glStart;
                           ClickOn(*f.sbtnInputOrder);
                           QMenu* menu = OpenMenu(*f.ScatterPopup);
                           // The hint has to be read before the pick, while the popup is open:
                           // resting the pointer on the centre of the action brings its text to
                           // the status line.
                           QTest::mouseMove(
                               menu, menu->actionGeometry(ActionOf(menu, "Next Set")).center());
                           WaitUntil([&] { return !f.StatusBar->Caption().empty(); });
                           seen.HintNextSet = f.StatusBar->Caption();
                           Pick(*f.ScatterPopup, "Next Set");
                           seen.NextStart = glStart;
                           ClickOn(*f.sbtnInputOrder);
                           Pick(*f.ScatterPopup, "Prior Set");
                           seen.PriorStart = glStart;
                         })
      .On<TKestrelPlotForm>("class plots",
                            [&](TKestrelPlotForm& f) {
                              // The three plot buttons open the same HistogramPopup, and the
                              // button pressed first decides what a pick draws: "Plot Histogram"
                              // after sbtnCumHistogram gives CumulHistogram.
                              ClickOn(*f.sbtnHistogram);
                              Pick(*f.HistogramPopup, "Frequency Classes/1   5 Classes");
                              seen.AfterHistogram = glLastDrawn;
                              seen.FiveChecked = f.N51->Checked();
                              ClickOn(*f.sbtnFreqPolygon);
                              ASSERT_NE(OpenMenu(*f.HistogramPopup), nullptr);
                              // The item may carry either caption, so the open menu is asked which
                              // one it has; the expected drawing is Polygon in both cases.
                              Pick(*f.HistogramPopup,
                                   ActionOf(f.HistogramPopup->Handle(), "Plot Polygon")
                                       ? "Plot Polygon"
                                       : "Plot Histogram");
                              seen.AfterPolygon = glLastDrawn;
                              ClickOn(*f.sbtnCumHistogram);
                              Pick(*f.HistogramPopup, "Plot Histogram");
                              seen.AfterCumulative = glLastDrawn;
                              // Escape leaves the popup and draws nothing else.
                              ClickOn(*f.sbtnHistogram);
                              // The popup is opened from the plain histogram button while a
                              // cumulative histogram was drawn last, so drawing a plain one on
                              // Escape would change glLastDrawn.
                              QMenu* menu = OpenMenu(*f.HistogramPopup);
                              ASSERT_NE(menu, nullptr);
                              KeyOn(menu, Qt::Key_Escape);
                              WaitUntil([&] { return !menu->isVisible(); });
                              EXPECT_EQ(glLastDrawn, TDrawHistory::CumulHistogram);
                              ClickOn(*f.sbtnReset);
                              seen.AfterReset = glLastDrawn;
                            })
      .On<TKestrelPlotForm>(
          "colours and hints",
          [&](TKestrelPlotForm& f) {
            // The previous step ended with Reset and nothing drawn, so a scatter set is put up
            // again before its dots are coloured.
            ClickOn(*f.sbtnInputOrder);
            Pick(*f.ScatterPopup, "First Set");
            ClickOn(*f.sbtnColor);
            QMenu* menu = OpenMenu(*f.ColorPopup);
            ASSERT_NE(menu, nullptr);
            QTest::mouseMove(menu, menu->actionGeometry(ActionOf(menu, "Plots")).center());
            // Waits for the exact text, because a test for non-empty would also accept an earlier
            // hint still on the line. After a timeout the text found is stored all the same, so
            // the check at the end reports it.
            WaitUntil([&] { return f.StatusBar->Caption() == "Set color of plot scatter dots"; });
            seen.HintPlots = f.StatusBar->Caption();
            Pick(*f.ColorPopup, "Plots/Maroon");
            seen.Dots = DotColor;
            ClickOn(*f.sbtnColor);
            // Fetched again: the pick above left the menu that the old pointer named, and that
            // menu may be deleted by now.
            menu = OpenMenu(*f.ColorPopup);
            QMenu* sub = ActionOf(menu, "Plots")->menu();
            QTest::mouseMove(menu, menu->actionGeometry(ActionOf(menu, "Plots")).center());
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(ActionOf(menu, "Plots")).center());
            WaitUntil([&] { return sub->isVisible(); });
            QTest::mouseMove(sub, sub->actionGeometry(ActionOf(sub, "Maroon")).center());
            WaitUntil([&] { return f.StatusBar->Caption() == "Set plot scatter dots to maroon"; });
            seen.HintMaroon = f.StatusBar->Caption();
            ClickOutside(sub, f.Handle()->mapToGlobal(QPoint(3, f.Height() - 3)));
            // The click has to close the submenu and its parent. While either is open, it would
            // take the next mouse press instead of sbtnColor.
            WaitUntil([&] { return !QApplication::activePopupWidget(); });
            ClickOn(*f.sbtnColor);
            Pick(*f.ColorPopup, "Background/Yellow");
            seen.Canvas = CanvasColor;
            // A button's hint has no status part: resting on it clears the line.
            HoverOn(*f.sbtnHistogram);
            WaitUntil([&] { return f.StatusBar->Caption().empty(); });
            seen.HintOnButton = f.StatusBar->Caption();
            Screenshot("plot-window");
            ClickOn(*f.sbtnClose);
          })
      .On<TKestrelPlotForm>("window manager", [&](TKestrelPlotForm& f) {
        ASSERT_TRUE(WaitShown(f));
        CloseByWindowManager(f);
        hidden = WaitUntil([&] { return !f.Handle()->isVisible(); });
      });
  s.Start();
  stats->SummaryChart();
  stats->SummaryChart();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_EQ(seen.FirstStart, 1);
  EXPECT_EQ(seen.NextStart, 11);
  EXPECT_EQ(seen.PriorStart, 1);
  EXPECT_EQ(seen.HintNextSet, "Plot records 11 to 20.");
  EXPECT_EQ(seen.AfterHistogram, TDrawHistory::Histogram);
  EXPECT_TRUE(seen.FiveChecked);
  EXPECT_EQ(seen.AfterPolygon, TDrawHistory::Polygon);
  EXPECT_EQ(seen.AfterCumulative, TDrawHistory::CumulHistogram);
  EXPECT_EQ(seen.AfterReset, TDrawHistory::None);
  EXPECT_EQ(seen.HintPlots, "Set color of plot scatter dots");
  EXPECT_EQ(seen.HintMaroon, "Set plot scatter dots to maroon");
  EXPECT_EQ(seen.Dots, clMaroon);
  EXPECT_EQ(seen.Canvas, clYellow);
  EXPECT_EQ(seen.HintOnButton, "");
  EXPECT_TRUE(hidden);
  stats.reset();
  Settle();
}

// Searches the top-level windows on each call instead of keeping a pointer, since the dialog comes
// and goes with the pass. Forms of another class drop out through the null from dynamic_cast. A
// hidden gauge counts as none, so null also tells that the dialog has left the screen.
TKESGaugeDlg* ShownGauge() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* g = dynamic_cast<TKESGaugeDlg*>(TForm::OfWindow(w)))
      if (w->isVisible()) return g;
  return nullptr;
}

// The progress dialog of a pass is on the screen while the pass runs; a
// window manager's close in the middle hides it and the summary is the
// same as without progress.
TEST_F(Windows, ProgressDialogDuringAPassAndItsClose) {
  std::string quiet;
  {
    auto stats = Dataset();
    // The reference run without progress. The block ends the hook and this dataset before the next
    // one is made, so the later Output shows its window for real.
    TModalHookScope hook([&](TForm& f) {
      quiet = dynamic_cast<TOutputForm&>(f).labStdDev->Caption();
      return mrOk;
    });
    stats->Output();
  }
  // The progress setting is the one difference from the reference run, so an unequal standard
  // deviation would point to the dialog or its closing.
  auto stats = Dataset(TBoolPlus::Always);
  std::string title, shown;
  TScript s;
  // The action runs once the condition finds a visible gauge, before the summary appears. It looks
  // the gauge up again and reads the caption before closing it.
  s.Step(
       "progress on the screen", [] { return ShownGauge() != nullptr; },
       [&] {
         TKESGaugeDlg* g = ShownGauge();
         title = g->Caption();
         CloseByWindowManager(*g);
       })
      .On<TOutputForm>("summary", [&](TOutputForm& f) {
        ASSERT_TRUE(WaitShown(f));
        shown = f.labStdDev->Caption();
        EXPECT_EQ(ShownGauge(), nullptr);
        ClickOn(*f.BitBtn1);
      });
  s.Start();
  stats->Output();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_EQ(title, "Percentage Complete");
  EXPECT_EQ(shown, quiet);
  stats.reset();
  Settle();
}

// The main window of kestrel gui, closed by the window manager: gui
// returns 0 as after its Close button.
TEST(MainWindow, ClosedByTheWindowManagerGuiReturnsZero) {
  app::TOptions options;
  options.Command = app::TCommand::Gui;
  options.Database = KES_SAMPLE_DB;
  std::string table;
  TScript s;
  // RunGui returns after the window has closed, so the step does its work in between. WaitOpened
  // comes before the read of cmbSource; the check for a non-empty text below shows that a source
  // was selected when the close arrived.
  s.On<app::TKestrelMainForm>("window manager", [&](app::TKestrelMainForm& f) {
    ASSERT_TRUE(WaitOpened(f));
    table = f.cmbSource->Text();
    CloseByWindowManager(f);
  });
  s.Start();
  EXPECT_EQ(app::RunGui(options), 0);
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_FALSE(table.empty());
  Settle();
}

} // namespace
} // namespace kes::test
