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
  using T = TKestrelTable;
  // Where the data are first: a form read from its file opens them
  // (Active, applied after every other property of the form).
  static const TPublishedProperties data =
      TPublishedProperties("TKestrelTable", TTable::Published())
          .Boolean("Active", &T::Active, &T::SetActive)
          .AppliedLast()
          .String("DatabaseName", &T::DatabaseName, &T::SetDatabaseName)
          .String("TableName", &T::TableName, &T::SetTableName);
  static const TPublishedProperties properties = StatisticsProperties("TKestrelTable", &data);
  return &properties;
}

std::string TKestrelTable::DataName() const { return TableDataName(TableName()); }

} // namespace kes
