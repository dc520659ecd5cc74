#pragma once
// The modal message box, behind one replaceable handler: a Qt message box on
// a desktop (platform/ui/QtDialogs.h), a terminal prompt in a command-line
// run, a scripted queue in tests. Message texts break lines with LF CR (codes 10, 13); handlers that
// show text present that pair as one line break.

#include <kestrel/platform/rtl/Export.h>

#include <functional>
#include <string>
#include <vector>

namespace KES_API kes {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};
// A set of TMsgDlgBtn values or-ed together.
using TMsgDlgButtons = unsigned;

// The button pressed, as the modal result of a form.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7;

using TMessageHandler = std::function<TModalResult(const std::string& Msg, TMsgDlgType DlgType,
                                                   TMsgDlgButtons Buttons)>;

// Shows Msg and returns the button pressed, through the installed handler.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int HelpCtx = 0);

// Installs Handler (an empty one restores the default) and returns the one
// it replaces, so a caller can put it back.
TMessageHandler SetMessageHandler(TMessageHandler Handler);

// The answer a box gives when nobody can be asked: No, else Cancel, else OK,
// else the first button of the set.
TModalResult DefaultAnswer(TMsgDlgButtons Buttons) noexcept;

// Msg with each LF CR pair (and any lone CR or LF) as one '\n'.
std::string PlainLines(const std::string& Msg);

// The terminal handler: the text on standard error and, for a question, a
// y/n prompt when standard input is a terminal, else DefaultAnswer.
TModalResult TerminalMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                                    TMsgDlgButtons Buttons);

// "Warning", "Error", "Information", "Confirm" or "Message": a box's title.
const char* KindName(TMsgDlgType Type);

// For tests and batch runs: records every box shown and answers from a queue
// of scripted results (DefaultAnswer once the queue is empty). Installs itself
// on construction and puts the previous handler back when destroyed.
class TScriptedMessages {
public:
  struct TCall {
    std::string Msg;
    TMsgDlgType DlgType;
    TMsgDlgButtons Buttons;
  };

  explicit TScriptedMessages(std::vector<TModalResult> Answers = {});
  ~TScriptedMessages();
  TScriptedMessages(const TScriptedMessages&) = delete;
  TScriptedMessages& operator=(const TScriptedMessages&) = delete;

  void Answer(TModalResult Result) { FAnswers.push_back(Result); }
  const std::vector<TCall>& Calls() const noexcept { return FCalls; }
  void ClearCalls() { FCalls.clear(); }

private:
  TModalResult Handle(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

  std::vector<TModalResult> FAnswers;
  std::size_t FNext = 0;
  std::vector<TCall> FCalls;
  TMessageHandler FPrevious;
};

} // namespace kes
