#include <kestrel/components/KesTable.h>

#include <kestrel/components/KesText.h>

namespace kes {

TKestrelTable::TKestrelTable(TComponent* AOwner) : TKestrelStatistics<TTable>(AOwner) {
  // The spare cache entry 8 is never counted, bounded or read; tables have
  // always preset it, and stored records of it keep that value.
  SetSpareClassCount(100);
}

TKestrelTable::~TKestrelTable() = default;

const TPublishedProperties* TKestrelTable::Published() const {
  static const TPublishedProperties properties =
      StatisticsProperties("TKestrelTable", TTable::Published());
  return &properties;
}

std::string TKestrelTable::DataName() const { return TableDataName(TableName()); }

} // namespace kes
