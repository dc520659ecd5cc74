// Server datasets: connections and their passwords, one execution per
// open, bounded waits, names and statements the server path must refuse
// or accept.

#include "platform/db/internal/ServerCursor.h"
#include "tests/db/Passes.h"
#include "tests/support/Messages.h"
#include "tests/support/PostgresFixture.h"
#include "tests/support/Run.h"
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kes {
namespace {

using detail::TServerCursor;
using test::ExpectThrowMessage;
using test::MessageOf;
using test::OpenTable;
using test::ReadPass;
using test::Record;
using test::TPgBuilder;
using test::TPgServer;

// Runs kestrel with the arguments; its standard output and error together,
// and its exit status.
std::string RunKestrel(const std::vector<std::string>& Args, int& Status) {
  const test::TRunResult r = test::RunProgram(KES_KESTREL_APP, Args);
  Status = r.Status;
  return r.Out + r.Err;
}

std::string FileText(const std::string& Path) {
  std::ifstream in(Path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines of the server's log, from Offset on, that show Marker being run.
int LoggedRuns(const TPgServer& Server, std::size_t Offset, const std::string& Marker) {
  const std::string log = FileText(Server.LogPath()).substr(Offset);
  int runs = 0;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find(Marker) != std::string::npos &&
        (line.find("LOG:  execute ") != std::string::npos ||
         line.find("LOG:  statement: ") != std::string::npos))
      ++runs;
    at = end + 1;
  }
  return runs;
}

std::size_t LogSize(const TPgServer& Server) { return FileText(Server.LogPath()).size(); }

// Sets a process-wide setting for one test.
template <class T> class TSetting {
public:
  TSetting(T (*Get)() noexcept, void (*Set)(T) noexcept, T Value) : FSet(Set), FOld(Get()) {
    Set(Value);
  }
  ~TSetting() { FSet(FOld); }
  TSetting(const TSetting&) = delete;
  TSetting& operator=(const TSetting&) = delete;

private:
  void (*FSet)(T) noexcept;
  T FOld;
};

// ---- Connections and passwords ----------------------------------------------

// Every spelling of a connection libpq takes is one, and shows its
// password, wherever and however it is written, as "***" and nothing else.
TEST(ServerConnections, SpellingsAndTheirPasswords) {
  const struct {
    const char* Name;
    bool Server;
    const char* Shown;
  } cases[] = {
      {"postgresql://analyst:e@host/db", true, "postgresql://analyst:***@host/db"},
      {"postgresql://analyst:Pa/ss77@host/db", true, "postgresql://analyst:***@host/db"},
      {"postgresql://analyst:p@ss@host/db", true, "postgresql://analyst:***@host/db"},
      {"postgresql://analyst:a:b@host:5432/db", true, "postgresql://analyst:***@host:5432/db"},
      {"postgresql://analyst:%25x%20y@host/db", true, "postgresql://analyst:***@host/db"},
      {"postgresql://analyst:a b@host/db", true, "postgresql://analyst:***@host/db"},
      {"POSTGRESQL://analyst:Secret@host/db", true, "POSTGRESQL://analyst:***@host/db"},
      {"PostGres://analyst:Secret@host/db", true, "PostGres://analyst:***@host/db"},
      {"postgres://host/db?user=a&password=x%2Fy&sslpassword=k", true,
       "postgres://host/db?user=a&password=***&sslpassword=***"},
      {"postgresql://host:5432/my@db", true, "postgresql://host:5432/my@db"},
      {"postgresql://host/db", true, "postgresql://host/db"},
      {"host=db1 dbname=sales password=s3cret", true, "host=db1 dbname=sales password=***"},
      {"host=db1 password='a b\\'c@/:%' user=x", true, "host=db1 password=*** user=x"},
      {"  password = e  host=h", true, "  password = ***  host=h"},
      {"dbname=sales sslpassword=k user=u", true, "dbname=sales sslpassword=*** user=u"},
      {"dbname=sales", true, "dbname=sales"},
      {"/data/kes:pw@x.db", false, "/data/kes:pw@x.db"},
      {"sales.db", false, "sales.db"},
      {"a=b.db", false, "a=b.db"},
      {"host=db1 nonsense=2", false, "host=db1 nonsense=2"},
      {"host='unclosed", false, "host='unclosed"},
      {"postgresql:/one-slash", false, "postgresql:/one-slash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsServerDatabaseName(c.Name), c.Server);
    EXPECT_EQ(DisplayDatabaseName(c.Name), c.Shown);
  }
  // An existing file is the user's database, whatever its name looks like.
  test::TTempDir dir;
  const std::string old = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.Path());
  std::ofstream("host=db1") << "";
  const bool file = IsServerDatabaseName("host=db1");
  const bool other = IsServerDatabaseName("host=db2");
  std::filesystem::current_path(old);
  EXPECT_FALSE(file);
  EXPECT_TRUE(other);
}

// Over a real server: each spelling connects, and a wrong password of any
// shape never shows, nor mangles the message around it.
TEST(ServerConnections, PasswordsOfEveryShape) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  const std::string database = uri.substr(uri.find("@/") + 2, uri.find('?') - uri.find("@/") - 2);
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE t (v float8); INSERT INTO t VALUES (1), (2)");
  const std::string odd = "a/@:% b";
  db.Exec("CREATE ROLE odd LOGIN PASSWORD 'a/@:% b'; GRANT SELECT ON t TO odd");
  const std::string host = server->SocketFolder();

  // Right passwords, in the spellings libpq takes.
  for (const std::string& name :
       {"POSTGRESQL://odd:a%2F%40%3A%25%20b@/" + database + "?host=" + host,
        "host=" + host + " dbname=" + database + " user=odd password='a/@:% b'",
        "host=" + host + " dbname=" + database + " user=kes password=" + TPgServer::kPassword}) {
    SCOPED_TRACE(DisplayDatabaseName(name));
    TTable table(nullptr);
    OpenTable(table, name, "t");
    EXPECT_EQ(table.RecordCount(), 2);
  }

  // Wrong ones: one letter, and every character that needs care.
  for (const std::string& wrong :
       {std::string("e"), std::string("s"), std::string("a/@:% c"), std::string("x y:z")}) {
    const std::string name =
        "host=" + host + " dbname=" + database + " user=odd password='" + wrong + "'";
    SCOPED_TRACE(wrong);
    TTable table(nullptr);
    table.SetDatabaseName(name);
    table.SetTableName("t");
    const std::string message = MessageOf<EDatabaseError>([&] { table.Open(); });
    EXPECT_EQ(message.rfind("Cannot open database 'host=" + host + " dbname=" + database +
                                " user=odd password=***': ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("password authentication failed for user \"odd\""), std::string::npos)
        << message;
    EXPECT_NE(message.find("/.s.PGSQL.5432\" failed: "), std::string::npos) << message;
    EXPECT_EQ(message.find("'" + wrong + "'"), std::string::npos) << message;
  }
  // A password that a URI needs encoded is refused before libpq misreads it.
  TTable slash(nullptr);
  slash.SetDatabaseName("postgresql://odd:Pa/ss77@/" + database + "?host=" + host);
  slash.SetTableName("t");
  ExpectThrowMessage<EDatabaseError>(
      [&] { slash.Open(); },
      "Cannot open database 'postgresql://odd:***@/" + database + "?host=" + host +
          "': the user name or password holds a character that a URI needs "
          "percent-encoded (write '@' as %40, '/' as %2F)");

  // The kestrel command shows the connection the same way.
  int status = -1;
  const std::string out =
      RunKestrel({"--db", "host=" + host + " dbname=" + database + " user=odd password=Wr0ngPw",
                  "--table", "t", "--field", "v"},
                 status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("password=***"), std::string::npos) << out;
  EXPECT_EQ(out.find("Wr0ngPw"), std::string::npos) << out;
}

// ---- One execution per open ---------------------------------------------------

// A statement whose rows differ from one execution to the next gives every
// pass, the count and the figures of a summary the same rows, and runs
// once for all of them.
TEST(ServerRows, OneExecutionPerOpen) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE t AS SELECT g::float8 AS v, g AS id FROM generate_series(1, 60000) g");
  const std::string database = uri.substr(uri.find("@/") + 2, uri.find('?') - uri.find("@/") - 2);
  db.Exec("ALTER DATABASE " + database + " SET log_statement = 'all'");

  const struct {
    const char* Marker;
    const char* Sql;
  } cases[] = {
      {"m_random", "SELECT random() AS v /* m_random */ FROM generate_series(1, 25000)"},
      {"m_sample", "SELECT v /* m_sample */ FROM t TABLESAMPLE BERNOULLI (1)"},
      {"m_limit", "SELECT v /* m_limit */ FROM t ORDER BY random() LIMIT 3"},
  };
  TScriptedMessages messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::size_t offset = LogSize(*server);
    TQuery query(nullptr);
    query.SetDatabaseName(uri);
    query.SQL().SetText(c.Sql);
    query.Open();
    const std::vector<Record> first = ReadPass(query, "v");
    EXPECT_EQ(query.RecordCount(), static_cast<int>(first.size()));
    EXPECT_EQ(ReadPass(query, "v"), first);
    // A pass stopped half-way and the count in mid-pass change nothing.
    query.First();
    for (std::size_t i = 0; i < first.size() / 2; ++i) query.Next();
    EXPECT_EQ(query.RecordCount(), static_cast<int>(first.size()));
    EXPECT_EQ(ReadPass(query, "v"), first);
    query.Close();

    // The statistics, over every pass they make.
    TKestrelQuery stats(nullptr);
    stats.SetDatabaseName(uri);
    stats.SQL().SetText(c.Sql);
    stats.SetShowCalcProgress(TBoolPlus::Never);
    stats.Open();
    stats.SetStatFieldName("v");
    stats.Summarize();
    EXPECT_EQ(stats.GetdsDataCount(), stats.RecordCount()); // no nulls
    double percent = 0;
    for (int i = 1; i <= stats.FreqClasses(); ++i)
      percent += stats.GetdsClassPercent(static_cast<Word>(i));
    if (stats.GetdsDataCount() > 1) {
      EXPECT_NEAR(percent, 100.0, 1e-9);
    }
    double total = 0;
    for (const Record& r : ReadPass(stats, "v")) total += r.Value;
    EXPECT_NEAR(total, stats.GetdsTotal(), 1e-9 * std::fabs(total));
    stats.Close();

    // One execution for the dataset's passes, one for the summary's.
    EXPECT_EQ(LoggedRuns(*server, offset, c.Marker), 2)
        << FileText(server->LogPath()).substr(offset);
  }
}

