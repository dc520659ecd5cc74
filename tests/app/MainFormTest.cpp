// The desktop main window, driven headless through the platform layer: the
// file dialog, the table and field choices, and each of the package's
// windows opened through the modal hook; errors end in message boxes.

#include "apps/kestrel/Gui.h"
#include "tests/support/Run.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/plot/KesPlot.h>
#include <kestrel/reports/KesClass.h>
#include <kestrel/reports/KesGauge.h>
#include <kestrel/reports/Kesoutpt.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

#include <string>
#include <vector>

namespace kes::test {
namespace {

using app::TKestrelMainForm;
using Names = std::vector<std::string>;

Names ItemsOf(const TComboBox& Box) { return Names(Box.Items().begin(), Box.Items().end()); }

class MainForm : public ::testing::Test {
protected:
  void SetUp() override {
    TSqliteBuilder b(FDir.File("shop.db"));
    b.Exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, region TEXT, amount REAL, qty INTEGER);"
           "INSERT INTO sales VALUES (1, 'N', 2, 1), (2, 'E', 4, 2), (3, 'S', NULL, 3),"
           " (4, 'W', 9, 4), (5, 'N', 5, 5), (6, 'E', 10, 6);"
           "CREATE TABLE constant (v REAL); INSERT INTO constant VALUES (7), (7);");
    FPath = b.Path();
    FPrevious = TKestrelMainForm::SetOpenFileHook([this] { return FChosen; });
  }
  void TearDown() override { TKestrelMainForm::SetOpenFileHook(std::move(FPrevious)); }

  // What each window showed when it came up modally.
  struct TShown {
    std::string Class;
    std::string Text; // the summary's mean, or the class table's row count
  };
  std::vector<TShown> Open(TBitBtn* Button) {
    std::vector<TShown> shown;
    TModalHookScope hook([&](TForm& Window) {
      if (auto* out = dynamic_cast<TOutputForm*>(&Window))
        shown.push_back({"TOutputForm", out->labMean->Caption()});
      else if (auto* classes = dynamic_cast<TClassDisplayForm*>(&Window))
        shown.push_back({"TClassDisplayForm", std::to_string(classes->StringGrid1->RowCount())});
      else if (dynamic_cast<TKestrelPlotForm*>(&Window))
        shown.push_back({"TKestrelPlotForm", Window.Caption()});
      else
        shown.push_back({"?", ""});
      return mrOk;
    });
    Button->Click();
    return shown;
  }

  TTempDir FDir;
  std::string FPath;
  std::string FChosen;
  TKestrelMainForm::TOpenFileHook FPrevious;
  TScriptedMessages FMessages;
};

TEST_F(MainForm, OpenAFilePickATableAndAFieldOpenEachWindow) {
  TKestrelMainForm form(nullptr);
  EXPECT_EQ(form.labStatus->Caption(), "Open an SQLite database to begin.");
  // Cancelling the file dialog changes nothing.
  form.btnOpen->Click();
  EXPECT_TRUE(form.cmbSource->Items().Count() == 0);

  FChosen = FPath;
  form.btnOpen->Click();
  EXPECT_EQ(form.labDatabase->Caption(), "shop.db");
  EXPECT_EQ(ItemsOf(*form.cmbSource), (Names{"constant", "sales"}));
  form.cmbSource->UserSelected(1);
  // As the StatFieldName drop-down offers them: sorted.
  EXPECT_EQ(ItemsOf(*form.cmbField), (Names{"amount", "id", "qty"}));
  EXPECT_EQ(form.cmbField->Text(), "amount"); // the first floating-point field

  std::vector<TShown> shown = Open(form.btnSummary);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Class, "TOutputForm");
  EXPECT_EQ(shown[0].Text, "Mean: 6.000");

  form.cmbClasses->UserEdited("5");
  shown = Open(form.btnClasses);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Class, "TClassDisplayForm");
  EXPECT_EQ(shown[0].Text, "6"); // the headings and five classes

  shown = Open(form.btnPlot);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Class, "TKestrelPlotForm");

  // A query typed in place of a table: its fields follow.
  form.cmbSource->UserEdited("SELECT qty FROM sales WHERE qty > 2");
  EXPECT_EQ(ItemsOf(*form.cmbField), (Names{"qty"}));
  shown = Open(form.btnSummary);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "Mean: 4.500");
  EXPECT_TRUE(FMessages.Calls().empty());
}

