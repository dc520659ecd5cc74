#include "apps/kestrel/DataSource.h"

#include "apps/kestrel/Terminal.h"
#include "platform/rtl/Dialogs.h"

#include <cmath>
#include <filesystem>

namespace kes::app {

namespace {

std::string Join(const std::vector<std::string>& Names) {
  std::string out;
  for (const std::string& n : Names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

TBoolPlus ProgressOf(TProgressMode Mode) {
  switch (Mode) {
  case TProgressMode::Always: return TBoolPlus::Always;
  case TProgressMode::Never: return TBoolPlus::Never;
  case TProgressMode::Prompt: break;
  }
  return TBoolPlus::Prompt;
}

template <class TStats> void Configure(TStats& Stats, const TOptions& Options) {
  if (Options.Scale) {
    // The command line reports a rejected scale as an error, not as the
    // box's fallback to 1.
    if (std::fabs(*Options.Scale) <= 0.0001) throw Exception("Cannot Scale by 0.");
    Stats.SetdsScaleFactor(*Options.Scale);
  }
  if (Options.Classes) Stats.SetdsFreqClasses(static_cast<Word>(*Options.Classes));
  Stats.SetShowCalcProgress(ProgressOf(Options.Progress));
}

// The field to analyse: the one named, or the only numeric one.
template <class TStats> std::string ChooseField(TStats& Stats, const std::string& Named) {
  if (!Named.empty()) {
    Stats.FieldByName(Named);  // the package's "Field 'x' not found"
    return Named;
  }
  const TStringList& numeric = Stats.GetNumericFields();
  std::vector<std::string> names(numeric.begin(), numeric.end());
  if (names.size() == 1) return names.front();
  if (names.empty()) throw Exception("the data has no numeric field to analyse");
  throw Exception("choose the field with --field; the numeric fields are " + Join(names));
}

} // namespace

std::string SampleDatabase() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto dir = ec ? std::filesystem::current_path() : exe.parent_path();
  // Next to the program in a build tree, in share/kestrel once installed.
  const auto built = dir / "kestrel-sample.db";
  if (std::filesystem::exists(built, ec)) return built.string();
  return (dir.parent_path() / "share" / "kestrel" / "kestrel-sample.db").string();
}

std::vector<std::string> TableNames(const std::string& Path) {
  TQuery q(nullptr);
  q.SetDatabaseName(Path);
  if (IsServerDatabaseName(Path))
    // Tables of the search path's first schema by their own names, others
    // with their schema, as --table takes them.
    q.SQL().Add("SELECT CASE WHEN table_schema = current_schema() THEN table_name "
                "ELSE table_schema || '.' || table_name END AS name "
                "FROM information_schema.tables "
                "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY 1");
  else
    q.SQL().Add("SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  q.Open();
  std::vector<std::string> names;
  const TField& name = q.FieldByName("name");
  for (q.First(); !q.Eof(); q.Next()) names.push_back(name.AsString());
  return names;
}

TDataSource::TDataSource(const TOptions& Options) { Open(Options, true); }

TDataSource::TDataSource(const TOptions& Options, TUnchecked) { Open(Options, false); }

void TDataSource::Open(const TOptions& Options, bool CheckField) {
  const bool sample = Options.Database.empty();
  const std::string db = sample ? SampleDatabase() : Options.Database;
  std::string table = Options.Table;
  std::string sql = Options.Sql;
  std::string field = Options.Field;
  if (table.empty() && sql.empty()) {
    if (sample) {
      sql = "SELECT * FROM readings";
      if (field.empty()) field = "amount";
    } else {
      const std::vector<std::string> tables = TableNames(db);
      if (tables.empty()) throw Exception("the database '" + DisplayDatabaseName(db) + "' holds no tables");
      if (tables.size() > 1)
        throw Exception("choose a table with --table or a query with --sql; the tables are " +
                        Join(tables));
      table = tables.front();
    }
  }
  auto setUp = [&](auto& stats) {
    stats.SetDatabaseName(db);
    Configure(stats, Options);
    stats.Open();
    if (CheckField) stats.SetStatFieldName(ChooseField(stats, field));
  };
  if (!table.empty()) {
    FTable = std::make_unique<TKestrelTable>(nullptr);
    FTable->SetTableName(table);
    setUp(*FTable);
  } else {
    FQuery = std::make_unique<TKestrelQuery>(nullptr);
    FQuery->SQL().SetText(sql);
    setUp(*FQuery);
  }
}

TDataSet& TDataSource::DataSet() const {
  if (FTable) return *FTable;
  return *FQuery;
}

} // namespace kes::app
