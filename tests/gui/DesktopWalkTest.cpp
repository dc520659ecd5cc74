// The desktop application walked end to end as a user does, on a real
// display and with nothing but real input: open a database file through
// the file dialog, pick the table and the field, answer the large-dataset
// question, open every window and each of the four plots, switch the class
// count from a popup, change the colours, page the record sets and close
// everything; the process then ends with status 0, its statics and all.
//
// With KES_SCREENSHOTS=FOLDER each step leaves a picture of the whole
// screen there (tools/screenshots.sh).

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Gui.h"
#include "tests/gui/Driver.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/plot/KesPlot.h>
#include <kestrel/reports/KesClass.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kes::test {
namespace {

using app::TKestrelMainForm;

// The rows of bigorders carry the later checks: 1500 of them give three record sets of 500 and the
// count in the summary. Both tables have an amount column, so the field's name alone does not tell
// which table was picked. The folder must exist already.
std::string MakeShop(const std::string& Folder) {
  TSqliteBuilder b(Folder + "/shop.db");
  b.Exec("CREATE TABLE bigorders (id INTEGER PRIMARY KEY, amount REAL, qty INTEGER);"
         "CREATE TABLE sales (amount REAL);"
         "INSERT INTO sales VALUES (2), (4), (9), (5), (10);");
  b.Insert("bigorders", 3, 1500, [](std::size_t Row, TSqlRow& Values) {
    Values[0] = static_cast<long long>(Row + 1);
    // 7919 shares no factor with 1000, so any 1000 rows in succession take each remainder once, in
    // scattered order: amounts run from 1.0 to 100.9 in steps of 0.1. Row 1 gives 919 / 10 + 1 =
    // 92.9.
    Values[1] = static_cast<double>((Row * 7919) % 1000) / 10.0 + 1;
    Values[2] = static_cast<long long>(Row % 17);
  });
  b.Close();
  return Folder + "/shop.db";
}

// Answers the large-dataset question with No, by a click, whenever it is
// asked; the first one is photographed.
void AnswerNoToTheQuestion(int& Asked) {
  // The timer belongs to the application object, which must therefore exist before this is called.
  // Asked is held by reference and has to outlive the event loop.
  auto* t = new QTimer(QApplication::instance());
  QObject::connect(t, &QTimer::timeout, t, [&Asked] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->text().contains(QStringLiteral("Large dataset"))) return;
    // A modal box runs an event loop inside the main one, so a level below 2 means the box is not
    // waiting yet. A click then could close it before its own loop starts.
    if (!box->isVisible() || QThread::currentThread()->loopLevel() < 2) return;
    if (Asked++ == 0) Screenshot("04-large-dataset-question");
    QAbstractButton* no = box->button(QMessageBox::No);
    QTest::mouseClick(no, Qt::LeftButton, Qt::NoModifier, no->rect().center());
  });
  // It keeps ticking after the first answer, since a later window may ask again.
  t->start(100);
}

