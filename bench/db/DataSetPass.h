#pragma once
// The dataset loop both database benchmarks time, as a statistics pass makes
// it: a walk that reads the analysed field alone (FirstReading, which over
// SQLite steps a statement of that one column and over a server streams the
// open's statement), every non-null value read and summed, and the record
// count asked at each. The benchmarks compare it with a bare loop over the
// same rows and columns.

#include <kestrel/platform/db/DB.h>

namespace kes::bench {

struct TResult {
  double Sum = 0;
  long long Counted = 0;
};

inline TResult DataSetPass(TTable& table) {
  TResult r;
  const TField& amount = table.FieldByName("amount");
  for (table.FirstReading(amount); !table.Eof(); table.Next()) {
    if (!amount.IsNull()) {
      r.Sum += amount.AsFloat();
      r.Counted += table.RecordCount();
    }
  }
  return r;
}

} // namespace kes::bench
