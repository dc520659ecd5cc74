#include <kestrel/platform/ui/Menus.h>

#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/UI.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace kes {
namespace {

struct TMenuFixture : ::testing::Test {
  TForm Form{nullptr};
  TPopupMenu* Popup = new TPopupMenu(&Form);
  TMenuItem* Sub = new TMenuItem(&Form);
  TMenuItem* Five = new TMenuItem(&Form);
  TMenuItem* Hundred = new TMenuItem(&Form);
  TMenuItem* Line = new TMenuItem(&Form);
  TMenuItem* Plot = new TMenuItem(&Form);
  std::vector<std::string> Log;

  void SetUp() override {
    Sub->SetCaption("&Frequency Classes");
    Five->SetCaption("&1   5 Classes");
    Five->SetTag(1);
    Hundred->SetCaption("&8   100 Classes");
    Hundred->SetVisible(false);
    Line->SetCaption("-");
    Plot->SetCaption("Plot &Histogram");
    Sub->Add(Five);
    Sub->Add(Hundred);
    Popup->Items().Add(Sub);
    Popup->Items().Add(Line);
    Popup->Items().Add(Plot);
    Popup->OnPopup = [this](TObject*) { Log.push_back("popup " + Plot->Caption()); };
    Five->OnClick = [this](TObject* s) {
      Log.push_back("five " + std::to_string(static_cast<TMenuItem*>(s)->Tag()));
    };
    Plot->OnClick = [this](TObject*) { Log.push_back("plot"); };
  }
};

// The hook sees the menu after OnPopup ran, at the point it was opened.
TEST_F(TMenuFixture, PopupHookSeesThePointAfterOnPopup) {
  TPopupHookScope scope([this](TPopupMenu& m) {
    Log.push_back("hook " + std::to_string(m.PopupPoint().X) + "," +
                  std::to_string(m.PopupPoint().Y));
  });
  Popup->OnPopup = [this](TObject*) {
    Plot->SetCaption("Plot &Polygon");
    Log.push_back("popup");
  };
  Popup->Popup(397, 118);
  EXPECT_EQ(Log, (std::vector<std::string>{"popup", "hook 397,118"}));
  EXPECT_EQ(Popup->PopupPoint(), Point(397, 118));
  EXPECT_EQ(Popup->PopupCount(), 1);
  EXPECT_EQ(Popup->Handle(), nullptr);
}

// Qt shows the items as they are when the menu opens, and choosing one runs its OnClick.
TEST_F(TMenuFixture, QtMenuFollowsTheItems) {
  Plot->SetChecked(true);
  Popup->Popup(10, 20);
  QMenu* menu = Popup->Handle();
  ASSERT_NE(menu, nullptr);
  const auto top = menu->actions();
  ASSERT_EQ(top.size(), 3);
  EXPECT_EQ(top[0]->text(), "&Frequency Classes");
  ASSERT_NE(top[0]->menu(), nullptr);
  const auto sub = top[0]->menu()->actions();
  ASSERT_EQ(sub.size(), 1); // the hidden item is left out
  EXPECT_EQ(sub[0]->text(), "&1   5 Classes");
  EXPECT_TRUE(top[1]->isSeparator());
  EXPECT_TRUE(top[2]->isChecked());
  sub[0]->trigger();
  top[2]->trigger();
  EXPECT_EQ(Log, (std::vector<std::string>{"popup Plot &Histogram", "five 1", "plot"}));
  Popup->CloseUp();
  EXPECT_EQ(Popup->Handle(), nullptr);
}

// A disabled item does nothing when clicked, and a disabled action cannot be chosen.
TEST_F(TMenuFixture, DisabledItemsDoNothing) {
  Plot->SetEnabled(false);
  Plot->Click();
  Popup->Popup(0, 0);
  EXPECT_FALSE(Popup->Handle()->actions()[2]->isEnabled());
  EXPECT_EQ(Log, std::vector<std::string>{"popup Plot &Histogram"});
  Popup->CloseUp();
}

// Items leave their menu when freed; an open menu closes first.
TEST_F(TMenuFixture, FreeingAnItemTakesItOut) {
  Popup->Popup(0, 0);
  delete Five;
  EXPECT_EQ(Popup->Handle(), nullptr);
  EXPECT_EQ(Sub->Count(), 1);
  EXPECT_EQ(Sub->Items(0), Hundred);
  EXPECT_THROW(Sub->Items(1), EListError);
  delete Sub; // its remaining child is left without a parent
  EXPECT_EQ(Hundred->Parent(), nullptr);
  EXPECT_EQ(Popup->Items().Count(), 2);
}

} // namespace
} // namespace kes
