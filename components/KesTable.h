#pragma once
// The statistics table: a table dataset that also gives summary statistics
// and frequency classes of one numeric field.
//
// Threads: make, show and destroy it (and the windows it owns) on the GUI
// thread. Its passes (Summarize and the getters that start one) may run on
// another thread, one pass per component at a time; there they change no
// cursor, show no dialog, and a question gets its default answer
// (platform/rtl/Dialogs.h).

#include <kestrel/components/KesStats.h>
#include <kestrel/platform/rtl/Export.h>

namespace KES_API kes {

/// The statistics table: a table dataset (TableName) whose numeric field
/// StatFieldName gets summary statistics, frequency classes and plots.
/// Make, show and destroy it on the GUI thread; its passes may run on
/// another thread, one at a time.
class TKestrelTable : public TKestrelStatistics<TTable> {
public:
  /// A closed table owned by AOwner (nullptr: by the caller); with the
  /// window library loaded, it also makes its hidden class table and plot
  /// windows.
  explicit TKestrelTable(TComponent* AOwner);
  ~TKestrelTable() override;

  /// Active, DatabaseName, TableName, then StatFieldName, ScaleBy,
  /// FreqClasses, RecordPlotCount, ShowCalcProgress. DatabaseName is written
  /// as given (a relative name stays relative to the current folder); reading
  /// a form applies Active after every other property of the form, so the
  /// data open from what the form says, and a source that cannot be opened
  /// raises EReadError with the line of Active.
  const TPublishedProperties* Published() const override;

protected:
  /// The table's file name without its directory.
  std::string DataName() const override;
};

} // namespace kes
