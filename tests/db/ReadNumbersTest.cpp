// The read of several numeric fields many records at a time: on every
// source it gives what the fields give record by record, stops before a
// record that only the fields can read, and lands where as many Next calls
// would.

#include "tests/db/ReadNumbersCheck.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kes::test {
namespace {

// Every kind of value in three columns, with a text and a blob in the
// middle, -0.0 and an integer past 2^53.
const char* const kRows = "(1.5, 1, NULL), (NULL, 2, 2.5), (-0.0, NULL, 3), (4.5, 4, 'x'), "
                          "(5.5, 9007199254740993, 5.0), (6.5, 6, X'01'), (7.5, 'y', 7), "
                          "(8.5, 8, ' 9.25 ')";

TEST(ReadNumbers, AsTheFieldsOnEverySource) {
  TTempDir dir;
  const std::string db = dir.File("t.db");
  {
    TSqliteBuilder b(db);
    b.Exec(std::string("CREATE TABLE t (a REAL, b INTEGER, c); INSERT INTO t VALUES ") + kRows);
  }
  const std::string csv = dir.File("t.csv");
  {
    std::ofstream out(csv, std::ios::binary);
    out << "a,b,c\n1.5,1,\n,2,2.5\n-0.0,,3\n4.5,4,x\n5.5,9007199254740993,5.0\n6.5,6,7\n";
  }
  struct Case {
    const char* Name;
    std::string Path;
    const char* Table; // or the query's text
    bool Query;
  } cases[] = {
      {"table", db, "t", false},
      {"query whose rows repeat", db, "SELECT c, a, b FROM t", true},
      {"query whose rows are kept", db, "SELECT * FROM t WHERE abs(1) = 1", true},
      {"delimited text", csv, "t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTable table(nullptr);
    TQuery query(nullptr);
    TDBDataSet& data = c.Query ? static_cast<TDBDataSet&>(query) : table;
    data.SetDatabaseName(c.Path);
    if (c.Query)
      query.SQL().Add(c.Table);
    else
      table.SetTableName(c.Table);
    data.Open();
    // A field twice, and in another order than the columns'.
    const std::vector<const TField*> fields = {&data.FieldByName("c"), &data.FieldByName("a"),
                                               &data.FieldByName("b"), &data.FieldByName("a")};
    ExpectReadsAsTheFields(data, fields);
  }
}

TEST(ReadNumbers, NothingOnAOneFieldWalkOrAtTheEnd) {
  TTempDir dir;
  const std::string db = dir.File("t.db");
  {
    TSqliteBuilder b(db);
    b.Exec(std::string("CREATE TABLE t (a REAL, b INTEGER, c); INSERT INTO t VALUES ") + kRows);
  }
  TTable t(nullptr);
  t.SetDatabaseName(db);
  t.SetTableName("t");
  t.Open();
  const TField* a = &t.FieldByName("a");
  double room[8];
  double* into = room;
  std::size_t written = 0;
  t.FirstReading(*a);
  EXPECT_EQ(t.ReadNumbers(&a, 1, 8, &into, &written), 0u);
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(t.Eof());
  t.First();
  EXPECT_EQ(t.ReadNumbers(&a, 1, 8, &into, &written), 8u);
  EXPECT_EQ(written, 7u);
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.ReadNumbers(&a, 1, 8, &into, &written), 0u);
  t.Close();
  try {
    t.ReadNumbers(&a, 1, 8, &into, &written);
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on a closed dataset");
  }
}

} // namespace
} // namespace kes::test
