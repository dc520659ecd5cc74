#include "platform/db/internal/ServerCursor.h"

#include "platform/db/DataSet.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

namespace kes {

namespace detail {

namespace {

struct TResultClear {
  void operator()(PGresult* Result) const noexcept { LibPq().PQclear(Result); }
};
using TResultPtr = std::unique_ptr<PGresult, TResultClear>;

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

std::size_t SchemeLength(std::string_view Name) noexcept {
  for (std::string_view scheme : kSchemes)
    if (Name.substr(0, scheme.size()) == scheme) return scheme.size();
  return 0;
}

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as libpq reads a URI; a bad escape stays as written.
std::string PercentDecoded(std::string_view Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '%' && i + 2 < Text.size()) {
      const int hi = HexDigit(Text[i + 1]);
      const int lo = HexDigit(Text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += Text[i];
  }
  return out;
}

// Where the passwords of a URI are written: the one after "user:" and the
// values of "password=" parameters, as [begin, end) offsets.
std::vector<std::pair<std::size_t, std::size_t>> PasswordSpans(std::string_view Uri) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const std::size_t start = SchemeLength(Uri);
  if (start == 0) return spans;
  // libpq takes everything up to an '@' that comes before any '/' as the
  // user's credentials.
  const std::size_t stop = Uri.find_first_of("@/", start);
  if (stop != std::string_view::npos && Uri[stop] == '@') {
    const std::size_t colon = Uri.find(':', start);
    if (colon != std::string_view::npos && colon < stop) spans.emplace_back(colon + 1, stop);
  }
  const std::size_t query = Uri.find('?', stop == std::string_view::npos ? start : stop);
  if (query == std::string_view::npos) return spans;
  std::size_t p = query + 1;
  while (p <= Uri.size()) {
    std::size_t end = Uri.find('&', p);
    if (end == std::string_view::npos) end = Uri.size();
    const std::string_view param = Uri.substr(p, end - p);
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && PercentDecoded(param.substr(0, eq)) == "password")
      spans.emplace_back(p + eq + 1, end);
    p = end + 1;
  }
  return spans;
}

TServerKind KindOfType(Oid Type) noexcept {
  switch (Type) {
  case 20: case 21: case 23: return TServerKind::Integer;  // int8, int2, int4
  case 700: return TServerKind::Float4;
  case 701: return TServerKind::Float8;
  case 1700: return TServerKind::Numeric;
  case 790: return TServerKind::Money;
  case 16: return TServerKind::Boolean;
  case 17: return TServerKind::Binary;                     // bytea
  default: return TServerKind::Other;
  }
}

bool IsBlankText(std::string_view Text) noexcept {
  for (char c : Text)
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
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

} // namespace

bool IsServerUri(const std::string& Name) noexcept { return SchemeLength(Name) != 0; }

std::vector<std::string> UriPasswords(const std::string& Uri) {
  std::vector<std::string> out;
  for (const auto& [begin, end] : PasswordSpans(Uri)) {
    if (end <= begin) continue;
    const std::string_view raw(Uri.data() + begin, end - begin);
    out.emplace_back(raw);
    const std::string decoded = PercentDecoded(raw);
    if (decoded != raw && !decoded.empty()) out.push_back(decoded);
  }
  return out;
}

TServerCursor::TServerCursor(const std::string& Uri, const std::string& DisplayName,
                             const std::string* Table, const std::string& Sql)
    : FDisplayName(DisplayName), FSecrets(UriPasswords(Uri)), FSelectSql(Sql) {
  LoadLibPq(FDisplayName);
  try {
    Connect(Uri);
    Prepare(Table);
  } catch (...) {
    LibPq().PQclear(FBatch);
    LibPq().PQfinish(FConn);
    throw;
  }
}

TServerCursor::~TServerCursor() {
  LibPq().PQclear(FBatch);
  // Closing ends the transaction without committing it.
  LibPq().PQfinish(FConn);
}

std::string TServerCursor::Redact(std::string Text) const {
  for (const std::string& secret : FSecrets) {
    if (secret.empty()) continue;
    for (std::size_t at = Text.find(secret); at != std::string::npos;
         at = Text.find(secret, at + 3))
      Text.replace(at, secret.size(), "***");
  }
  return Text;
}

std::string TServerCursor::ErrorText(const PGresult* Result) const {
  const char* primary = Result ? LibPq().PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string text = OneLine(primary ? primary : (FConn ? LibPq().PQerrorMessage(FConn) : "out of memory"));
  if (text.empty()) text = "no answer from the server";
  return Redact(std::move(text));
}

void TServerCursor::Connect(const std::string& Uri) {
  // Values before the URI are defaults that the URI may override; the
  // encoding after it is ours, so text reaches the fields as UTF-8.
  // A server that stops answering over TCP ends the pass within a minute
  // or so rather than after the system's two hours.
  const char* const keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval",
                                  "keepalives_count", "fallback_application_name", "dbname",
                                  "client_encoding", nullptr};
  const char* const values[] = {"10", "30", "10", "3", "kestrel", Uri.c_str(), "UTF8", nullptr};
  FConn = LibPq().PQconnectdbParams(keywords, values, 1);
  if (FConn == nullptr) throw EDatabaseError("Cannot open database '" + FDisplayName + "': out of memory");
  // The server's notices (of a function the query calls, say) are not
  // this program's output.
  LibPq().PQsetNoticeProcessor(FConn, [](void*, const char*) {}, nullptr);
  // A password from the environment or the password file is as secret as
  // one in the URI.
  if (const char* used = LibPq().PQpass(FConn); used && *used) FSecrets.emplace_back(used);
  if (LibPq().PQstatus(FConn) != CONNECTION_OK)
    throw EDatabaseError("Cannot open database '" + FDisplayName + "': " + ErrorText(nullptr));
  TResultPtr session(LibPq().PQexec(FConn, kSessionSql));
  if (LibPq().PQresultStatus(session.get()) != PGRES_COMMAND_OK)
    throw EDatabaseError("Cannot open database '" + FDisplayName + "': " + ErrorText(session.get()));
}

