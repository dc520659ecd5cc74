#include "apps/kestrel/DataSource.h"

#include "apps/kestrel/Terminal.h"
#include <kestrel/platform/db/Delimited.h>
#include <kestrel/platform/rtl/Dialogs.h>

#include <cmath>
#include <cstring>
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
  Stats.SetShowCalcProgress(ProgressOf(EffectiveProgress(Options)));
  Stats.SetWideCounts(true); // a field of more than 65,535 values is classed too
}

// The field to analyse: the one named, or the only numeric one.
template <class TStats> std::string ChooseField(TStats& Stats, const std::string& Named) {
  if (!Named.empty()) {
    Stats.FieldByName(Named); // the package's "Field 'x' not found"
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

std::vector<std::string> TableNames(const std::string& Path, char Separator) {
  if (IsDelimitedText(Path)) {
    // Its one table, read whole: text that cannot be read says so here.
    TTable t(nullptr);
    t.SetDatabaseName(Path);
    t.SetTextSeparator(Separator);
    t.Open();
    return {DelimitedTableName(Path)};
  }
  TQuery q(nullptr);
  q.SetDatabaseName(Path);
  if (IsServerDatabaseName(Path))
    // Tables of the search path's first schema by their own names, others
    // with their schema, as --table takes them: a part in double quotes
    // where a dot or a quote would otherwise split or end it.
    q.SQL().Add("WITH t AS (SELECT table_schema AS s, table_name AS n, "
                "'\"' || replace(table_schema, '\"', '\"\"') || '\"' AS qs, "
                "'\"' || replace(table_name, '\"', '\"\"') || '\"' AS qn, "
                "strpos(table_schema, '.') > 0 OR left(table_schema, 1) = '\"' AS odd "
                "FROM information_schema.tables "
                "WHERE table_schema NOT IN ('pg_catalog', 'information_schema')) "
                "SELECT CASE WHEN s = current_schema() THEN "
                "CASE WHEN strpos(n, '.') > 0 OR left(n, 1) = '\"' THEN qn ELSE n END "
                "WHEN odd THEN qs || '.' || CASE WHEN strpos(n, '.') > 0 OR strpos(n, '\"') > 0 "
                "THEN qn ELSE n END "
                "ELSE s || '.' || CASE WHEN left(n, 1) = '\"' THEN qn ELSE n END END AS name "
                "FROM t ORDER BY 1");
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

TDataSource::~TDataSource() = default;

void TDataSource::Open(const TOptions& Options, bool CheckField) {
  const bool sample = Options.Database.empty();
  FDatabase = sample ? SampleDatabase() : Options.Database;
  std::string table = Options.Table;
  std::string sql = Options.Sql;
  std::string field = Options.Field;
  // Delimited text is one table named after the file, which the datasets
  // read themselves.
  if (!sample && table.empty() && sql.empty() && IsDelimitedText(FDatabase))
    table = DelimitedTableName(FDatabase);
  const std::string& db = FDatabase;
  if (table.empty() && sql.empty()) {
    if (sample) {
      sql = "SELECT * FROM readings";
      if (field.empty()) field = "amount";
    } else {
      const std::vector<std::string> tables = TableNames(db);
      std::error_code ec;
      if (tables.empty())
        throw Exception("the database '" + DisplayDatabaseName(db) + "' holds no tables" +
                        (!IsServerDatabaseName(db) && std::filesystem::file_size(db, ec) == 0 && !ec
                             ? std::string(": the file is empty")
                             : std::string()));
      if (tables.size() > 1)
        throw Exception("choose a table with --table or a query with --sql; the tables are " +
                        Join(tables));
      table = tables.front();
    }
  }
  auto setUp = [&](auto& stats) {
    stats.SetDatabaseName(db);
    stats.SetTextSeparator(Options.Separator);
    // A table over text parses the numbers of the fields named, the others
    // only if something reads them.
    if (!Options.AllFields && !Options.Fields.empty())
      stats.SetKeptTextFields(Options.Fields);
    else if (!Options.AllFields && !field.empty())
      stats.SetKeptTextFields({field});
    Configure(stats, Options);
    stats.SetTimeout(Options.Timeout);
    stats.Open();
    // Every field is checked when it is summarised.
    if (CheckField && !Options.AllFields) stats.SetStatFieldName(ChooseField(stats, field));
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

std::vector<std::string> TDataSource::ChosenFields(const TOptions& Options) const {
  return Visit([&](auto& stats) {
    std::vector<std::string> fields;
    if (Options.AllFields) {
      // The editor offers the dataset's numeric fields, by the same test.
      for (const std::string& name : stats.GetNumericFields()) fields.push_back(name);
      if (fields.empty()) throw Exception("the data has no numeric field to analyse");
      return fields;
    }
    if (Options.Fields.empty()) return std::vector<std::string>{stats.StatFieldName()};
    for (const std::string& name : Options.Fields) {
      stats.FieldByName(name); // the package's "Field 'x' not found"
      fields.push_back(name);
    }
    return fields;
  });
}

TDataSet& TDataSource::DataSet() const {
  if (FTable) return *FTable;
  return *FQuery;
}

} // namespace kes::app
