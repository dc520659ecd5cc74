#pragma once
// The rows of one dataset on a PostgreSQL server, read through libpq; used
// by the dataset and the fields, not part of the layer's interface.
//
// One connection per open dataset, in a session that is read-only. Opening
// starts one REPEATABLE READ, READ ONLY transaction that lasts until Close,
// so every pass and the record count see the same state of the data,
// whatever others commit meanwhile; the transaction is never committed.
// A statement that fails inside it (a division by zero met in a pass) rolls
// back to a savepoint taken after the snapshot, so the next pass still
// reads that state. Only a lost connection ends it: then every later pass
// fails until the dataset is opened again. Holding the transaction keeps
// the tables read from being altered or dropped meanwhile (their shared
// locks); writers are not held up, but the server keeps old row versions
// for it, as for any long read, so close datasets one has finished with.
// A pass reads the rows through a cursor, kFetchRows at a time, so only one
// batch is ever held in memory.

#include "platform/db/internal/LibPq.h"

#include <string>
#include <vector>

namespace kes::detail {

// Rows fetched per round trip.
inline constexpr int kFetchRows = 10000;

// How a column's text converts to a number.
enum class TServerKind : unsigned char {
  Integer, Float4, Float8, Numeric, Money, Boolean, Binary, Other
};

struct TServerColumn {
  std::string Name;
  Oid Type = 0;
  TServerKind Kind = TServerKind::Other;
  bool AutoInc = false;
};

class TServerCursor {
public:
  // Connects to Uri and prepares the statement that reads Table (when not
  // null: "name" or "schema.name", each part quoted by libpq) or else Sql.
  // Raises EDatabaseError with the server's message; DisplayName is the
  // database as messages show it (without its password).
  TServerCursor(const std::string& Uri, const std::string& DisplayName, const std::string* Table,
                const std::string& Sql);
  ~TServerCursor();
  TServerCursor(const TServerCursor&) = delete;
  TServerCursor& operator=(const TServerCursor&) = delete;

  const std::vector<TServerColumn>& Columns() const noexcept { return FColumns; }

  // Starts a new read from the first row; false when there is none.
  bool First();
  // The next row; false past the last one.
  bool Next() {
    if (++FRow < FRows) return true;
    return FetchMore();
  }
  // Number of rows, by one count on the server.
  long long Count();

  // The current row's value of column Index, as the server's text.
  bool IsNull(int Index) const { return LibPq().PQgetisnull(FBatch, FRow, Index) != 0; }
  const char* Text(int Index) const { return LibPq().PQgetvalue(FBatch, FRow, Index); }
  int Length(int Index) const { return LibPq().PQgetlength(FBatch, FRow, Index); }
  TServerKind Kind(int Index) const { return FColumns[static_cast<std::size_t>(Index)].Kind; }

private:
  bool FetchMore();
  void Recover();
  void Connect(const std::string& Uri);
  void Prepare(const std::string* Table);
  void FindAutoIncColumns();
  // Runs a statement of our own, or one with the caller's text that must be
  // a single statement; raises on failure, else returns the result.
  PGresult* Run(const std::string& Sql, ExecStatusType Expected, bool Single = false);
  [[noreturn]] void RaiseRunError(PGresult* Result);
  // The server's (or libpq's) message, on one line, with no password in it.
  std::string ErrorText(const PGresult* Result) const;
  std::string Redact(std::string Text) const;

  PGconn* FConn = nullptr;
  std::string FDisplayName;
  std::vector<std::string> FSecrets; // passwords, kept out of messages
  std::string FSelectSql;   // the statement as prepared
  std::string FCountSql;
  bool FCursor = true;      // false: the whole result at once (SHOW, EXPLAIN, ...)
  bool FDeclared = false;
  bool FDone = false;       // the cursor has no more rows
  PGresult* FBatch = nullptr;
  int FRow = 0;
  int FRows = 0;
  std::vector<TServerColumn> FColumns;
};

// True for a libpq connection URI ("postgresql://..." or "postgres://...").
bool IsServerUri(const std::string& Name) noexcept;

// The passwords written in a connection URI, as written and decoded.
std::vector<std::string> UriPasswords(const std::string& Uri);

} // namespace kes::detail
