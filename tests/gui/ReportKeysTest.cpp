// The keys a user expects of the summary, class table and plot windows, by
// real key events on a real display: Escape closes each as its OK or close
// button does, Ctrl+C copies the summary's lines and the class table's
// rows, Ctrl+S saves the plot through the file dialog.

#include "tests/gui/Driver.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/ui/Clipbrd.h>
#include <kestrel/plot/KesPlot.h>
#include <kestrel/reports/KesClass.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <memory>
#include <sstream>

namespace kes::test {
namespace {

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ReportKeys : public ::testing::Test {
protected:
  void SetUp() override {
    FDb = MakeValuesDatabase(FDir, "v.db", "sales", "amount REAL",
                             {2, 4, std::nullopt, 9, 5, 10, 1, 7, 3, 6});
    FStats = std::make_unique<TKestrelTable>(nullptr);
    FStats->SetDatabaseName(FDb);
    FStats->SetTableName("sales");
    FStats->SetStatFieldName("amount");
    FStats->SetShowCalcProgress(TBoolPlus::Never);
    FStats->Open();
    SetClipboardText("before");
  }
  void TearDown() override {
    FStats.reset();
    Settle();
  }
  TTempDir FDir;
  std::string FDb;
  std::unique_ptr<TKestrelTable> FStats;
};

// Ctrl+C with the focus on OK copies the fifteen lines; Escape then closes
// the window, as OK would.
TEST_F(ReportKeys, SummaryCopiesItsLinesAndEscapeCloses) {
  std::string copied;
  bool closed = false;
  TScript s;
  s.On<TOutputForm>("summary", [&](TOutputForm& f) {
    ASSERT_TRUE(WaitActive(f));
    KeyOn(Focused(), Qt::Key_C, Qt::ControlModifier);
    WaitUntil([&] { return ClipboardText() != "before"; });
    copied = ClipboardText();
    KeyOn(Focused(), Qt::Key_Escape);
    closed = WaitUntil([&] { return !f.Handle()->isVisible(); });
  });
  s.Start();
  FStats->Output();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_TRUE(closed);
  const std::vector<std::string> lines = Lines(copied);
  ASSERT_EQ(lines.size(), 15u) << copied;
  EXPECT_EQ(lines[0], "Table: sales");
  EXPECT_EQ(lines[1], "Field Analyzed: amount");
  EXPECT_EQ(lines[2], "Record Count: 9");
  EXPECT_EQ(lines[3], "Mean: 5.222"); // 47 / 9
  EXPECT_EQ(lines[8], "Total: 47.000");
}

// Ctrl+C from the grid copies every row, tab-separated; the class-count
// box still takes Escape for its own list first; then Escape closes.
TEST_F(ReportKeys, ClassTableCopiesItsRowsAndEscapeCloses) {
  FStats->Summarize();
  std::string copied;
  bool listClosed = false, stillOpen = false, closed = false;
  TScript s;
  s.On<TClassDisplayForm>("class table", [&](TClassDisplayForm& f) {
    ASSERT_TRUE(WaitActive(f));
    PickInDropDown(*f.ComboBox1, "5");
    f.StringGrid1->Handle()->setFocus();
    KeyOn(Focused(), Qt::Key_C, Qt::ControlModifier);
    WaitUntil([&] { return ClipboardText() != "before"; });
    copied = ClipboardText();
    QWidget* list = OpenDropDown(*f.ComboBox1);
    KeyOn(list, Qt::Key_Escape);
    listClosed = WaitUntil([&] { return !list->isVisible(); });
    Settle(200);
    stillOpen = f.Handle()->isVisible();
    KeyOn(Focused(), Qt::Key_Escape);
    closed = WaitUntil([&] { return !f.Handle()->isVisible(); });
  });
  s.Start();
  FStats->FrequencyDisplay();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_TRUE(listClosed);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(closed);
  const std::vector<std::string> lines = Lines(copied);
  ASSERT_EQ(lines.size(), 6u) << copied; // the headings and 5 classes
  EXPECT_EQ(lines[0], "Class\tClass Min\tClass Max\tClass Freq\tPercentage\tCumulative %");
  // 1 to 10 in 5 classes, 1 and 2 in the first: 2 of 9 values.
  EXPECT_EQ(lines[1], "1\t-000.080\t002.080\t2\t022.22\t022.222");
  EXPECT_EQ(lines[5].substr(0, 2), "5\t");
  EXPECT_EQ(lines[5].substr(lines[5].size() - 8), "\t100.000");
}

// Ctrl+S asks for a file in the file dialog and writes the window there as
// a PNG picture; Escape then closes the window.
TEST_F(ReportKeys, PlotSavesThroughTheFileDialogAndEscapeCloses) {
  FStats->Summarize();
  const std::string file = FDir.File("mine");
  bool closed = false;
  TScript s;
  s.On<TKestrelPlotForm>("plot",
                         [&](TKestrelPlotForm& f) {
                           ASSERT_TRUE(WaitActive(f));
                           ClickOn(*f.sbtnHistogram);
                           Pick(*f.HistogramPopup, "Plot Histogram");
                           ASSERT_TRUE(WaitActive(f));
                           KeyOn(Focused() ? Focused() : f.Handle(), Qt::Key_S,
                                 Qt::ControlModifier);
                         })
      .Step(
          "file dialog",
          [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
          [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            WaitUntil([&] { return dialog->isVisible(); });
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text().toStdString(), "plot.png");
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QString::fromStdString(file));
            // The name box may offer completions in a list of its own, which
            // takes the first Return: a user leaves it and presses again.
            for (int tries = 0; tries < 5 && dialog->isVisible(); ++tries) {
              if (QWidget* completions = QApplication::activePopupWidget()) {
                KeyOn(completions, Qt::Key_Escape);
                WaitUntil([] { return QApplication::activePopupWidget() == nullptr; });
              }
              KeyOn(name, Qt::Key_Return);
              WaitUntil([&] { return !dialog->isVisible(); }, 2000);
            }
            EXPECT_FALSE(dialog->isVisible()) << name->text().toStdString();
          })
      .On<TKestrelPlotForm>("escape", [&](TKestrelPlotForm& f) {
        ASSERT_TRUE(WaitActive(f));
        KeyOn(Focused() ? Focused() : f.Handle(), Qt::Key_Escape);
        closed = WaitUntil([&] { return !f.Handle()->isVisible(); });
      });
  s.Start();
  FStats->SummaryChart();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_TRUE(closed);
  // A name typed without a suffix gets ".png".
  QImage written(QString::fromStdString(file + ".png"), "PNG");
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(420, 272));
  EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace kes::test
