#pragma once
// Playing a user on a real display: real Qt input events (Qt Test's mouse
// and key functions, which go through the window system's queue as the
// server's own events do) sent from inside whatever modal loop runs then.
//
//   TScript s;
//   s.Step("summary", ModalIs<TOutputForm>, [](TForm& f) { ClickOn(*out(f).btnOK); });
//   s.Start();                 // the steps run from the event loop, in order
//   stats.Output();            // the modal loop that the steps drive
//   EXPECT_TRUE(s.Finished()) << s.Failure();
//
// A step whose window does not come within the time limit fails the script,
// which then cancels every modal window so that the test returns.

#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/UI.h>

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <Qt>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QImage;
class QMenu;
class QWidget;

namespace kes::test {

// The form whose window is modal now, or nullptr.
TForm* ModalForm();
template <class T> T* Modal() { return dynamic_cast<T*>(ModalForm()); }

// Delivers events until Ready() holds or Ms milliseconds passed. The
// deadline is generous: a loaded machine (a 2-core CI runner, a sanitizer
// build) may take many seconds for what takes milliseconds here.
bool WaitUntil(const std::function<bool()>& Ready, int Ms = 60000);
// Delivers events for Ms milliseconds: for cleaning up after a test, never
// in place of waiting for an event.
void Settle(int Ms = 50);
// Waits until the form's window is mapped and painted.
bool WaitShown(TForm& Form);

// Waits until the form's window is the active one (keyboard shortcuts go
// to the active window only); when it does not become active by itself,
// gives it the focus as a window manager does.
bool WaitActive(TForm& Form);

// Left click in the middle of the control's widget (or at At, client pixels).
void ClickOn(TControl& Control);
void ClickAt(QWidget* Widget, QPoint At, Qt::MouseButton Button = Qt::LeftButton);
// The pointer moves onto the control's widget (enter and move events).
void HoverOn(TControl& Control, QPoint At = QPoint(-1, -1));
void KeyOn(QWidget* Widget, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
// The widget that has the keyboard focus in the active window.
QWidget* Focused();
// Closes the form's window as a window manager does: a close event from the
// window system. Exception when the window stays.
void CloseByWindowManager(TForm& Form);

// The open menu of Popup, once Qt shows it (nullptr after the time limit).
QMenu* OpenMenu(TPopupMenu& Popup);
// A click at the screen point Global, outside the open Menu: under the
// pointer grab of an open menu the X server gives it to the menu, which
// closes.
void ClickOutside(QMenu* Menu, QPoint Global);
// The action of Menu whose text, without '&', is Text (nullptr if none).
QAction* ActionOf(QMenu* Menu, const std::string& Text);
// Picks the item with that text by a click, through submenus separated by
// '/' ("Frequency Classes/5 Classes"), hovering over each submenu first.
void Pick(TPopupMenu& Popup, const std::string& Path);

// A combo box's drop-down list: opened by a click on the box; an item
// picked by a click on it.
QWidget* OpenDropDown(TComboBox& Box);
void PickInDropDown(TComboBox& Box, const std::string& Text);

// What the screen shows of Widget now, as the user sees it (not the widget
// painted again).
QImage OnScreen(QWidget* Widget);

// A window manager on the display for the object's lifetime: started
// here (openbox, with its own default settings), waited for until it has
// taken over the display, and stopped when the object goes. Exception when
// it cannot be started.
class TWindowManager {
public:
  TWindowManager();
  ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

private:
  int FPid = -1;
};

// Where the screenshots of a walk go ($KES_SCREENSHOTS), "" for none.
std::string ScreenshotFolder();
// Saves the whole screen as Folder/Name.png when a folder is set.
void Screenshot(const std::string& Name);

class TScript {
public:
  using TReady = std::function<bool()>;
  using TAction = std::function<void()>;
  // Once Ready holds, Action runs; the next step is already scheduled then,
  // so an action that opens a modal window is driven from inside it.
  TScript& Step(std::string Name, TReady Ready, TAction Action);
  // A step that waits for the modal window of class T and acts on it.
  // It acts once the window's own modal loop runs, not while the window is
  // still being shown (events delivered from inside showing it).
  template <class T> TScript& On(std::string Name, std::function<void(T&)> Action) {
    return Step(
        std::move(Name), [this] { return Modal<T>() != nullptr && InNewLoop(); },
        [Action = std::move(Action)] { Action(*Modal<T>()); });
  }
  void Start();
  bool Finished() const noexcept { return FNext == FSteps.size() && FFailure.empty(); }
  const std::string& Failure() const noexcept { return FFailure; }
  // The steps that ran, in order.
  const std::vector<std::string>& Done() const noexcept { return FDone; }

private:
  void Pump();
  // Whether a modal loop runs that no running step was in when it began.
  bool InNewLoop() const;
  struct TStep {
    std::string Name;
    TReady Ready;
    TAction Action;
  };
  std::vector<TStep> FSteps;
  std::vector<QWidget*> FRunning; // the modal window each running step began in
  std::vector<int> FLevels; // and the event loop level then
  int FBaseLevel = 0; // the level the script started at
  std::size_t FNext = 0;
  int FWaited = 0; // polls of the step waited for
  QElapsedTimer FWaitStart;
  static constexpr int kStepDeadlineMs = 60000;
  std::string FFailure;
  std::vector<std::string> FDone;
};

} // namespace kes::test
