#pragma once
// The application object: the Qt application behind every window, the
// current hint and its handler, and the event pump.

#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Export.h>

#include <string>

class QApplication;

namespace KES_API kes {

// Two-part hints, "tooltip|status line". The short part is the text before
// the first bar, the long part the text after it; a hint without a bar is
// both. "|" has two empty parts.
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

class TApplication : public TComponent {
public:
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The status part of the hint of the control or menu item under the
  // pointer, as the controls publish it.
  const std::string& Hint() const noexcept { return FHint; }
  // Setting the hint it already has does nothing; a change calls OnHint
  // with the application as sender.
  void SetHint(const std::string& Value);

  // Installs the hint-changed handler (an empty one removes it) and returns
  // the handler it replaces, so that a window can put it back when it goes.
  TNotifyEvent SetOnHint(TNotifyEvent Handler);
  const TNotifyEvent& OnHint() const noexcept { return FOnHint; }

  // Delivers pending events (paint, input, timers) and returns.
  void ProcessMessages();

  // True when windows appear on a real display, false on Qt's offscreen or
  // minimal platforms.
  bool HasDisplay() const noexcept { return FHasDisplay; }
  QApplication* QtApp() const noexcept { return FQtApp; }

private:
  friend TApplication& Application();
  TApplication();

  QApplication* FQtApp = nullptr;
  bool FHasDisplay = false;
  std::string FHint;
  TNotifyEvent FOnHint;
};

// The one application object. The first call creates the QApplication (or
// adopts one the host made), on the offscreen platform when there is no
// display, or the one named cannot be reached, and QT_QPA_PLATFORM is
// unset. On a real display it also shows Screen().Cursor() on the desktop.
// Message boxes that no handler takes become boxes of this application
// (platform/ui/QtDialogs.h). Call it on the GUI thread.
TApplication& Application();

} // namespace kes
