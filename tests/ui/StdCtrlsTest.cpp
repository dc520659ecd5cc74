/*
 * Checks which changes to a combo box reach OnChange: assignments from code stay silent, while key
 * events sent to its Qt widgets are reported. The fixture puts a four-item combo on a form and
 * logs the text at each OnChange in Changes, which the tests compare with the expected sequence.
 * Both tests show the form before they look at the Qt widget through Box().
 */
#include <kestrel/platform/ui/StdCtrls.h>

#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/UI.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace kes {
namespace {

struct TComboFixture : ::testing::Test {
  TForm Form{nullptr};
  TComboBox* Combo = new TComboBox(&Form);
  std::vector<std::string> Changes; // the text at each OnChange
  void SetUp() override {
    Combo->SetParent(&Form);
    for (const char* s : {"Default", "5", "10", "15"}) Combo->Items().Add(s);
    Combo->ItemsChanged();
    Combo->SetText("Classes");
    // Assigned after the set-up's own changes, so Changes starts empty whatever those do.
    Combo->OnChange = [this](TObject* Sender) {
      EXPECT_EQ(Sender, Combo);
      Changes.push_back(Combo->Text());
    };
  }
  QComboBox* Box() const { return static_cast<QComboBox*>(Combo->Handle()); }
  // sendEvent delivers synchronously, so any handler has run by the time Key returns and the
  // result can be checked at once.
  void Key(QWidget* Target, Qt::Key K, const QString& Text = QString()) {
    QKeyEvent press(QEvent::KeyPress, K, Qt::NoModifier, Text);
    QCoreApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, K, Qt::NoModifier, Text);
    QCoreApplication::sendEvent(Target, &release);
  }
};

// Changes made in code never run OnChange, shown or not.
TEST_F(TComboFixture, ProgrammaticChangesAreSilent) {
  Combo->SetText("10");
  EXPECT_EQ(Combo->ItemIndex(), 2);
  Combo->SetItemIndex(0);
  EXPECT_EQ(Combo->Text(), "Default");
  Combo->SetText("typed");
  // Text that matches no item leaves the index at -1.
  EXPECT_EQ(Combo->ItemIndex(), -1);
  Form.Show();
  EXPECT_EQ(Box()->currentText(), "typed");
  Combo->SetItemIndex(3);
  EXPECT_EQ(Box()->currentText(), "15");
  Combo->SetText("Classes");
  EXPECT_EQ(Box()->currentText(), "Classes");
  Combo->Items().Add("20");
  Combo->ItemsChanged();
  EXPECT_EQ(Box()->count(), 5);
  EXPECT_EQ(Box()->currentText(), "Classes");
  EXPECT_TRUE(Changes.empty());
  // Five items have indices 0 to 4, so 5 is the first one out of range.
  EXPECT_THROW(Combo->SetItemIndex(5), EListError);
}

// Typing in the edit and picking an item are the user's changes: each runs OnChange.
TEST_F(TComboFixture, UserEditsAndChoicesRunOnChange) {
  Form.Show();
  QLineEdit* edit = Box()->lineEdit();
  ASSERT_NE(edit, nullptr);
  // With "Classes" selected, the first key replaces it, giving "2" and then "25".
  edit->selectAll();
  Key(edit, Qt::Key_2, "2");
  Key(edit, Qt::Key_5, "5");
  EXPECT_EQ(Changes, (std::vector<std::string>{"2", "25"}));
  EXPECT_EQ(Combo->Text(), "25");
  EXPECT_EQ(Combo->ItemIndex(), -1);

  Combo->SetItemIndex(1); // silent
  Key(Box(), Qt::Key_Down);
  EXPECT_EQ(Combo->ItemIndex(), 2);
  EXPECT_EQ(Combo->Text(), "10");
  EXPECT_EQ(Changes, (std::vector<std::string>{"2", "25", "10"}));

  // A handler that changes the text in code does not run itself again.
  Combo->OnChange = [this](TObject*) {
    Changes.push_back(Combo->Text());
    Combo->SetText("Default");
  };
  // Up moves from "10" to "5", which the handler logs as the fourth entry; a nested run would log
  // "Default" as a fifth.
  Key(Box(), Qt::Key_Up);
  EXPECT_EQ(Changes.back(), "5");
  EXPECT_EQ(Changes.size(), 4u);
  EXPECT_EQ(Box()->currentText(), "Default");
}

} // namespace
} // namespace kes
