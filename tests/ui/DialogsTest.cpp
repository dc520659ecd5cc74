#include <kestrel/platform/ui/QtDialogs.h>

#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/ui/Application.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <thread>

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

// The Qt box shows the text with one line break per LF CR and maps the buttons.
TEST(QtMessageBox, ShowsTheTextAndReturnsTheButtonPressed) {
  Application();
  struct Case {
    const char* name;
    TMsgDlgButtons buttons;
    QMessageBox::StandardButton press; // NoButton: close the box
    TModalResult expected;
  } cases[] = {
      {"yes", mbYes | mbNo, QMessageBox::Yes, mrYes},
      {"no", mbYes | mbNo, QMessageBox::No, mrNo},
      {"closed_question", mbYes | mbNo, QMessageBox::NoButton, mrNo},
      {"ok", mbOK, QMessageBox::Ok, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString text, title;
    QObject scope; // the failsafe goes with the case
    QTimer::singleShot(3000, &scope, [] { // never hang
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      title = box->windowTitle();
      if (c.press == QMessageBox::NoButton)
        box->reject();
      else
        box->button(c.press)->click();
    });
    EXPECT_EQ(QtMessageHandler("Large dataset. Show progress\n\r during loading or calculating.",
                               TMsgDlgType::mtConfirmation, c.buttons),
              c.expected);
    EXPECT_EQ(text, "Large dataset. Show progress\n during loading or calculating.");
    EXPECT_EQ(title, "Confirm");
  }
}

// With no handler installed, a box in a process whose widget application
// nobody sees (offscreen) waits for nobody: its text goes to standard error
// and it gets the default answer, on the GUI thread and off it alike; no
// Qt message box is made.
TEST(MessageRouting, UnseenApplicationAnswersTheDefaultOnAnyThread) {
  Application();
  ASSERT_FALSE(Application().HasDisplay());
  TMessageHandler none = SetMessageHandler(nullptr);
  ASSERT_FALSE(none);
  bool boxMade = false;
  QTimer watch;
  // A box made anyway is noted and closed, so that the test fails, not hangs.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxMade = true;
      box->reject();
    }
  });
  watch.start(1);
  const std::string question = "Large dataset. Show progress\n\r during loading or calculating.";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(IsGuiThread());
  EXPECT_EQ(MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
  TModalResult onWorker = mrNone;
  bool workerIsGui = true;
  std::thread worker([&] {
    workerIsGui = IsGuiThread();
    onWorker = MessageDlg("Records above # 10000 not stored.", TMsgDlgType::mtWarning, mbOK);
  });
  worker.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Confirm: Large dataset. Show progress\n during loading or calculating.\n"
            "Warning: Records above # 10000 not stored.\n");
  EXPECT_FALSE(workerIsGui);
  EXPECT_EQ(onWorker, mrOk);
  QCoreApplication::processEvents();
  EXPECT_FALSE(boxMade);
}

} // namespace
} // namespace kes
