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

  // The file dialog: returns the chosen path, or "" when cancelled. A Qt
  // file dialog unless replaced (tests play the user through it).
  using TOpenFileHook = std::function<std::string()>;
  static TOpenFileHook SetOpenFileHook(TOpenFileHook Hook);

  void btnOpenClick(TObject* Sender);
  // The table picked or the query typed: the field list follows.
  void cmbSourceChange(TObject* Sender);
  void btnSummaryClick(TObject* Sender);
  void btnClassesClick(TObject* Sender);
  void btnPlotClick(TObject* Sender);

  // Opens Path: its tables become the choices, the first one is picked.
  void OpenDatabase(const std::string& Path);
  // The data options the controls stand for now.
  TOptions Choices() const;

  static const TFormClass& Class();

private:
  // Runs Operation on the dataset of the present choices (kept while they
  // do not change), with every error in a message box.
  void WithDataset(const std::function<void(const TDataSource&)>& Operation);

  std::string FDatabase;
  std::unique_ptr<TDataSource> FSource;
  std::string FSourceKey; // the choices FSource was made for
};

} // namespace kes::app
