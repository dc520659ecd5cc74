#include <kestrel/platform/ui/Application.h>

#include <kestrel/platform/ui/UI.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

namespace kes {
namespace {

// "tooltip|status": the part before the first bar and the part after it.
TEST(Hints, TwoParts) {
  struct Case {
    const char* hint;
    const char* shortPart;
    const char* longPart;
  } cases[] = {
      {"Close Plot Form|", "Close Plot Form", ""},
      {"tip|status line", "tip", "status line"},
      {"both parts", "both parts", "both parts"},
      {"|", "", ""},
      {"", "", ""},
      {"a|b|c", "a", "b|c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(GetShortHint(c.hint), c.shortPart);
    EXPECT_EQ(GetLongHint(c.hint), c.longPart);
  }
}

// Records what the hint handler sees and puts the previous handler back.
struct THintFixture : ::testing::Test {
  std::vector<std::string> Seen;
  TNotifyEvent Previous;
  void SetUp() override {
    Application().SetHint("");
    Previous = Application().SetOnHint([this](TObject* Sender) {
      EXPECT_EQ(Sender, &Application());
      Seen.push_back(Application().Hint());
    });
  }
  void TearDown() override { Application().SetOnHint(std::move(Previous)); }
};

// The handler runs when the hint changes, and installing returns the handler replaced.
TEST_F(THintFixture, HandlerRunsOnChangeAndCanBeRestored) {
  Application().SetHint("one");
  Application().SetHint("one");
  Application().SetHint("two");
  EXPECT_EQ(Seen, (std::vector<std::string>{"one", "two"}));

  std::vector<std::string> second;
  TNotifyEvent mine =
      Application().SetOnHint([&](TObject*) { second.push_back(Application().Hint()); });
  Application().SetHint("three");
  EXPECT_EQ(second, std::vector<std::string>{"three"});
  // A window going away puts back the handler it replaced.
  Application().SetOnHint(std::move(mine));
  Application().SetHint("four");
  EXPECT_EQ(Seen, (std::vector<std::string>{"one", "two", "four"}));
  EXPECT_EQ(second.size(), 1u);
}

// The control under the pointer publishes its status part; tooltips show the short part.
TEST_F(THintFixture, ControlUnderThePointerPublishesItsStatusPart) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetHint("Panel tip|Panel status");
  auto* button = new TSpeedButton(&form);
  button->SetParent(panel);
  button->SetHint("Close Plot Form|");
  auto* plain = new TLabel(&form);
  plain->SetParent(panel); // no hint of its own: the panel's applies

  panel->MouseEnter();
  button->MouseEnter();
  EXPECT_EQ(Application().Hint(), "");
  EXPECT_EQ(button->TooltipText(), ""); // ShowHint is off
  button->SetShowHint(true);
  EXPECT_EQ(button->TooltipText(), "Close Plot Form");
  button->MouseLeave();
  plain->MouseEnter();
  plain->MouseLeave();
  panel->MouseLeave();
  EXPECT_EQ(Seen, (std::vector<std::string>{"Panel status", "", "Panel status", ""}));

  // A hint rewritten under the pointer reaches the status line at once.
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetHint("|");
  image->MouseEnter();
  image->SetHint("Class 2 midpoint is 15.00|This is class 2. Class frequency is 17.");
  EXPECT_EQ(Seen.back(), "This is class 2. Class frequency is 17.");
  image->MouseLeave();
  EXPECT_EQ(Seen.back(), "");
}

// The pointer entering a shown control's widget goes the same way.
TEST_F(THintFixture, QtEnterAndLeaveEventsReachTheHint) {
  TForm form(nullptr);
  auto* button = new TSpeedButton(&form);
  button->SetParent(&form);
  button->SetHint("tip|Sets the colours");
  form.Show();
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QCoreApplication::sendEvent(button->Handle(), &enter);
  EXPECT_EQ(Application().Hint(), "Sets the colours");
  QCoreApplication::sendEvent(button->Handle(), &leave);
  EXPECT_EQ(Application().Hint(), "");
}

// A highlighted menu item publishes its whole hint when it has no bar; closing clears it.
TEST_F(THintFixture, MenuItemsPublishTheirHint) {
  TForm form(nullptr);
  auto* menu = new TPopupMenu(&form);
  auto* black = new TMenuItem(&form);
  black->SetCaption("&Black");
  black->SetHint("Set plot scatter dots to black");
  auto* split = new TMenuItem(&form);
  split->SetCaption("&Split");
  split->SetHint("tip|status only");
  menu->Items().Add(black);
  menu->Items().Add(split);

  menu->Popup(50, 60);
  QMenu* qmenu = menu->Handle();
  ASSERT_NE(qmenu, nullptr);
  const auto actions = qmenu->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), "&Black");
  qmenu->setActiveAction(actions[0]);
  EXPECT_EQ(Application().Hint(), "Set plot scatter dots to black");
  qmenu->setActiveAction(actions[1]);
  EXPECT_EQ(Application().Hint(), "status only");
  menu->CloseUp();
  EXPECT_EQ(Application().Hint(), "");
  EXPECT_EQ(Seen, (std::vector<std::string>{"Set plot scatter dots to black", "status only", ""}));
}

} // namespace
} // namespace kes
