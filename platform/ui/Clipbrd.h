#pragma once
// The system clipboard as text. GUI thread only; the application is made
// on first use (see Application.h).

#include <kestrel/platform/rtl/Export.h>

#include <string>

namespace KES_API kes {

// Puts Text (UTF-8) on the clipboard, replacing what was there.
void SetClipboardText(const std::string& Text);
// The clipboard's text, or "" when it holds none.
std::string ClipboardText();

} // namespace kes