// A summary fetches each batch once, and only batches its passes read.
TEST(ServerRows, EveryBatchFetchedOnceAndRead) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec("CREATE TABLE orders AS SELECT g AS id, 'c' || g % 977 AS customer, g % 40 AS quantity,"
          " (g * 7919 % 1000)::float8 AS amount, 'x' AS note FROM generate_series(1, 65535) g");
  const std::string database = uri.substr(uri.find("@/") + 2, uri.find('?') - uri.find("@/") - 2);
  db.Exec("ALTER DATABASE " + database + " SET log_statement = 'all'");
  TScriptedMessages messages;
  std::size_t offset = LogSize(*server);
  {
    TKestrelTable stats(nullptr);
    stats.SetDatabaseName(uri);
    stats.SetTableName("orders");
    stats.SetShowCalcProgress(TBoolPlus::Never);
    stats.Open();
    stats.SetStatFieldName("amount");
    stats.Summarize();
    EXPECT_EQ(stats.GetdsDataCount(), 65'535);
  }
  EXPECT_EQ(LoggedRuns(*server, offset, "FETCH FORWARD"), 7); // six full batches and the rest
  EXPECT_EQ(LoggedRuns(*server, offset, "DECLARE kes_rows"), 1);
  // An open that reads no further than its first record.
  offset = LogSize(*server);
  {
    TTable table(nullptr);
    OpenTable(table, uri, "orders");
    EXPECT_EQ(table.FieldCount(), 5);
  }
  EXPECT_EQ(LoggedRuns(*server, offset, "FETCH FORWARD"), 1);
}

