// The read of several numeric fields many records at a time: on every
// source it gives what the fields give record by record, stops before a
// record that only the fields can read, and lands where as many Next calls
// would.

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

// One field's values in record order: a number's bits, "null", or what the
// field says of a value that is not one.
using TSeen = std::vector<std::string>;

std::string Seen(const TField& F) {
  if (F.IsNull()) return "null";
  try {
    return std::to_string(std::bit_cast<std::uint64_t>(F.AsFloat()));
  } catch (const Exception& e) {
    return e.Message();
  }
}

bool OnlyTheFieldsRead(const TField& F) {
  const TField::TValueClass c = F.ValueClass();
  return c == TField::TValueClass::Text || c == TField::TValueClass::Blob;
}

// Each field's values, record by record through the fields.
std::vector<TSeen> ByFields(TDataSet& Data, const std::vector<const TField*>& Fields) {
  std::vector<TSeen> out(Fields.size());
  for (Data.First(); !Data.Eof(); Data.Next())
    for (std::size_t i = 0; i < Fields.size(); ++i) out[i].push_back(Seen(*Fields[i]));
  return out;
}

// The same through ReadNumbers, Max records at a time, the records it
// leaves read through the fields; nulls are those it does not write.
std::vector<TSeen> ByRows(TDataSet& Data, const std::vector<const TField*>& Fields, std::size_t Max,
                          std::uint64_t& Steps) {
  const std::size_t n = Fields.size();
  std::vector<TSeen> out(n);
  std::vector<std::vector<double>> room(n, std::vector<double>(Max + 1, -7));
  std::vector<double*> into(n);
  std::vector<std::size_t> written(n);
  const std::uint64_t before = Data.StepCount();
  Data.First();
  while (!Data.Eof()) {
    for (std::size_t i = 0; i < n; ++i) {
      into[i] = room[i].data() + 1; // after one value already there
      written[i] = 0;
    }
    const std::size_t read = Data.ReadNumbers(Fields.data(), n, Max, into.data(), written.data());
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_LE(written[i], read);
      for (std::size_t k = 0; k < written[i]; ++k)
        out[i].push_back(std::to_string(std::bit_cast<std::uint64_t>(into[i][k])));
      // A null is a record that wrote nothing: only their count shows.
      out[i].insert(out[i].end(), read - written[i], "null");
    }
    if (read == Max || Data.Eof()) continue;
    // It stopped before a record that only the fields can read.
    bool any = false;
    for (const TField* f : Fields) any = any || OnlyTheFieldsRead(*f);
    EXPECT_TRUE(any) << "stopped early at a record of numbers";
    for (std::size_t i = 0; i < n; ++i) out[i].push_back(Seen(*Fields[i]));
    Data.Next();
  }
  Steps = Data.StepCount() - before;
  return out;
}

// The fields' values with the nulls left out (ByRows cannot place them),
// and the count of those.
TSeen Numbers(const TSeen& Values) {
  TSeen out;
  for (const std::string& v : Values)
    if (v != "null") out.push_back(v);
  return out;
}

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
    const std::vector<TSeen> expected = ByFields(data, fields);
    for (std::size_t max : {1u, 2u, 3u, 100u}) {
      SCOPED_TRACE("at most " + std::to_string(max));
      std::uint64_t steps = 0;
      const std::vector<TSeen> got = ByRows(data, fields, max, steps);
      EXPECT_EQ(steps, expected[0].size()); // one step per record, as Next
      EXPECT_EQ(data.WalkedRecords(), static_cast<long long>(expected[0].size()));
      for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE("field " + std::to_string(i));
        EXPECT_EQ(got[i].size(), expected[i].size()); // so the nulls are as many
        EXPECT_EQ(Numbers(got[i]), Numbers(expected[i]));
      }
    }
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
