// The StatFieldName editor: which fields it offers, and how it leaves the
// dataset it asked.

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/package/KesPackage.h>
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/toolkit/KesTools.h>

#include "tests/support/Messages.h"
#include "tests/support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kes {
namespace {

using Names = std::vector<std::string>;
using test::ExpectThrowMessage;

class VarFieldProperty : public ::testing::Test {
protected:
  void SetUp() override {
    LoadKestrelPackage();
    test::TSqliteBuilder b(FDir.File("data.db"));
    b.Exec(
        "CREATE TABLE mixed (price REAL, qty INTEGER, label TEXT, sold DATE);"
        "INSERT INTO mixed VALUES (1.5, 2, 'a', '2024-01-02');"
        "CREATE TABLE kinds (id INTEGER PRIMARY KEY AUTOINCREMENT, cost MONEY, exact DECIMAL(9,2),"
        " big BIGINT, small SMALLINT, w WORD, flag BOOLEAN, f FLOAT);"
        "CREATE TABLE words (label TEXT, sold DATE, at TIME);");
    FPath = b.Path();
  }
  void TearDown() override { UnloadKestrelPackage(); }

  std::unique_ptr<TKestrelTable> Table(const std::string& Name) {
    auto t = std::make_unique<TKestrelTable>(nullptr);
    t->SetDatabaseName(FPath);
    t->SetTableName(Name);
    return t;
  }

  static Names Offered(TPropertyEditor& Editor) {
    Names names;
    Editor.GetValues([&](const std::string& n) { names.push_back(n); });
    return names;
  }

  test::TTempDir FDir;
  std::string FPath;
  TScriptedMessages FMessages;
};

// Exactly value list, multiple selection and sorted list.
TEST_F(VarFieldProperty, AttributesAreExactlyTheThree) {
  auto t = Table("mixed");
  auto editor = GetPropertyEditor({t.get()}, "StatFieldName");
  ASSERT_NE(dynamic_cast<TVarFieldProperty*>(editor.get()), nullptr);
  EXPECT_EQ(editor->GetAttributes(),
            (TPropertyAttributes{TPropertyAttribute::paValueList, TPropertyAttribute::paMultiSelect,
                                 TPropertyAttribute::paSortList}));
}

// A closed table is opened for the list, in field order, and closed again.
TEST_F(VarFieldProperty, ClosedTableListsFloatAndIntegerAndIsClosedAgain) {
  auto t = Table("mixed");
  auto editor = GetPropertyEditor({t.get()}, "StatFieldName");
  EXPECT_EQ(Offered(*editor), (Names{"price", "qty"}));
  EXPECT_FALSE(t->Active());
  EXPECT_TRUE(FMessages.Calls().empty());
}

// The environment shows the list sorted, as paSortList asks.
TEST_F(VarFieldProperty, EnvironmentShowsTheNamesSorted) {
  TKestrelQuery q(nullptr);
  q.SetDatabaseName(FPath);
  q.SQL().Add("SELECT qty AS zeta, price AS Alpha, qty AS beta, label FROM mixed");
  auto editor = GetPropertyEditor({&q}, "StatFieldName");
  EXPECT_EQ(Offered(*editor), (Names{"zeta", "Alpha", "beta"}));
  EXPECT_EQ(ValueList(*editor), (Names{"Alpha", "beta", "zeta"}));
}

// An open query is listed from its current fields and stays open.
TEST_F(VarFieldProperty, OpenQueryStaysOpen) {
  TKestrelQuery q(nullptr);
  q.SetDatabaseName(FPath);
  q.SQL().Add("SELECT label, qty * 2 AS twice, price FROM mixed");
  q.Open();
  auto editor = GetPropertyEditor({&q}, "StatFieldName");
  ASSERT_NE(dynamic_cast<TVarFieldProperty*>(editor.get()), nullptr);
  EXPECT_EQ(Offered(*editor), (Names{"twice", "price"}));
  EXPECT_TRUE(q.Active());
}

// Money, auto-increment and the 16-bit integers count; BCD, 64-bit, boolean do not.
TEST_F(VarFieldProperty, MoneyAndAutoIncrementListedBcdNot) {
  auto t = Table("kinds");
  auto editor = GetPropertyEditor({t.get()}, "StatFieldName");
  EXPECT_EQ(Offered(*editor), (Names{"id", "cost", "small", "w", "f"}));
}

// Several selected: the list comes from the first, a pick goes into all.
TEST_F(VarFieldProperty, TwoSelectedListFromTheFirstAndTakeThePickBoth) {
  auto t = Table("mixed");
  TKestrelQuery q(nullptr);
  q.SetDatabaseName(FPath);
  q.SQL().Add("SELECT * FROM kinds");
  q.SetStatFieldName("cost");
  auto editor = GetPropertyEditor({t.get(), &q}, "StatFieldName");
  ASSERT_NE(dynamic_cast<TVarFieldProperty*>(editor.get()), nullptr);
  Names offered = Offered(*editor);
  EXPECT_EQ(offered, (Names{"price", "qty"}));
  EXPECT_FALSE(q.Active()); // the second was not asked
  EXPECT_FALSE(editor->AllEqual());
  editor->SetValue(offered[1]);
  EXPECT_EQ(t->StatFieldName(), "qty");
  EXPECT_EQ(q.StatFieldName(), "qty");
  EXPECT_EQ(editor->GetValue(), "qty");
  EXPECT_TRUE(editor->AllEqual());
}

// A typed name is stored as typed, listed or not.
TEST_F(VarFieldProperty, TypedNameNotInTheListIsStoredAsTyped) {
  auto t = Table("mixed");
  auto editor = GetPropertyEditor({t.get()}, "StatFieldName");
  editor->SetValue(" Label 'x' ");
  EXPECT_EQ(t->StatFieldName(), " Label 'x' ");
  editor->SetValue("");
  EXPECT_EQ(t->StatFieldName(), "");
}

// A failed open goes to the caller; nothing is listed, the dataset stays closed.
TEST_F(VarFieldProperty, FailedOpenPassesTheErrorOn) {
  auto t = Table("missing");
  auto editor = GetPropertyEditor({t.get()}, "StatFieldName");
  Names offered;
  ExpectThrowMessage<EDatabaseError>(
      [&] { editor->GetValues([&](const std::string& n) { offered.push_back(n); }); },
      "Table 'missing' not found in database '" + FPath + "'");
  EXPECT_TRUE(offered.empty());
  EXPECT_FALSE(t->Active());
  EXPECT_TRUE(FMessages.Calls().empty());

  TKestrelQuery q(nullptr);
  q.SetDatabaseName(FPath);
  q.SQL().Add("SELECT nosuch FROM mixed");
  auto qEditor = GetPropertyEditor({&q}, "StatFieldName");
  ExpectThrowMessage<EDatabaseError>([&] { Offered(*qEditor); },
                                     "SQL error: no such column: nosuch");
  EXPECT_FALSE(q.Active());
}

// No numeric fields: an empty list and no message.
TEST_F(VarFieldProperty, NoNumericFieldsGivesAnEmptyListWithoutMessage) {
  auto t = Table("words");
  auto editor = GetPropertyEditor({t.get()}, "StatFieldName");
  EXPECT_TRUE(Offered(*editor).empty());
  EXPECT_FALSE(t->Active());
  EXPECT_TRUE(FMessages.Calls().empty());
}

// A dataset whose opening returns without error and leaves it closed, and
// one whose field listing fails once open.
class TStubbornDataSet {
public:
  bool Active() const { return FActive; }
  void Open() {
    ++FOpens;
    FActive = FOpensForReal;
  }
  void SetActive(bool Value) {
    FActive = Value;
    FLastSet = Value;
  }
  void GetFieldNames(TStringList& List) const {
    if (FFailListing) throw EDatabaseError("listing failed");
    List.Clear();
  }
  TField& FieldByName(const std::string& Name) const {
    throw EDatabaseError("Field '" + Name + "' not found");
  }