// Rows beyond the memory bound are kept in a temporary file and read back
// alike; where none can be made, the pass says why.
TEST(ServerRows, LargerThanTheMemoryBound) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  std::vector<std::optional<double>> values;
  std::vector<Record> expected;
  for (int i = 0; i < 120'000; ++i) {
    if (i % 11 == 5) {
      values.push_back(std::nullopt);
      expected.push_back({true, 0});
    } else {
      values.push_back(i * 0.125 - 7);
      expected.push_back({false, i * 0.125 - 7});
    }
  }
  test::MakeValuesTable(uri, "big", "amount float8", values);
  TSetting<std::size_t> bound(&TDataSet::KeptRowsMemory, &TDataSet::SetKeptRowsMemory, 1u << 20);

  TTable table(nullptr);
  OpenTable(table, uri, "big");
  EXPECT_EQ(ReadPass(table, "amount"), expected);
  EXPECT_EQ(table.RecordCount(), 120'000);
  table.First();
  ASSERT_NE(table.ServerRows(), nullptr);
  EXPECT_GT(table.ServerRows()->Kept().FileBytes(), 0u);
  EXPECT_LE(table.ServerRows()->Kept().MemoryBytes(), (2u << 20) + 1);
  // Within the bound, read-back buffer included, as the dataset tells it.
  EXPECT_GT(table.KeptRowsInMemory(), 0u);
  EXPECT_LE(table.KeptRowsInMemory(), std::size_t{1} << 20);
  // Stopped in the file's part, then from the top again.
  for (int i = 0; i < 100'000; ++i) table.Next();
  EXPECT_EQ(table.FieldByName("amount").AsFloat(), expected[100'000].Value);
  EXPECT_EQ(ReadPass(table, "amount"), expected);
  EXPECT_EQ(table.ServerRows(), nullptr);
  table.Close();

  // The count in mid-pass fetches the rest, and the pass goes on where it was.
  OpenTable(table, uri, "big");
  for (int i = 0; i < 5'000; ++i) table.Next();
  EXPECT_EQ(table.RecordCount(), 120'000);
  std::vector<Record> rest;
  for (; !table.Eof(); table.Next())
    rest.push_back({table.FieldByName("amount").IsNull(), table.FieldByName("amount").AsFloat()});
  EXPECT_EQ(rest, std::vector<Record>(expected.begin() + 5'000, expected.end()));
  table.Close();

  // No folder for the file.
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old ? old : "";
  setenv("TMPDIR", "/nonexistent-kes-folder", 1);
  TTable nowhere(nullptr);
  OpenTable(nowhere, uri, "big");
  const std::string message = MessageOf<EDatabaseError>([&] { (void)ReadPass(nowhere, "amount"); });
  if (old)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(message,
            "Cannot read database '" + DisplayDatabaseName(uri) +
                "': cannot keep the rows it returned: no such file or directory");
  // The next pass runs the statement again and reads everything.
  EXPECT_EQ(ReadPass(nowhere, "amount"), expected);
  nowhere.First();
  ASSERT_NE(nowhere.ServerRows(), nullptr);
  EXPECT_EQ(nowhere.ServerRows()->Executions(), 2);
}

// ---- Bounded waits ----------------------------------------------------------------

// A table locked by another session is waited for as long as a file's
// lock, then the open says so; once it is free, the open succeeds.
TEST(ServerWaits, TableLockedByAnotherSession) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  test::MakeValuesTable(uri, "t", "v float8", {1, 2, 3});
  TSetting<int> busy(&TDataSet::BusyTimeoutMs, &TDataSet::SetBusyTimeoutMs, 300);
  TPgBuilder locker(uri);
  locker.Exec("BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE");
  const std::string locked = "Cannot open database '" + DisplayDatabaseName(uri) +
      "': another program holds a table locked; try again when it has finished";
  TTable table(nullptr);
  table.SetDatabaseName(uri);
  table.SetTableName("t");
  ExpectThrowMessage<EDatabaseError>([&] { table.Open(); }, locked);
  EXPECT_FALSE(table.Active());
  TQuery query(nullptr);
  query.SetDatabaseName(uri);
  query.SQL().SetText("SELECT v * 2 AS w FROM t");
  ExpectThrowMessage<EDatabaseError>([&] { query.Open(); }, locked);
  locker.Exec("ROLLBACK");
  table.Open();
  EXPECT_EQ(ReadPass(table, "v").size(), 3u);
}

// A backend stopped in mid-read: the pass gives up after the answer
// deadline, saying so, and so does every later pass.
TEST(ServerWaits, BackendStoppedMidFetch) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  test::MakeValuesTable(uri, "t", "v float8", std::vector<std::optional<double>>(25'000, 1.0));
  TSetting<int> answer(&TServerCursor::AnswerTimeoutMs, &TServerCursor::SetAnswerTimeoutMs, 1000);
  TTable table(nullptr);
  OpenTable(table, uri, "t");
  TPgBuilder watcher(uri);
  const std::string pid = watcher.Value("SELECT pid FROM pg_stat_activity WHERE application_name = "
                                        "'kestrel' AND datname = current_database()");
  ASSERT_FALSE(pid.empty());
  struct TStopped {
    pid_t Pid;
    explicit TStopped(pid_t P) : Pid(P) { kill(Pid, SIGSTOP); }
    ~TStopped() { kill(Pid, SIGCONT); }
  } stopped(static_cast<pid_t>(std::stol(pid)));
  const std::string shown = DisplayDatabaseName(uri);
  ExpectThrowMessage<EDatabaseError>(
      [&] {
        while (!table.Eof()) table.Next();
      },
      "Cannot read database '" + shown +
          "': the server sent no answer for 1 second; it may be stopped or "
          "overloaded");
  EXPECT_TRUE(table.Eof());
  ExpectThrowMessage<EDatabaseError>(
      [&] { table.First(); },
      "Cannot read database '" + shown +
          "': the connection was given up when the server stopped answering; "
          "open the data again");
  table.Close();
}

// ---- Names and statements -----------------------------------------------------

TEST(ServerNames, ParsedTableNames) {
  using V = std::vector<std::string>;
  const struct {
    const char* Name;
    V Parts;
  } cases[] = {
      {"sales", {"sales"}},
      {"Q 2.Sales", {"Q 2", "Sales"}},
      {"a.b.c", {"a", "b.c"}},
      {"\"we.ird\".t", {"we.ird", "t"}},
      {"\"we\"\"ird\".\"t.x\"", {"we\"ird", "t.x"}},
      {"\"only.one\"", {"only.one"}},
      {"s.\"t.x\"", {"s", "t.x"}},
      {"it's \"odd\"", {"it's \"odd\""}},
      {"\"unclosed.t", {"\"unclosed.t"}},
      {"\"a\".\"b\".\"c\"", {"\"a\".\"b\".\"c\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::ParseTableName(c.Name), c.Parts) << c.Name;
}

// A schema with a dot or a quote in its name: its tables are listed in the
// spelling --table takes, and open by it.
TEST(ServerNames, SchemasWithDotsAndQuotes) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  TPgBuilder db(uri);
  db.Exec(
      "CREATE SCHEMA \"we.ird\"; CREATE TABLE \"we.ird\".t AS SELECT 1.5::float8 AS v UNION ALL "
      "SELECT 2.5;"
      "CREATE SCHEMA \"we\"\"ird\"; CREATE TABLE \"we\"\"ird\".\"t.x\" AS SELECT 2.5::float8 AS v;"
      "CREATE TABLE public.\"p.q\" AS SELECT 3.5::float8 AS v");
  const struct {
    const char* Name;
    std::vector<Record> Rows;
  } names[] = {
      {"\"we.ird\".t", {{false, 1.5}, {false, 2.5}}},
      {"\"we\"\"ird\".\"t.x\"", {{false, 2.5}}},
      {"\"p.q\"", {{false, 3.5}}},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.Name);
    TTable table(nullptr);
    OpenTable(table, uri, n.Name);
    EXPECT_EQ(ReadPass(table, "v"), n.Rows);
  }
  int status = -1;
  const std::string out = RunKestrel({"--db", uri}, status);
  // Plain where the split at the first dot reads the name right.
  for (const char* spelled : {"\"p.q\"", "\"we.ird\".t", "we\"ird.t.x"}) {
    const std::string listed = out.substr(out.find("the tables are ") + 14);
    EXPECT_NE((listed.substr(0, listed.size() - 1) + ",").find(std::string(" ") + spelled + ","),
              std::string::npos)
        << out;
  }
  const std::string summary =
      RunKestrel({"--db", uri, "--table", "\"we.ird\".t", "--field", "v"}, status);
  EXPECT_EQ(status, 0) << summary;
  EXPECT_NE(summary.find("Record Count: 2\n"), std::string::npos) << summary;
}

TEST(ServerQueries, StatementsWithParameters) {
  KES_SERVER_OR_SKIP(server);
  const std::string uri = server->NewDatabase();
  test::MakeValuesTable(uri, "t", "v float8", {1, 2});
  for (const char* sql :
       {"SELECT v FROM t WHERE v > $1", "SELECT $1 AS v", "SELECT v FROM t WHERE v = $2::float8"}) {
    SCOPED_TRACE(sql);
    TQuery query(nullptr);
    query.SetDatabaseName(uri);
    query.SQL().SetText(sql);
    ExpectThrowMessage<EDatabaseError>([&] { query.Open(); },
                                       "SQL statement has parameters (such as ? or $1); write the "
                                       "values into the statement itself");
    EXPECT_FALSE(query.Active());
  }
}

} // namespace
} // namespace kes
