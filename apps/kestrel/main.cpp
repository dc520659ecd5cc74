// kestrel: summarises one numeric field of an SQLite database with the
// package's statistics components and prints the summary.
//
//   kestrel                                  the bundled sample database
//   kestrel --db FILE --table NAME --field NAME
//   kestrel --db FILE --sql TEXT --field NAME

#include "components/KesQuery.h"
#include "components/KesTable.h"
#include "package/KesPackage.h"
#include "platform/rtl/Format.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

struct TOptions {
  std::string Database;
  std::string Table;
  std::string Sql;
  std::string Field;
};

const char* const kUsage =
    "usage: kestrel [--db FILE (--table NAME | --sql TEXT) --field NAME]\n"
    "With no arguments, summarises the field 'amount' of the bundled sample database.\n";

// The sample database is built next to the executable.
std::string SampleDatabase() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto dir = ec ? std::filesystem::current_path() : exe.parent_path();
  return (dir / "kestrel-sample.db").string();
}

bool ParseArguments(int argc, char** argv, TOptions& Options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    std::string* target = arg == "--db"      ? &Options.Database
                          : arg == "--table" ? &Options.Table
                          : arg == "--sql"   ? &Options.Sql
                          : arg == "--field" ? &Options.Field
                                             : nullptr;
    if (!target || i + 1 >= argc) return false;
    *target = argv[++i];
  }
  if (argc == 1) {
    Options.Database = SampleDatabase();
    Options.Sql = "SELECT * FROM readings";
    Options.Field = "amount";
    return true;
  }
  return !Options.Database.empty() && !Options.Field.empty() &&
         (Options.Table.empty() != Options.Sql.empty());
}

std::string F(const std::string& Pattern, double Value) { return kes::FormatFloat(Pattern, Value); }

// The labels of the summary window, in its order.
template <class TStats> void PrintSummary(TStats& Stats, const std::string& Heading) {
  Stats.Summarize();
  std::cout << Heading << "\n"
            << "Field Analyzed: " << Stats.StatFieldName() << "\n"
            << "Record Count: " << Stats.GetdsDataCount() << "\n"
            << "Mean: " << F("#.000", Stats.GetdsMean()) << "\n"
            << "Minimum: " << F("#.000", Stats.dsMinimum) << "\n"
            << "Maximum: " << F("#.000", Stats.dsMaximum) << "\n"
            << "Mode: " << F("#.000", Stats.GetdsMode()) << "\n"
            << "Median: " << F("#.000", Stats.GetdsMedian()) << "\n"
            << "Total: " << F("#.000", Stats.GetdsTotal()) << "\n"
            << "Coeff of Variation: " << F("#.000", Stats.GetdsCoeffVariation()) << "\n"
            << F("Range: #.000", Stats.GetdsRange()) << "\n"
            << F("Variance: #.000", Stats.GetdsVariance()) << "\n"
            << F("Standard Deviation: #.000", Stats.GetdsStdDev()) << "\n"
            << F("Skewness: #.000", Stats.GetdsSkew()) << " " << Stats.GetdsSkewSign() << "\n"
            << F("Kurtosis: #.000", Stats.GetdsKurtosis()) << "\n";
}

int Run(const TOptions& Options) {
  if (!Options.Table.empty()) {
    kes::TKestrelTable table(nullptr);
    table.SetDatabaseName(Options.Database);
    table.SetTableName(Options.Table);
    table.SetStatFieldName(Options.Field);
    table.Open();
    PrintSummary(table, "Table: " + table.TableName());
  } else {
    kes::TKestrelQuery query(nullptr);
    query.SetDatabaseName(Options.Database);
    query.SQL().SetText(Options.Sql);
    query.SetStatFieldName(Options.Field);
    query.Open();
    PrintSummary(query, "Dataset Query: " + query.SQL()[0]);
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    return Run(options);
  } catch (const kes::Exception& e) {
    std::cerr << "kestrel: " << e.Message() << "\n";
    return 1;
  }
}
