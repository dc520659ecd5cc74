#pragma once
// The rows of one dataset on a PostgreSQL server, read through libpq; used
// by the dataset and the fields, not part of the layer's interface.
//
// One connection per open dataset, in a session that is read-only. Opening
// starts one REPEATABLE READ, READ ONLY transaction that lasts until Close;
// the transaction is never committed. Holding it keeps the tables read
// from being altered or dropped meanwhile (their shared locks); writers are
// not held up, but the server keeps old row versions for it, as for any
// long read, so close datasets one has finished with.
//
// One execution per open. The statement runs once, through a cursor, at
// the open; the rows it gives are kept as they arrive, by the rule and at
// the memory cost that "One set of rows per open" in DataSet.h states (the
// same store, internal/KeptRows.h, under the same bound, KeptRowsMemory()).
// A result whose every column is of a type that internal/ServerValues.h
// reads (booleans, integers, floats, numerics, text, dates, times and
// timestamps without a zone) comes in binary: all but numerics and text
// are kept as their values, whose text is written, as the server writes
// it, only when asked for; numerics and text are kept as the server's
// text. Any other result comes, and is kept, as
// the server's text, a number read from its text when a pass asks for it.
// Either way every text and every number is what the text would give.
// Every later pass and the record count replay them, so a statement whose
// rows differ from one execution to the next (random(), TABLESAMPLE, a
// LIMIT without ORDER BY, a plan that changes) still gives every pass the
// same rows in the same order, and no pass pays for a second execution.
// A file that cannot be written (a full disk) fails the pass, and the next
// pass runs the statement again.
// While a pass reads one batch, the server makes the next.
// A statement that fails inside a pass (a division by zero met in its
// rows) rolls back to a savepoint taken after the snapshot; the next pass
// runs it again, over the same snapshot, and counting falls back to a
// count on the server.
//
// Bounded waits. A lock that another session holds on a table the
// statement reads is waited for BusyTimeoutMs(), as for a file, then the
// open or pass fails saying so. Every answer of the server is waited for
// at most AnswerTimeoutMs(); a server that sends nothing for that long
// (stopped, hung, or cut off) is given up: the pass fails, and so does
// every later one until the dataset is opened again. A statement whose
// first rows take the server longer than that to compute fails the same
// way.

#include "Connection.h"
#include "KeptRows.h"
#include "LibPq.h"
#include "ServerValues.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kes::detail {

// Rows fetched per round trip.
inline constexpr int kFetchRows = 10000;

// How a column's text converts to a number.
enum class TServerKind : unsigned char {
  Integer,
  Float4,
  Float8,
  Numeric,
  Money,
  Boolean,
  Binary,
  Other
};

struct TServerColumn {
  std::string Name;
  Oid Type = 0;
  TServerKind Kind = TServerKind::Other;
  TServerWire Wire = TServerWire::Text;
  bool AutoInc = false;
};

// Whether the values of a column of the kind are numbers read from their
// text once, as the rows arrive (integers, floats, numerics, booleans).
constexpr bool IsNumberKind(TServerKind Kind) noexcept {
  return Kind == TServerKind::Integer || Kind == TServerKind::Float4 ||
      Kind == TServerKind::Float8 || Kind == TServerKind::Numeric || Kind == TServerKind::Boolean;
}
// The number of a value of such a kind, from the server's text: a float4
// as the float the server stores, widened; a numeric beyond the range of a
// double as an infinity, or a zero when its digits lie far behind the
// point; NaN and the infinities as written; a boolean as 1 or 0.
double ServerNumber(TServerKind Kind, std::string_view Text) noexcept;

class TServerCursor {
public:
  // Connects to Connection (a URI or key=value string, as
  // IsServerConnection tells it) and runs the statement that reads Table
  // (when not null: "name", "schema.name" or with parts in double quotes,
  // see ParseTableName) or else Sql. Raises EDatabaseError with the
  // server's message; DisplayName is the database as messages show it
  // (without its password). TimeoutSeconds, when above 0, is the
  // session's statement_timeout (the dataset's Timeout), and the answers
  // are waited for at least that long.
  TServerCursor(const std::string& Connection, const std::string& DisplayName,
                const std::string* Table, const std::string& Sql, int TimeoutSeconds = 0);
  ~TServerCursor();
  TServerCursor(const TServerCursor&) = delete;
  TServerCursor& operator=(const TServerCursor&) = delete;

  const std::vector<TServerColumn>& Columns() const noexcept { return FColumns; }

