#include <kestrel/platform/ui/Application.h>

#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/QtDialogs.h>

#include <QApplication>
#include <QCursor>

namespace kes {

std::string GetShortHint(const std::string& Hint) {
  const auto bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(0, bar);
}

std::string GetLongHint(const std::string& Hint) {
  const auto bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

namespace {

// Qt warns on standard error when XDG_RUNTIME_DIR is unset, as it is in
// root shells, containers and CI, and then uses a folder of its own; in a
// command-line run that line is noise among the program's own output.
::QtMessageHandler PreviousQtMessageHandler = nullptr;
// While the Qt application is made, the platform plugins' complaints about
// a display they cannot reach: the next plugin (at last offscreen) takes
// over, and whoever needs a real display says so in one line.
bool MakingQtApplication = false;
void FilterQtMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (Type == QtWarningMsg &&
      Text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
    return;
  if (MakingQtApplication && Type != QtFatalMsg && Context.category &&
      QLatin1String(Context.category).startsWith(QLatin1String("qt.qpa.")))
    return;
  if (PreviousQtMessageHandler)
    PreviousQtMessageHandler(Type, Context, Text);
  else
    qt_message_output(Type, Context, Text);
}

QApplication* CreateQtApplication() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  if (QCoreApplication::instance())
    throw Exception("Windows need a widget application, but another Qt application is running");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // A display that is named but cannot be reached (no server, no plugin)
    // gives offscreen windows, not an abort: HasDisplay() then says so.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "wayland;xcb;offscreen");
    else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    else
      qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  PreviousQtMessageHandler = qInstallMessageHandler(FilterQtMessages);
  static int argc = 1;
  static char arg0[] = "kestrel";
  static char* argv[] = {arg0, nullptr};
  MakingQtApplication = true;
  // Never destroyed: windows that live in static storage would outlive it.
  auto* app = new QApplication(argc, argv);
  MakingQtApplication = false;
  return app;
}

// Shows the hourglass over every window of the application while the
// screen cursor says so.
void ShowCursor(TCursor Cursor) {
  static bool overridden = false;
  const bool wait = Cursor == crHourGlass;
  if (wait && !overridden) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    overridden = true;
  } else if (!wait && overridden) {
    QGuiApplication::restoreOverrideCursor();
    overridden = false;
  }
}

} // namespace

TApplication::TApplication() : TComponent(nullptr) {
  FQtApp = CreateQtApplication();
  const QString platform = QGuiApplication::platformName();
  FHasDisplay = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") &&
      platform != QLatin1String("minimalegl");
  // Message boxes find the application through DesktopMessageHandler.
  InstallDesktopMessages();
  if (!FHasDisplay) return;
  TScreen::TCursorHook chained = Screen().SetCursorHook(nullptr);
  Screen().SetCursorHook([chained = std::move(chained)](TCursor c) {
    ShowCursor(c);
    if (chained) chained(c);
  });
  ShowCursor(Screen().Cursor());
}

void TApplication::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  if (FOnHint) FOnHint(this);
}

TNotifyEvent TApplication::SetOnHint(TNotifyEvent Handler) {
  TNotifyEvent previous = std::move(FOnHint);
  FOnHint = std::move(Handler);
  return previous;
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

TApplication& Application() {
  // Never destroyed, like the QApplication it stands for.
  static TApplication* app = new TApplication();
  return *app;
}

} // namespace kes
