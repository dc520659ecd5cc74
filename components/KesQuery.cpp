#include "components/KesQuery.h"

namespace kes {

TKestrelQuery::TKestrelQuery(TComponent* AOwner) : TKestrelStatistics<TQuery>(AOwner) {}

TKestrelQuery::~TKestrelQuery() = default;

const TPublishedProperties* TKestrelQuery::Published() const {
  static const TPublishedProperties properties =
      StatisticsProperties("TKestrelQuery", TQuery::Published());
  return &properties;
}

std::string TKestrelQuery::DataName() const { return deleteStr(SQL()[0], 1, 13); }

} // namespace kes
