// The progress dialog on a real display under a window manager, as a user
// sees it during a pass that holds the event loop: one clean copy at its
// size, and nothing of it left behind below its edge over the window under
// it.

#include "tests/gui/Driver.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/reports/KesGauge.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace kes::test {
namespace {

// What the screen shows in R (screen coordinates).
QImage ScreenAt(const QRect& R) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, R.x(), R.y(), R.width(), R.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

TEST(ProgressDialog, UnderAWindowManagerOneCleanCopyAndNothingLeftBelowIt) {
  TWindowManager wm;
  TTempDir dir;
  std::vector<std::optional<double>> values;
  for (int i = 1; i <= 6000; ++i) values.push_back((i * 37) % 1009 + 0.25);
  const std::string db = MakeValuesDatabase(dir, "v.db", "sales", "amount REAL", values);
  // A white window under the dialog, as the main window is, so that
  // anything the dialog leaves behind on it shows.
  TForm under(nullptr);
  under.SetBorderStyle(bsSingle);
  under.SetColor(clWhite);
  under.SetPosition(poScreenCenter);
  under.SetBounds(0, 0, 700, 600);
  under.SetCaption("Under the dialog");
  under.Show();
  // A window manager busy taking over the display may be slow to map it.
  ASSERT_TRUE(WaitUntil(
      [&] { return under.Handle()->windowHandle() && under.Handle()->windowHandle()->isExposed(); },
      60000));
  Settle(300); // the frame drawn and the window painted

  TKestrelTable stats(nullptr);
  stats.SetDatabaseName(db);
  stats.SetTableName("sales");
  stats.SetStatFieldName("amount");
  stats.SetShowCalcProgress(TBoolPlus::Always);
  stats.Open();
  struct TSeen {
    bool Looked = false;
    QSize Client;
    bool Clean = false;
    int LeftBelow = 0; // pixels below the dialog that are not the window's white
    QRect Frame;
  } seen;
  const TKESGaugeDlg::TReportHook previous = TKESGaugeDlg::SetReportHook(
      [&](const TKESGaugeDlg& Dialog, GaugeKind, double Fraction, const std::string& Text) {
        if (seen.Looked || Text != "Calculating Variance, Skew, Kurtosis" || Fraction < 0.5) return;
        seen.Looked = true;
        QWidget* w = Dialog.Handle();
        seen.Client = w->size();
        seen.Frame = w->frameGeometry();
        const QImage shown = ScreenAt(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
        const QImage own = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        seen.Clean = shown == own;
        const QRect below(seen.Frame.left(), seen.Frame.bottom() + 1, seen.Frame.width(), 40);
        const QImage strip = ScreenAt(below);
        for (int y = 0; y < strip.height(); ++y)
          for (int x = 0; x < strip.width(); ++x)
            if ((strip.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++seen.LeftBelow;
        // A picture as it is now: Screenshot would let the windows paint first.
        if (!ScreenshotFolder().empty())
          QGuiApplication::primaryScreen()->grabWindow(0).save(
              QString::fromStdString(ScreenshotFolder() + "/progress-dialog.png"), "PNG");
      });
  TModalHookScope summary([](TForm&) { return mrOk; });
  stats.Summarize();
  TKESGaugeDlg::SetReportHook(previous);
  ASSERT_TRUE(seen.Looked);
  EXPECT_EQ(seen.Client, QSize(224, 150));
  EXPECT_TRUE(seen.Clean) << "the dialog on the screen is not what it paints";
  EXPECT_EQ(seen.LeftBelow, 0) << "below the frame " << seen.Frame.bottom();
  under.Hide();
  Settle();
}

} // namespace
} // namespace kes::test
