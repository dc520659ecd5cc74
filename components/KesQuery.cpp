/*
 * Binds the shared statistics template to a query dataset, publishing the query's own properties
 * ahead of the statistics ones and taking the name in progress titles from the SQL.
 */
#include <kestrel/components/KesQuery.h>

#include <kestrel/components/KesText.h>

namespace kes {

TKestrelQuery::TKestrelQuery(TComponent* AOwner) : TKestrelStatistics<TQuery>(AOwner) {}

TKestrelQuery::~TKestrelQuery() = default;

const TPublishedProperties* TKestrelQuery::Published() const {
  using T = TKestrelQuery;
  // Where the data are first, as for the table.
  static const TPublishedProperties data =
      TPublishedProperties("TKestrelQuery", TQuery::Published())
          .Boolean("Active", &T::Active, &T::SetActive)
          .AppliedLast()
          .String("DatabaseName", &T::DatabaseName, &T::SetDatabaseName)
          .Strings<T>("SQL", [](T& Query) -> TStringList& { return Query.SQL(); });
  // Both lists are function statics, built on the first call, so the returned pointer stays valid
  // afterwards.
  static const TPublishedProperties properties = StatisticsProperties("TKestrelQuery", &data);
  return &properties;
}

// Derived from the present SQL at each call, so nothing needs resetting when the query changes.
std::string TKestrelQuery::DataName() const { return QueryDataName(SQL()); }

} // namespace kes
