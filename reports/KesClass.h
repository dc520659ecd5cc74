#pragma once
// The class frequency table window: the frequency classes of a statistics
// dataset as a grid (number, bounds, count, percentage, cumulative
// percentage), with a combo box that switches between the class counts of
// the dataset's class cache. Each statistics dataset owns one, created
// hidden; FrequencyDisplay shows it modally. The window keeps its state
// between showings: the combo box its last text, the dataset the class
// entry last chosen.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Buttons.h>
#include <kestrel/platform/ui/ExtCtrls.h>
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/Grids.h>
#include <kestrel/platform/ui/StdCtrls.h>

#include <string>

namespace KES_API kes {

class TDataSet;

/// The class frequency table window of a statistics dataset: its classes
/// as a grid (number, bounds, count, percent, cumulative percent) and a
/// combo box that switches between the entries of its class cache. Shown
/// modally by Open (and a component's FrequencyDisplay); GUI thread only.
class TClassDisplayForm : public TForm {
public:
  /// Reads its layout from ":/kestrel/KesClass.kfm"; hidden until shown.
  explicit TClassDisplayForm(TComponent* AOwner);

  /// The OK button, which closes the window.
  TBitBtn* OKBtn = nullptr;
  /// The panel of the title.
  TPanel* Panel1 = nullptr;
  /// The grid of the classes: a heading row, then one row a class and the
  /// totals row.
  TStringGrid* StringGrid1 = nullptr;
  TLabel* Label1 = nullptr; ///< white copy of the title, one pixel above and left of Label2
  TLabel* Label2 = nullptr; ///< the title in maroon
  /// The data name and field (and the scale, when it is not 1).
  TLabel* labDataID = nullptr;
  /// The class count of the table shown: "Default" (entry 0) or 5 to 50.
  TComboBox* ComboBox1 = nullptr;

  /// Fills the headings, and for a TKestrelTable or TKestrelQuery the grid
  /// (FreqClasses + 1 rows), labDataID (data name, field, and the scale when
  /// ScaleBy is 0.0001 or more away from 1) and the caption (component name
  /// + " Class Frequency Data"); a dataset of any other class, or none, gets
  /// the headings only. Then, unless the window is visible already (Open
  /// called from within its own showing only refreshes), shows it modally
  /// and returns when the user closes it. Computes nothing: the classes are
  /// those the last summary or class-counting pass left.
  void Open(TDataSet*& DataSet);
  /// Remembers the caller's variable (not its value) for ComboBox1Change;
  /// the caller keeps the variable alive while the window is open. The
  /// remembered variable is shared by all class table windows, which is
  /// sound because they are modal: at most one is open at a time.
  void SetDataset(TDataSet*& DataSet);
  /// OnChange of ComboBox1: makes the cache entry of the chosen item current
  /// (a text that is no item chooses entry 0 and reads "Default"), without a
  /// pass over the records, and rebuilds the window.
  void ComboBox1Change(TObject* Sender);
  /// The grid as shown, headings first, one row a line with its cells
  /// separated by tabs (Ctrl+C puts it on the clipboard; Escape closes the
  /// window as OK does).
  std::string TableText() const;
  /// Puts TableText on the clipboard (Ctrl+C).
  void CopyToClipboard(TObject* Sender);

  /// The form class: the controls of the form file and its handlers.
  static const TFormClass& Class();
};

/// The form's designer variable; nothing in the package assigns or reads it.
extern TClassDisplayForm* ClassDisplayForm;

} // namespace kes
