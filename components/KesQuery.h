#pragma once
// The statistics query: an SQL query dataset that also gives summary
// statistics and frequency classes of one numeric field.
//
// Threads: as for TKestrelTable (components/KesTable.h): made, shown and
// destroyed on the GUI thread, its passes on any one thread at a time.

#include <kestrel/components/KesStats.h>
#include <kestrel/platform/rtl/Export.h>

namespace KES_API kes {

/// The statistics query: a query dataset (SQL) whose numeric field
/// StatFieldName gets summary statistics, frequency classes and plots.
/// Make, show and destroy it on the GUI thread; its passes may run on
/// another thread, one at a time.
class TKestrelQuery : public TKestrelStatistics<TQuery> {
public:
  /// A closed query owned by AOwner (nullptr: by the caller); with the
  /// window library loaded, it also makes its hidden class table and plot
  /// windows.
  explicit TKestrelQuery(TComponent* AOwner);
  ~TKestrelQuery() override;

  /// Active, DatabaseName, SQL, then StatFieldName, ScaleBy, FreqClasses,
  /// RecordPlotCount, ShowCalcProgress, read and written as the table's
  /// (components/KesTable.h).
  const TPublishedProperties* Published() const override;

protected:
  /// The first SQL line less its first 13 characters ("SELECT * FROM "
  /// leaves the table name with one leading blank). A query without SQL
  /// lines raises EListError here, before a pass does anything else.
  std::string DataName() const override;
};

} // namespace kes