  bool FOpensForReal = false;
  bool FFailListing = false;
  bool FActive = false;
  bool FLastSet = true;
  int FOpens = 0;
};

TEST_F(VarFieldProperty, DatasetThatStaysClosedShowsTheMessageAndListsNothing) {
  TStubbornDataSet ds;
  Names offered;
  detail::OfferNumericFields(ds, [&](const std::string& n) { offered.push_back(n); });
  EXPECT_EQ(ds.FOpens, 1);
  EXPECT_TRUE(offered.empty());
  ASSERT_EQ(FMessages.Calls().size(), 1u);
  EXPECT_EQ(FMessages.Calls()[0].Msg, "Please open the table first.");
  EXPECT_EQ(FMessages.Calls()[0].DlgType, TMsgDlgType::mtInformation);
  EXPECT_EQ(FMessages.Calls()[0].Buttons, static_cast<TMsgDlgButtons>(mbOK));
  EXPECT_FALSE(ds.FLastSet);
}

// An error after the opening still closes what the editor opened.
TEST_F(VarFieldProperty, ErrorAfterOpeningClosesTheDatasetAgain) {
  TStubbornDataSet ds;
  ds.FOpensForReal = true;
  ds.FFailListing = true;
  ExpectThrowMessage<EDatabaseError>(
      [&] { detail::OfferNumericFields(ds, [](const std::string&) {}); }, "listing failed");
  EXPECT_FALSE(ds.Active());
}

// A component that publishes StatFieldName but is no dataset.
class TFieldNote : public TComponent {
public:
  using TComponent::TComponent;
  const std::string& StatFieldName() const { return FText; }
  void SetStatFieldName(const std::string& V) { FText = V; }
  const TPublishedProperties* Published() const override {
    static const TPublishedProperties table =
        TPublishedProperties("TFieldNote")
            .String("StatFieldName", &TFieldNote::StatFieldName, &TFieldNote::SetStatFieldName);
    return &table;
  }

private:
  std::string FText;
};

// The editor serves only the two statistics classes; bound to another
// component by hand, it refuses to list instead of guessing.
TEST_F(VarFieldProperty, OtherClassesGetNoFieldListEditor) {
  TFieldNote note(nullptr);
  note.SetName("Note1");
  EXPECT_EQ(dynamic_cast<TVarFieldProperty*>(GetPropertyEditor({&note}, "StatFieldName").get()),
            nullptr);
  TVarFieldProperty editor;
  editor.Bind({&note}, "StatFieldName");
  ExpectThrowMessage<EInvalidCast>([&] { Offered(editor); }, "Component 'Note1' is not a dataset");
}

} // namespace
} // namespace kes
