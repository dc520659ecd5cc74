#pragma once
// The desktop main window: open an SQLite file, pick a table or type a
// query, pick the numeric field, set the scale, the class count and the
// progress mode, and open the package's windows (summary, class table,
// plot). Errors appear in message boxes. Its layout is its own form file,
// ":/kestrel-app/KestrelMain.kfm".

#include "apps/kestrel/DataSource.h"
#include <kestrel/platform/ui/Buttons.h>
#include <kestrel/platform/ui/ExtCtrls.h>
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/StdCtrls.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;

namespace kes::app {

class TKestrelMainForm : public TForm {
public:
  // Opens Database at once when it is not empty.
  explicit TKestrelMainForm(TComponent* AOwner, const std::string& Database = {});
  ~TKestrelMainForm() override;

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* labDatabase = nullptr;
  TBitBtn* btnOpen = nullptr;
  TComboBox* cmbSource = nullptr;
  TComboBox* cmbField = nullptr;
  TComboBox* cmbScale = nullptr;
  TComboBox* cmbClasses = nullptr;
  TComboBox* cmbProgress = nullptr;
  TBitBtn* btnSummary = nullptr;
  TBitBtn* btnClasses = nullptr;
  TBitBtn* btnPlot = nullptr;
  TBitBtn* btnClose = nullptr;
  TLabel* labStatus = nullptr;

  // The menu bar above the form's controls: File (Open..., Connect...,
  // the recent sources, Quit) and Help (About).
  QMenuBar* MenuBar = nullptr;
  QMenu* FileMenu = nullptr;
  QMenu* HelpMenu = nullptr;

  // The file dialog: returns the chosen path, or "" when cancelled. A Qt
  // file dialog unless replaced (tests play the user through it).
  using TOpenFileHook = std::function<std::string()>;
  static TOpenFileHook SetOpenFileHook(TOpenFileHook Hook);

  void btnOpenClick(TObject* Sender);
  // File > Connect...: a PostgreSQL connection URI and its password, asked
  // in a dialog (the password masked as typed), then opened.
  void ConnectClick(TObject* Sender);
  // Help > About: the version and the licence in a message box.
  void AboutClick(TObject* Sender);

  // Opens a file or a server: its tables become the choices. A server URI
  // without a password is tried as it is (libpq finds one in PGPASSWORD or
  // ~/.pgpass); when the server asks for one, the Connect dialog asks the
  // user. Errors in a message box and on the status line; false then.
  bool OpenSource(const std::string& Source);

  // Where the window keeps its position, the last source and the recent
  // sources between runs (an INI file); empty, the default, keeps nothing.
  // Passwords are never written there: a server source is kept without it.
  void SetSettingsFile(const std::string& Path);
  // $XDG_CONFIG_HOME/kestrel/kestrel.conf, else ~/.config/kestrel/kestrel.conf.
  static std::string DefaultSettingsFile();
  // The sources opened last, the latest first, as kept (at most 8).
  const std::vector<std::string>& RecentSources() const noexcept { return FRecent; }
  // The source the settings name as the last one opened, or "".
  std::string LastSource() const;
  // Moves the window where the settings say it was, when that place is on
  // a screen now; writes where it is now.
  void RestorePosition();
  void SavePosition();
  // The table picked or the query typed: the field list follows.
  void cmbSourceChange(TObject* Sender);
  void btnSummaryClick(TObject* Sender);
  void btnClassesClick(TObject* Sender);
  void btnPlotClick(TObject* Sender);

  // Opens Path: its tables become the choices, the first one is picked.
  // Errors in a message box; false then, and nothing changes.
  bool OpenDatabase(const std::string& Path);
  // The data options the controls stand for now.
  TOptions Choices() const;

  static const TFormClass& Class();

private:
  // Runs Operation on the dataset of the present choices (kept while they
  // do not change), with every error in a message box; Closed is what the
  // status line says when the window it opened is closed.
  void WithDataset(const std::function<void(const TDataSource&)>& Operation,
                   const std::string& Closed);
  void MakeMenus();
  void FillRecentMenu();
  void Remember(const std::string& Source);
  void ShowError(const std::string& Message);
  // The status line says Text.
  void SetStatus(const std::string& Text);
  // The Connect dialog: the URI to open (the password in it), or "".
  std::string AskForConnection(const std::string& Uri, bool PasswordFirst);

  std::string FSettingsFile;
  std::vector<std::string> FRecent;
  QMenu* FRecentMenu = nullptr;

  std::string FDatabase;
  std::unique_ptr<TDataSource> FSource;
  std::string FSourceKey; // the choices FSource was made for
};

} // namespace kes::app
