// Pictures of the plot window over the bundled sample database (table
// readings, field amount). Set KES_TEST_PICTURES to keep them there:
//
//   KES_TEST_PICTURES=/tmp build/tests/plot/kes_plot_tests --gtest_filter='KesPlotPictures.*'
//
// writes KesPlot-InputOrder.png, KesPlot-Histogram.png, KesPlot-Polygon.png,
// KesPlot-CumHistogram.png and KesPlot-Histogram25.png: the window's client
// area under a title strip that carries the window's caption.

#include <kestrel/plot/KesPlot.h>

#include "tests/support/Pictures.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/rtl/Dialogs.h>

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace kes {
namespace {

using namespace plot;

constexpr int kTitleHeight = 22;

// The client area with the caption drawn above it, as a window shows it.
QImage WindowPicture(TKestrelPlotForm& Form) {
  const QImage client = Form.PaintToImage();
  QImage picture(client.width(), client.height() + kTitleHeight, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 128));
  QPainter p(&picture);
  QFont font(MapFontFamily("Arial"));
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(6, 0, client.width() - 12, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
             QString::fromStdString(Form.Caption()));
  p.drawImage(0, kTitleHeight, client);
  return picture;
}

// What the plots of the sample database draw is checked pixel by pixel on
// known data elsewhere; this checks that the pictures kept of them are the
// window as painted, with the plot's bitmap unchanged inside it.
TEST(KesPlotPictures, SavedPicturesShowThePlotBitmapUnchanged) {
  ASSERT_TRUE(std::filesystem::exists(KES_SAMPLE_DB)) << KES_SAMPLE_DB;
  TScriptedMessages messages;
  TKestrelTable t(nullptr);
  t.SetDatabaseName(KES_SAMPLE_DB);
  t.SetTableName("readings");
  t.SetStatFieldName("amount");
  t.SetShowCalcProgress(TBoolPlus::Never);
  t.Open();
  t.Summarize();

  struct Plot {
    const char* file;
    std::function<void(TKestrelPlotForm&)> draw;
    TDrawHistory kind;
    const char* caption;
  } plots[] = {
      {"KesPlot-InputOrder.png",
       [](TKestrelPlotForm& f) {
         f.sbtnInputOrder->Click();
         f.FirstSet1->Click();
       },
       TDrawHistory::InputOrder, "Plot of amount from readings by Dataset Order"},
      {"KesPlot-Histogram.png",
       [](TKestrelPlotForm& f) {
         f.sbtnHistogram->Click();
         f.PlotHistogram1->Click();
       },
       TDrawHistory::Histogram, "Histogram for amount from readings"},
      {"KesPlot-Polygon.png",
       [](TKestrelPlotForm& f) {
         f.sbtnFreqPolygon->Click();
         f.PlotHistogram1->Click();
       },
       TDrawHistory::Polygon, "Frequency Polygon for amount from readings"},
      {"KesPlot-CumHistogram.png",
       [](TKestrelPlotForm& f) {
         f.sbtnCumHistogram->Click();
         f.PlotHistogram1->Click();
       },
       TDrawHistory::CumulHistogram, "Cumulative % Histogram for amount from readings"},
      {"KesPlot-Histogram25.png",
       [](TKestrelPlotForm& f) {
         f.sbtnHistogram->Click();
         f.N251->Click();
       },
       TDrawHistory::Histogram, "Histogram for amount from readings"},
  };

  TPopupHookScope popups([](TPopupMenu&) {});
  const auto drawAll = [&](TKestrelPlotForm& f) {
    for (const Plot& p : plots) {
      SCOPED_TRACE(p.file);
      p.draw(f);
      EXPECT_EQ(glLastDrawn, p.kind);
      EXPECT_EQ(f.Caption(), p.caption);
      for (TLabel* l :
           {f.xMinLabel, f.xMidLabel, f.xMaxLabel, f.yMinLabel, f.yMidLabel, f.yMaxLabel})
        EXPECT_NE(l->Caption(), "");

      const QImage picture = WindowPicture(f);
      const QImage saved = test::SavedPicture(p.file, [&](const std::string& Path) {
        ASSERT_TRUE(picture.save(QString::fromStdString(Path), "PNG")) << Path;
      });
      ASSERT_EQ(saved.size(), QSize(420, 272 + kTitleHeight));
      // The saved window shows the bitmap pixel for pixel at Panel2 + PlotImage.
      const int left = 3 + 56, top = kTitleHeight + 6 + 12;
      int different = 0, drawn = 0;
      for (int y = 0; y < 213; ++y)
        for (int x = 0; x < 306; ++x) {
          const TColor pixel = f.PlotImage->Canvas().Pixels(x, y);
          different += FromQRgb(saved.pixel(left + x, top + y)) != pixel;
          drawn += pixel != CanvasColor;
        }
      EXPECT_EQ(different, 0);
      EXPECT_GT(drawn, 300);
    }
    EXPECT_EQ(t.FreqClasses(), 25);
  };
  TModalHookScope hook([&](TForm& Form) {
    drawAll(dynamic_cast<TKestrelPlotForm&>(Form));
    return mrOk;
  });
  t.SummaryChart();
}

} // namespace
} // namespace kes