PGresult* TServerCursor::Run(const std::string& Sql, ExecStatusType Expected, bool Single) {
  // The extended protocol runs exactly one statement; a simple query, any
  // number. Our own fixed statements may use either.
  PGresult* result = Single ? LibPq().PQexecParams(FConn, Sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                            : LibPq().PQexec(FConn, Sql.c_str());
  if (LibPq().PQresultStatus(result) != Expected) {
    TResultPtr guard(result);
    RaiseRunError(result);
  }
  return result;
}

void TServerCursor::RaiseRunError(PGresult* Result) {
  const std::string text = ErrorText(Result);
  if (LibPq().PQstatus(FConn) != CONNECTION_OK)
    throw EDatabaseError("Cannot read database '" + FDisplayName + "': " + text);
  throw EDatabaseError("SQL error: " + text);
}

void TServerCursor::Prepare(const std::string* Table) {
  std::string quotedTable;
  if (Table) {
    // "schema.table": each part an identifier of its own.
    const std::size_t dot = Table->find('.');
    std::vector<std::string> parts;
    if (dot == std::string::npos)
      parts.push_back(*Table);
    else
      parts = {Table->substr(0, dot), Table->substr(dot + 1)};
    for (const std::string& part : parts) {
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

  // The transaction of the open comes first: the snapshot that every pass
  // reads, and the locks that keep the tables' columns as prepared.
  LibPq().PQclear(Run(kBeginSql, PGRES_COMMAND_OK));

  // Preparing checks the text (one statement, names that exist) and tells
  // the result's columns, without running anything.
  {
    TResultPtr prepared(LibPq().PQprepare(FConn, "kes_select", FSelectSql.c_str(), 0, nullptr));
    if (LibPq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
      if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(prepared.get());
      const char* state = LibPq().PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE);
      const std::string text = ErrorText(prepared.get());
      if (Table) {
        if (state && (std::strcmp(state, "42P01") == 0 || std::strcmp(state, "3F000") == 0))
          throw EDatabaseError("Table '" + *Table + "' not found in database '" + FDisplayName +
                               "': " + text);
        throw EDatabaseError("Cannot open table '" + *Table + "': " + text);
      }
      if (text == "cannot insert multiple commands into a prepared statement")
        throw EDatabaseError("SQL text holds more than one statement");
      throw EDatabaseError("SQL error: " + text);
    }
  }
  TResultPtr described(LibPq().PQdescribePrepared(FConn, "kes_select"));
  if (LibPq().PQresultStatus(described.get()) != PGRES_COMMAND_OK) RaiseRunError(described.get());
  const int columns = LibPq().PQnfields(described.get());
  // A statement without a result (an INSERT, a SET, ...) is refused
  // before it runs.
  if (columns == 0) throw EDatabaseError("SQL statement returns no result set");
  FColumns.resize(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    TServerColumn& column = FColumns[static_cast<std::size_t>(i)];
    column.Name = LibPq().PQfname(described.get(), i);
    column.Type = LibPq().PQftype(described.get(), i);
    column.Kind = KindOfType(column.Type);
  }

  // The snapshot is taken now, at the transaction's level; a statement
  // that fails later rolls back to the savepoint, which keeps it.
  LibPq().PQclear(Run("SELECT 1", PGRES_TUPLES_OK));
  LibPq().PQclear(Run("SAVEPOINT kes_pass", PGRES_COMMAND_OK));
  FindAutoIncColumns();

  // A cursor takes only a query (SELECT, VALUES, TABLE, WITH ...); other
  // statements with a result are read whole, which the server refuses for
  // anything that would write (INSERT ... RETURNING) in the read-only
  // transaction.
  {
    const std::string declare = "DECLARE kes_rows NO SCROLL CURSOR FOR " + FSelectSql;
    TResultPtr prepared(LibPq().PQprepare(FConn, "kes_declare", declare.c_str(), 0, nullptr));
    if (LibPq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
      if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(prepared.get());
      FCursor = false;
      LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_pass", PGRES_COMMAND_OK));
    }
  }
}

void TServerCursor::FindAutoIncColumns() {
  // int4 columns of a table whose default takes a sequence's next value
  // (serial) or that are identity columns.
  TResultPtr described(LibPq().PQdescribePrepared(FConn, "kes_select"));
  std::string tables = "{", numbers = "{";
  for (int i = 0; i < static_cast<int>(FColumns.size()); ++i) {
    const Oid table = LibPq().PQftable(described.get(), i);
    const int number = LibPq().PQftablecol(described.get(), i);
    if (FColumns[static_cast<std::size_t>(i)].Type != 23 || table == InvalidOid || number <= 0) continue;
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
  TResultPtr found(LibPq().PQexecParams(FConn, kSql, 2, nullptr, params, nullptr, nullptr, 0));
  // A server too old for identity columns shows none: the fields stay plain
  // integers.
  if (LibPq().PQresultStatus(found.get()) != PGRES_TUPLES_OK) {
    if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(found.get());
    LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_pass", PGRES_COMMAND_OK));
    return;
  }
  for (int r = 0; r < LibPq().PQntuples(found.get()); ++r) {
    const std::string table = LibPq().PQgetvalue(found.get(), r, 0);
    const std::string number = LibPq().PQgetvalue(found.get(), r, 1);
    for (int i = 0; i < static_cast<int>(FColumns.size()); ++i)
      if (std::to_string(LibPq().PQftable(described.get(), i)) == table &&
          std::to_string(LibPq().PQftablecol(described.get(), i)) == number)
        FColumns[static_cast<std::size_t>(i)].AutoInc = true;
  }
}

void TServerCursor::Recover() {
  // A statement that failed (in the last pass) spoils the transaction
  // until it rolls back to the savepoint; the snapshot stays, the cursor
  // goes.
  if (LibPq().PQtransactionStatus(FConn) != PQTRANS_INERROR) return;
  LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_pass", PGRES_COMMAND_OK));
  FDeclared = false;
}

bool TServerCursor::First() {
  Recover();
  LibPq().PQclear(FBatch);
  FBatch = nullptr;
  FRow = FRows = 0;
  if (!FCursor) {
    FBatch = LibPq().PQexecPrepared(FConn, "kes_select", 0, nullptr, nullptr, nullptr, 0);
    if (LibPq().PQresultStatus(FBatch) != PGRES_TUPLES_OK) {
      TResultPtr failed(FBatch);
      FBatch = nullptr;
      RaiseRunError(failed.get());
    }
    FRows = LibPq().PQntuples(FBatch);
    FDone = true;
    return FRows > 0;
  }
  if (FDeclared) {
    FDeclared = false;
    LibPq().PQclear(Run("CLOSE kes_rows", PGRES_COMMAND_OK));
  }
  TResultPtr declared(LibPq().PQexecPrepared(FConn, "kes_declare", 0, nullptr, nullptr, nullptr, 0));
  if (LibPq().PQresultStatus(declared.get()) != PGRES_COMMAND_OK) RaiseRunError(declared.get());
  FDeclared = true;
  FDone = false;
  return FetchMore();
}

bool TServerCursor::FetchMore() {
  if (FDone) {
    FRow = FRows;
    return false;
  }
  // One batch in memory at a time.
  LibPq().PQclear(FBatch);
  FRow = FRows = 0;
  FBatch = LibPq().PQexec(FConn, kFetchSql);
  if (LibPq().PQresultStatus(FBatch) != PGRES_TUPLES_OK) {
    TResultPtr failed(FBatch);
    FBatch = nullptr;
    FDone = true;
    RaiseRunError(failed.get());
  }
  FRows = LibPq().PQntuples(FBatch);
  if (FRows < kFetchRows) FDone = true;
  return FRows > 0;
}

long long TServerCursor::Count() {
  if (!FCursor) return FRows;
  Recover();
  auto value = [](PGresult* Result) {
    long long n = 0;
    const char* text = LibPq().PQgetvalue(Result, 0, 0);
    std::from_chars(text, text + std::strlen(text), n);
    return n;
  };
  // Counting in SQL is fastest; a text that cannot be a subquery is
  // counted by moving a second cursor over it. The savepoint keeps a
  // failure of the first from spoiling the transaction.
  LibPq().PQclear(Run("SAVEPOINT kes_count", PGRES_COMMAND_OK));
  TResultPtr counted(LibPq().PQexecParams(FConn, FCountSql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  if (LibPq().PQresultStatus(counted.get()) == PGRES_TUPLES_OK && LibPq().PQntuples(counted.get()) == 1) {
    LibPq().PQclear(Run("RELEASE SAVEPOINT kes_count", PGRES_COMMAND_OK));
    return value(counted.get());
  }
  if (LibPq().PQstatus(FConn) != CONNECTION_OK) RaiseRunError(counted.get());
  LibPq().PQclear(Run("ROLLBACK TO SAVEPOINT kes_count", PGRES_COMMAND_OK));
  long long n = 0;
  try {
    LibPq().PQclear(Run("DECLARE kes_tally NO SCROLL CURSOR FOR " + FSelectSql, PGRES_COMMAND_OK, true));
    TResultPtr moved(Run("MOVE FORWARD ALL IN kes_tally", PGRES_COMMAND_OK));
    const char* text = LibPq().PQcmdTuples(moved.get());
    std::from_chars(text, text + std::strlen(text), n);
  } catch (const EDatabaseError&) {
    if (LibPq().PQstatus(FConn) == CONNECTION_OK) LibPq().PQclear(LibPq().PQexec(FConn, "ROLLBACK TO SAVEPOINT kes_count"));
    throw;
  }
  LibPq().PQclear(Run("CLOSE kes_tally", PGRES_COMMAND_OK));
  LibPq().PQclear(Run("RELEASE SAVEPOINT kes_count", PGRES_COMMAND_OK));
  return n;
}

} // namespace detail

bool IsServerDatabaseName(const std::string& Name) noexcept { return detail::IsServerUri(Name); }

std::string DisplayDatabaseName(const std::string& Name) {
  const auto spans = detail::PasswordSpans(Name);
  if (spans.empty()) return Name;
  std::string out;
  std::size_t from = 0;
  for (const auto& [begin, end] : spans) {
    out.append(Name, from, begin - from);
    if (end > begin) out += "***";
    from = end;
  }
  out.append(Name, from, std::string::npos);
  return out;
}

} // namespace kes
