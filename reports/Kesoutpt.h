#pragma once
// The summary output window: every summary statistic of one statistics
// dataset's analysed field as labelled numbers, in one modal window. It
// computes nothing itself: ShowOutput has the dataset summarise itself, then
// reads the results and formats them.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Buttons.h>
#include <kestrel/platform/ui/ExtCtrls.h>
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/StdCtrls.h>

#include <string>

namespace KES_API kes {

class TDataSet;

/// The summary output window: every summary statistic of one statistics
/// dataset's field as labelled numbers, shown modally by ShowOutput (and by
/// a component's Output). Computes nothing itself. GUI thread only; on a
/// platform nobody sees and without a modal hook, showing it raises
/// Exception (TForm::ShowModal).
class TOutputForm : public TForm {
public:
  /// Reads its layout from ":/kestrel/Kesoutpt.kfm"; hidden until shown.
  explicit TOutputForm(TComponent* AOwner);

  /// The OK button, which closes the window.
  TBitBtn* BitBtn1 = nullptr;
  TLabel* Label1 = nullptr; ///< white copy of the title, one pixel above Label2
  TLabel* Label2 = nullptr; ///< the title in maroon
  /// The panel that holds the labels below.
  TPanel* Panel1 = nullptr;
  /// The labels of the figures, in the order of the summary lines, then the
  /// data name and the field.
  /// @{
  TLabel* labCount = nullptr;
  TLabel* labRange = nullptr;
  TLabel* labMin = nullptr;
  TLabel* labMax = nullptr;
  TLabel* labMean = nullptr;
  TLabel* labVariance = nullptr;
  TLabel* labTotal = nullptr;
  TLabel* labStdDev = nullptr;
  TLabel* labMedian = nullptr;
  TLabel* labSkew = nullptr;
  TLabel* labKurtosis = nullptr;
  TLabel* labCoeff = nullptr;
  TLabel* labMode = nullptr;
  TLabel* labTableName = nullptr;
  TLabel* labFieldName = nullptr;
  /// @}
  /// The frame around the figures.
  TBevel* Bevel1 = nullptr;

  /// Runs Summarize on the statistics dataset in DataSet, fills the fifteen
  /// labels and shows the window modally; returns when the user closes it.
  /// A dataset that is neither a TKestrelTable nor a TKestrelQuery (or none)
  /// raises EInvalidCast before anything is computed or shown. Errors of the
  /// summary (a missing field, a constant field's skewness, …) reach the
  /// caller, and the window is not shown.
  void ShowOutput(TDataSet*& DataSet);
  /// The fifteen lines as shown, heading first, one a line (Ctrl+C puts them
  /// on the clipboard; Escape closes the window as OK does).
  std::string LinesText() const;
  /// Puts LinesText on the clipboard (Ctrl+C).
  void CopyToClipboard(TObject* Sender);

  /// The form class: the controls of the form file and its handlers.
  static const TFormClass& Class();
};

/// The form's designer variable; nothing in the package assigns or reads it.
extern TOutputForm* OutputForm;

} // namespace kes
