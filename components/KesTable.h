#pragma once
// The statistics table: a table dataset that also gives summary statistics
// and frequency classes of one numeric field.

#include <kestrel/components/KesStats.h>
#include <kestrel/platform/rtl/Export.h>

namespace KES_API kes {

class TKestrelTable : public TKestrelStatistics<TTable> {
public:
  explicit TKestrelTable(TComponent* AOwner);
  ~TKestrelTable() override;

  // StatFieldName, ScaleBy, FreqClasses, RecordPlotCount, ShowCalcProgress.
  const TPublishedProperties* Published() const override;

protected:
  // The table's file name without its directory.
  std::string DataName() const override;
};

} // namespace kes
