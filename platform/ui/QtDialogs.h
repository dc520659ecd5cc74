#pragma once
// The message box of a desktop, for the handler seam of platform/rtl/Dialogs.h.

#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Export.h>

#include <string>

namespace KES_API kes {

// A Qt message box with the kind's icon and title and the buttons of the
// set, modal over the application's windows. Call it on the GUI thread.
TModalResult QtMessageHandler(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

// Where the boxes that no handler takes go once the window library runs:
// a widget application on a display gives QtMessageHandler, one on a
// platform nobody sees UnseenMessageHandler, a process without one the
// terminal (TerminalMessageHandler).
TModalResult DesktopMessageHandler(const std::string& Msg, TMsgDlgType DlgType,
                                   TMsgDlgButtons Buttons);

// Makes DesktopMessageHandler MessageDlg's routing and the Qt application's
// thread the GUI thread (IsGuiThread). The window library does it as it
// loads; calling it again does nothing more.
void InstallDesktopMessages() noexcept;

} // namespace kes
