/*
 * Sends each message box through one process-wide handler slot that can be swapped at run time.
 * MessageDlg calls whatever is installed and falls back to the terminal handler when the slot is
 * empty; the Qt handler has the same signature. A question that gets no answer ends in
 * DefaultAnswer, so the handlers agree on what silence means. TScriptedMessages fills the slot for
 * its lifetime and puts the previous handler back, so nested ones must be destroyed in reverse
 * order of creation.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/Application.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace kes {

namespace {
// Being a function-local static, the slot exists from its first use, so a handler can be installed
// even during static initialisation.
TMessageHandler& Installed() {
  static TMessageHandler handler;
  return handler;
}

const char* KindName(TMsgDlgType t) {
  switch (t) {
  case TMsgDlgType::mtWarning: return "Warning";
  case TMsgDlgType::mtError: return "Error";
  case TMsgDlgType::mtInformation: return "Information";
  case TMsgDlgType::mtConfirmation: return "Confirm";
  case TMsgDlgType::mtCustom: break;
  }
  return "Message";
}
} // namespace

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int /*HelpCtx*/) {
  const TMessageHandler& h = Installed();
  return h ? h(Msg, DlgType, Buttons) : TerminalMessageHandler(Msg, DlgType, Buttons);
}

TMessageHandler SetMessageHandler(TMessageHandler Handler) {
  TMessageHandler previous = std::move(Installed());
  Installed() = std::move(Handler);
  return previous;
}

// The order of the tests picks the least committing button on offer: Yes with No gives mrNo, OK
// with Cancel gives mrCancel, and OK alone gives mrOk. An empty set gives mrNone.
TModalResult DefaultAnswer(TMsgDlgButtons Buttons) noexcept {
  if (Buttons & mbNo) return mrNo;
  if (Buttons & mbCancel) return mrCancel;
  if (Buttons & mbOK) return mrOk;
  if (Buttons & mbYes) return mrYes;
  if (Buttons & mbAbort) return mrAbort;
  if (Buttons & mbRetry) return mrRetry;
  if (Buttons & mbIgnore) return mrIgnore;
  return mrNone;
}

// A "\r\n" or "\n\r" pair counts as one break, but two equal characters count as two: "a\r\n\nb"
// becomes "a\n\nb".
std::string PlainLines(const std::string& Msg) {
  std::string out;
  out.reserve(Msg.size());
  for (std::size_t i = 0; i < Msg.size(); ++i) {
    const char c = Msg[i];
    if (c == '\n' || c == '\r') {
      out += '\n';
      const char pair = c == '\n' ? '\r' : '\n';
      if (i + 1 < Msg.size() && Msg[i + 1] == pair) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

TModalResult TerminalMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                                    TMsgDlgButtons Buttons) {
  std::cerr << KindName(DlgType) << ": " << PlainLines(Msg) << '\n';
  // Only Yes together with No or Cancel is asked at the terminal; OK with Cancel is printed and
  // answered mrCancel at once.
  const bool question = (Buttons & mbYes) && (Buttons & (mbNo | mbCancel));
  if (!question) return DefaultAnswer(Buttons);
  // With input from a pipe or file nobody can reply, so the prompt is skipped and no input is
  // consumed.
  if (!isatty(STDIN_FILENO)) return DefaultAnswer(Buttons);
  // An unrecognised line brings the prompt back; end of input leaves the loop with the default.
  for (;;) {
    std::cerr << "[y/n] " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return DefaultAnswer(Buttons);
    if (line == "y" || line == "Y" || line == "yes") return mrYes;
    // A Yes/Cancel question has no No button, so "n" must come back as mrCancel there.
    if (line == "n" || line == "N" || line == "no") return (Buttons & mbNo) ? mrNo : mrCancel;
  }
}

TModalResult QtMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                              TMsgDlgButtons Buttons) {
  // Qt needs its application object before a widget is built, so this comes ahead of the box.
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
  struct TPair { TMsgDlgBtn Btn; QMessageBox::StandardButton Qt; TModalResult Result; };
  static const TPair pairs[] = {
      {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore},
  };
  QMessageBox::StandardButtons set;
  for (const TPair& p : pairs)
    if (Buttons & p.Btn) set |= p.Qt;
  // A request without known buttons still gets an OK, so that the user can dismiss it.
  if (!set) set = QMessageBox::Ok;
  box.setStandardButtons(set);
  // Closing the box without a button counts as the answer nobody gave.
  const TModalResult fallback = DefaultAnswer(Buttons);
  for (const TPair& p : pairs)
    if (p.Result == fallback) box.setEscapeButton(p.Qt);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // box.button() returns null for a button that is not in the box, so without the test of clicked
  // a null would match the first absent button.
  for (const TPair& p : pairs)
    if (clicked && clicked == box.button(p.Qt)) return p.Result;
  return fallback == mrNone ? mrOk : fallback;
}

TScriptedMessages::TScriptedMessages(std::vector<TModalResult> Answers)
    : FAnswers(std::move(Answers)) {
  // The lambda keeps this, so the object has to stay at its address while it is installed.
  FPrevious = SetMessageHandler(
      [this](const std::string& m, TMsgDlgType t, TMsgDlgButtons b) { return Handle(m, t, b); });
}

TScriptedMessages::~TScriptedMessages() { SetMessageHandler(std::move(FPrevious)); }

TModalResult TScriptedMessages::Handle(const std::string& Msg, TMsgDlgType DlgType,
                                       TMsgDlgButtons Buttons) {
  // Recorded before answering, so calls made after the script has run out are listed too.
  FCalls.push_back({Msg, DlgType, Buttons});
  if (FNext < FAnswers.size()) return FAnswers[FNext++];
  return DefaultAnswer(Buttons);
}

} // namespace kes
