#include "tests/gui/Driver.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kes::test {

TForm* ModalForm() { return TForm::OfWindow(QApplication::activeModalWidget()); }

// The condition is tested before the clock, so one that already holds returns true without
// delivering events. While it waits, timers and slots run, a script's next Pump among them; the
// short sleep keeps the loop from taking a whole processor.
bool WaitUntil(const std::function<bool()>& Ready, int Ms) {
  QElapsedTimer timer;
  timer.start();
  while (!Ready()) {
    if (timer.elapsed() > Ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Unlike WaitUntil this has no early way out: it delivers events until the time is up.
void Settle(int Ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < Ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// Qt calls a widget visible as soon as it is asked to show. The exposed state comes later, from
// the window system, and tells that there is something on the screen to photograph or click.
bool WaitShown(TForm& Form) {
  return WaitUntil([&] {
    QWidget* w = Form.Handle();
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
  });
}

namespace {
// One request to the X server from a client of its own, as a window manager
// makes it; returns after the server has handled it (a round trip), since
// requests still unread at a disconnect may be dropped.
void AsWindowManager(const std::function<void(xcb_connection_t*)>& Request) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    throw Exception("cannot reach the X server");
  }
  Request(c);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}
} // namespace

bool WaitActive(TForm& Form) {
  const auto active = [&] {
    return Form.Handle() && QApplication::activeWindow() == Form.Handle();
  };
  // Qt gives the focus back to a window whose modal window closed. On a
  // desktop the window manager does too, whatever Qt's own hand-over meets
  // on a loaded machine (a focus change seen late); the virtual server has
  // no window manager, so after a while the focus is given as one gives it
  // (the X server then tells the window, as for a click on its title bar),
  // again every few seconds, within a generous deadline.
  if (WaitUntil(active, 2000)) return true;
  for (int attempt = 0; attempt < 12; ++attempt) {
    QWidget* w = Form.Handle();
    if (!w || !w->isVisible()) return false;
    if (std::getenv("KES_GUI_TRACE"))
      std::fprintf(stderr, "window manager's focus, try %d\n", attempt + 1);
    const auto window = static_cast<xcb_window_t>(w->winId());
    AsWindowManager([window](xcb_connection_t* C) {
      xcb_set_input_focus(C, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    });
    if (WaitUntil(active, 5000)) return true;
  }
  return false;
}

// The pointer moves there first, so the widget has seen it arrive before the button goes down.
void ClickAt(QWidget* Widget, QPoint At, Qt::MouseButton Button) {
  QTest::mouseMove(Widget, At);
  QTest::mouseClick(Widget, Button, Qt::NoModifier, At);
}

void ClickOn(TControl& Control) {
  QWidget* w = Control.Handle();
  if (!w) throw Exception("'" + Control.Name() + "' has no window to click");
  if (std::getenv("KES_GUI_TRACE"))
    std::fprintf(stderr, "click %s popup=%p modal=%p visible=%d\n", Control.Name().c_str(),
                 static_cast<void*>(QApplication::activePopupWidget()),
                 static_cast<void*>(QApplication::activeModalWidget()), w->isVisible());
  ClickAt(w, w->rect().center());
}

void HoverOn(TControl& Control, QPoint At) {
  QWidget* w = Control.Handle();
  if (!w) throw Exception("'" + Control.Name() + "' has no window to point at");
  // A negative x stands for the centre: (-1, -1) points at the middle, (0, 0) at the top left
  // corner.
  QTest::mouseMove(w, At.x() < 0 ? w->rect().center() : At);
}

void KeyOn(QWidget* Widget, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
  QTest::keyClick(Widget, Key, Modifiers);
}

QWidget* Focused() { return QApplication::focusWidget(); }

namespace {
xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
  // The 0 asks the server to create the name if it does not exist yet. The reply is null on an
  // error, which gives XCB_ATOM_NONE, and belongs to the caller, who frees it.
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return atom;
}
} // namespace

namespace {
void SendDeleteWindow(xcb_window_t Window) {
  AsWindowManager([Window](xcb_connection_t* c) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = Window;
    e.type = Atom(c, "WM_PROTOCOLS");
    e.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, Window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  });
}
} // namespace

void CloseByWindowManager(TForm& Form) {
  // What a window manager sends when the title bar's close button is used:
  // WM_DELETE_WINDOW, from a client of its own, through the X server; a
  // window that does not go is asked again, as a user clicks again.
  QPointer<QWidget> w = Form.Handle();
  // At most five tries of a second each. The QPointer turns null if closing deletes the form's
  // widget, which counts as closed just as hiding it does.
  for (int attempt = 0; attempt < 5 && w && w->isVisible(); ++attempt) {
    if (std::getenv("KES_GUI_TRACE"))
      std::fprintf(stderr, "window manager's close, try %d\n", attempt + 1);
    SendDeleteWindow(static_cast<xcb_window_t>(w->winId()));
    WaitUntil([&] { return !w || !w->isVisible(); }, 1000);
  }
  if (w && w->isVisible()) throw Exception("the window did not close");
}

// Returns null if the menu does not appear in time; the callers decide whether that is an error.
QMenu* OpenMenu(TPopupMenu& Popup) {
  WaitUntil([&] { return Popup.Handle() && Popup.Handle()->isVisible(); });
  return Popup.Handle() && Popup.Handle()->isVisible() ? Popup.Handle() : nullptr;
}

// An open menu grabs the mouse, so a press elsewhere still reaches it, with coordinates outside
// its own rectangle. The global point is converted to such coordinates, which may be negative.
void ClickOutside(QMenu* Menu, QPoint Global) {
  if (!Menu) throw Exception("no menu is open");
  const QPoint at = Menu->mapFromGlobal(Global);
  QTest::mouseClick(Menu, Qt::LeftButton, Qt::NoModifier, at);
}

// Looks through one menu level without its mnemonic marks, so "&Plots" is found as "Plots". The
// first match wins, and null means none.
QAction* ActionOf(QMenu* Menu, const std::string& Text) {
  for (QAction* a : Menu->actions())
    if (QString(a->text()).remove(QLatin1Char('&')).toStdString() == Text) return a;
  return nullptr;
}

// Follows a path of item texts split by slashes. For "Plots/Maroon" it clicks Plots, waits for its
// submenu, and clicks Maroon there, the part with no slash after it. Each part before the last
// must name an item that has a submenu.
void Pick(TPopupMenu& Popup, const std::string& Path) {
  QMenu* menu = OpenMenu(Popup);
  if (!menu) throw Exception("the menu did not open");
  std::string rest = Path;
  for (;;) {
    const auto slash = rest.find('/');
    QAction* action = ActionOf(menu, rest.substr(0, slash));
    if (!action) throw Exception("no item '" + rest.substr(0, slash) + "'");
    const QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    if (slash == std::string::npos) {
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
      return;
    }
    QMenu* sub = action->menu();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at); // opens it at once
    if (!WaitUntil([&] { return sub->isVisible(); })) throw Exception("the submenu did not open");
    menu = sub;
    rest = rest.substr(slash + 1);
  }
}

