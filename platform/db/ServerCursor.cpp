#include "internal/ServerCursor.h"

#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace kes {

namespace detail {

namespace {

struct TResultClear {
  void operator()(PGresult* Result) const noexcept { LibPq().PQclear(Result); }
};
using TResultPtr = std::unique_ptr<PGresult, TResultClear>;

// ---- Values and messages ----------------------------------------------------

TServerKind KindOfType(Oid Type) noexcept {
  switch (Type) {
  case 20:
  case 21:
  case 23: return TServerKind::Integer; // int8, int2, int4
  case 700: return TServerKind::Float4;
  case 701: return TServerKind::Float8;
  case 1700: return TServerKind::Numeric;
  case 790: return TServerKind::Money;
  case 16: return TServerKind::Boolean;
  case 17: return TServerKind::Binary; // bytea
  default: return TServerKind::Other;
  }
}

bool IsBlankText(std::string_view Text) noexcept {
  for (char c : Text)
    if (!IsSpace(c)) return false;
  return true;
}

// The server's text of a statement's failure: the message of the error
// field, else the connection's, on one line.
std::string OneLine(std::string_view Text) {
  std::string out;
  bool blank = false;
  for (char c : Text) {
    if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

bool HasState(const PGresult* Result, const char* State) {
  const char* state = Result ? LibPq().PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
  return state && std::strcmp(state, State) == 0;
}

constexpr const char* kLockNotAvailable = "55P03";
// query_canceled: what statement_timeout ends a statement with.
constexpr const char* kQueryCanceled = "57014";
constexpr const char* kLockedText =
    "another program holds a table locked; try again when it has finished";
constexpr const char* kParametersText =
    "SQL statement has parameters (such as ? or $1); write the values into the statement itself";

// The session every dataset reads in. Read-only by default, so that even a
// statement outside the dataset's transaction cannot write; numbers and
// dates in forms that read back exactly and alike on every server; table
// scans that start at the first row, so that passes see one order.
constexpr const char* kSessionSql =
    "SET default_transaction_read_only = on; SET extra_float_digits = 3; "
    "SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; SET bytea_output = 'hex'; "
    "SET lc_monetary = 'C'; SET synchronize_seqscans = off";

constexpr const char* kBeginSql = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";
constexpr const char* kFetchSql = "FETCH FORWARD 10000 FROM kes_rows";
static_assert(kFetchRows == 10000, "kFetchSql fetches kFetchRows rows");

int gAnswerTimeoutMs = 30'000;

} // namespace

// ---- Numbers ---------------------------------------------------------------------

namespace {

// The server writes non-finite values of float4, float8 and numeric so.
bool SpecialValue(std::string_view Text, double& Value) noexcept {
  if (Text == "NaN")
    Value = std::numeric_limits<double>::quiet_NaN();
  else if (Text == "Infinity")
    Value = std::numeric_limits<double>::infinity();
  else if (Text == "-Infinity")
    Value = -std::numeric_limits<double>::infinity();
  else
    return false;
  return true;
}

// A numeric is plain decimal text of any length.
double NumericValue(std::string_view Text) noexcept {
  double value = 0;
  const bool negative = !Text.empty() && Text.front() == '-';
  const std::string_view digits = negative ? Text.substr(1) : Text;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                         std::chars_format::fixed);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too small when only zeros come before the point.
    const std::string_view whole = digits.substr(0, digits.find('.'));
    value = whole.find_first_not_of('0') == std::string_view::npos
        ? 0.0
        : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

} // namespace

double ServerNumber(TServerKind Kind, std::string_view Text) noexcept {
  double value = 0;
  switch (Kind) {
  case TServerKind::Integer: {
    long long n = 0;
    std::from_chars(Text.data(), Text.data() + Text.size(), n);
    return static_cast<double>(n);
  }
  case TServerKind::Float4: {
    // Widening the float the server stores, not rounding its short text
    // to a double.
    if (SpecialValue(Text, value)) return value;
    float f = 0;
    std::from_chars(Text.data(), Text.data() + Text.size(), f);
    return static_cast<double>(f);
  }
  case TServerKind::Float8:
    if (!SpecialValue(Text, value)) std::from_chars(Text.data(), Text.data() + Text.size(), value);
    return value;
  case TServerKind::Numeric: return SpecialValue(Text, value) ? value : NumericValue(Text);
  case TServerKind::Boolean: return Text == "t" ? 1.0 : 0.0;
  default: return 0;
  }
}

// ---- The cursor ----------------------------------------------------------------

int TServerCursor::AnswerTimeoutMs() noexcept { return gAnswerTimeoutMs; }
void TServerCursor::SetAnswerTimeoutMs(int Milliseconds) noexcept {
  gAnswerTimeoutMs = Milliseconds;
}

TServerCursor::TServerCursor(const std::string& Connection, const std::string& DisplayName,
                             const std::string* Table, const std::string& Sql, int TimeoutSeconds)
    : FDisplayName(DisplayName), FSecrets(ConnectionPasswords(Connection)), FSelectSql(Sql),
      FAnswerTimeoutMs(TimeoutSeconds > 0 ? std::max(gAnswerTimeoutMs, TimeoutSeconds * 1000 + 5000)
                                          : gAnswerTimeoutMs),
      FTimeoutSeconds(std::max(0, TimeoutSeconds)),
      FKept(DisplayName, 0, TDataSet::KeptRowsMemory()) {
  if (IsMisreadUri(Connection)) {
    // libpq would take part of the password for the host, the port or the
    // database, and fail naming that part.
    throw EDatabaseError("Cannot open database '" + FDisplayName +
                         "': the user name or password holds a character that a URI needs "
                         "percent-encoded (write '@' as %40, '/' as %2F)");
  }
  LoadLibPq(FDisplayName);
  try {
    Connect(LibPqConnection(Connection));
    Prepare(Table);
    FOpened = true;
  } catch (...) {
    if (FConn) LibPq().PQfinish(FConn);
    FConn = nullptr;
    throw;
  }
}

TServerCursor::~TServerCursor() {
  // Closing ends the transaction without committing it.
  if (FConn) LibPq().PQfinish(FConn);
}

std::string TServerCursor::Redact(std::string Text) const {
  // libpq and the server quote every value of a connection they echo; a
  // password is masked there, as a whole value, never letters of it inside
  // other words: a one-letter password must neither mangle the message nor
  // show itself by the gaps.
  for (const std::string& secret : FSecrets) {
    if (secret.empty()) continue;
    for (const char quote : {'"', '\''}) {
      const std::string quoted = quote + secret + quote;
      const std::string masked = std::string(1, quote) + "***" + quote;
      for (std::size_t at = Text.find(quoted); at != std::string::npos;
           at = Text.find(quoted, at + masked.size()))
        Text.replace(at, quoted.size(), masked);
    }
  }
  return Text;
}

std::string TServerCursor::ErrorText(const PGresult* Result) const {
  const char* primary =
      Result ? LibPq().PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string text =
      OneLine(primary ? primary : (FConn ? LibPq().PQerrorMessage(FConn) : "out of memory"));
  if (text.empty()) text = "no answer from the server";
  // The server's "canceling statement due to statement timeout" names no
  // time; the dataset's Timeout set it.
  if (FTimeoutSeconds > 0 && Result && HasState(Result, kQueryCanceled))
    text = "the statement ran longer than the timeout of " + std::to_string(FTimeoutSeconds) +
        (FTimeoutSeconds == 1 ? " second" : " seconds");
  return Redact(std::move(text));
}

void TServerCursor::Connect(const std::string& Connection) {
  // Values before the connection's are defaults that it may override; the
  // encoding after it is ours, so text reaches the fields as UTF-8.
  // Keepalives and the TCP user timeout end a connection whose peer has
  // gone (a cable, a host down) within about half a minute; a server that
  // is there but silent is the answer deadline's (see Await).
  const std::string timeout = std::to_string(std::max(1, FAnswerTimeoutMs));
  const char* const keywords[] = {
      "connect_timeout",  "keepalives_idle",  "keepalives_interval",
      "keepalives_count", "tcp_user_timeout", "fallback_application_name",
      "dbname",           "client_encoding",  nullptr};
  const char* const values[] = {
      "10", "10", "5", "3", timeout.c_str(), "kestrel", Connection.c_str(), "UTF8", nullptr};
  FConn = LibPq().PQconnectdbParams(keywords, values, 1);
  if (FConn == nullptr)
    throw EDatabaseError("Cannot open database '" + FDisplayName + "': out of memory");
  // The server's notices (of a function the query calls, say) are not
  // this program's output.
  LibPq().PQsetNoticeProcessor(
      FConn, [](void*, const char*) {}, nullptr);
  // A password from the environment or the password file is as secret as
  // one in the connection.
  if (const char* used = LibPq().PQpass(FConn); used && *used) FSecrets.emplace_back(used);
  if (LibPq().PQstatus(FConn) != CONNECTION_OK)
    throw EDatabaseError("Cannot open database '" + FDisplayName + "': " + ErrorText(nullptr));
  // A lock is waited for as long as a file's. The transaction of the open
  // comes next: the snapshot that every pass reads, and the locks that
  // keep the tables' columns as prepared.
  const std::string session = std::string(kSessionSql) +
      "; SET lock_timeout = " + std::to_string(std::max(1, TDataSet::BusyTimeoutMs())) +
      "; SET statement_timeout = " + std::to_string(FTimeoutSeconds * 1000) + "; " + kBeginSql;
  TResultPtr set(Await(LibPq().PQsendQuery(FConn, session.c_str())));
  if (LibPq().PQresultStatus(set.get()) != PGRES_COMMAND_OK)
    throw EDatabaseError("Cannot open database '" + FDisplayName + "': " + ErrorText(set.get()));
}

PGresult* TServerCursor::Await(bool Sent) {
  if (FLost) RaiseLost();
  if (!Sent) return nullptr;
  using Clock = std::chrono::steady_clock;
  const int socket = LibPq().PQsocket(FConn);
  PGresult* kept = nullptr;
  bool failed = false;
  for (;;) {
    // The deadline is of the wait for each answer, so that a long read
    // that keeps answering is never cut short.
    const auto asked = Clock::now();
    const auto deadline = asked + std::chrono::milliseconds(FAnswerTimeoutMs);
    while (LibPq().PQisBusy(FConn)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd wait{socket, POLLIN, 0};
      // A second at a time, so that a long wait is told (the datasets' wait
      // observer) while it lasts.
      const int ready =
          left > 0 ? poll(&wait, 1, static_cast<int>(std::min<long long>(left, 1000))) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 && Clock::now() < deadline) {
        if (const TDataSet::TWaitObserver observer = TDataSet::WaitObserver())
          observer(std::chrono::duration<double>(Clock::now() - asked).count());
        continue;
      }
      if (ready == 0) {
        LibPq().PQclear(kept);
        // A silent backend never ends its statement: the connection goes,
        // and with it the transaction and the backend's session.
        LibPq().PQfinish(FConn);
        FConn = nullptr;
        FLost = true;
        const int seconds = (FAnswerTimeoutMs + 999) / 1000;
        throw EDatabaseError(std::string(FOpened ? "Cannot read" : "Cannot open") + " database '" +
                             FDisplayName + "': the server sent no answer for " +
                             std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
                             "; it may be stopped or overloaded");
      }
      if (!LibPq().PQconsumeInput(FConn)) break; // the connection failed; the result tells
    }
    PGresult* result = LibPq().PQgetResult(FConn);
    if (result == nullptr) break;
    const ExecStatusType status = LibPq().PQresultStatus(result);
    const bool error = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
    // The first failure is the answer; later results only drain.
    if (failed) {
      LibPq().PQclear(result);
    } else {
      LibPq().PQclear(kept);
      kept = result;
      failed = error;
    }
    if (LibPq().PQstatus(FConn) != CONNECTION_OK) break;
  }
  return kept;
}

bool TServerCursor::Lost() const noexcept {
  return FLost || LibPq().PQstatus(FConn) != CONNECTION_OK;
}

void TServerCursor::RaiseLost() const {
  throw EDatabaseError(
      "Cannot read database '" + FDisplayName +
      "': the connection was given up when the server stopped answering; open the data again");
}

PGresult* TServerCursor::Run(const std::string& Sql, ExecStatusType Expected, bool Single) {
  if (FLost) RaiseLost();
  Settle();
  // The extended protocol runs exactly one statement; a simple query, any
  // number. Our own fixed statements may use either.
  PGresult* result = Await(Single ? LibPq().PQsendQueryParams(FConn, Sql.c_str(), 0, nullptr,
                                                              nullptr, nullptr, nullptr, 0) != 0
                                  : LibPq().PQsendQuery(FConn, Sql.c_str()) != 0);
  if (LibPq().PQresultStatus(result) != Expected) {
    TResultPtr guard(result);
    RaiseRunError(result);
  }
  return result;
}

void TServerCursor::RaiseRunError(const PGresult* Result, const char* Verb) {
  if (FLost) RaiseLost();
  if (LibPq().PQstatus(FConn) != CONNECTION_OK)
    throw EDatabaseError(std::string("Cannot ") + Verb + " database '" + FDisplayName +
                         "': " + ErrorText(Result));
  if (HasState(Result, kLockNotAvailable))
    throw EDatabaseError(std::string("Cannot ") + Verb + " database '" + FDisplayName +
                         "': " + kLockedText);
  // The data took too long, as for a file: not a fault of the SQL text.
  if (FTimeoutSeconds > 0 && HasState(Result, kQueryCanceled))
    throw EDatabaseError(std::string("Cannot ") + Verb + " database '" + FDisplayName +
                         "': " + ErrorText(Result));
  throw EDatabaseError("SQL error: " + ErrorText(Result));
}

void TServerCursor::Prepare(const std::string* Table) {
  WriteStatements(Table);
  CheckSelect(Table);
  TResultPtr described(Await(LibPq().PQsendDescribePrepared(FConn, "kes_select") != 0));
  if (LibPq().PQresultStatus(described.get()) != PGRES_COMMAND_OK)
    RaiseRunError(described.get(), "open");
  // Nothing here could supply the values: the statement would fail when
  // it runs, naming the protocol rather than the reason.
  if (LibPq().PQnparams(described.get()) > 0) throw EDatabaseError(kParametersText);
  const int columns = LibPq().PQnfields(described.get());
  // A statement without a result (an INSERT, a SET, ...) is refused
  // before it runs.
  if (columns == 0) throw EDatabaseError("SQL statement returns no result set");
  FColumns.resize(static_cast<std::size_t>(columns));
  const int version = LibPq().PQserverVersion(FConn);
  const char* integerTimes = LibPq().PQparameterStatus(FConn, "integer_datetimes");
  const bool integer = integerTimes && std::strcmp(integerTimes, "on") == 0;
  // One format for the whole result: binary only when every column's can
  // be read.
  FBinary = true;
  for (int i = 0; i < columns; ++i) {
    TServerColumn& column = FColumns[static_cast<std::size_t>(i)];
    column.Name = LibPq().PQfname(described.get(), i);
    column.Type = LibPq().PQftype(described.get(), i);
    column.Kind = KindOfType(column.Type);
    column.Wire = WireOfType(column.Type, version, integer);
    FBinary = FBinary && column.Wire != TServerWire::Text;
  }
  FKept.SetColumns(columns);
  FTexts.resize(static_cast<std::size_t>(columns));

  // The snapshot is taken now, at the transaction's level; a statement
  // that fails later rolls back to the savepoint, which keeps it.
  LibPq().PQclear(Run("SELECT 1; SAVEPOINT kes_pass", PGRES_COMMAND_OK));
  FindAutoIncColumns(described.get());
  DeclareCursor();
}

void TServerCursor::WriteStatements(const std::string* Table) {
  std::string quotedTable;
  if (Table) {
    // Each part an identifier of its own, quoted by libpq.
    for (const std::string& part : ParseTableName(*Table)) {
      char* quoted = LibPq().PQescapeIdentifier(FConn, part.data(), part.size());
      if (quoted == nullptr)
        throw EDatabaseError("Cannot open table '" + *Table + "': " + ErrorText(nullptr));
      if (!quotedTable.empty()) quotedTable += '.';
      quotedTable += quoted;
      LibPq().PQfreemem(quoted);
    }
    FSelectSql = "SELECT * FROM " + quotedTable;
    FCountSql = "SELECT count(*) FROM " + quotedTable;
  } else {
    // Counted as a subquery: without its closing semicolons, and with a
    // trailing "-- comment" kept away from the closing parenthesis.
    std::string text = FSelectSql;
    while (!text.empty() && (text.back() == ';' || IsBlankText(std::string_view(&text.back(), 1))))
      text.pop_back();
    FCountSql = "SELECT count(*) FROM (\n" + text + "\n) AS kes_count";
  }
}

// Preparing checks the text (one statement, names that exist) and tells
// the result's columns, without running anything.
void TServerCursor::CheckSelect(const std::string* Table) {
  TResultPtr prepared(
      Await(LibPq().PQsendPrepare(FConn, "kes_select", FSelectSql.c_str(), 0, nullptr) != 0));
  if (LibPq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
    if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(prepared.get(), "open");
    if (HasState(prepared.get(), kLockNotAvailable))
      throw EDatabaseError("Cannot open database '" + FDisplayName + "': " + kLockedText);
    const std::string text = ErrorText(prepared.get());
    if (Table) {
      if (HasState(prepared.get(), "42P01") || HasState(prepared.get(), "3F000"))
        throw EDatabaseError("Table '" + *Table + "' not found in database '" + FDisplayName +
                             "': " + text);
      throw EDatabaseError("Cannot open table '" + *Table + "': " + text);
    }
    // "could not determine data type of parameter $1"
    if (HasState(prepared.get(), "42P18")) throw EDatabaseError(kParametersText);
    if (text == "cannot insert multiple commands into a prepared statement")
      throw EDatabaseError("SQL text holds more than one statement");
    throw EDatabaseError("SQL error: " + text);
  }
}

void TServerCursor::DeclareCursor() {
  // A cursor takes only a query (SELECT, VALUES, TABLE, WITH ...); other
  // statements with a result are read whole, which the server refuses for
  // anything that would write (INSERT ... RETURNING) in the read-only
  // transaction.
  const std::string declare = std::string("DECLARE kes_rows ") + (FBinary ? "BINARY " : "") +
      "NO SCROLL CURSOR FOR " + FSelectSql;
  TResultPtr prepared(
      Await(LibPq().PQsendPrepare(FConn, "kes_declare", declare.c_str(), 0, nullptr) != 0));
  if (LibPq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
    if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(prepared.get(), "open");
    FCursor = false;
    LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_pass", PGRES_COMMAND_OK));
  }
}

void TServerCursor::FindAutoIncColumns(const PGresult* Described) {
  // int4 columns of a table whose default takes a sequence's next value
  // (serial) or that are identity columns.
  std::string tables = "{", numbers = "{";
  for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
    const Oid table = LibPq().PQftable(Described, i);
    const int number = LibPq().PQftablecol(Described, i);
    if (FColumns[static_cast<std::size_t>(i)].Type != 23 || table == InvalidOid || number <= 0)
      continue;
    if (tables.size() > 1) {
      tables += ',';
      numbers += ',';
    }
    tables += std::to_string(table);
    numbers += std::to_string(number);
  }
  if (tables.size() == 1) return;
  tables += '}';
  numbers += '}';
  static const char* const kSql =
      "SELECT c.rel, c.col FROM unnest($1::pg_catalog.oid[], $2::pg_catalog.int2[]) AS c(rel, col) "
      "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.rel AND a.attnum = c.col "
      "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attidentity <> '' OR pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%'";
  const char* const params[] = {tables.c_str(), numbers.c_str()};
  TResultPtr found(
      Await(LibPq().PQsendQueryParams(FConn, kSql, 2, nullptr, params, nullptr, nullptr, 0) != 0));
  // A server too old for identity columns shows none: the fields stay plain
  // integers.
  if (LibPq().PQresultStatus(found.get()) != PGRES_TUPLES_OK) {
    if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(found.get(), "open");
    LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_pass", PGRES_COMMAND_OK));
    return;
  }
  for (int r = 0; r < LibPq().PQntuples(found.get()); ++r) {
    const std::string table = LibPq().PQgetvalue(found.get(), r, 0);
    const std::string number = LibPq().PQgetvalue(found.get(), r, 1);
    for (int i = 0; i < static_cast<int>(FColumns.size()); ++i)
      if (std::to_string(LibPq().PQftable(Described, i)) == table &&
          std::to_string(LibPq().PQftablecol(Described, i)) == number)
        FColumns[static_cast<std::size_t>(i)].AutoInc = true;
  }
}

void TServerCursor::Recover() {
  if (FLost) RaiseLost();
  // A statement that failed (in the last pass) spoils the transaction
  // until it rolls back to the savepoint; the snapshot stays, the cursor
  // goes, and with it the execution whose rows were kept.
  if (LibPq().PQtransactionStatus(FConn) != PQTRANS_INERROR) return;
  LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_pass", PGRES_COMMAND_OK));
  FExecuted = false;
}

void TServerCursor::Execute() {
  // The one execution of the open (again only after a failed one).
  Settle();
  FKept.Clear();
  FDone = false;
  FExecuted = true;
  ++FExecutions;
  if (!FCursor) {
    TResultPtr whole(Await(LibPq().PQsendQueryPrepared(FConn, "kes_select", 0, nullptr, nullptr,
                                                       nullptr, FBinary ? 1 : 0) != 0));
    FDone = true;
    if (LibPq().PQresultStatus(whole.get()) != PGRES_TUPLES_OK) {
      FExecuted = false;
      RaiseRunError(whole.get());
    }
    try {
      Keep(whole.get());
    } catch (...) {
      FExecuted = false;
      throw;
    }
    return;
  }
  TResultPtr declared(Await(
      LibPq().PQsendQueryPrepared(FConn, "kes_declare", 0, nullptr, nullptr, nullptr, 0) != 0));
  if (LibPq().PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
    FExecuted = false;
    RaiseRunError(declared.get());
  }
}

bool TServerCursor::First() {
  Recover();
  if (FExecuted) {
    FKept.Rewind();
    return Next();
  }
  // A failed execution's cursor went with the rollback to the savepoint,
  // unless it was the keeping that failed; its kept rows are a beginning
  // that the new execution replaces.
  if (FOpenCursor) {
    LibPq().PQclear(Run("CLOSE kes_rows", PGRES_COMMAND_OK));
    FOpenCursor = false;
  }
  Execute();
  FKept.Rewind();
  return Next();
}

bool TServerCursor::Fetch() {
  if (FDone || !FExecuted) return false;
  const bool sent = FPending || LibPq().PQsendQuery(FConn, kFetchSql) != 0;
  FPending = false;
  TResultPtr batch(Await(sent));
  if (LibPq().PQresultStatus(batch.get()) != PGRES_TUPLES_OK) {
    FDone = true;
    FExecuted = false; // the next pass runs the statement again
    RaiseRunError(batch.get());
  }
  const int rows = LibPq().PQntuples(batch.get());
  if (rows < kFetchRows)
    FDone = true;
  else if (FKept.Rows() > 0)
    // A pass past the first batch (the open's) reads on: the server makes
    // the next batch while this one is read. A failed send is sent again,
    // and answered, by the next fetch.
    FPending = LibPq().PQsendQuery(FConn, kFetchSql) != 0;
  try {
    Keep(batch.get());
  } catch (...) {
    // Rows that could not be kept leave a gap: the next pass starts a new
    // execution, on a new cursor.
    FDone = true;
    FExecuted = false;
    FOpenCursor = true;
    throw;
  }
  return rows > 0;
}

void TServerCursor::Settle() {
  // A batch asked for ahead that no pass will read: its answer goes.
  if (!FPending) return;
  FPending = false;
  TResultPtr unread(Await(true));
}

void TServerCursor::Keep(const PGresult* Batch) {
  const int rows = LibPq().PQntuples(Batch);
  const int columns = static_cast<int>(FColumns.size());
  // A binary value's length is checked against its type's: a value of
  // another size would be read as a wrong number.
  for (int r = 0; r < rows; ++r) {
    FKept.BeginRow();
    for (int c = 0; c < columns; ++c) {
      const auto length = static_cast<std::size_t>(LibPq().PQgetlength(Batch, r, c));
      // A null value has length 0, like an empty text.
      if (length == 0 && LibPq().PQgetisnull(Batch, r, c)) {
        FKept.PutNull(c);
        continue;
      }
      const char* data = LibPq().PQgetvalue(Batch, r, c);
      const TServerColumn& column = FColumns[static_cast<std::size_t>(c)];
      switch (FBinary ? column.Wire : TServerWire::Text) {
      case TServerWire::Text:
        FKept.PutBytes(c, IsNumberKind(column.Kind) ? TKeptRows::kNumberText : SQLITE_TEXT, data,
                       length);
        break;
      case TServerWire::Bytes: FKept.PutBytes(c, SQLITE_TEXT, data, length); break;
      case TServerWire::Boolean:
        if (length != 1) RaiseMalformed(c);
        FKept.PutInteger(c, data[0] != 0 ? 1 : 0);
        break;
      case TServerWire::Int2:
        if (length != 2) RaiseMalformed(c);
        FKept.PutInteger(c, static_cast<std::int16_t>(Wire16(data)));
        break;
      case TServerWire::Int4:
        if (length != 4) RaiseMalformed(c);
        FKept.PutInteger(c, static_cast<std::int32_t>(Wire32(data)));
        break;
      case TServerWire::Int8:
        if (length != 8) RaiseMalformed(c);
        FKept.PutInteger(c, static_cast<long long>(Wire64(data)));
        break;
      case TServerWire::Float4: {
        if (length != 4) RaiseMalformed(c);
        const auto value = std::bit_cast<float>(Wire32(data));
        // Every NaN as the one its text reads as.
        FKept.PutFloat(c,
                       std::isnan(value) ? std::numeric_limits<double>::quiet_NaN()
                                         : static_cast<double>(value));
        break;
      }
      case TServerWire::Float8: {
        if (length != 8) RaiseMalformed(c);
        const auto value = std::bit_cast<double>(Wire64(data));
        FKept.PutFloat(c, std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value);
        break;
      }
      case TServerWire::Date:
        if (length != 4) RaiseMalformed(c);
        FKept.PutInteger(c, static_cast<std::int32_t>(Wire32(data)));
        break;
      case TServerWire::Time:
      case TServerWire::Timestamp:
        if (length != 8) RaiseMalformed(c);
        FKept.PutInteger(c, static_cast<long long>(Wire64(data)));
        break;
      case TServerWire::Numeric:
        // Kept as its text: the double nearest its decimal value is read
        // from that text, as for a text result.
        if (!NumericText(data, length, FNumeric)) RaiseMalformed(c);
        FKept.PutBytes(c, TKeptRows::kNumberText, FNumeric.data(), FNumeric.size());
        break;
      }
    }
    FKept.EndRow();
  }
}

void TServerCursor::RaiseMalformed(int Column) const {
  throw EDatabaseError("Cannot read database '" + FDisplayName + "': the server sent a value of " +
                       "column '" + FColumns[static_cast<std::size_t>(Column)].Name +
                       "' in a form that cannot be read");
}

std::string_view TServerCursor::WrittenText(int Index) const {
  char* out = FTexts[static_cast<std::size_t>(Index)].data();
  std::size_t length = 0;
  switch (FColumns[static_cast<std::size_t>(Index)].Wire) {
  case TServerWire::Boolean:
    out[0] = FKept.Integer(Index) != 0 ? 't' : 'f';
    length = 1;
    break;
  case TServerWire::Float4: length = FloatText(FKept.Float(Index), true, out); break;
  case TServerWire::Float8: length = FloatText(FKept.Float(Index), false, out); break;
  case TServerWire::Date:
    length = DateText(static_cast<std::int32_t>(FKept.Integer(Index)), out);
    break;
  case TServerWire::Time: length = TimeText(FKept.Integer(Index), out); break;
  case TServerWire::Timestamp: length = TimestampText(FKept.Integer(Index), out); break;
  default:
    length = static_cast<std::size_t>(
        std::to_chars(out, out + kFloatTextBytes, FKept.Integer(Index)).ptr - out);
    break;
  }
  return {out, length};
}

bool TServerCursor::FetchMore() {
  // Past the kept rows: the execution's next batch, if it has one.
  while (Fetch())
    if (FKept.Next()) return true;
  return false;
}

long long TServerCursor::Count() {
  if (FLost) RaiseLost();
  // All rows of the execution, kept for the passes to come.
  if (FExecuted) {
    while (Fetch()) {}
    return FKept.Rows();
  }
  // The execution failed: the count of the statement, by the server.
  Recover();
  auto value = [](PGresult* Result) {
    long long n = 0;
    const char* text = LibPq().PQgetvalue(Result, 0, 0);
    std::from_chars(text, text + std::strlen(text), n);
    return n;
  };
  LibPq().PQclear(Run("SAVEPOINT kes_count", PGRES_COMMAND_OK));
  Settle();
  TResultPtr counted(Await(LibPq().PQsendQueryParams(FConn, FCountSql.c_str(), 0, nullptr, nullptr,
                                                     nullptr, nullptr, 0) != 0));
  if (LibPq().PQresultStatus(counted.get()) == PGRES_TUPLES_OK &&
      LibPq().PQntuples(counted.get()) == 1) {
    LibPq().PQclear(Run("RELEASE SAVEPOINT kes_count", PGRES_COMMAND_OK));
    return value(counted.get());
  }
  if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(counted.get());
  LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_count", PGRES_COMMAND_OK));
  RaiseRunError(counted.get());
}

} // namespace detail

} // namespace kes
