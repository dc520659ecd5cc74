// Texts too long for the summary and class table windows: a label cut at
// the window's edge shows its whole text as a tooltip when the pointer
// rests on it, on a real display; a label that shows whole has none.

#include "tests/gui/Driver.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/reports/KesClass.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QToolTip>

#include <memory>

namespace kes::test {
namespace {

const char* const kTable = "quarterly_sales_of_the_northern_and_eastern_regions_2026";
const char* const kField = "amount_in_thousands_of_euros_before_tax_and_discounts";

class LongTexts : public ::testing::Test {
protected:
  void SetUp() override {
    FDb = MakeValuesDatabase(FDir, "v.db", kTable, std::string(kField) + " REAL",
                             {1.5e12, 2.25e12, 4e12, std::nullopt, 3.125e12});
    FStats = std::make_unique<TKestrelTable>(nullptr);
    FStats->SetDatabaseName(FDb);
    FStats->SetTableName(kTable);
    FStats->SetStatFieldName(kField);
    FStats->SetShowCalcProgress(TBoolPlus::Never);
    FStats->Open();
  }
  void TearDown() override {
    FStats.reset();
    Settle();
  }
  TTempDir FDir;
  std::string FDb;
  std::unique_ptr<TKestrelTable> FStats;
};

// The pointer rests on Label; the tooltip's text once one shows, or "" when
// none shows within a second.
std::string TooltipOver(TLabel& Label) {
  QToolTip::hideText();
  WaitUntil([] { return !QToolTip::isVisible(); });
  QWidget* w = Label.Handle();
  QTest::mouseMove(w, QPoint(std::min(w->width() / 2, 20), w->height() / 2));
  if (!WaitUntil([] { return QToolTip::isVisible(); }, 1000)) return {};
  return QToolTip::text().toStdString();
}

TEST_F(LongTexts, SummaryLabelsCutAtTheEdgeShowTheirWholeText) {
  std::string table, field, variance, shownVariance, count;
  TScript s;
  s.On<TOutputForm>("summary", [&](TOutputForm& f) {
    ASSERT_TRUE(WaitActive(f));
    table = TooltipOver(*f.labTableName);
    field = TooltipOver(*f.labFieldName);
    variance = TooltipOver(*f.labVariance);
    shownVariance = f.labVariance->Caption();
    count = TooltipOver(*f.labCount);
    ClickOn(*f.BitBtn1);
  });
  s.Start();
  FStats->Output();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_EQ(table, std::string("Table: ") + kTable);
  EXPECT_EQ(field, std::string("Field Analyzed: ") + kField);
  // Some 1.17e24, in the right-hand column.
  EXPECT_EQ(variance.substr(0, 11), "Variance: 1");
  EXPECT_EQ(variance, shownVariance);
  EXPECT_EQ(count, ""); // "Record Count: 4" shows whole
}

TEST_F(LongTexts, ClassTableIdentificationUnderTheBoxShowsItsWholeText) {
  FStats->Summarize();
  std::string id;
  TScript s;
  s.On<TClassDisplayForm>("class table", [&](TClassDisplayForm& f) {
    ASSERT_TRUE(WaitActive(f));
    id = TooltipOver(*f.labDataID);
    ClickOn(*f.OKBtn);
  });
  s.Start();
  FStats->FrequencyDisplay();
  EXPECT_TRUE(s.Finished()) << s.Failure();
  EXPECT_EQ(id, std::string(kTable) + ": " + kField);
}

} // namespace
} // namespace kes::test
