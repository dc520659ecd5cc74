#include "platform/ui/Dialogs.h"

#include <gtest/gtest.h>

namespace kes {
namespace {

// The scripted handler answers from its queue, then with the default, and records every box.
TEST(ScriptedMessages, AnswersInOrderAndRecordsEveryCall) {
  TScriptedMessages script({mrYes});
  const std::string question = "Large dataset. Show progress\n\r during loading or calculating.";
  EXPECT_EQ(MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes);
  EXPECT_EQ(MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(MessageDlg("Scale factor reset", TMsgDlgType::mtWarning, mbOK), mrOk);
  script.Answer(mrCancel);
  EXPECT_EQ(MessageDlg("again", TMsgDlgType::mtError, mbOK | mbCancel), mrCancel);
  ASSERT_EQ(script.Calls().size(), 4u);
  EXPECT_EQ(script.Calls()[0].Msg, question);
  EXPECT_EQ(script.Calls()[0].DlgType, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(script.Calls()[0].Buttons, mbYes | mbNo);
  EXPECT_EQ(script.Calls()[2].DlgType, TMsgDlgType::mtWarning);
}

// A scripted handler puts back the handler it replaced.
TEST(ScriptedMessages, NestedScriptsRestoreTheOuterOne) {
  TScriptedMessages outer;
  {
    TScriptedMessages inner({mrYes});
    EXPECT_EQ(MessageDlg("inner", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes);
  }
  MessageDlg("outer", TMsgDlgType::mtInformation, mbOK);
  ASSERT_EQ(outer.Calls().size(), 1u);
  EXPECT_EQ(outer.Calls()[0].Msg, "outer");
}

// LF CR (and lone breaks) become one line break for display.
TEST(MessageText, LineBreaksShowAsOne) {
  EXPECT_EQ(PlainLines("a\n\rb"), "a\nb");
  EXPECT_EQ(PlainLines("a\r\nb\nc\rd"), "a\nb\nc\nd");
  EXPECT_EQ(PlainLines("a\n\n\rb"), "a\n\nb");
  EXPECT_EQ(DefaultAnswer(mbYes | mbNo), mrNo);
  EXPECT_EQ(DefaultAnswer(mbOK | mbCancel), mrCancel);
  EXPECT_EQ(DefaultAnswer(mbOK), mrOk);
}

} // namespace
} // namespace kes
