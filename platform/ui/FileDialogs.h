#pragma once
// The file dialogs of the windows: the user names a file to open or to
// write. GUI thread only; each is modal over Owner's window (or over no
// window when Owner is nullptr or has none yet).

#include <kestrel/platform/rtl/Export.h>

#include <string>

namespace KES_API kes {

class TForm;

struct TFileDialogOptions {
  std::string Title;
  // Qt's filter form: "PNG pictures (*.png);;All files (*)".
  std::string Filter;
  // The folder and name offered first (a name alone: in the current folder).
  std::string Suggested;
  // Added to a name typed without one ("png"); empty for none.
  std::string DefaultSuffix;
};

// The file the user chose to write, or "" when cancelled. Choosing a file
// that exists asks first whether to replace it.
std::string PromptForSaveFile(TForm* Owner, const TFileDialogOptions& Options);
// The existing file the user chose to open, or "" when cancelled.
std::string PromptForOpenFile(TForm* Owner, const TFileDialogOptions& Options);

} // namespace kes
