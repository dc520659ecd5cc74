#include <kestrel/components/KesQuery.h>

#include <kestrel/components/KesText.h>

namespace kes {

TKestrelQuery::TKestrelQuery(TComponent* AOwner) : TKestrelStatistics<TQuery>(AOwner) {}

TKestrelQuery::~TKestrelQuery() = default;

const TPublishedProperties* TKestrelQuery::Published() const {
  static const TPublishedProperties properties =
      StatisticsProperties("TKestrelQuery", TQuery::Published());
  return &properties;
}

std::string TKestrelQuery::DataName() const { return QueryDataName(SQL()); }

} // namespace kes