// Errors are told in message boxes (or, while a query is typed, in the status
// line), and no window opens.
TEST_F(MainForm, ErrorsInMessageBoxes) {
  FChosen = FPath;
  TKestrelMainForm form(nullptr);
  form.btnOpen->Click();
  form.cmbSource->UserSelected(0); // constant
  EXPECT_TRUE(Open(form.btnSummary).empty());
  ASSERT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_EQ(FMessages.Calls()[0].Msg,
            "field 'v' (2 records read, 0 nulls skipped): skewness, kurtosis undefined: all values "
            "are equal");
  EXPECT_EQ(FMessages.Calls()[0].DlgType, TMsgDlgType::mtError);

  form.cmbSource->UserEdited("SELECT nope FROM sales");
  EXPECT_EQ(form.labStatus->Caption(), "SQL error: no such column: nope");
  EXPECT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_TRUE(Open(form.btnSummary).empty());
  EXPECT_EQ(FMessages.Calls().back().Msg, "Pick a numeric field first.");

  // Scale and class count that are no numbers.
  form.cmbSource->UserSelected(1);
  form.cmbScale->UserEdited("ten");
  EXPECT_TRUE(Open(form.btnSummary).empty());
  EXPECT_EQ(FMessages.Calls().back().Msg, "Scale by: 'ten' is not a number.");
  form.cmbScale->UserEdited("0");
  EXPECT_TRUE(Open(form.btnSummary).empty());
  EXPECT_EQ(FMessages.Calls().back().Msg, "Cannot Scale by 0.");
  form.cmbScale->UserEdited("1");
  form.cmbClasses->UserEdited("-3");
  EXPECT_TRUE(Open(form.btnSummary).empty());
  EXPECT_EQ(FMessages.Calls().back().Msg, "Classes: '-3' is not a whole number from 0 to 65535.");

  FChosen = FDir.File("missing.db");
  form.btnOpen->Click();
  EXPECT_EQ(FMessages.Calls().back().Msg,
            "Cannot open database '" + FChosen + "': no such file or folder");
  EXPECT_EQ(form.labDatabase->Caption(), "shop.db"); // still the file that opened
}

// Open... on another file fills both boxes from it: the first table there,
// not the name that stood at the same place in the old list.
TEST_F(MainForm, AnotherFileReplacesTablesAndFields) {
  TSqliteBuilder b(FDir.File("orders.db"));
  b.Exec("CREATE TABLE bigorders (total REAL); INSERT INTO bigorders VALUES (1), (2), (4);");
  b.Close();
  TSqliteBuilder c(FDir.File("other.db"));
  c.Exec("CREATE TABLE orders (price REAL, n INTEGER); INSERT INTO orders VALUES (3, 1), (5, 2), "
         "(9, 3);");
  c.Close();
  TKestrelMainForm form(nullptr);
  FChosen = b.Path();
  form.btnOpen->Click();
  EXPECT_EQ(form.cmbSource->Text(), "bigorders");
  EXPECT_EQ(form.cmbField->Text(), "total");
  FChosen = c.Path();
  form.btnOpen->Click();
  EXPECT_EQ(ItemsOf(*form.cmbSource), (Names{"orders"}));
  EXPECT_EQ(form.cmbSource->Text(), "orders");
  EXPECT_EQ(form.cmbSource->ItemIndex(), 0);
  EXPECT_EQ(ItemsOf(*form.cmbField), (Names{"n", "price"}));
  EXPECT_EQ(form.cmbField->Text(), "price");
  EXPECT_EQ(form.labStatus->Caption(),
            "Opened other.db: 1 table. Pick the field and open a window.");
  const std::vector<TShown> shown = Open(form.btnSummary);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "Mean: 5.667");
  EXPECT_TRUE(FMessages.Calls().empty());
}

