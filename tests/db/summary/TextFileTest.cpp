// The statistics components over delimited text: the very figures of a
// database holding the same values, for a table over the file (its typed
// columns, past the memory bound in a file) and for a query over it.

#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/db/Fields.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <random>

namespace {

// Opens the dataset last, so a caller sets the table name or the SQL before calling; the class
// counts are read back through the wide getter.
template <class TStats> void Prepare(TStats& Stats, const std::string& Db) {
  Stats.SetDatabaseName(Db);
  Stats.SetStatFieldName("amount");
  Stats.SetShowCalcProgress(kes::TBoolPlus::Never);
  Stats.SetWideCounts(true);
  Stats.Open();
}

// Compares with exact equality rather than a tolerance: both sources have to yield the same
// doubles, down to the last bit of the higher moments.
template <class A, class B> void ExpectSameFigures(A& Csv, B& Direct) {
  EXPECT_EQ(Csv.GetdsDataCount(), Direct.GetdsDataCount());
  EXPECT_EQ(Csv.GetdsTotal(), Direct.GetdsTotal());
  EXPECT_EQ(Csv.GetdsMean(), Direct.GetdsMean());
  EXPECT_EQ(Csv.dsMinimum, Direct.dsMinimum);
  EXPECT_EQ(Csv.dsMaximum, Direct.dsMaximum);
  EXPECT_EQ(Csv.GetdsVariance(), Direct.GetdsVariance());
  EXPECT_EQ(Csv.GetdsSkew(), Direct.GetdsSkew());
  EXPECT_EQ(Csv.GetdsKurtosis(), Direct.GetdsKurtosis());
  EXPECT_EQ(Csv.GetdsMedian(), Direct.GetdsMedian());
  EXPECT_EQ(Csv.GetdsMode(), Direct.GetdsMode());
  for (kes::Word k = 1; k <= Direct.FreqClasses(); ++k)
    EXPECT_EQ(Csv.GetdsClassCountWide(k), Direct.GetdsClassCountWide(k)) << k;
}

TEST(TextFileComponents, SameFiguresAsADatabaseOfTheValues) {
  const std::size_t oldMemory = kes::TDataSet::KeptRowsMemory();
  // One MiB is too little for the rows: the id and amount values alone, at eight bytes each, would
  // take 1.92 MB for 120000 rows.
  kes::TDataSet::SetKeptRowsMemory(1 << 20);
  // The fixed seed gives the same values at every run.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  kes::test::TTempDir dir;
  const std::string csv = dir.File("orders.csv");
  std::vector<std::optional<double>> amounts;
  {
    std::ofstream out(csv, std::ios::binary);
    out << "id,amount,note\r\n";
    for (int i = 1; i <= 120000; ++i) {
      char cell[40] = "";
      // Starts as null; a row that takes neither branch below keeps it and writes an empty cell.
      amounts.emplace_back();
      // Tested before the 17 rule, so a multiple of both is a value: row 119 gives 119 - 500 =
      // -381, while row 17 is null.
      if (i % 7 == 0) {
        // Integer cells of a REAL column read as its doubles.
        amounts.back() = static_cast<double>(i % 1000 - 500);
        std::snprintf(cell, sizeof cell, "%d", i % 1000 - 500);
      } else if (i % 17 != 0) {
        // Every third row shrinks by 1e-9, which mixes magnitudes so that a difference in
        // summation shows in the figures.
        amounts.back() = value(random) * (i % 3 == 0 ? 1e-9 : 1.0);
        // Seventeen significant digits bring a double back exactly, so the text and the database
        // hold the same value.
        std::snprintf(cell, sizeof cell, "%.17g", *amounts.back());
      }
      // The note holds a comma and therefore needs its quotes.
      out << i << "," << cell << ",\"n, " << i % 5 << "\"\r\n";
    }
  }
  const std::string reference = dir.File("reference.db");
  {
    kes::test::TSqliteBuilder b(reference);
    b.Exec("CREATE TABLE orders (id INTEGER, amount REAL, note TEXT)");
    b.Insert("orders", 3, amounts.size(), [&](std::size_t row, kes::test::TSqlRow& r) {
      // Rows count from zero here but from one in the text, hence the + 1 for the id and the note.
      r[0] = static_cast<long long>(row + 1);
      if (amounts[row])
        r[1] = *amounts[row];
      else
        r[1] = std::monostate{};
      r[2] = "n, " + std::to_string((row + 1) % 5);
    });
  }
  kes::TKestrelTable direct(nullptr);
  direct.SetTableName("orders");
  Prepare(direct, reference);

  kes::TKestrelTable table(nullptr);
  Prepare(table, csv);
  EXPECT_NE(dynamic_cast<kes::TIntegerField*>(&table.FieldByName("id")), nullptr);
  EXPECT_NE(dynamic_cast<kes::TFloatField*>(&table.FieldByName("amount")), nullptr);
  EXPECT_NE(dynamic_cast<kes::TStringField*>(&table.FieldByName("note")), nullptr);
  // 120000 - 7058 + 1008 = 113950: the multiples of 17 are null, except those of 119, which hold
  // integers.
  EXPECT_EQ(table.GetdsDataCount(), 120000 - 120000 / 17 + 120000 / (7 * 17));
  ExpectSameFigures(table, direct);
  EXPECT_LE(table.KeptRowsInMemory(), std::size_t{1} << 20);

  kes::TKestrelQuery query(nullptr);
  // Notes end in 0 to 4, so the filter drops no row and the figures must match the whole table's.
  query.SQL().Add("SELECT * FROM orders WHERE note <> 'n, 9'");
  Prepare(query, csv);
  ExpectSameFigures(query, direct);
  kes::TDataSet::SetKeptRowsMemory(oldMemory);
}

} // namespace