QWidget* OpenDropDown(TComboBox& Box) {
  auto* box = qobject_cast<QComboBox*>(Box.Handle());
  if (!box) throw Exception("'" + Box.Name() + "' has no window to click");
  // The arrow, which also opens a box one can type in.
  QStyleOptionComboBox option;
  // initFrom copies the general widget state but not whether the box can be typed in, and the
  // style may place the arrow differently for the two kinds.
  option.initFrom(box);
  option.editable = box->isEditable();
  const QRect arrow =
      box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
  ClickAt(box, arrow.isValid() ? arrow.center() : QPoint(box->width() - 6, box->height() / 2));
  QWidget* list = box->view()->window();
  if (!WaitUntil([&] { return list->isVisible(); })) throw Exception("the drop-down did not open");
  // A release right after the list appears belongs to the opening click.
  Settle(QApplication::doubleClickInterval() + 50);
  return list;
}

void PickInDropDown(TComboBox& Box, const std::string& Text) {
  auto* box = qobject_cast<QComboBox*>(Box.Handle());
  // Looked up before the list opens, so a missing item throws without leaving a popup on the
  // screen.
  const int index = box->findText(QString::fromStdString(Text));
  if (index < 0) throw Exception("no item '" + Text + "' in '" + Box.Name() + "'");
  OpenDropDown(Box);
  QAbstractItemView* view = box->view();
  // An item further down has its rectangle outside the viewport until it is scrolled into view,
  // and the click would miss it.
  view->scrollTo(view->model()->index(index, 0));
  const QPoint at = view->visualRect(view->model()->index(index, 0)).center();
  QTest::mouseMove(view->viewport(), at);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  if (!WaitUntil([&] { return !view->window()->isVisible(); }))
    throw Exception("the drop-down did not close");
}

namespace {
// Whether a window manager has said on the root window that it runs.
bool WindowManagerRuns() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  const bool runs = r && xcb_get_property_value_length(r) > 0;
  std::free(r);
  xcb_disconnect(c);
  return runs;
}
} // namespace

