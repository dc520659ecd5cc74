#pragma once
// What the dataset suites read, the same over a file and over a server: one
// pass First, Next until Eof, as the statistics make it.

#include <kestrel/platform/db/DB.h>

#include <string>
#include <vector>

namespace kes::test {

struct Record {
  bool Null;
  double Value;
  bool operator==(const Record&) const = default;
};

inline std::vector<Record> ReadPass(TDataSet& ds, const std::string& field) {
  std::vector<Record> out;
  TField& f = ds.FieldByName(field);
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back({f.IsNull(), f.AsFloat()});
  return out;
}

// Opens the table of the database (a file path or a server URI).
inline void OpenTable(TTable& table, const std::string& database, const std::string& name) {
  table.SetDatabaseName(database);
  table.SetTableName(name);
  table.Open();
}

} // namespace kes::test
