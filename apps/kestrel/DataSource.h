#pragma once
// The statistics dataset that the data options describe: a statistics table
// or a statistics query on an SQLite file, opened read-only, with its field,
// scale, class count and progress mode set.

#include "apps/kestrel/Options.h"
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>

#include <memory>
#include <string>
#include <vector>

namespace kes::app {

// The bundled sample database, next to the program.
std::string SampleDatabase();

// The tables and views of the SQLite file Path, in name order; of delimited
// text (cells split at Separator, see TDataSet::SetTextSeparator) its one
// table, read whole to be sure it can be.
std::vector<std::string> TableNames(const std::string& Path, char Separator = 0);

class TDataSource {
public:
  // Sets up and opens the dataset. A missing file, table or field, an SQL
  // error, or a database with several tables and no --table, raise
  // Exception with the package's message or one naming the choices.
  explicit TDataSource(const TOptions& Options);

  // The dataset's field is not checked yet (fields lists them).
  struct TUnchecked {};
  TDataSource(const TOptions& Options, TUnchecked);
  ~TDataSource();

  TDataSet& DataSet() const;
  // The database read: the file (the sample's when none was given), the
  // delimited text file or the server connection, as given.
  const std::string& DatabasePath() const noexcept { return FDatabase; }

  // The fields to analyse, each checked to exist: every --field, or with
  // --all-fields those the StatFieldName editor offers (in field order),
  // or else the one field chosen when the dataset opened. Exception when a
  // field is missing or none is numeric.
  std::vector<std::string> ChosenFields(const TOptions& Options) const;
  // F(TKestrelTable&) or F(TKestrelQuery&).
  template <class F> decltype(auto) Visit(F&& Fn) const {
    if (FTable) return Fn(*FTable);
    return Fn(*FQuery);
  }

private:
  void Open(const TOptions& Options, bool CheckField);

  std::string FDatabase;
  std::unique_ptr<TKestrelTable> FTable;
  std::unique_ptr<TKestrelQuery> FQuery;
};

} // namespace kes::app
