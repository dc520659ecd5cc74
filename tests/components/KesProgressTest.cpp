// How the passes drive their progress dialogs: one report per non-null
// value, with the pass's gauge kind, status text and fraction of the record
// count, under a title that names the data and the field.

#include "tests/support/StatsFixture.h"

#include <kestrel/reports/KesGauge.h>

#include <functional>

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


// Installs a report hook for as long as it lives.
class THook {
public:
  explicit THook(std::function<void(const std::string& Text)> Hook) {
    FPrevious = TKESGaugeDlg::SetReportHook(
        [Hook](const TKESGaugeDlg&, GaugeKind, double, const std::string& Text) { Hook(Text); });
  }
  ~THook() { TKESGaugeDlg::SetReportHook(std::move(FPrevious)); }

private:
  TKESGaugeDlg::TReportHook FPrevious;
};

// A call from a pass's progress hook that would start another pass on the
// same component is refused, naming the running pass, and the running
// summary's figures come out as without the call.
TEST_F(StatsTest, NoPassStartsFromARunningPassOfTheSameComponent) {
  TValues values;
  for (int i = 0; i < 5000; ++i) values.push_back((i * 37 % 1000) / 1000.0);
  auto reference = Table(values);
  reference->Summarize();
  const std::string moments = "Calculating Variance, Skew, Kurtosis";
  struct Case {
    const char* Name;
    std::function<void(TKestrelTable&)> Call;
  };
  const Case cases[] = {
      {"Summarize", [](TKestrelTable& t) { t.Summarize(); }},
      {"GetdsMean", [](TKestrelTable& t) { t.GetdsMean(); }},
      {"GetdsVariance", [](TKestrelTable& t) { t.GetdsVariance(); }},
      {"CalculateMoments", [](TKestrelTable& t) { t.CalculateMoments(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto t = Table(values);
    std::vector<std::string> refused;
    int calls = 0;
    THook hook([&](const std::string& Text) {
      // Once per pass, half-way through it.
      if (++calls % 5000 != 2500) return;
      EXPECT_EQ(t->RunningPass(), Text);
      try {
        c.Call(*t);
      } catch (const Exception& e) {
        refused.push_back(e.Message());
      }
    });
    t->Summarize();
    // The mean is computed during the moments pass without a pass of its own.
    std::vector<std::string> expected = {kLoad, moments};
    if (std::string(c.Name) == "GetdsMean") expected.pop_back();
    ASSERT_EQ(refused.size(), expected.size());
    for (std::size_t i = 0; i < refused.size(); ++i) {
      EXPECT_NE(refused[i].find("the pass '" + expected[i] + "' is running on the same component"),
                std::string::npos)
          << refused[i];
      EXPECT_EQ(refused[i].rfind("Cannot start ", 0), 0u) << refused[i];
    }
    EXPECT_EQ(t->RunningPass(), "");
    EXPECT_EQ(t->GetdsDataCount(), 5000);
    EXPECT_EQ(t->GetdsMean(), reference->GetdsMean());
    EXPECT_EQ(t->GetdsVariance(), reference->GetdsVariance());
    EXPECT_EQ(t->GetdsKurtosis(), reference->GetdsKurtosis());
    EXPECT_EQ(t->GetdsMedian(), reference->GetdsMedian());
    for (Word k = 1; k <= 11; ++k) EXPECT_EQ(t->GetdsClassCount(k), reference->GetdsClassCount(k));
  }
}

// A component destroyed from a callback of its pass (the progress hook, the
// large-dataset question, the cursor) ends the pass with an exception to
// its caller; the pass touches nothing of it afterwards (AddressSanitizer
// reports any use of the freed component).
TEST_F(StatsTest, AComponentDestroyedByACallbackEndsItsPass) {
  const std::string moments = "Calculating Variance, Skew, Kurtosis";
  struct Case {
    const char* Name;
    TBoolPlus Mode;
    const char* KillAt; // a pass's text, or "question" or "cursor"
    const std::string* Pass;
  };
  const Case cases[] = {
      {"load report", TBoolPlus::Never, "load", &kLoad},
      {"moments report", TBoolPlus::Never, "moments", &moments},
      {"large-dataset question", TBoolPlus::Prompt, "question", &kLoad},
      {"hourglass of the load", TBoolPlus::Never, "cursor", &kLoad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto t = Table(Range(1, 1500));
    t->SetShowCalcProgress(c.Mode);
    const std::string at = c.KillAt;
    THook hook([&](const std::string& Text) {
      if (t && ((at == "load" && Text == kLoad) || (at == "moments" && Text == moments))) t.reset();
    });
    auto previousMessages =
        SetMessageHandler([&](const std::string&, TMsgDlgType, TMsgDlgButtons) -> TModalResult {
          if (at == "question") t.reset();
          return mrNo;
        });
    auto previousCursor = Screen().SetCursorHook([&](TCursor Cursor) {
      if (at == "cursor" && Cursor == crHourGlass) t.reset();
    });
    TKestrelTable* raw = t.get();
    try {
      raw->Summarize();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "The component was destroyed during its pass '" + *c.Pass + "'");
    }
    EXPECT_EQ(t, nullptr);
    SetMessageHandler(std::move(previousMessages));
    Screen().SetCursorHook(std::move(previousCursor));
    EXPECT_EQ(Screen().Cursor(), crDefault);
  }
}

} // namespace
} // namespace kes::test