  // Starts a new read from the first row; false when there is none.
  bool First();
  // The next row; false past the last one.
  bool Next() {
    if (FKept.Next()) return true;
    return FetchMore();
  }
  // Number of rows of the one execution (all of them are fetched and kept).
  long long Count();

  // The current row's value of column Index, as the server's text; valid
  // until the next call for the same column or the next row.
  bool IsNull(int Index) const { return FKept.Class(Index) == SQLITE_NULL; }
  std::string_view Text(int Index) const {
    const int cls = FKept.Class(Index);
    if (cls == SQLITE_INTEGER || cls == SQLITE_FLOAT) return WrittenText(Index);
    return FKept.Bytes(Index);
  }
  TServerKind Kind(int Index) const { return FColumns[static_cast<std::size_t>(Index)].Kind; }
  // Whether the current value of column Index, not null, is a number
  // (IsNumberKind), and that number: as it arrived, or read from its text
  // when asked (a pass reads one column of the many that are kept).
  bool HasNumber(int Index) const { return IsNumberKind(Kind(Index)); }
  double Number(int Index) const {
    switch (FKept.Class(Index)) {
    case SQLITE_FLOAT: return FKept.Float(Index);
    case SQLITE_INTEGER: return static_cast<double>(FKept.Integer(Index));
    default: return ServerNumber(Kind(Index), FKept.Bytes(Index));
    }
  }
  // Whether the rows arrive in binary (see above).
  bool Binary() const noexcept { return FBinary; }

  // How long any one answer of the server is waited for; for every
  // dataset opened afterwards. 30 seconds unless set.
  static int AnswerTimeoutMs() noexcept;
  static void SetAnswerTimeoutMs(int Milliseconds) noexcept;
  // Executions of the statement since this cursor was made (1 unless a
  // pass failed and a later one ran it again).
  int Executions() const noexcept { return FExecutions; }
  // Whether the connection is gone (broken, or given up): no pass can read
  // again until the dataset is opened again.
  bool Lost() const noexcept;
  const TKeptRows& Kept() const noexcept { return FKept; }

private:
  bool FetchMore();
  bool Fetch();
  // Keeps every row of Batch.
  void Keep(const PGresult* Batch);
  [[noreturn]] void RaiseMalformed(int Column) const;
  // The text of a value kept as its number.
  std::string_view WrittenText(int Index) const;
  // Waits for a batch asked for ahead, before anything else is sent.
  void Settle();
  void Execute();
  void Recover();
  void Connect(const std::string& Connection);
  void Prepare(const std::string* Table);
  // The texts that read and count the table or the statement.
  void WriteStatements(const std::string* Table);
  // Prepares the reading statement, raising what the server says is wrong.
  void CheckSelect(const std::string* Table);
  // Reads through a cursor when the statement takes one, else whole.
  void DeclareCursor();
  void FindAutoIncColumns(const PGresult* Described);
  // Waits for the answer to what was just sent; null when sending failed.
  PGresult* Await(bool Sent);
  // Runs a statement of our own, or one with the caller's text that must be
  // a single statement; raises on failure, else returns the result.
  PGresult* Run(const std::string& Sql, ExecStatusType Expected, bool Single = false);
  [[noreturn]] void RaiseRunError(const PGresult* Result, const char* Verb = "read");
  [[noreturn]] void RaiseLost() const;
  // The server's (or libpq's) message, on one line, with no password in it.
  std::string ErrorText(const PGresult* Result) const;
  std::string Redact(std::string Text) const;

  PGconn* FConn = nullptr;
  std::string FDisplayName;
  std::vector<std::string> FSecrets; // passwords, kept out of messages
  std::string FSelectSql; // the statement as prepared
  std::string FCountSql;
  bool FCursor = true; // false: the whole result at once (SHOW, EXPLAIN, ...)
  bool FExecuted = false; // the kept rows are of a live execution
  bool FDone = false; // the execution has given all its rows
  bool FOpened = false; // connected and prepared: a failure now is of a read
  bool FLost = false; // given up after the server stopped answering
  bool FOpenCursor = false; // a failed execution's cursor is still declared
  bool FPending = false; // the next batch is asked for, not yet read
  bool FBinary = false; // the rows arrive in binary
  int FExecutions = 0;
  int FAnswerTimeoutMs;
  int FTimeoutSeconds;
  std::vector<TServerColumn> FColumns;
  TKeptRows FKept;
  std::string FNumeric; // a numeric's text, as it is kept
  // Per column, the text WrittenText last wrote.
  mutable std::vector<std::array<char, kFloatTextBytes>> FTexts;
};

} // namespace kes::detail
