// Pictures of the summary window and the class table window for the bundled
// sample database ("SELECT * FROM readings", field amount), taken while the
// windows are shown. To keep them:
//
//   KES_TEST_PICTURES=/tmp build/tests/reports/kes_reports_tests --gtest_filter='ReportPictures.*'
//
// writes Kesoutpt.png, KesClass.png and KesClass-50.png there.

#include "tests/support/Pictures.h"
#include <kestrel/components/KesQuery.h>
#include <kestrel/reports/KesClass.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetrics>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kes {
namespace {

// Saves the form as it is now and reads the picture back.
QImage Picture(TForm& Form, const std::string& Name) {
  return test::SavedPicture(Name, [&](const std::string& Path) { Form.SaveToPng(Path); });
}

int Count(const QImage& Image, const TRect& Area, QColor Colour) {
  int n = 0;
  for (int y = Area.Top; y < Area.Bottom; ++y)
    for (int x = Area.Left; x < Area.Right; ++x)
      if (Image.pixelColor(x, y) == Colour) ++n;
  return n;
}

// The title of a window: maroon text with its white edge above it, and the
// text fits the label.
void ExpectTitle(const QImage& Image, const TLabel& White, const TLabel& Maroon, TPoint Offset) {
  const TRect r{Offset.X + Maroon.Left(), Offset.Y + White.Top(),
                Offset.X + Maroon.Left() + Maroon.Width(),
                Offset.Y + Maroon.Top() + Maroon.Height()};
  EXPECT_GT(Count(Image, r, QColor(128, 0, 0)), 300);
  EXPECT_GT(Count(Image, r, QColor(255, 255, 255)), 40);
  EXPECT_LE(
      QFontMetrics(Maroon.QtFont()).horizontalAdvance(QString::fromStdString(Maroon.Caption())),
      Maroon.Width());
}

class ReportPictures : public ::testing::Test {
protected:
  void SetUp() override {
    FQuery.SetName("Readings");
    FQuery.SetDatabaseName(KES_SAMPLE_DB);
    FQuery.SQL().Add("SELECT * FROM readings");
    FQuery.SetStatFieldName("amount");
    FQuery.SetShowCalcProgress(TBoolPlus::Never);
    FQuery.Open();
  }
  TKestrelQuery FQuery{nullptr};
};

TEST_F(ReportPictures, SummaryWindow) {
  int shown = 0;
  TModalHookScope hook([&](TForm& form) {
    auto& f = dynamic_cast<TOutputForm&>(form);
    ++shown;
    EXPECT_EQ(f.labCount->Caption(), "Record Count: 3959");
    const QImage image = Picture(f, "Kesoutpt.png");
    EXPECT_EQ(image.size(), QSize(343, 335));
    ExpectTitle(image, *f.Label1, *f.Label2, {0, 0});
    // Every label lies inside the panel, and the two columns do not meet.
    for (int i = 0; i < f.Panel1->ControlCount(); ++i) {
      const TControl* c = f.Panel1->Controls(i);
      SCOPED_TRACE(c->Name() + ": " + c->Caption());
      EXPECT_LE(c->Left() + c->Width(), f.Panel1->Width() - 2);
      if (c->Left() == 12 && c != f.labTableName && c != f.labFieldName && c != f.labCount) {
        EXPECT_LT(c->Left() + c->Width(), f.labMean->Left());
      }
    }
    // The labels' text is black on the white panel.
    EXPECT_GT(Count(image, {9 + 12, 35 + 84, 9 + 150, 35 + 250}, QColor(0, 0, 0)), 300);
    return mrOk;
  });
  FQuery.Output();
  EXPECT_EQ(shown, 1);
}

TEST_F(ReportPictures, ClassTableWindow) {
  FQuery.Summarize();
  int shown = 0;
  TModalHookScope hook([&](TForm& form) {
    auto& f = dynamic_cast<TClassDisplayForm&>(form);
    ++shown;
    for (const char* choice : {"10", "50"}) {
      SCOPED_TRACE(choice);
      if (std::string(choice) == "50") f.ComboBox1->UserSelected(7);
      const QImage image =
          Picture(f, choice == std::string("10") ? "KesClass.png" : "KesClass-50.png");
      EXPECT_EQ(image.size(), QSize(442, 375));
      ExpectTitle(image, *f.Label1, *f.Label2, {f.Panel1->Left(), f.Panel1->Top()});
      // The data line ends before the combo box.
      EXPECT_LT(f.labDataID->Left() + f.labDataID->Width(), f.ComboBox1->Left());
      // The grid's heading row on the button face, its cells in black.
      const TRect grid = f.StringGrid1->BoundsRect();
      const int gx = f.Panel1->Left() + grid.Left, gy = f.Panel1->Top() + grid.Top;
      EXPECT_GT(Count(image, {gx + 40, gy + 4, gx + 380, gy + 22}, QColor(0, 0, 0)), 100);
      EXPECT_GT(Count(image, {gx + 40, gy + 25, gx + 380, gy + 250}, QColor(0, 0, 0)), 1000);
    }
    return mrOk;
  });
  FQuery.FrequencyDisplay();
  EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace kes
