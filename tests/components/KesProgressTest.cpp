// How the passes drive their progress dialogs: one report per non-null
// value, with the pass's gauge kind, status text and fraction of the record
// count, under a title that names the data and the field.

#include "tests/support/StatsFixture.h"

#include <kestrel/reports/KesGauge.h>

namespace kes::test {
namespace {

struct TReport {
  GaugeKind Kind;
  double Fraction;
  std::string Text;
  std::string Title;
  bool Shown;
  bool operator==(const TReport&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TReport& r) {
  return os << (r.Kind == GaugeKind::Horizontal ? "bar " : "pie ") << r.Fraction << " '" << r.Text
            << "' '" << r.Title << "'" << (r.Shown ? " shown" : " hidden");
}

class TReportLog {
public:
  TReportLog() {
    FPrevious = TKESGaugeDlg::SetReportHook(
        [this](const TKESGaugeDlg& d, GaugeKind k, double f, const std::string& t) {
          FReports.push_back({k, f, t, d.Label2->Caption(), d.Visible()});
          EXPECT_EQ(d.Label1->Caption(), d.Label2->Caption());
        });
  }
  ~TReportLog() { TKESGaugeDlg::SetReportHook(std::move(FPrevious)); }
  std::vector<TReport> Take() { return std::exchange(FReports, {}); }

private:
  std::vector<TReport> FReports;
  TKESGaugeDlg::TReportHook FPrevious;
};

const std::string kLoad = "Loading dataset, calculating totals, mean";

TEST_F(StatsTest, PassesReportEveryValue) {
  auto q = Query({2, std::nullopt, 4, 9});
  q->SetShowCalcProgress(TBoolPlus::Always);
  TReportLog log;
  const std::string title = "Summary of  data amount"; // "SELECT * FROM" leaves " data"
  q->GetdsMean();
  // The bar counts the current value; the record count includes the null.
  EXPECT_EQ(log.Take(),
            (std::vector<TReport>{{GaugeKind::Horizontal, 0.25, kLoad, title, true},
                                  {GaugeKind::Horizontal, 0.5, kLoad, title, true},
                                  {GaugeKind::Horizontal, 0.75, kLoad, title, true}}));
  // The pie counts the values before the current one.
  const std::string moments = "Calculating Variance, Skew, Kurtosis";
  q->CalculateMoments();
  EXPECT_EQ(log.Take(),
            (std::vector<TReport>{{GaugeKind::Round, 0, moments, title, true},
                                  {GaugeKind::Round, 0.25, moments, title, true},
                                  {GaugeKind::Round, 0.5, moments, title, true}}));
  q->GetdsVariance(); // done: no pass, no reports
  EXPECT_TRUE(log.Take().empty());

  struct Case {
    const char* Text;
    double (TKestrelQuery::*Getter)();
  };
  const Case passes[] = {{"Calculating Variance", &TKestrelQuery::GetdsVariance},
                         {"Calculating Skewness", &TKestrelQuery::GetdsSkew},
                         {"Calculating Kurtosis", &TKestrelQuery::GetdsKurtosis}};
  q->Initialize();
  for (const Case& c : passes) {
    SCOPED_TRACE(c.Text);
    (q.get()->*c.Getter)();
    const std::vector<TReport> reports = log.Take();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2], (TReport{GaugeKind::Round, 0.5, c.Text, title, true}));
  }
}

// A report hook follows hidden dialogs as it follows shown ones (the pass's
// dialog is built for it, hidden, from the title the pass kept); a table
// names its data by the table name without a directory.
TEST_F(StatsTest, HiddenDialogsOfATable) {
  const std::string path = FDir.File("t.sqlite");
  {
    TSqliteBuilder b(path);
    b.Exec("CREATE TABLE \"2024:sales\" (amount REAL)");
    b.Insert("2024:sales", {{1.0}, {3.0}});
  }
  TKestrelTable t(nullptr);
  t.SetDatabaseName(path);
  t.SetTableName("2024:sales");
  t.SetStatFieldName("amount");
  t.SetShowCalcProgress(TBoolPlus::Never);
  t.Open();
  TReportLog log;
  t.Summarize();
  const std::vector<TReport> reports = log.Take();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0],
            (TReport{GaugeKind::Horizontal, 0.5, kLoad, "Summary of sales amount", false}));
  EXPECT_EQ(reports[3].Kind, GaugeKind::Round);
  EXPECT_FALSE(reports[3].Shown);
}

} // namespace
} // namespace kes::test
