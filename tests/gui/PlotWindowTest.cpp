// The plot window as its user meets it on a real display: the histogram's
// counts readable on the screen, and the keys (Escape closes, Ctrl+S saves
// the plot through the file dialog).

#include "tests/gui/Driver.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/plot/KesPlot.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kes::test {
namespace {

class PlotWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // A triangular spread: at 25 classes the middle bars hold three-digit
    // counts, wider than their bars.
    std::vector<std::optional<double>> values;
    for (int i = 1; i <= 4000; ++i) values.push_back(i % 101 + (i * 7) % 103 + 0.5);
    FDb = MakeValuesDatabase(FDir, "v.db", "sales", "amount REAL", values);
    FStats = std::make_unique<TKestrelTable>(nullptr);
    FStats->SetDatabaseName(FDb);
    FStats->SetTableName("sales");
    FStats->SetStatFieldName("amount");
    FStats->SetShowCalcProgress(TBoolPlus::Never);
    FStats->Open();
    FStats->Summarize();
  }
  void TearDown() override {
    FStats.reset();
    Settle();
  }
  TTempDir FDir;
  std::string FDb;
  std::unique_ptr<TKestrelTable> FStats;
};

// Where a class count is written: from the centre of its bar, as wide and
// high as the 7-point text.
struct TLabelBox {
  int Class;
  QRect Box;
};

std::vector<TLabelBox> CountBoxes(TKestrelTable& S, int W, int H, double PlotHeight) {
  TBitmap probe(1, 1);
  probe.Canvas().Font().SetName("Arial");
  probe.Canvas().Font().SetSize(7);
  const double lo = S.GetdsClassStart(1), hi = S.GetdsClassEnd(S.FreqClasses());
  std::vector<TLabelBox> boxes;
  for (Word i = 1; i <= S.FreqClasses(); ++i) {
    const int left = static_cast<int>((S.GetdsClassStart(i) - lo) / (hi - lo) * W);
    const int right = static_cast<int>((S.GetdsClassEnd(i) - lo) / (hi - lo) * W);
    const int top =
        H - static_cast<int>(double(S.GetdsClassCount(i)) / S.GetdsModeClass() * PlotHeight);
    const TSize size = probe.Canvas().TextExtent(std::to_string(S.GetdsClassCount(i)));
    boxes.push_back({i, QRect((left + right) / 2, (top + H) / 2, size.cx, size.cy)});
  }
  return boxes;
}

// At 25 and at 50 classes every count on the screen stands whole, black on
// white: no bar painted after it covers any part of it (a count that did
// read "5" for 510). Where two counts overlap, the later one is on top, so
// each box still holds only the two colours of text.
TEST_F(PlotWindow, HistogramCountsStandWholeOverTheBarsBesideThem) {
  struct TCase {
    const char* Item;
    int Classes;
  };
  const TCase cases[] = {{"Frequency Classes/5   25 Classes", 25},
                         {"Frequency Classes/7   50 Classes", 50}};
  std::vector<std::string> faults;
  int wide = 0; // counts wider than the half bar they start in
  TScript s;
  s.On<TKestrelPlotForm>("histograms", [&](TKestrelPlotForm& f) {
    ASSERT_TRUE(WaitShown(f));
    for (const TCase& c : cases) {
      ClickOn(*f.sbtnHistogram);
      Pick(*f.HistogramPopup, c.Item);
      ASSERT_EQ(FStats->FreqClasses(), c.Classes);
      ASSERT_EQ(plot::glLastDrawn, TDrawHistory::Histogram);
      QWidget* image = f.PlotImage->Handle();
      const QImage drawn = f.PlotImage->Canvas().Image()->convertToFormat(QImage::Format_RGB32);
      // The screen shows the bitmap once the window has been painted.
      ASSERT_TRUE(WaitUntil([&] { return OnScreen(image) == drawn; })) << c.Classes;
      const QImage screen = OnScreen(image);
      Screenshot("histogram-" + std::to_string(c.Classes));
      const int W = f.PlotImage->Width(), H = f.PlotImage->Height();
      for (const TLabelBox& b : CountBoxes(*FStats, W, H, plot::PlotHeight)) {
        const QRect box = b.Box.intersected(screen.rect());
        if (box.isEmpty()) continue; // an empty class writes its 0 below the surface
        const int barRight =
            static_cast<int>((FStats->GetdsClassEnd(b.Class) - FStats->GetdsClassStart(1)) /
                             (FStats->GetdsClassEnd(c.Classes) - FStats->GetdsClassStart(1)) * W);
        if (b.Box.right() >= barRight) ++wide;
        int black = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
          for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = screen.pixel(x, y) & 0xFFFFFF;
            if (p == 0) ++black;
            if (p != 0 && p != 0xFFFFFF) {
              faults.push_back(std::to_string(c.Classes) + " classes, class " +
                               std::to_string(b.Class) + ": colour " + std::to_string(p) + " at " +
                               std::to_string(x) + "," + std::to_string(y));
              y = box.bottom() + 1;
              break;
            }
          }
        if (black == 0 && box == b.Box)
          faults.push_back(std::to_string(c.Classes) + " classes, class " +
                           std::to_string(b.Class) + ": no text");
      }
    }
    ClickOn(*f.sbtnClose);
  });
  s.Start();
  FStats->SummaryChart();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_GT(wide, 10); // the case that matters: counts reaching over the next bar
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

} // namespace
} // namespace kes::test