// The field box offers what kestrel fields lists (the StatFieldName
// drop-down), in its order, whatever the column order and types.
TEST_F(MainForm, FieldBoxOffersWhatTheFieldEditorOffers) {
  TSqliteBuilder b(FDir.File("types.db"));
  b.Exec("CREATE TABLE t (zeta REAL, Price DECIMAL(10,2), alpha INTEGER, cost MONEY, name TEXT,"
         " big BIGINT, Beta SMALLINT, w WORD, d DATE);"
         "INSERT INTO t VALUES (1.5, 2.25, 3, 4, 'x', 5, 6, 7, '2020-01-01'),"
         " (2.5, 3.25, 4, 5, 'y', 6, 7, 8, '2020-01-02');");
  b.Close();
  const TRunResult listed = RunProgram(KES_KESTREL, {"fields", "--db", b.Path(), "--table", "t"});
  ASSERT_EQ(listed.Status, 0) << listed.Err;
  Names expected;
  for (std::size_t at = 0, nl; (nl = listed.Out.find('\n', at)) != std::string::npos; at = nl + 1)
    expected.push_back(listed.Out.substr(at, nl - at));
  ASSERT_FALSE(expected.empty());
  FChosen = b.Path();
  TKestrelMainForm form(nullptr);
  form.btnOpen->Click();
  EXPECT_EQ(ItemsOf(*form.cmbField), expected);
  EXPECT_EQ(form.cmbField->Text(), "cost"); // the first floating-point one (MONEY)
}

// The scale box takes a number as --scale does: finite and within range.
TEST_F(MainForm, ScaleThatIsNoNumberIsRefused) {
  FChosen = FPath;
  TKestrelMainForm form(nullptr);
  form.btnOpen->Click();
  form.cmbSource->UserSelected(1); // sales
  for (const char* text :
       {"nan", "NaN", "inf", "-inf", "infinity", "1e999", "-1e999", "1e-999", "2x", " ", "0x10"}) {
    SCOPED_TRACE(text);
    form.cmbScale->UserEdited(text);
    EXPECT_TRUE(Open(form.btnSummary).empty());
    ASSERT_FALSE(FMessages.Calls().empty());
    EXPECT_EQ(FMessages.Calls().back().Msg,
              std::string("Scale by: '") + text + "' is not a number.");
  }
  form.cmbScale->UserEdited("2");
  const std::vector<TShown> shown = Open(form.btnSummary);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "Mean: 3.000");
}

// A shown progress dialog follows its passes with no report hook installed,
// as a user of the windows sees it: the bar of the load climbs to 100 and
// the pie of the moments' pass with it. (The other tests of the progress
// watch through a report hook, which the product also follows.) What the
// dialog shows is read as it paints.
TEST(ProgressDialog, FollowsThePassesWithoutAReportHook) {
  TTempDir dir;
  TSqliteBuilder b(dir.File("p.db"));
  b.Exec("CREATE TABLE t (v REAL)");
  b.Insert("t", 1, 400, [](std::size_t row, TSqlRow& r) { r[0] = static_cast<double>(row % 37); });
  ASSERT_FALSE(TKESGaugeDlg::HasReportHook());
  Application();
  struct TPaintLog : QObject {
    std::vector<int> Bar, Pie;
    bool eventFilter(QObject* Object, QEvent* Event) override {
      if (Event->type() != QEvent::Paint || !Object->isWidgetType()) return false;
      auto* gauge = dynamic_cast<TKESGaugeDlg*>(TForm::OfWindow(static_cast<QWidget*>(Object)));
      if (gauge && gauge->Gauge3->Visible())
        Pie.push_back(gauge->Gauge3->Progress());
      else if (gauge)
        Bar.push_back(gauge->Gauge1->Progress());
      return false;
    }
  } log;
  TKestrelTable table(nullptr);
  table.SetDatabaseName(dir.File("p.db"));
  table.SetTableName("t");
  table.SetStatFieldName("v");
  table.SetShowCalcProgress(TBoolPlus::Always);
  table.Open();
  qApp->installEventFilter(&log);
  table.Summarize();
  qApp->removeEventFilter(&log);
  ASSERT_FALSE(log.Bar.empty());
  EXPECT_TRUE(std::is_sorted(log.Bar.begin(), log.Bar.end()));
  EXPECT_EQ(log.Bar.back(), 100);
  ASSERT_FALSE(log.Pie.empty());
  EXPECT_GE(*std::max_element(log.Pie.begin(), log.Pie.end()), 99);
}

} // namespace
} // namespace kes::test
