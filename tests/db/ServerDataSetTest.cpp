// Datasets over a PostgreSQL server of the tests' own.

#include "tests/db/Passes.h"
#include "tests/support/Messages.h"
#include "tests/support/PostgresFixture.h"
#include "tests/support/Run.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kes {
namespace {

using test::ExpectThrowMessage;
using test::MessageOf;
using test::OpenTable;
using test::ReadPass;
using test::Record;
using test::TPgBuilder;
using test::TPgServer;

void OpenQuery(TQuery& query, const std::string& uri, const std::string& sql) {
  query.SetDatabaseName(uri);
  query.SQL().SetText(sql);
  query.Open();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each column type gives its field class, and its values read as numbers
// and as text the way the server stores them.
TEST(ServerFields, ClassesAndValuesByColumnType) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE types (i2 int2, i4 int4, i8 int8, f4 float4, f8 float8, m money, n numeric,"
          " b bool, d date, t time, tz timetz, ts timestamp, tstz timestamptz, by bytea, tx text,"
          " vc varchar(10), ch char(3), ser serial, idn int4 GENERATED ALWAYS AS IDENTITY,"
          " big bigserial, fromseq int4 DEFAULT 0)");
  db.Exec(
      "INSERT INTO types (i2, i4, i8, f4, f8, m, n, b, d, t, tz, ts, tstz, by, tx, vc, ch) VALUES"
      " (-7, 2147483647, 9007199254740993, 0.1, 0.1, 1234.5, 12345678901234567890.5, true,"
      "  '2024-02-29', '13:45:00', '13:45:00+02', '2024-02-29 13:45:00', '2024-02-29 13:45:00+00',"
      "  '\\x00ff41', ' 42.5 ', 'abc', 'ab')");

  struct TCase {
    const char* Name;
    TFieldType Type;
    std::optional<double> Float; // nullopt: AsFloat raises EConvertError
    std::string Text; // "*": not compared
  };
  const std::vector<TCase> cases = {
      {"i2", TFieldType::ftSmallint, -7, "-7"},
      {"i4", TFieldType::ftInteger, 2147483647, "2147483647"},
      {"i8", TFieldType::ftLargeint, 9007199254740992.0, "9007199254740993"},
      {"f4", TFieldType::ftFloat, static_cast<double>(0.1f), "0.1"},
      {"f8", TFieldType::ftFloat, 0.1, "0.1"},
      {"m", TFieldType::ftCurrency, 1234.5, "$1,234.50"},
      {"n", TFieldType::ftBCD, 12345678901234567890.5, "12345678901234567890.5"},
      {"b", TFieldType::ftBoolean, 1, "t"},
      {"d", TFieldType::ftDate, std::nullopt, "2024-02-29"},
      {"t", TFieldType::ftTime, std::nullopt, "13:45:00"},
      {"tz", TFieldType::ftTime, std::nullopt, "13:45:00+02"},
      {"ts", TFieldType::ftDateTime, std::nullopt, "2024-02-29 13:45:00"},
      {"tstz", TFieldType::ftDateTime, std::nullopt, "*"},
      {"by", TFieldType::ftBlob, std::nullopt,
       std::string("\0\xff"
                   "A",
                   3)},
      {"tx", TFieldType::ftString, 42.5, " 42.5 "},
      {"vc", TFieldType::ftString, std::nullopt, "abc"},
      {"ch", TFieldType::ftString, std::nullopt, "ab "},
      {"ser", TFieldType::ftAutoInc, 1, "1"},
      {"idn", TFieldType::ftAutoInc, 1, "1"},
      {"big", TFieldType::ftLargeint, 1, "1"},
      {"fromseq", TFieldType::ftInteger, 0, "0"},
  };
  TTable table(nullptr);
  OpenTable(table, uri, "types");
  ASSERT_EQ(table.FieldCount(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    TField& field = table.Fields(static_cast<int>(i));
    EXPECT_EQ(field.FieldName(), c.Name);
    EXPECT_EQ(field.DataType(), c.Type);
    EXPECT_FALSE(field.IsNull());
    if (c.Float) {
      EXPECT_TRUE(SameBits(field.AsFloat(), *c.Float)) << field.AsFloat();
    } else {
      const std::string shown =
          c.Type == TFieldType::ftBlob ? "Binary value" : "'" + field.AsString() + "'";
      ExpectThrowMessage<EConvertError>([&] { (void)field.AsFloat(); },
                                        shown + " is not a valid floating point value (field '" +
                                            c.Name + "')");
    }
    if (c.Text != "*") {
      EXPECT_EQ(field.AsString(), c.Text);
    }
  }
  // The numeric classes are the ones the statistics offer.
  EXPECT_NE(dynamic_cast<TNumericField*>(&table.FieldByName("m")), nullptr);
  EXPECT_NE(dynamic_cast<TNumericField*>(&table.FieldByName("n")), nullptr);

  // Through a query, a table's column keeps its class; an expression takes
  // the class of its type.
  TQuery query(nullptr);
  OpenQuery(query, uri, "SELECT ser, i4 - 1 AS e, f4 * 2 AS g FROM types");
  EXPECT_EQ(query.FieldByName("ser").DataType(), TFieldType::ftAutoInc);
  EXPECT_EQ(query.FieldByName("e").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(query.FieldByName("g").DataType(), TFieldType::ftFloat);
}

// The values a double cannot show plainly: infinities, NaN, numerics out of
// its range, the float4 the server stores, money below zero.
TEST(ServerFields, ExtremeValues) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* Expr;
    double Value;
  } cases[] = {
      {"'Infinity'::float8", inf},
      {"'-Infinity'::float8", -inf},
      {"'Infinity'::numeric", inf},
      {"('1' || repeat('0', 400))::numeric", inf},
      {"('-1' || repeat('0', 400))::numeric", -inf},
      {"('-0.' || repeat('0', 400) || '1')::numeric", -0.0},
      {"0.1::numeric", 0.1},
      {"1e-45::float4", static_cast<double>(1e-45f)},
      {"'4.9e-324'::float8", 4.9e-324},
      {"'1.7976931348623157e308'::float8", 1.7976931348623157e308},
      {"(-1234567.89)::money", -1234567.89},
      {"false", 0},
      {"(-9223372036854775807 - 1)::int8", -9223372036854775808.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expr);
    TQuery query(nullptr);
    OpenQuery(query, uri, std::string("SELECT ") + c.Expr + " AS v");
    EXPECT_TRUE(SameBits(query.FieldByName("v").AsFloat(), c.Value))
        << query.FieldByName("v").AsFloat();
  }
  TQuery nan(nullptr);
  OpenQuery(nan, uri, "SELECT 'NaN'::float8 AS a, 'NaN'::numeric AS b");
  EXPECT_TRUE(std::isnan(nan.FieldByName("a").AsFloat()));
  EXPECT_TRUE(std::isnan(nan.FieldByName("b").AsFloat()));
}

// A pass visits every record in order over several fetches, nulls
// included; First starts over from a stopped pass; RecordCount is one
// count.
TEST(ServerNavigation, PassesAcrossBatchesWithNulls) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  std::vector<std::optional<double>> values;
  std::vector<Record> expected;
  for (int i = 0; i < 25'003; ++i) { // three fetches, the last one short
    if (i % 7 == 3) {
      values.push_back(std::nullopt);
      expected.push_back({true, 0});
    } else {
      values.push_back(i * 0.25 - 100);
      expected.push_back({false, i * 0.25 - 100});
    }
  }
  test::MakeValuesTable(uri, "sales", "amount float8", values);
  TTable table(nullptr);
  OpenTable(table, uri, "sales");
  TField& amount = table.FieldByName("amount");
  EXPECT_EQ(table.StepCount(), 0u);
  EXPECT_EQ(amount.AsFloat(), -100);

