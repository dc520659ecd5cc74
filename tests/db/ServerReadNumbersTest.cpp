// The read of several numeric fields many records at a time over a server:
// a number the row brings is read in a row, any other value (a text, a
// money) is left to its field.

#include "tests/db/ReadNumbersCheck.h"
#include "tests/support/PostgresFixture.h"
#include <kestrel/platform/db/DB.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kes::test {
namespace {

TEST(ServerReadNumbers, AsTheFields) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE t (a float8, b int4, c numeric, d text, e money)");
  db.Exec("INSERT INTO t SELECT CASE WHEN g % 5 = 0 THEN NULL ELSE g * 0.5 END, g, g / 4.0,"
          " CASE WHEN g % 3 = 0 THEN 'x' ELSE g::text END, g FROM generate_series(1, 40) g");
  for (const char* columns : {"a, b, c", "a, d, b", "e, a"}) {
    SCOPED_TRACE(columns);
    TQuery query(nullptr);
    query.SetDatabaseName(uri);
    query.SQL().SetText(std::string("SELECT ") + columns + " FROM t ORDER BY b");
    query.Open();
    std::vector<const TField*> fields;
    for (int i = 0; i < query.FieldCount(); ++i) fields.push_back(&query.Fields(i));
    ExpectReadsAsTheFields(query, fields);
  }
}

} // namespace
} // namespace kes::test
