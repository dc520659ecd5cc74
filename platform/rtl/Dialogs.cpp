/*
 * Sends a message box to whatever can answer it and returns a modal result. MessageDlg tries, in
 * order, the installed handler, standard error for a thread that is not the GUI thread, the
 * desktop route and the terminal. The handler is a plain function object without a lock, whereas
 * the route and its loader are atomic pointers. DefaultAnswer gives the result where nobody
 * replies. TScriptedMessages puts itself in through SetMessageHandler and takes itself out on
 * destruction.
 */
#include <kestrel/platform/rtl/Dialogs.h>

#include <kestrel/platform/rtl/Screen.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace kes {

namespace {
// Built on first use, so a handler can be installed even while other static objects are being
// initialised.
TMessageHandler& Installed() {
  static TMessageHandler handler;
  return handler;
}

std::atomic<TDesktopMessages> DesktopMessages{nullptr};
std::atomic<bool (*)() noexcept> DesktopMessagesLoader{nullptr};

} // namespace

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

namespace {} // namespace

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int /*HelpCtx*/) {
  const TMessageHandler& h = Installed();
  if (h) return h(Msg, DlgType, Buttons);
  if (!IsGuiThread()) return UnseenMessageHandler(Msg, DlgType, Buttons);
  TDesktopMessages route = DesktopMessages.load();
  // The loader is asked only while no route is set. It reports just success, so the route is read
  // again afterwards; if it is still null, the terminal takes the box.
  if (!route) {
    const auto loader = DesktopMessagesLoader.load();
    if (loader && loader()) route = DesktopMessages.load();
  }
  return route ? route(Msg, DlgType, Buttons) : TerminalMessageHandler(Msg, DlgType, Buttons);
}

void SetDesktopMessages(TDesktopMessages Route) noexcept { DesktopMessages = Route; }

void SetDesktopMessagesLoader(bool (*Loader)() noexcept) noexcept {
  DesktopMessagesLoader = Loader;
}

TModalResult UnseenMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                                  TMsgDlgButtons Buttons) {
  std::cerr << KindName(DlgType) << ": " << PlainLines(Msg) << '\n' << std::flush;
  return DefaultAnswer(Buttons);
}

TMessageHandler SetMessageHandler(TMessageHandler Handler) {
  TMessageHandler previous = std::move(Installed());
  Installed() = std::move(Handler);
  return previous;
}

// The order of the tests is the priority: Yes with Cancel gives mrCancel, and an empty set gives
// mrNone.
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

std::string PlainLines(const std::string& Msg) {
  std::string out;
  out.reserve(Msg.size());
  for (std::size_t i = 0; i < Msg.size(); ++i) {
    const char c = Msg[i];
    if (c == '\n' || c == '\r') {
      out += '\n';
      // Only the opposite character completes a pair, so LF CR gives one line feed while LF LF
      // gives two.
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
  // Only Yes together with No or Cancel is prompted for; a box with just OK returns mrOk without
  // reading input.
  const bool question = (Buttons & mbYes) && (Buttons & (mbNo | mbCancel));
  if (!question) return DefaultAnswer(Buttons);
  if (!isatty(STDIN_FILENO)) return DefaultAnswer(Buttons);
  for (;;) {
    std::cerr << "[y/n] " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return DefaultAnswer(Buttons);
    if (line == "y" || line == "Y" || line == "yes") return mrYes;
    if (line == "n" || line == "N" || line == "no") return (Buttons & mbNo) ? mrNo : mrCancel;
  }
}

TScriptedMessages::TScriptedMessages(std::vector<TModalResult> Answers)
    : FAnswers(std::move(Answers)) {
  // The handler captures this object, so nested instances have to be destroyed in reverse order
  // for the right one to be put back.
  FPrevious = SetMessageHandler(
      [this](const std::string& m, TMsgDlgType t, TMsgDlgButtons b) { return Handle(m, t, b); });
}

TScriptedMessages::~TScriptedMessages() { SetMessageHandler(std::move(FPrevious)); }

TModalResult TScriptedMessages::Handle(const std::string& Msg, TMsgDlgType DlgType,
                                       TMsgDlgButtons Buttons) {
  FCalls.push_back({Msg, DlgType, Buttons});
  if (FNext < FAnswers.size()) return FAnswers[FNext++];
  return DefaultAnswer(Buttons);
}

} // namespace kes