  EXPECT_EQ(ReadPass(table, "amount"), expected);
  EXPECT_EQ(table.StepCount(), 25'003u);
  EXPECT_EQ(table.RecordCount(), 25'003);
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(amount.IsNull());
  EXPECT_EQ(amount.AsFloat(), 0);
  EXPECT_EQ(amount.AsString(), "");
  table.Next();
  EXPECT_TRUE(table.Eof());

  // Stopped in the second fetch, the next pass reads from the top.
  table.First();
  for (int i = 0; i < 12'000; ++i) table.Next();
  EXPECT_EQ(amount.AsFloat(), 12'000 * 0.25 - 100);
  EXPECT_EQ(ReadPass(table, "amount"), expected);

  // An empty result is at its end at once; its fields keep their classes.
  TQuery none(nullptr);
  OpenQuery(none, uri, "SELECT amount FROM sales WHERE amount > 1e9");
  EXPECT_TRUE(none.Eof());
  EXPECT_EQ(none.RecordCount(), 0);
  EXPECT_EQ(none.FieldByName("amount").DataType(), TFieldType::ftFloat);
  EXPECT_TRUE(ReadPass(none, "amount").empty());

  // Counting a query that cannot be a subquery (a trailing comment after
  // its semicolon), and one read whole (not through a cursor).
  TQuery commented(nullptr);
  OpenQuery(commented, uri, "SELECT amount FROM sales WHERE amount < 0; -- the losses");
  int losses = 0;
  for (const auto& v : values) losses += v && *v < 0;
  EXPECT_EQ(commented.RecordCount(), losses);
  TQuery shown(nullptr);
  OpenQuery(shown, uri, "SHOW DateStyle");
  EXPECT_EQ(shown.Fields(0).AsString(), "ISO, YMD");
  EXPECT_EQ(shown.RecordCount(), 1);
}

// The passes of one open dataset read one state of the data, whatever
// another connection commits meanwhile; the next open sees the change.
TEST(ServerNavigation, PassesOfOneOpenSeeOneState) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  test::MakeValuesTable(uri, "sales", "amount float8", {1, 2, 3});
  TTable table(nullptr);
  OpenTable(table, uri, "sales");
  const std::vector<Record> before = {{false, 1}, {false, 2}, {false, 3}};
  EXPECT_EQ(ReadPass(table, "amount"), before);

  TPgBuilder writer(uri);
  writer.Exec("INSERT INTO sales VALUES (100); UPDATE sales SET amount = -1 WHERE amount = 1");
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(ReadPass(table, "amount"), before);

  table.Close();
  table.Open();
  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(ReadPass(table, "amount").size(), 4u);
}

// Names are identifiers quoted by libpq: a quote in a name, a schema, and
// text that would be SQL if pasted.
TEST(ServerNames, QuotedAndSchemaQualified) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE \"it's \"\"odd\"\"\" (amount float8); INSERT INTO \"it's \"\"odd\"\"\" "
          "VALUES (5)");
  db.Exec("CREATE SCHEMA \"Q 2\"; CREATE TABLE \"Q 2\".\"Sales\" (amount float8);"
          " INSERT INTO \"Q 2\".\"Sales\" VALUES (7), (8)");
  db.Exec("CREATE TABLE victim (x int4)");

  TTable odd(nullptr);
  OpenTable(odd, uri, "it's \"odd\"");
  EXPECT_EQ(ReadPass(odd, "amount"), (std::vector<Record>{{false, 5}}));

  TTable qualified(nullptr);
  OpenTable(qualified, uri, "Q 2.Sales");
  EXPECT_EQ(qualified.RecordCount(), 2);
  EXPECT_EQ(ReadPass(qualified, "amount"), (std::vector<Record>{{false, 7}, {false, 8}}));

  const std::string shown = DisplayDatabaseName(uri);
  for (const std::string name :
       {"victim; DROP TABLE victim", "x\" ; DROP TABLE victim; --", "sales"}) {
    SCOPED_TRACE(name);
    TTable table(nullptr);
    table.SetDatabaseName(uri);
    table.SetTableName(name);
    const std::string message = MessageOf<EDatabaseError>([&] { table.Open(); });
    EXPECT_EQ(
        message.rfind("Table '" + name + "' not found in database '" + shown + "': relation ", 0),
        0u)
        << message;
    EXPECT_FALSE(table.Active());
  }
  TTable noSchema(nullptr);
  noSchema.SetDatabaseName(uri);
  noSchema.SetTableName("nowhere.sales");
  ExpectThrowMessage<EDatabaseError>([&] { noSchema.Open(); },
                                     "Table 'nowhere.sales' not found in database '" + shown +
                                         "': relation \"nowhere.sales\" does not exist");
  EXPECT_EQ(db.Value("SELECT count(*) FROM victim"), "0");
}

// Nothing a query runs can write: the server refuses, with its own words,
// and a statement without a result is refused before it runs.
TEST(ServerQueries, WritingAndFaultyStatementsFail) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE t (x int4); INSERT INTO t VALUES (1), (2); CREATE SEQUENCE s;"
          " CREATE FUNCTION wipe() RETURNS int4 LANGUAGE sql AS 'DELETE FROM t RETURNING 1'");
  const struct {
    const char* Sql;
    const char* Message;
  } cases[] = {
      {"INSERT INTO t VALUES (3) RETURNING x",
       "SQL error: cannot execute INSERT in a read-only transaction"},
      {"WITH gone AS (DELETE FROM t RETURNING x) SELECT * FROM gone",
       "SQL error: cannot execute SELECT in a read-only transaction"},
      {"SELECT wipe()", "SQL error: cannot execute DELETE in a read-only transaction"},
      {"SELECT nextval('s')", "SQL error: cannot execute nextval() in a read-only transaction"},
      {"SELECT * INTO copy FROM t", "SQL statement returns no result set"},
      {"DELETE FROM t", "SQL statement returns no result set"},
      {"SET default_transaction_read_only = off", "SQL statement returns no result set"},
      {"SELECT 1; DELETE FROM t", "SQL text holds more than one statement"},
      {"SELECT nothere FROM t", "SQL error: column \"nothere\" does not exist"},
      {"SELECT FROM WHERE", "SQL error: syntax error at or near \"WHERE\""},
      {"SELECT 1 / (x - 1) FROM t", "SQL error: division by zero"},
      {"  \n ", "SQL text is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQuery query(nullptr);
    query.SetDatabaseName(uri);
    query.SQL().SetText(c.Sql);
    ExpectThrowMessage<EDatabaseError>([&] { query.Open(); }, c.Message);
    EXPECT_FALSE(query.Active());
  }
  // Nor when the URI asks for a session that may write.
  TQuery writable(nullptr);
  writable.SetDatabaseName(uri + "&options=-c%20default_transaction_read_only%3Doff");
  writable.SQL().SetText("INSERT INTO t VALUES (3) RETURNING x");
  ExpectThrowMessage<EDatabaseError>([&] { writable.Open(); },
                                     "SQL error: cannot execute INSERT in a read-only transaction");
  EXPECT_EQ(db.Value("SELECT string_agg(x::text, ',' ORDER BY x) FROM t"), "1,2");
  EXPECT_EQ(db.Value("SELECT count(*) FROM pg_class WHERE relname = 'copy'"), "0");

  // A failure inside a pass ends it; the next pass starts afresh.
  db.Exec("INSERT INTO t SELECT g FROM generate_series(3, 30000) g; INSERT INTO t VALUES (0)");
  TQuery late(nullptr);
  OpenQuery(late, uri, "SELECT 1.0 / x AS r FROM t");
  ExpectThrowMessage<EDatabaseError>(
      [&] {
        while (!late.Eof()) late.Next();
      },
      "SQL error: division by zero");
  EXPECT_TRUE(late.Eof());
  EXPECT_EQ(late.FieldByName("r").AsFloat(), 0);
  // ... still in the state of the data that the open took.
  db.Exec("INSERT INTO t SELECT g FROM generate_series(1, 5) g");
  EXPECT_EQ(late.RecordCount(), 30'001);
  late.First();
  EXPECT_EQ(late.FieldByName("r").AsFloat(), 1);
}

// The forms a reading statement takes, with comments and semicolons
// around it; each is read through the cursor and counted.
TEST(ServerQueries, FormsOfAReadingStatement) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  test::MakeValuesTable(uri, "t", "v float8", {1, 2, std::nullopt, 4});
  const struct {
    const char* Sql;
    std::vector<Record> Rows;
  } cases[] = {
      {"SELECT v FROM t;", {{false, 1}, {false, 2}, {true, 0}, {false, 4}}},
      {"-- the table\nSELECT v FROM t WHERE v > 1 -- the big ones", {{false, 2}, {false, 4}}},
      {"/* first */ SELECT v FROM t ORDER BY v DESC NULLS LAST LIMIT 2 ;; ",
       {{false, 4}, {false, 2}}},
      {"VALUES (1.5::float8), (NULL)", {{false, 1.5}, {true, 0}}},
      {"TABLE t", {{false, 1}, {false, 2}, {true, 0}, {false, 4}}},
      {"WITH w AS (SELECT v * 2 AS v FROM t) SELECT v FROM w WHERE v < 5",
       {{false, 2}, {false, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQuery query(nullptr);
    OpenQuery(query, uri, c.Sql);
    const std::string field = query.Fields(0).FieldName();
    EXPECT_EQ(ReadPass(query, field), c.Rows);
    EXPECT_EQ(query.RecordCount(), static_cast<int>(c.Rows.size()));
  }
}

// No message shows a password: not a wrong one in the URI (as written or
// percent-decoded), not one from PGPASSWORD, not one libpq cannot parse.
TEST(ServerErrors, PasswordsNeverShown) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  const std::string wrong = "Wr0ng%21pw"; // "Wr0ng!pw" decoded
  std::string withWrong = uri;
  withWrong.replace(withWrong.find(TPgServer::kPassword), std::strlen(TPgServer::kPassword), wrong);
  TTable table(nullptr);
  table.SetDatabaseName(withWrong);
  table.SetTableName("t");
  const std::string message = MessageOf<EDatabaseError>([&] { table.Open(); });
  EXPECT_EQ(message.rfind("Cannot open database '" + DisplayDatabaseName(withWrong) + "': ", 0), 0u)
      << message;
  EXPECT_NE(message.find("password authentication failed for user \"kes\""), std::string::npos)
      << message;
  EXPECT_NE(message.find("postgresql://kes:***@/"), std::string::npos) << message;
  EXPECT_EQ(message.find("Wr0ng"), std::string::npos) << message;

  // From the environment: libpq's message names no password either way.
  std::string bare = uri;
  bare.replace(bare.find(":" + std::string(TPgServer::kPassword)),
               std::strlen(TPgServer::kPassword) + 1, "");
  setenv("PGPASSWORD", "Env-Secret", 1);
  table.SetDatabaseName(bare);
  const std::string fromEnv = MessageOf<EDatabaseError>([&] { table.Open(); });
  unsetenv("PGPASSWORD");
  EXPECT_NE(fromEnv.find("password authentication failed"), std::string::npos) << fromEnv;
  EXPECT_EQ(fromEnv.find("Env-Secret"), std::string::npos) << fromEnv;

  // libpq repeats a badly encoded token in its message.
  table.SetDatabaseName("postgresql://kes:se%zzcret@/db?host=/nowhere");
  const std::string malformed = MessageOf<EDatabaseError>([&] { table.Open(); });
  EXPECT_EQ(malformed,
            "Cannot open database 'postgresql://kes:***@/db?host=/nowhere': "
            "invalid percent-encoded token: \"***\"");
}

TEST(ServerErrors, DisplayNamesHidePasswords) {
  const struct {
    const char* Name;
    const char* Shown;
  } cases[] = {
      {"postgresql://kes:pw@host:5432/db", "postgresql://kes:***@host:5432/db"},
      {"postgres://kes@host/db?password=pw&sslmode=require",
       "postgres://kes@host/db?password=***&sslmode=require"},
      {"postgresql:///db?host=/tmp&pass%77ord=pw", "postgresql:///db?host=/tmp&pass%77ord=***"},
      {"postgresql://u:p%40ss@h1,h2/db", "postgresql://u:***@h1,h2/db"},
      {"postgresql://host/db", "postgresql://host/db"},
      {"postgresql://kes:@host/db", "postgresql://kes:@host/db"},
      {"/data/kes:pw@x.db", "/data/kes:pw@x.db"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayDatabaseName(c.Name), c.Shown) << c.Name;
}

// A server that goes away: the pass ends with the error and nothing hangs;
// a server that is not there fails the open.
TEST(ServerErrors, ServerStoppedDuringAPass) {
  KES_SERVER_OR_SKIP(shared);
  TPgServer server; // its own, to stop
  const std::string uri = server.NewDatabase();
  std::vector<std::optional<double>> values(30'000, 1.0);
  test::MakeValuesTable(uri, "sales", "amount float8", values);
  TTable table(nullptr);
  OpenTable(table, uri, "sales");
  for (int i = 0; i < 100; ++i) table.Next();
  server.Stop();
  const std::string message = MessageOf<EDatabaseError>([&] {
    while (!table.Eof()) table.Next();
  });
  EXPECT_EQ(message.rfind("Cannot read database '" + DisplayDatabaseName(uri) + "': ", 0), 0u)
      << message;
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.FieldByName("amount").IsNull());
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { table.First(); }).rfind("Cannot read database '", 0),
            0u);

  TTable again(nullptr);
  again.SetDatabaseName(uri);
  again.SetTableName("sales");
  const std::string refused = MessageOf<EDatabaseError>([&] { again.Open(); });
  EXPECT_EQ(refused.rfind("Cannot open database '" + DisplayDatabaseName(uri) +
                              "': connection to server on socket",
                          0),
            0u)
      << refused;
}

// A summary whose server goes away leaves the component closed, with the
// error of the read raised.
TEST(ServerErrors, ServerStoppedDuringASummaryClosesTheDataset) {
  KES_SERVER_OR_SKIP(shared);
  TPgServer server;
  const std::string uri = server.NewDatabase();
  std::vector<std::optional<double>> values(30'000, 2.0);
  test::MakeValuesTable(uri, "sales", "amount float8", values);
  TKestrelTable table(nullptr);
  table.SetDatabaseName(uri);
  table.SetTableName("sales");
  table.SetStatFieldName("amount");
  table.SetShowCalcProgress(TBoolPlus::Never);
  table.Open();
  server.Stop();
  const std::string message = MessageOf<EDatabaseError>([&] { table.Summarize(); });
  EXPECT_EQ(message.rfind("Cannot read database '" + DisplayDatabaseName(uri) + "': ", 0), 0u)
      << message;
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(table.ControlsDisabled());
}

// The statistics of the same values are the same, to the last bit, over
// SQLite and over the server.
TEST(ServerSummary, SameFiguresAsSqlite) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  std::vector<std::optional<double>> values;
  unsigned long long state = 99;
  for (int i = 0; i < 12'345; ++i) { // beyond the store of 10,000 values
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    if (i % 50 == 17)
      values.push_back(std::nullopt);
    else
      values.push_back(static_cast<double>(state >> 11) / 9007199254740992.0 * 2000.0 - 500.0);
  }
  test::MakeValuesTable(uri, "data", "amount float8", values);
  test::MakeValuesTable(uri, "decimals", "amount numeric", values);
  test::TTempDir dir;
  const std::string file = test::MakeValuesDatabase(dir, "v.db", "data", "amount REAL", values);

  TScriptedMessages messages;
  struct TFigures {
    std::vector<double> Values;
    int Count = 0;
  };
  const auto summarise = [](const std::string& database, const char* table = "data") {
    TKestrelTable t(nullptr);
    t.SetDatabaseName(database);
    t.SetTableName(table);
    t.SetStatFieldName("amount");
    t.SetShowCalcProgress(TBoolPlus::Never);
    t.Open();
    t.Summarize();
    TFigures f;
    f.Count = t.GetdsDataCount();
    f.Values = {t.GetdsMean(),
                t.dsMinimum,
                t.dsMaximum,
                t.GetdsMode(),
                t.GetdsMedian(),
                t.GetdsTotal(),
                t.GetdsCoeffVariation(),
                t.GetdsRange(),
                t.GetdsVariance(),
                t.GetdsStdDev(),
                t.GetdsSkew(),
                t.GetdsKurtosis(),
                t.GetdsMu3(),
                t.GetdsMu4()};
    for (int i = 1; i <= 10; ++i) f.Values.push_back(t.GetdsClassPercent(static_cast<Word>(i)));
    return f;
  };
  const TFigures onFile = summarise(file);
  // float8, and numeric holding the same decimals.
  for (const char* table : {"data", "decimals"}) {
    SCOPED_TRACE(table);
    const TFigures onServer = summarise(uri, table);
    EXPECT_EQ(onServer.Count, onFile.Count);
    ASSERT_EQ(onServer.Values.size(), onFile.Values.size());
    for (std::size_t i = 0; i < onFile.Values.size(); ++i)
      EXPECT_TRUE(SameBits(onServer.Values[i], onFile.Values[i]))
          << "figure " << i << ": " << onServer.Values[i] << " vs " << onFile.Values[i];
  }
}

// The kestrel command reads a server through both of its ways in, and its
// errors show no password.
TEST(ServerSummary, KestrelCommand) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE readings AS SELECT g * 0.5 AS amount, g % 4 AS batch"
          " FROM generate_series(1, 200) g");
  // Runs kestrel with the arguments; its standard output and error, and
  // its exit status.
  const auto run = [](const std::vector<std::string>& args, int& status) {
    const test::TRunResult r = test::RunProgram(KES_KESTREL_APP, args);
    status = r.Status;
    return r.Out + r.Err;
  };
  int status = -1;
  std::string out = run({"--db", uri, "--table", "public.readings", "--field", "amount"}, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(
      out.find("Table: public.readings\nField Analyzed: amount\nRecord Count: 200\nMean: 50.250\n"),
      std::string::npos)
      << out;
  out = run({"--db", uri, "--sql", "SELECT * FROM readings WHERE batch = 1", "--field", "amount"},
            status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Field Analyzed: amount\nRecord Count: 50\nMean: 49.500\n"), std::string::npos)
      << out;
  // The other commands read the server the same way.
  out = run({"classes", "--db", uri, "--table", "readings", "--field", "amount", "--entry", "5"},
            status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("readings: amount\nClass   Class Min   Class Max  Class Freq  Percentage"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n    5 "), std::string::npos) << out;
  EXPECT_EQ(out.find("\n    6 "), std::string::npos) << out;
  // amount is numeric (a BCD field), which the field list does not offer.
  out = run({"fields", "--db", uri, "--table", "readings"}, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "batch\n");
  // Without --table, the server's only table and its field list, as for a file.
  out = run({"--db", uri, "--field", "amount"}, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Table: readings\nField Analyzed: amount\nRecord Count: 200\n"),
            std::string::npos)
      << out;
  db.Exec("CREATE SCHEMA other; CREATE TABLE other.costs (amount float8)");
  out = run({"--db", uri}, status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("kestrel: choose a table with --table or a query with --sql; the tables are "
                     "other.costs, readings"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(TPgServer::kPassword), std::string::npos) << out;

  std::string wrong = uri;
  wrong.replace(wrong.find(TPgServer::kPassword), std::strlen(TPgServer::kPassword), "N0t-it");
  out = run({"--db", wrong, "--table", "readings", "--field", "amount"}, status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("kestrel: Cannot open database '" + DisplayDatabaseName(wrong) + "': "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("N0t-it"), std::string::npos) << out;
}

} // namespace
} // namespace kes
