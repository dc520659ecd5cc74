#pragma once
// The dataset loop both database benchmarks time, as a statistics pass makes
// it: every value read, summed, and the record count asked at each.

#include "platform/db/DB.h"

namespace kes::bench {

struct TResult {
  double Sum = 0;
  long long Counted = 0;
};

inline TResult DataSetPass(TTable& table) {
  TResult r;
  TField& amount = table.FieldByName("amount");
  for (table.First(); !table.Eof(); table.Next()) {
    if (!amount.IsNull()) {
      r.Sum += amount.AsFloat();
      r.Counted += table.RecordCount();
    }
  }
  return r;
}

} // namespace kes::bench
