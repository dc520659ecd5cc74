// Windows that own popup menus go cleanly in every state a user can leave
// them in: a popup left by Escape, by a pick or by a click outside, or still
// open; the form, the popup and its items destroyed in any order; and the
// package's windows destroyed with their datasets, two of them, in both
// orders.

#include "tests/gui/Driver.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/plot/KesPlot.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <memory>
#include <ostream>

namespace kes::test {
namespace {

enum class TLeave { Escape, Pick, ClickOutside, StillOpen };
enum class TOrder { FormOnly, PopupFirst, ItemsFirst };

const char* Name(TLeave L) {
  switch (L) {
  case TLeave::Escape: return "Escape";
  case TLeave::Pick: return "Pick";
  case TLeave::ClickOutside: return "ClickOutside";
  case TLeave::StillOpen: return "StillOpen";
  }
  return "?";
}

const char* Name(TOrder O) {
  switch (O) {
  case TOrder::FormOnly: return "FormOnly";
  case TOrder::PopupFirst: return "PopupFirst";
  case TOrder::ItemsFirst: return "ItemsFirst";
  }
  return "?";
}

// A failing case names its way out and its order in words.
void PrintTo(TLeave L, std::ostream* Out) { *Out << Name(L); }
void PrintTo(TOrder O, std::ostream* Out) { *Out << Name(O); }

void Leave(TPopupMenu& Popup, TForm& Form, TLeave How) {
  QMenu* menu = OpenMenu(Popup);
  ASSERT_NE(menu, nullptr);
  switch (How) {
  case TLeave::Escape: KeyOn(menu, Qt::Key_Escape); break;
  case TLeave::Pick: Pick(Popup, "Classes/5 Classes"); break;
  case TLeave::ClickOutside: ClickOutside(menu, Form.Handle()->mapToGlobal(QPoint(5, 5))); break;
  case TLeave::StillOpen: return;
  }
  EXPECT_TRUE(WaitUntil([&] { return !Popup.Handle() || !Popup.Handle()->isVisible(); }));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TLeave, TOrder>>& Info) {
  return std::string(Name(std::get<0>(Info.param))) + "_" + Name(std::get<1>(Info.param));
}

class PopupTeardown : public ::testing::TestWithParam<std::tuple<TLeave, TOrder>> {};

TEST_P(PopupTeardown, FormPopupAndItemsGoInAnyOrder) {
  const auto [how, order] = GetParam();
  auto* form = new TForm(nullptr);
  form->SetBounds(100, 100, 300, 200);
  auto* popup = new TPopupMenu(form);
  auto* sub = new TMenuItem(form);
  auto* five = new TMenuItem(form);
  auto* plot = new TMenuItem(form);
  sub->SetCaption("&Classes");
  five->SetCaption("&5 Classes");
  five->SetHint("Five classes|Set five classes");
  plot->SetCaption("&Plot");
  sub->Add(five);
  popup->Items().Add(sub);
  popup->Items().Add(plot);
  int picked = 0;
  five->OnClick = [&](TObject*) { ++picked; };
  form->Show();
  ASSERT_TRUE(WaitShown(*form));
  popup->Popup(form->Left() + 150, form->Top() + 100);
  Leave(*popup, *form, how);
  EXPECT_EQ(picked, how == TLeave::Pick ? 1 : 0);
  Settle(); // Qt's own deletion of a menu that was left
  switch (order) {
  case TOrder::FormOnly: break;
  case TOrder::PopupFirst: delete popup; break;
  case TOrder::ItemsFirst:
    delete five;
    delete sub;
    delete plot;
    break;
  }
  delete form;
  Settle();
  EXPECT_EQ(picked, how == TLeave::Pick ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, PopupTeardown,
    ::testing::Combine(::testing::Values(TLeave::Escape, TLeave::Pick, TLeave::ClickOutside,
                                         TLeave::StillOpen),
                       ::testing::Values(TOrder::FormOnly, TOrder::PopupFirst, TOrder::ItemsFirst)),
    CaseName);

// An item that goes while its menu is open, from outside the popup's tree
// (removed first), leaves a menu whose action no longer reaches it.
TEST(PopupTeardownAlone, ItemRemovedAndDestroyedWhileItsMenuIsOpen) {
  TForm form(nullptr);
  form.SetBounds(100, 100, 300, 200);
  auto* popup = new TPopupMenu(&form);
  auto* item = new TMenuItem(&form);
  item->SetCaption("&Gone");
  int picked = 0;
  item->OnClick = [&](TObject*) { ++picked; };
  popup->Items().Add(item);
  form.Show();
  ASSERT_TRUE(WaitShown(form));
  popup->Popup(250, 200);
  QMenu* menu = OpenMenu(*popup);
  ASSERT_NE(menu, nullptr);
  QAction* action = ActionOf(menu, "Gone");
  ASSERT_NE(action, nullptr);
  popup->Items().Remove(item);
  delete item;
  action->trigger();
  EXPECT_EQ(picked, 0);
  KeyOn(menu, Qt::Key_Escape);
  Settle();
}

// The package's plot window, opened for real by two datasets, each with its
// popups used, then the datasets destroyed in both orders.
class DatasetTeardown : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    FDb = MakeValuesDatabase(FDir, "v.db", "sales", "amount REAL",
                             {4, 8, 15, 16, 23, 42, 7, 9, 11, 3, 5, 30, 21, 18, 2});
  }
  std::unique_ptr<TKestrelTable> Dataset() {
    auto t = std::make_unique<TKestrelTable>(nullptr);
    t->SetDatabaseName(FDb);
    t->SetTableName("sales");
    t->SetStatFieldName("amount");
    t->SetShowCalcProgress(TBoolPlus::Never);
    t->Open();
    return t;
  }
  // Opens the plot window, leaves each of its popups one way, closes it.
  void UsePopups(TKestrelTable& Stats) {
    TScript s;
    s.On<TKestrelPlotForm>("input order: first set",
                           [](TKestrelPlotForm& f) {
                             ASSERT_TRUE(WaitShown(f));
                             ClickOn(*f.sbtnInputOrder);
                             Pick(*f.ScatterPopup, "First Set");
                           })
        .On<TKestrelPlotForm>("colour popup: Escape",
                              [](TKestrelPlotForm& f) {
                                ClickOn(*f.sbtnColor);
                                KeyOn(OpenMenu(*f.ColorPopup), Qt::Key_Escape);
                              })
        .On<TKestrelPlotForm>("histogram popup: click outside",
                              [](TKestrelPlotForm& f) {
                                ClickOn(*f.sbtnHistogram);
                                ClickOutside(OpenMenu(*f.HistogramPopup),
                                             f.Handle()->mapToGlobal(QPoint(4, f.Height() - 4)));
                              })
        .On<TKestrelPlotForm>("close", [](TKestrelPlotForm& f) {
          WaitUntil([&] { return !QApplication::activePopupWidget(); });
          ClickOn(*f.sbtnClose);
        });
    s.Start();
    Stats.Summarize();
    Stats.SummaryChart();
    EXPECT_TRUE(s.Finished()) << s.Failure();
  }
  TTempDir FDir;
  std::string FDb;
};

TEST_P(DatasetTeardown, TwoDatasetsWithUsedPlotWindowsGoInEitherOrder) {
  auto first = Dataset();
  auto second = Dataset();
  UsePopups(*first);
  UsePopups(*second);
  if (GetParam()) {
    first.reset();
    Settle();
    second.reset();
  } else {
    second.reset();
    Settle();
    first.reset();
  }
  Settle();
  // The application's hint handler is nobody's now: a hint goes nowhere.
  Application().SetHint("after the windows");
  EXPECT_FALSE(Application().OnHint());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, DatasetTeardown, ::testing::Bool(), [](const auto& Info) {
  return Info.param ? "FirstThenSecond" : "SecondThenFirst";
});

} // namespace
} // namespace kes::test

namespace kes::test {
namespace {

// A form freed from inside its own modal loop (a host's timer) ends the
// showing; nothing of the freed form is touched afterwards.
TEST(ModalTeardown, FormFreedInItsOwnModalLoop) {
  auto* form = new TForm(nullptr);
  form->SetBounds(100, 100, 200, 120);
  auto* popup = new TPopupMenu(form);
  auto* item = new TMenuItem(form);
  item->SetCaption("&Item");
  popup->Items().Add(item);
  TScript s;
  s.On<TForm>("popup open, then the form freed", [&](TForm& f) {
    ASSERT_EQ(&f, form);
    ASSERT_TRUE(WaitShown(f));
    popup->Popup(150, 150);
    ASSERT_NE(OpenMenu(*popup), nullptr);
    delete form;
  });
  s.Start();
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_TRUE(s.Finished()) << s.Failure();
  Settle();
}

} // namespace
} // namespace kes::test
