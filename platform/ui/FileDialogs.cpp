/*
 * Runs Qt's modal file dialog for both opening and saving, and hands back the chosen path as a
 * string. The two entry points share one routine and differ only in a flag, which picks the accept
 * mode and the file mode. An empty string stands for a cancelled dialog.
 */
#include <kestrel/platform/ui/FileDialogs.h>

#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/Forms.h>

#include <QFileDialog>

namespace kes {

namespace {

std::string Prompt(TForm* Owner, const TFileDialogOptions& Options, bool Save) {
  // Qt allows no widget before its application object exists, so this call comes ahead of the
  // dialog.
  Application();
  QFileDialog dialog(Owner ? Owner->Handle() : nullptr, QString::fromStdString(Options.Title));
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // An empty option is skipped, which leaves Qt's own default for it in place.
  if (!Options.Filter.empty()) dialog.setNameFilter(QString::fromStdString(Options.Filter));
  if (!Options.DefaultSuffix.empty())
    dialog.setDefaultSuffix(QString::fromStdString(Options.DefaultSuffix));
  if (!Options.Suggested.empty()) dialog.selectFile(QString::fromStdString(Options.Suggested));
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  // Without a window manager nobody gives the keyboard back to the window
  // the dialog was opened from, and its keys would go nowhere.
  if (QWidget* owner = dialog.parentWidget(); owner && owner->isVisible()) owner->activateWindow();
  return accepted ? dialog.selectedFiles().constFirst().toStdString() : std::string();
}

} // namespace

std::string PromptForSaveFile(TForm* Owner, const TFileDialogOptions& Options) {
  return Prompt(Owner, Options, true);
}

std::string PromptForOpenFile(TForm* Owner, const TFileDialogOptions& Options) {
  return Prompt(Owner, Options, false);
}

} // namespace kes
