#pragma once
// The modal message box, behind one replaceable handler. Message texts break
// lines with LF CR (codes 10, 13); handlers that show text present that pair
// as one line break.
//
// Where a box goes when the host installed no handler of its own:
// - on a thread other than the GUI thread (Screen.h): nowhere; its text goes
//   to standard error and it gets DefaultAnswer at once, so a pass on a
//   worker never waits for the GUI thread (which may be joining it);
// - in a process with a Qt widget application on a display that a person
//   can see: a modal Qt message box of that application
//   (platform/ui/QtDialogs.h);
// - with a Qt widget application on a platform nobody sees (offscreen,
//   minimal): its text on standard error and DefaultAnswer;
// - in a process without a widget application (a command-line run): the
//   terminal prompt of TerminalMessageHandler.
// A handler installed with SetMessageHandler takes every box instead, on
// the thread that shows it.

#include <kestrel/platform/rtl/Export.h>

#include <functional>
#include <string>
#include <vector>

namespace KES_API kes {

/// The kind of a box: its icon and its title (KindName).
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// One button of a box, a bit of a TMsgDlgButtons set.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};
/// A set of TMsgDlgBtn values or-ed together.
using TMsgDlgButtons = unsigned;

/// The button pressed, as the modal result of a form.
using TModalResult = int;
/// The modal results: mrNone for none yet, then one per button.
/// @{
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7;
/// @}

/// A handler of every box: shows Msg (lines broken by LF CR) with the
/// Buttons and returns the one pressed, on the thread that shows the box.
using TMessageHandler = std::function<TModalResult(const std::string& Msg, TMsgDlgType DlgType,
                                                   TMsgDlgButtons Buttons)>;

/// Shows Msg and returns the button pressed, through the installed handler or
/// as above. Safe on any thread while no handler is being installed.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int HelpCtx = 0);

/// Installs Handler (an empty one restores the default routing) and returns
/// the one it replaces, so a caller can put it back. Install it before any
/// thread shows a box.
TMessageHandler SetMessageHandler(TMessageHandler Handler);

/// The answer a box gives when nobody can be asked: No, else Cancel, else OK,
/// else the first button of the set.
TModalResult DefaultAnswer(TMsgDlgButtons Buttons) noexcept;

/// Msg with each LF CR pair (and any lone CR or LF) as one line feed.
std::string PlainLines(const std::string& Msg);

/// The terminal handler: the text on standard error and, for a question, a
/// y/n prompt when standard input is a terminal, else DefaultAnswer.
TModalResult TerminalMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                                    TMsgDlgButtons Buttons);

/// "Warning", "Error", "Information", "Confirm" or "Message": a box's title.
const char* KindName(TMsgDlgType Type);

/// The handler of a box nobody can see: the text on standard error, and
/// DefaultAnswer.
TModalResult UnseenMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                                  TMsgDlgButtons Buttons);

/// The window library sets the next two as it loads; a host has no use for
/// them. The window library's routing of the boxes that no handler takes (on the
/// GUI thread only); nullptr: the terminal.
using TDesktopMessages = TModalResult (*)(const std::string& Msg, TMsgDlgType DlgType,
                                          TMsgDlgButtons Buttons);
/// Sets that routing (nullptr: the terminal).
void SetDesktopMessages(TDesktopMessages Route) noexcept;
/// Asked, while no routing is set, at each box that no handler takes: loads
/// the window library where the process runs Qt, so that a Qt host that
/// takes no symbol of it still gets its boxes. Returns whether it did.
void SetDesktopMessagesLoader(bool (*Loader)() noexcept) noexcept;

/// For tests and batch runs: records every box shown and answers from a queue
/// of scripted results (DefaultAnswer once the queue is empty). Installs itself
/// on construction and puts the previous handler back when destroyed.
class TScriptedMessages {
public:
  /// One box as it was shown.
  struct TCall {
    /// Its text, line breaks as given (LF CR).
    std::string Msg;
    /// Its kind.
    TMsgDlgType DlgType;
    /// Its buttons.
    TMsgDlgButtons Buttons;
  };

  /// Installs itself as the message handler, answering with Answers in order.
  explicit TScriptedMessages(std::vector<TModalResult> Answers = {});
  ~TScriptedMessages();
  TScriptedMessages(const TScriptedMessages&) = delete;
  TScriptedMessages& operator=(const TScriptedMessages&) = delete;

  /// Queues Result as the answer to a later box.
  void Answer(TModalResult Result) { FAnswers.push_back(Result); }
  /// The boxes shown so far, in order.
  const std::vector<TCall>& Calls() const noexcept { return FCalls; }
  /// Forgets the boxes shown so far.
  void ClearCalls() { FCalls.clear(); }

private:
  TModalResult Handle(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

  std::vector<TModalResult> FAnswers;
  std::size_t FNext = 0;
  std::vector<TCall> FCalls;
  TMessageHandler FPrevious;
};

} // namespace kes
