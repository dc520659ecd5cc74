#pragma once
// Test data on a PostgreSQL server of the tests' own: a fresh cluster in a
// temporary folder (initdb), listening only on a socket in that folder,
// run as "nobody" when the tests run as root, and stopped when its object
// goes (or, should the test process die, when that process ends). Every
// failure throws std::runtime_error with the server's text.
//
//   KES_SERVER_OR_SKIP(server);   // skips, or fails under CI, without one
//   std::string uri = server->NewDatabase();
//   kes::test::MakeValuesTable(uri, "sales", "amount float8", {1.5, std::nullopt, 3.0});
//   kes::TTable t(nullptr);
//   t.SetDatabaseName(uri);
//   t.SetTableName("sales");
//
// For other shapes, TPgBuilder: Exec any SQL, then Insert rows.

#include "tests/support/SqliteFixture.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

namespace kes::test {

class TPgServer {
public:
  // The role the tests connect as, and its password.
  static constexpr const char* kUser = "kes";
  static constexpr const char* kPassword = "kes-Test-pw";

  // Makes and starts a cluster; throws when that cannot be done.
  TPgServer();
  ~TPgServer();
  TPgServer(const TPgServer&) = delete;
  TPgServer& operator=(const TPgServer&) = delete;

  // The server of this test process, started on first use; nullptr when
  // none can be started, with the reason in Why.
  static TPgServer* Shared(std::string& Why);
  // True when CI asks the server tests to run (KES_REQUIRE_POSTGRESQL=1),
  // so that a missing server fails them rather than skipping them.
  static bool Required();

  // A connection URI to Database with the given password (the right one by
  // default); the host is the socket folder.
  std::string Uri(const std::string& Database, const std::string& Password = kPassword) const;
  // A new, empty database; its URI.
  std::string NewDatabase();
  // Stops the server now (fast shutdown: sessions are ended); idempotent.
  void Stop();
  const std::string& SocketFolder() const noexcept { return FDir; }
  // The server's log (its standard output and error).
  std::string LogPath() const { return FDir + "/server.log"; }

private:
  std::string FDir;
  pid_t FPid = -1;
  int FDatabases = 0;
};

// Writes to a database of the server through its own connection.
class TPgBuilder {
public:
  explicit TPgBuilder(const std::string& Uri);
  ~TPgBuilder();
  TPgBuilder(const TPgBuilder&) = delete;
  TPgBuilder& operator=(const TPgBuilder&) = delete;

  // Runs one or more statements.
  void Exec(const std::string& Sql);
  // The first value of the first row of a query, as text ("" for null).
  std::string Value(const std::string& Sql);
  // Appends the rows to Table (an SQL name as written: quote it yourself)
  // through one COPY; every row has one value per column.
  void Insert(const std::string& Table, const std::vector<TSqlRow>& Rows);
  // The same for RowCount generated rows of ColumnCount values; quick
  // enough for millions of rows.
  void Insert(const std::string& Table, std::size_t ColumnCount, std::size_t RowCount,
              const std::function<void(std::size_t Row, TSqlRow& Values)>& Fill);

private:
  pg_conn* FConn = nullptr;
};

// CREATE TABLE "Table" (ColumnDecl) in the database of Uri, with one row
// per value (nullopt is NULL) in order; returns Uri.
std::string MakeValuesTable(const std::string& Uri, const std::string& Table,
                            const std::string& ColumnDecl,
                            const std::vector<std::optional<double>>& Values);

} // namespace kes::test

// Declares TPgServer* Name, the shared server; without one the test is
// skipped with the reason, or fails when TPgServer::Required(). For tests
// (GoogleTest's macros).
#define KES_SERVER_OR_SKIP(Name)                                                                   \
  std::string Name##Why;                                                                           \
  ::kes::test::TPgServer* Name = ::kes::test::TPgServer::Shared(Name##Why);                        \
  if (Name == nullptr) {                                                                           \
    if (::kes::test::TPgServer::Required()) FAIL() << Name##Why;                                   \
    GTEST_SKIP() << Name##Why;                                                                     \
  }
