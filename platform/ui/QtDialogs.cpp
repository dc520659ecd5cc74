// The desktop's message box; the seam and the terminal handler are in
// platform/rtl/Dialogs.cpp, which a command-line run links without Qt.
#include <kestrel/platform/ui/QtDialogs.h>

#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/ui/Application.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace kes {


// Shows the box modally and turns the clicked button back into a TModalResult through one table,
// pairs, which also picks the buttons and the escape button. A new button kind therefore needs
// just one new row.
TModalResult QtMessageHandler(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  // Called for its effect alone, ahead of the box: Qt widgets need a QApplication to exist first.
  Application();
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (DlgType) {
  case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
  case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
  case TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
  case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
  case TMsgDlgType::mtCustom: break;
  }
  QMessageBox box(icon, QString::fromUtf8(KindName(DlgType)),
                  QString::fromStdString(PlainLines(Msg)));
  struct TPair {
    TMsgDlgBtn Btn;
    QMessageBox::StandardButton Qt;
    TModalResult Result;
  };
  static const TPair pairs[] = {
      {mbYes, QMessageBox::Yes, mrYes},
      {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},
      {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort},
      {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore},
  };
  QMessageBox::StandardButtons set;
  for (const TPair& p : pairs)
    if (Buttons & p.Btn) set |= p.Qt;
  // Buttons holding none of the seven listed bits would leave the box without a listed button, so
  // it gets Ok, and a click on that returns mrOk.
  if (!set) set = QMessageBox::Ok;
  box.setStandardButtons(set);
  // Closing the box without a button counts as the answer nobody gave.
  const TModalResult fallback = DefaultAnswer(Buttons);
  for (const TPair& p : pairs)
    if (p.Result == fallback) box.setEscapeButton(p.Qt);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const TPair& p : pairs)
    if (clicked && clicked == box.button(p.Qt)) return p.Result;
  // Reached when no listed button was clicked. mrNone would tell the caller nothing, so it becomes
  // mrOk.
  return fallback == mrNone ? mrOk : fallback;
}

TModalResult DesktopMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                                   TMsgDlgButtons Buttons) {
  // Tests for a widget application before Application() is touched. The cast gives null both when
  // no application object exists and when it is a plain QCoreApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return TerminalMessageHandler(Msg, DlgType, Buttons);
  if (!Application().HasDisplay()) return UnseenMessageHandler(Msg, DlgType, Buttons);
  return QtMessageHandler(Msg, DlgType, Buttons);
}

namespace {

bool OnQtApplicationThread() noexcept {
  const QCoreApplication* app = QCoreApplication::instance();
  // Without a Qt application there is no thread to compare with, so the process's first thread
  // counts as the GUI thread.
  return app ? QThread::currentThread() == app->thread() : IsFirstThread();
}

} // namespace

void InstallDesktopMessages() noexcept {
  SetGuiThreadQuery(OnQtApplicationThread);
  SetDesktopMessages(DesktopMessageHandler);
}

namespace {
// The comma expression runs the installation while this constant is initialised, as the library
// loads; the value true is just something to store.
[[maybe_unused]] const bool kInstalled = (InstallDesktopMessages(), true);
} // namespace

} // namespace kes