TWindowManager::TWindowManager() {
  if (WindowManagerRuns()) throw Exception("a window manager runs on this display already");
  const pid_t pid = fork();
  if (pid < 0) throw Exception("cannot start a window manager");
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  FPid = pid;
  if (!WaitUntil([] { return WindowManagerRuns(); }, 20000)) {
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
    throw Exception("the window manager (openbox) did not start");
  }
}

TWindowManager::~TWindowManager() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  ::waitpid(FPid, nullptr, 0);
  // Let the windows notice they have no frames any more.
  Settle(100);
}

QImage OnScreen(QWidget* Widget) {
  QWidget* window = Widget->window();
  const QPoint at = Widget->mapTo(window, QPoint(0, 0));
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen->grabWindow(window->winId(), at.x(), at.y(), Widget->width(), Widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

std::string ScreenshotFolder() {
  const char* dir = std::getenv("KES_SCREENSHOTS");
  return dir ? dir : "";
}

// Does nothing unless KES_SCREENSHOTS names a folder. The pause lets pending painting finish, and
// window 0 stands for the whole screen, so menus and dialogs are in the picture too.
void Screenshot(const std::string& Name) {
  const std::string dir = ScreenshotFolder();
  if (dir.empty()) return;
  Settle(150);
  QDir().mkpath(QString::fromStdString(dir));
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  const QString path = QString::fromStdString(dir + "/" + Name + ".png");
  if (!shot.save(path, "PNG")) throw Exception("Cannot write " + path.toStdString());
}

// Steps are to be added before Start: Pump keeps a reference into FSteps while an action runs, and
// stops polling once no step is left.
TScript& TScript::Step(std::string Name, TReady Ready, TAction Action) {
  FSteps.push_back({std::move(Name), std::move(Ready), std::move(Action)});
  return *this;
}

namespace {
// Closes every popup and modal window in turn, so that a failed script
// lets the test return and report.
void Unwind() {
  auto* t = new QTimer();
  // One window is closed per tick, popups first because they lie on top, so that the loop of each
  // modal window can end before the next one is looked at. The timer deletes itself when none is
  // left.
  QObject::connect(t, &QTimer::timeout, t, [t] {
    if (QWidget* p = QApplication::activePopupWidget())
      p->close();
    else if (QWidget* w = QApplication::activeModalWidget())
      w->close();
    else
      t->deleteLater();
  });
  t->start(50);
}
} // namespace

// True when an event loop has started since the innermost running step began, or since Start if
// none runs. A step begun at level 1 that opens a modal window makes it 2; waiting with
// processEvents leaves it at 1.
bool TScript::InNewLoop() const {
  const int level = QThread::currentThread()->loopLevel();
  return level > (FLevels.empty() ? FBaseLevel : FLevels.back());
}

// The timers capture this object, so the script must outlive the event loop that runs them.
void TScript::Start() {
  FBaseLevel = QThread::currentThread()->loopLevel();
  QTimer::singleShot(0, [this] { Pump(); });
}

void TScript::Pump() {
  if (FNext >= FSteps.size() || !FFailure.empty()) return;
  // A step that waits (delivering events) holds the next one back, until
  // it opens a modal window of its own, which the next one then drives.
  if (!FRunning.empty() && QApplication::activeModalWidget() == FRunning.back()) {
    QTimer::singleShot(50, [this] { Pump(); });
    return;
  }
  TStep& step = FSteps[FNext];
  if (!step.Ready()) {
    // Counted in time, not in polls: a loaded machine fires the timer late.
    if (FWaited == 0) FWaitStart.start();
    if (++FWaited > 1 && FWaitStart.elapsed() > kStepDeadlineMs) {
      FFailure = "step '" + step.Name + "' never became ready";
      Unwind();
      return;
    }
    QTimer::singleShot(50, [this] { Pump(); });
    return;
  }
  FWaited = 0;
  ++FNext;
  FDone.push_back(step.Name);
  if (std::getenv("KES_GUI_TRACE")) std::fprintf(stderr, "step: %s\n", step.Name.c_str());
  // The next step is due before this one acts: an action that opens a
  // modal window returns only when that window closes.
  QTimer::singleShot(50, [this] { Pump(); });
  const std::string name = step.Name; // FSteps stays, but keep it plain
  FRunning.push_back(QApplication::activeModalWidget());
  FLevels.push_back(QThread::currentThread()->loopLevel());
  try {
    step.Action();
  } catch (const std::exception& e) {
    if (FFailure.empty()) FFailure = "step '" + name + "': " + e.what();
  }
  FRunning.pop_back();
  FLevels.pop_back();
  if (FFailure.empty() && ::testing::Test::HasFatalFailure())
    FFailure = "step '" + name + "' failed";
  if (!FFailure.empty()) Unwind();
}

} // namespace kes::test
