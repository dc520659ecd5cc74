#include <kestrel/reports/KesClass.h>

#include "tests/support/StatsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kes {
namespace {

using test::StatsTest;
using test::TValues;

// One row of the grid as text.
std::vector<std::string> Row(const TStringGrid& g, int r) {
  std::vector<std::string> out;
  for (int c = 0; c < g.ColCount(); ++c) out.push_back(g.Cells(c, r));
  return out;
}

// What a showing of a class table window saw.
struct TShowing {
  const TClassDisplayForm* Window;
  std::string Caption, DataID, ComboText;
  int Rows;
};

// Shows class table windows through the modal hook. FWhileShown plays the
// user; each showing records the window before and after it.
class ClassDisplayTest : public StatsTest {
protected:
  static TShowing Snapshot(const TClassDisplayForm& f) {
    return {&f, f.Caption(), f.labDataID->Caption(), f.ComboBox1->Text(),
            f.StringGrid1->RowCount()};
  }
  TModalHookScope FHook{[this](TForm& form) {
    auto& f = dynamic_cast<TClassDisplayForm&>(form);
    EXPECT_TRUE(f.Visible());
    FShown.push_back(Snapshot(f));
    if (FWhileShown) FWhileShown(f);
    return mrOk;
  }};
  std::vector<TShowing> FShown;
  std::function<void(TClassDisplayForm&)> FWhileShown;
};

TEST(ClassDisplayForm, LayoutComesFromTheFormFile) {
  TClassDisplayForm f(nullptr);
  EXPECT_EQ(f.Name(), "ClassDisplayForm");
  EXPECT_EQ(f.Caption(), "Class Frequency Data Display");
  EXPECT_EQ(f.BoundsRect(), Rect(66, 50, 66 + 442, 50 + 375));
  EXPECT_EQ(f.BorderStyle(), bsSingle);
  EXPECT_FALSE(f.VertScrollBarVisible());
  EXPECT_EQ(f.Position(), poScreenCenter);
  EXPECT_EQ(f.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(f.Font().Height(), -11);
  EXPECT_TRUE(f.Font().Style().Contains(fsBold));
  EXPECT_EQ(f.Font().Color(), clBlack);
  EXPECT_EQ(f.ActiveControl(), f.OKBtn);
  EXPECT_EQ(f.Icon().Width(), 32);
  EXPECT_EQ(f.Icon().Height(), 32);

  EXPECT_EQ(f.labDataID->Parent(), &f);
  EXPECT_EQ(f.labDataID->Left(), 7);
  EXPECT_EQ(f.labDataID->Top(), 7);
  EXPECT_TRUE(f.labDataID->AutoSize());
  EXPECT_TRUE(f.labDataID->Transparent());
  EXPECT_EQ(f.labDataID->Caption(), "Dataset, Datafield identification");
  EXPECT_FALSE(f.labDataID->Font().Style().Contains(fsBold));
  EXPECT_EQ(f.labDataID->Font().Color(), clBlack);

  EXPECT_EQ(f.ComboBox1->BoundsRect(), Rect(371, 3, 436, 24));
  EXPECT_EQ(f.ComboBox1->Style(), csDropDown);
  EXPECT_EQ(f.ComboBox1->ItemHeight(), 13);
  EXPECT_EQ(f.ComboBox1->Text(), "Classes");
  EXPECT_EQ(f.ComboBox1->ItemIndex(), -1);
  EXPECT_EQ(f.ComboBox1->Items().Text(), "Default\n5\n10\n15\n20\n25\n35\n50\n");
  EXPECT_EQ(f.ComboBox1->OnChangeName(), "ComboBox1Change");

  EXPECT_EQ(f.Panel1->BoundsRect(), Rect(7, 26, 436, 339));
  EXPECT_EQ(f.Panel1->BevelInner(), bvRaised);
  EXPECT_EQ(f.Panel1->BevelOuter(), bvLowered);
  for (TLabel* l : {f.Label1, f.Label2}) {
    EXPECT_EQ(l->Parent(), f.Panel1);
    EXPECT_EQ(l->Caption(), "Kestrel Statistics Class Summary");
    EXPECT_TRUE(l->Transparent());
    EXPECT_EQ(l->Font().Name(), "Times New Roman");
    EXPECT_EQ(l->Font().Height(), -21);
    EXPECT_TRUE(l->Font().Style().Contains(fsBold));
  }
  EXPECT_EQ(f.Label1->BoundsRect(), Rect(50, 8, 378, 32));
  EXPECT_EQ(f.Label2->BoundsRect(), Rect(51, 9, 379, 33));
  EXPECT_EQ(f.Label1->Font().Color(), clWhite);
  EXPECT_EQ(f.Label2->Font().Color(), clMaroon);

  const TStringGrid& g = *f.StringGrid1;
  EXPECT_EQ(g.Parent(), f.Panel1);
  EXPECT_EQ(g.BoundsRect(), Rect(13, 44, 416, 298));
  EXPECT_EQ(g.ColCount(), 6);
  EXPECT_EQ(g.RowCount(), 20);
  EXPECT_EQ(g.FixedRows(), 1);
  EXPECT_EQ(g.FixedCols(), 1);
  EXPECT_EQ(g.DefaultRowHeight(), 20);
  EXPECT_EQ(g.ScrollBars(), ssVertical);
  const int widths[] = {35, 71, 71, 57, 70, 85};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(g.ColWidths(c), widths[c]);
  EXPECT_EQ(g.Font().Name(), "Arial");
  EXPECT_EQ(g.Font().Height(), -11);

  EXPECT_EQ(f.OKBtn->BoundsRect(), Rect(182, 343, 259, 370));
  EXPECT_EQ(f.OKBtn->Kind(), bkOK);
  EXPECT_EQ(f.OKBtn->ModalResult(), mrOk);
  EXPECT_EQ(f.OKBtn->Margin(), 2);
  EXPECT_EQ(f.OKBtn->Spacing(), -1);
  EXPECT_EQ(f.OKBtn->TabOrder(), 0);
  EXPECT_EQ(ClassDisplayForm, nullptr);
}

// The 2, 4, 9 example: headings, ten classes, the data name, the caption.
TEST_F(ClassDisplayTest, GridOfTenClasses) {
  auto t = Table({2, 4, 9});
  t->SetName("Stats1");
  t->Summarize();
  t->FrequencyDisplay();
  ASSERT_EQ(FShown.size(), 1u);
  EXPECT_EQ(FShown[0].Rows, 11);
  EXPECT_EQ(FShown[0].Caption, "Stats1 Class Frequency Data");
  EXPECT_EQ(FShown[0].DataID, "data: amount");
  const TStringGrid& g = *FShown[0].Window->StringGrid1;
  using R = std::vector<std::string>;
  EXPECT_EQ(Row(g, 0),
            (R{"Class", "Class Min", "Class Max", "Class Freq", "Percentage", "Cumulative %"}));
  EXPECT_EQ(Row(g, 1), (R{"1", "001.615", "002.385", "1", "033.33", "033.333"}));
  EXPECT_EQ(Row(g, 2), (R{"2", "002.385", "003.155", "0", "000.00", "033.333"}));
  EXPECT_EQ(Row(g, 4), (R{"4", "003.925", "004.695", "1", "033.33", "066.667"}));
  EXPECT_EQ(Row(g, 10), (R{"10", "008.545", "009.315", "1", "033.33", "100.000"}));
  EXPECT_FALSE(FShown[0].Window->Visible());
}

// Negative bounds keep their sign before the padding; percentages two
// decimals, cumulative ones three.
TEST_F(ClassDisplayTest, NegativeBoundsAndPercentages) {
  auto q = Query({-1, 0, 1, 2, 3, 4, 5, 6});
  q->Summarize();
  q->FrequencyDisplay();
  ASSERT_EQ(FShown.size(), 1u);
  EXPECT_EQ(FShown[0].DataID, " data: amount"); // "SELECT * FROM" removed
  EXPECT_EQ(FShown[0].Caption, " Class Frequency Data"); // no component name
  const TStringGrid& g = *FShown[0].Window->StringGrid1;
  using R = std::vector<std::string>;
  EXPECT_EQ(Row(g, 1), (R{"1", "-001.385", "-000.615", "1", "012.50", "012.500"}));
  EXPECT_EQ(Row(g, 2), (R{"2", "-000.615", "000.155", "1", "012.50", "025.000"}));
  EXPECT_EQ(Row(g, 10), (R{"10", "005.545", "006.315", "1", "012.50", "100.000"}));
}

// The combo box switches between the cached class counts while the window
// is shown, rebuilding the grid without showing the window again; a typed
// text that is no item chooses the default entry and reads "Default".
TEST_F(ClassDisplayTest, ComboBoxSwitchesClassCounts) {
  auto q = Query(test::Range(1, 200));
  q->Summarize();
  std::vector<TShowing> seen;
  std::vector<std::vector<std::string>> fifty;
  FWhileShown = [&](TClassDisplayForm& f) {
    f.ComboBox1->UserSelected(7); // "50"
    seen.push_back(Snapshot(f));
    for (int r : {1, 2, 25, 50}) fifty.push_back(Row(*f.StringGrid1, r));
    f.ComboBox1->UserSelected(1); // "5"
    seen.push_back(Snapshot(f));
    f.ComboBox1->UserEdited("7");
    seen.push_back(Snapshot(f));
  };
  q->FrequencyDisplay();
  ASSERT_EQ(FShown.size(), 1u); // Open from within the showing only refreshed
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Rows, 51);
  EXPECT_EQ(seen[0].ComboText, "50");
  // Fifty classes of width (199 / 50 + 199) / 50 = 4.0596 from 1 - 2.0298:
  // 1..3 in the first, 4..7 in the second, 97..100 in the 25th (which ends
  // the first half), 198..200 in the last.
  using R = std::vector<std::string>;
  EXPECT_EQ(fifty,
            (std::vector<R>{{"1", "-001.030", "003.030", "3", "001.50", "001.500"},
                            {"2", "003.030", "007.089", "4", "002.00", "003.500"},
                            {"25", "096.401", "100.460", "4", "002.00", "050.000"},
                            {"50", "197.891", "201.950", "3", "001.50", "100.000"}}));
  EXPECT_EQ(seen[1].Rows, 6);
  EXPECT_EQ(seen[1].ComboText, "5");
  EXPECT_EQ(seen[2].Rows, 11);
  EXPECT_EQ(seen[2].ComboText, "Default");
  EXPECT_EQ(q->FreqClasses(), 10);
  // The classes are wider than the range and centred on it: the last of
  // ten over 1..200 runs from 187.065 and holds 188..200.
  EXPECT_EQ(seen[2].Window->StringGrid1->Cells(1, 10), "187.065");
  EXPECT_EQ(seen[2].Window->StringGrid1->Cells(3, 10), "13");
}

// The window keeps its state: opened again after "25" it shows 25 classes
// and the combo box reads "25".
TEST_F(ClassDisplayTest, ReopeningKeepsTheChosenClassCount) {
  auto t = Table(test::Range(1, 100));
  t->Summarize();
  FWhileShown = [](TClassDisplayForm& f) { f.ComboBox1->UserSelected(5); };
  t->FrequencyDisplay();
  FWhileShown = nullptr;
  t->FrequencyDisplay();
  ASSERT_EQ(FShown.size(), 2u);
  EXPECT_EQ(FShown[0].ComboText, "Classes");
  EXPECT_EQ(FShown[0].Rows, 11);
  EXPECT_EQ(FShown[1].ComboText, "25");
  EXPECT_EQ(FShown[1].Rows, 26);
  EXPECT_EQ(FShown[1].Window, FShown[0].Window);
  EXPECT_EQ(FShown[1].Window->StringGrid1->Cells(3, 25), "3"); // 98..100
}

// The scale shows only when ScaleBy is 0.0001 or more away from 1, in the
// general form; a table named with a path shows its file name only.
TEST_F(ClassDisplayTest, DataIdentificationAndScale) {
  struct Case {
    const char* name;
    double scale;
    const char* dataID;
  } cases[] = {
      {"one", 1, "readings: amount"},
      {"close_to_one", 1.00005, "readings: amount"},
      {"thousand", 1000, "readings: amount (Scaled by 1000)"},
      // 1.0001 - 1 is 0.0000999999999999890 in binary: still within.
      {"ten_thousandth_above", 1.0001, "readings: amount"},
      {"two_ten_thousandths_above", 1.0002, "readings: amount (Scaled by 1.0002)"},
      {"small", 0.00025, "readings: amount (Scaled by 0.00025)"},
      {"below_one", 0.5, "readings: amount (Scaled by 0.5)"},
  };
  const std::string db =
      test::MakeValuesDatabase(FDir, "paths.db", "/srv/data/readings", "amount REAL", {1, 2, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FShown.clear();
    TKestrelTable t(nullptr);
    t.SetDatabaseName(db);
    t.SetTableName("/srv/data/readings");
    Prepare(t);
    t.SetdsScaleFactor(c.scale);
    t.Summarize();
    t.FrequencyDisplay();
    ASSERT_EQ(FShown.size(), 1u);
    EXPECT_EQ(FShown[0].DataID, c.dataID);
  }
}

// Before any summary the window shows ten classes of zeros, also for
// components just made, with no SQL text or table name yet.
TEST_F(ClassDisplayTest, NewComponentShowsTenEmptyClasses) {
  TKestrelQuery q(nullptr);
  q.SQL().Add("SELECT * FROM data");
  q.SetStatFieldName("amount");
  q.FrequencyDisplay();
  TKestrelQuery bareQuery(nullptr);
  bareQuery.FrequencyDisplay();
  TKestrelTable bareTable(nullptr);
  bareTable.FrequencyDisplay();
  ASSERT_EQ(FShown.size(), 3u);
  EXPECT_EQ(FShown[0].DataID, " data: amount");
  EXPECT_EQ(FShown[1].DataID, ": ");
  EXPECT_EQ(FShown[2].DataID, ": ");
  EXPECT_EQ(FShown[1].Caption, " Class Frequency Data");
  for (const TShowing& s : FShown) {
    const TStringGrid& g = *s.Window->StringGrid1;
    ASSERT_EQ(g.RowCount(), 11);
    for (int r = 1; r <= 10; ++r)
      EXPECT_EQ(Row(g, r),
                (std::vector<std::string>{std::to_string(r), "000.000", "000.000", "0", "000.00",
                                          "000.000"}));
  }
  EXPECT_TRUE(FMessages.Calls().empty());
}

// A dataset of another class gets the headings only, and the window shows.
TEST_F(ClassDisplayTest, OtherDatasetsFillOnlyTheHeadings) {
  TClassDisplayForm f(nullptr);
  TTable plain(nullptr);
  TDataSet* ds = &plain;
  f.SetDataset(ds);
  f.Open(ds);
  ASSERT_EQ(FShown.size(), 1u);
  EXPECT_EQ(f.StringGrid1->RowCount(), 20);
  EXPECT_EQ(f.StringGrid1->Cells(5, 0), "Cumulative %");
  EXPECT_EQ(f.StringGrid1->Cells(0, 1), "");
  EXPECT_EQ(f.labDataID->Caption(), "Dataset, Datafield identification");
  EXPECT_EQ(f.Caption(), "Class Frequency Data Display");
  // Choosing a count while it shows switches nothing and only refreshes.
  FWhileShown = [](TClassDisplayForm& shown) { shown.ComboBox1->UserSelected(7); };
  f.Open(ds);
  ASSERT_EQ(FShown.size(), 2u);
  EXPECT_EQ(f.ComboBox1->Text(), "50");
  EXPECT_EQ(f.StringGrid1->RowCount(), 20);
}

// Two components on one form each show their own data in their own
// window; destroying one leaves the other's window usable.
TEST_F(ClassDisplayTest, EachComponentHasItsOwnWindow) {
  TForm host(nullptr);
  auto* a = new TKestrelQuery(&host);
  a->SetName("A");
  a->SetDatabaseName(Database({1, 2, 3, 4}));
  a->SQL().Add("SELECT * FROM data");
  Prepare(*a);
  auto* b = new TKestrelTable(&host);
  b->SetName("B");
  b->SetDatabaseName(Database(test::Range(1, 100)));
  b->SetTableName("data");
  Prepare(*b);
  a->Summarize();
  b->Summarize();
  a->FrequencyDisplay();
  b->FrequencyDisplay();
  ASSERT_EQ(FShown.size(), 2u);
  EXPECT_NE(FShown[0].Window, FShown[1].Window);
  EXPECT_EQ(FShown[0].Window->Owner(), nullptr); // the component's own, not the form's
  EXPECT_EQ(FShown[0].Caption, "A Class Frequency Data");
  EXPECT_EQ(FShown[0].Window->StringGrid1->Cells(3, 1), "1");
  EXPECT_EQ(FShown[1].Caption, "B Class Frequency Data");
  EXPECT_EQ(FShown[1].Window->StringGrid1->Cells(3, 1), "6"); // 1..6

  delete a;
  EXPECT_EQ(host.ComponentCount(), 1);
  FWhileShown = [](TClassDisplayForm& f) { f.ComboBox1->UserSelected(7); };
  b->FrequencyDisplay();
  ASSERT_EQ(FShown.size(), 3u);
  EXPECT_EQ(FShown[2].Window, FShown[1].Window);
  EXPECT_EQ(FShown[2].Caption, "B Class Frequency Data");
  EXPECT_EQ(b->FreqClasses(), 50);
  EXPECT_EQ(FShown[2].Window->StringGrid1->RowCount(), 51);
  EXPECT_EQ(FShown[2].Window->StringGrid1->Cells(3, 1), "2");
}

} // namespace
} // namespace kes
