#pragma once
// The message box of a desktop, for the handler seam of platform/rtl/Dialogs.h.

#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Export.h>

#include <string>

namespace KES_API kes {

// The desktop handler: a Qt message box with the kind's icon and title and
// the buttons of the set. Application() installs it on a real display.
TModalResult QtMessageHandler(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

} // namespace kes
