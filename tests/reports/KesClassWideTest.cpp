// The class table window over 200,000 values with wide class counts: the
// grid shows the counts the component holds, past 65,535 too. To keep the
// pictures:
//
//   KES_TEST_PICTURES=/tmp build/tests/reports/kes_reports_tests --gtest_filter='ClassWide*'
//
// writes KesClassWide-10.png and KesClassWide-5.png there.

#include <kestrel/reports/KesClass.h>

#include "tests/support/Pictures.h"
#include "tests/support/StatsFixture.h"
#include "tests/support/WideValues.h"
#include <kestrel/platform/rtl/Format.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kes {
namespace {

using test::StatsTest;

QImage Picture(TForm& Form, const std::string& Name) {
  return test::SavedPicture(Name, [&](const std::string& Path) { Form.SaveToPng(Path); });
}

int Black(const QImage& Image, int Left, int Top, int Right, int Bottom) {
  int n = 0;
  for (int y = Top; y < Bottom; ++y)
    for (int x = Left; x < Right; ++x) n += Image.pixelColor(x, y) == QColor(0, 0, 0);
  return n;
}

class ClassWide : public StatsTest {};

// Every row carries the class's own count, the counts add up to all
// 200,000 values, and the five-class table's middle row shows a count no
// 16-bit count could hold.
TEST_F(ClassWide, GridShowsTheWideCounts) {
  auto q = Query(test::WideValues(200000));
  q->SetName("Wide");
  q->SetWideCounts(true);
  q->Summarize();
  int shown = 0;
  auto whileShown = [&](TClassDisplayForm& f) {
    struct Choice {
      int entry;
      const char* picture;
      Word classes;
    } choices[] = {{0, "KesClassWide-10.png", 10}, {1, "KesClassWide-5.png", 5}};
    for (const Choice& c : choices) {
      SCOPED_TRACE(c.picture);
      if (c.entry != 0) f.ComboBox1->UserSelected(c.entry);
      ASSERT_EQ(q->FreqClasses(), c.classes);
      const TStringGrid& grid = *f.StringGrid1;
      ASSERT_EQ(grid.RowCount(), c.classes + 1);
      long long sum = 0, largest = 0;
      for (Word k = 1; k <= c.classes; ++k) {
        const std::uint32_t count =
            q->GetdsCachedFreqDataWide(static_cast<Word>(c.entry)).ClassCount[k];
        EXPECT_EQ(grid.Cells(3, k), std::to_string(count)) << "class " << k;
        EXPECT_EQ(grid.Cells(4, k), FormatFloat("#000.00", count / 200000.0 * 100))
            << "class " << k;
        sum += count;
        largest = std::max<long long>(largest, count);
      }
      EXPECT_EQ(sum, 200000);
      EXPECT_EQ(grid.Cells(5, c.classes), "100.000");
      if (c.classes == 5) {
        EXPECT_GT(largest, 65535);
      }

      const QImage image = Picture(f, c.picture);
      ASSERT_EQ(image.size(), QSize(442, 375));
      // The count column has its digits drawn, row by row down the grid.
      const TRect g = f.StringGrid1->BoundsRect();
      const int gx = f.Panel1->Left() + g.Left, gy = f.Panel1->Top() + g.Top;
      EXPECT_GT(Black(image, gx + 40, gy + 25, gx + 380, gy + 25 + 18 * c.classes), 80 * c.classes);
    }
  };
  TModalHookScope hook([&](TForm& form) {
    ++shown;
    whileShown(dynamic_cast<TClassDisplayForm&>(form));
    return mrOk;
  });
  q->FrequencyDisplay();
  EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace kes