// Lays out the script first, then lets RunGui run the event loop in which the steps are played.
// The steps capture locals by reference, so they must all be over before this returns. A failed
// check is noted and the walk goes on; an exception is for a state in which further input would
// have no target.
int Walk() {
  // The process id keeps walks that run at the same time out of each other's folder.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("kes-walk-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(folder);
  const std::string db = MakeShop(folder);
  int asked = 0;
  bool ok = true;
  auto check = [&ok](bool Condition, const char* What) {
    if (!Condition) {
      std::fprintf(stderr, "walk: %s\n", What);
      ok = false;
    }
  };
  TScript s;
  s.On<TKestrelMainForm>(
       "main window",
       [&](TKestrelMainForm& f) {
         if (!WaitShown(f)) throw Exception("the main window did not show");
         Screenshot("01-main-window");
         // The Tab order, from Open... through the boxes to the buttons.
         f.btnOpen->Handle()->setFocus();
         std::vector<QWidget*> order;
         for (int i = 0; i < 9; ++i) {
           // Focus may sit on an inner part of a control, such as the edit line of a combo box.
           // Climbing stops at the widget placed directly on the form or on Panel1, which is the
           // one the expected list names.
           QWidget* w = Focused();
           while (w && w->parentWidget() && !TForm::OfWindow(w->parentWidget()) &&
                  w->parentWidget() != f.Panel1->Handle())
             w = w->parentWidget();
           order.push_back(w);
           KeyOn(Focused(), Qt::Key_Tab);
         }
         check(order ==
                   std::vector<QWidget*>{
                       f.btnOpen->Handle(), f.cmbSource->Handle(), f.cmbField->Handle(),
                       f.cmbScale->Handle(), f.cmbClasses->Handle(), f.cmbProgress->Handle(),
                       f.btnSummary->Handle(), f.btnClasses->Handle(), f.btnPlot->Handle()},
               "the Tab order of the main window");
         // Key presses go to the active window, so the shortcut has to wait for activation and not
         // just for the window to be visible.
         if (!WaitActive(f)) throw Exception("the main window is not active");
         KeyOn(Focused(), Qt::Key_O, Qt::AltModifier); // Open...
       })
      .Step(
          "file dialog",
          [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
          [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The window handle is null until the native window is made, so it is tested before
            // isExposed is asked of it.
            if (!WaitUntil([&] {
                  return dialog->isVisible() && dialog->windowHandle() &&
                      dialog->windowHandle()->isExposed();
                }))
              throw Exception("the file dialog did not show");
            // This is the object name inside Qt's own file dialog; a native dialog would have no
            // such child.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) throw Exception("the file dialog has no name box");
            name->setFocus();
            // The full path is typed, so the folder the dialog starts in does not matter.
            QTest::keyClicks(name, QString::fromStdString(db));
            Screenshot("02-file-dialog");
            KeyOn(name, Qt::Key_Return);
          })
      .On<TKestrelMainForm>("table and field",
                            [&](TKestrelMainForm& f) {
                              // The result is not used here, because the check after it reports a
                              // timeout.
                              WaitUntil([&] { return f.labDatabase->Caption() == "shop.db"; });
                              check(f.labDatabase->Caption() == "shop.db",
                                    "the chosen file is shown");
                              PickInDropDown(*f.cmbSource, "bigorders");
                              PickInDropDown(*f.cmbField, "amount");
                              check(f.cmbField->Text() == "amount", "the field picked");
                              Screenshot("03-table-and-field");
                              ClickOn(*f.btnPlot); // the question comes first
                            })
      .On<TKestrelPlotForm>(
          "plot: the four plots, a class count, colours, record sets",
          [&](TKestrelPlotForm& f) {
            using namespace plot;
            if (!WaitShown(f)) throw Exception("the plot window did not show");
            Screenshot("05-plot-window");
            ClickOn(*f.sbtnInputOrder);
            OpenMenu(*f.ScatterPopup);
            Screenshot("06-input-order-popup");
            Pick(*f.ScatterPopup, "First Set");
            check(glStart == 1 && glLastDrawn == TDrawHistory::InputOrder, "the first set drawn");
            Screenshot("07-first-set");
            ClickOn(*f.sbtnInputOrder);
            Pick(*f.ScatterPopup, "Next Set");
            // glStart counts records from 1: the second set of 500 starts at 1 + 500 = 501, and
            // Prior Set brings it back to 1.
            check(glStart == 501, "the next set");
            Screenshot("08-next-set");
            ClickOn(*f.sbtnInputOrder);
            Pick(*f.ScatterPopup, "Prior Set");
            check(glStart == 1, "the prior set");
            ClickOn(*f.sbtnHistogram);
            QMenu* menu = OpenMenu(*f.HistogramPopup);
            QAction* classes = ActionOf(menu, "Frequency Classes");
            QTest::mouseMove(menu, menu->actionGeometry(classes).center());
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(classes).center());
            // The submenu must be open for the picture; Pick then goes through the same path by
            // its captions, parted by a slash.
            WaitUntil([&] { return classes->menu()->isVisible(); });
            Screenshot("09-class-count-popup");
            Pick(*f.HistogramPopup, "Frequency Classes/1   5 Classes");
            check(glLastDrawn == TDrawHistory::Histogram && f.N51->Checked(),
                  "a histogram of 5 classes");
            Screenshot("10-histogram-5-classes");
            ClickOn(*f.sbtnFreqPolygon);
            Pick(*f.HistogramPopup, "Plot Polygon");
            check(glLastDrawn == TDrawHistory::Polygon, "the polygon");
            Screenshot("11-polygon");
            ClickOn(*f.sbtnCumHistogram);
            // Three buttons share this popup, and the one pressed decides the result: Plot
            // Histogram draws the cumulative form here because sbtnCumHistogram opened it.
            Pick(*f.HistogramPopup, "Plot Histogram");
            check(glLastDrawn == TDrawHistory::CumulHistogram, "the cumulative histogram");
            Screenshot("12-cumulative");
            ClickOn(*f.sbtnInputOrder);
            Pick(*f.ScatterPopup, "First Set");
            ClickOn(*f.sbtnColor);
            Pick(*f.ColorPopup, "Plots/Maroon");
            ClickOn(*f.sbtnColor);
            Pick(*f.ColorPopup, "Background/Yellow");
            check(DotColor == clMaroon && CanvasColor == clYellow, "the colours");
            Screenshot("13-colours");
            ClickOn(*f.sbtnClose);
          })
      .On<TKestrelMainForm>("summary",
                            [&](TKestrelMainForm& f) {
                              if (!WaitActive(f))
                                throw Exception("the main window is not active again");
                              KeyOn(Focused(), Qt::Key_S, Qt::AltModifier);
                            })
      .On<TOutputForm>("summary window",
                       [&](TOutputForm& f) {
                         if (!WaitShown(f)) throw Exception("the summary did not show");
                         // This also proves that bigorders was loaded, as sales has only 5 values.
                         check(f.labCount->Caption().find("1500") != std::string::npos,
                               "the summary counts 1500 values");
                         Screenshot("14-summary");
                         KeyOn(Focused(), Qt::Key_Return); // OK, the default button
                       })
      .On<TKestrelMainForm>("class table", [&](TKestrelMainForm& f) { ClickOn(*f.btnClasses); })
      .On<TClassDisplayForm>("class table window",
                             [&](TClassDisplayForm& f) {
                               if (!WaitShown(f)) throw Exception("the class table did not show");
                               PickInDropDown(*f.ComboBox1, "15");
                               Screenshot("15-class-table-15");
                               CloseByWindowManager(f);
                             })
      .On<TKestrelMainForm>("close", [&](TKestrelMainForm& f) {
        Screenshot("16-main-window-at-the-end");
        if (!WaitActive(f)) throw Exception("the main window is not active at the end");
        KeyOn(Focused(), Qt::Key_C, Qt::AltModifier);
      });
  // The order matters: the application, then the timer that hangs from it, then the script, and
  // RunGui last, since it blocks until the program ends.
  Application(); // the Qt application that RunGui uses, for the timers
  AnswerNoToTheQuestion(asked);
  s.Start();
  app::TOptions options;
  options.Command = app::TCommand::Gui;
  // Starting on another database makes the later change of caption to shop.db proof that the file
  // dialog worked.
  options.Database = KES_SAMPLE_DB; // what kestrel gui opens first
  int status = 1;
  try {
    status = app::RunGui(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "walk: %s\n", e.what());
    ok = false;
  }
  // RunGui may return 0 although steps were left undone, so the script's end is checked
  // separately.
  check(s.Finished(), s.Failure().c_str());
  check(asked >= 1, "the large-dataset question was asked");
  std::filesystem::remove_all(folder);
  // A failed check gives 3 even when RunGui itself returned 0.
  return ok ? status : 3;
}

// The walk runs in a process of its own, which returns from its work as
// main does: exit, with every static destroyed.
TEST(DesktopWalk, EveryWindowByRealInputThenExitWithStatusZero) {
  // This style starts the test program afresh for the child instead of carrying on from a bare
  // fork, so Qt begins in a clean process. It must be set before EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A crash in a static's destructor ends the child by a signal, which is not exit code 0. The
  // empty pattern accepts whatever was printed to stderr.
  EXPECT_EXIT(std::exit(Walk()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kes::test
