#include "platform/db/internal/RowStore.h"

#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>

namespace kes::detail {

namespace {

std::string ColumnName(int Index) { return "c" + std::to_string(Index); }

} // namespace

TRowStore::TRowStore(const std::string& Database, int Columns, std::size_t MemoryBytes)
    : FDatabase(Database), FColumns(Columns), FMemoryBytes(MemoryBytes) {
  FBroken = Open();
  if (!FBroken.empty()) Raise();
}

TRowStore::~TRowStore() { Close(); }

std::string TRowStore::Open() {
  // An empty name is a private database that SQLite keeps in its page cache
  // and spills to an unlinked temporary file when the cache is full.
  const int rc = sqlite3_open_v2("", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  const auto failed = [this] {
    std::string text = FDb ? sqlite3_errmsg(FDb) : "out of memory";
    Close();
    return text;
  };
  if (rc != SQLITE_OK) return failed();
  const long long kib = std::max<long long>(1, static_cast<long long>(FMemoryBytes / 1024));
  std::string create = "CREATE TABLE r (";
  std::string row = "(";
  for (int i = 0; i < FColumns; ++i) {
    // No declared type: no affinity, so a value is stored as it came.
    create += (i ? ", " : "") + ColumnName(i);
    row += (i ? ", ?" : "?");
  }
  row += ")";
  // What it holds lives only as long as the open: nothing to roll back to.
  // One transaction for all the rows: a commit per row would cost more
  // than the row.
  const std::string setup = "PRAGMA cache_size = -" + std::to_string(kib) +
                            "; PRAGMA journal_mode = OFF; " + create + "); BEGIN";
  if (sqlite3_exec(FDb, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
  // Running an INSERT costs several times the copy of a row's values into
  // it; one INSERT for a batch of rows runs once per batch.
  FBatchRows = std::max(1, std::min(kBatchRows, sqlite3_limit(FDb, SQLITE_LIMIT_VARIABLE_NUMBER, -1) /
                                                    std::max(1, FColumns)));
  std::string insert = "INSERT INTO r VALUES " + row;
  for (int i = 1; i < FBatchRows; ++i) insert += ", " + row;
  FInsert = Prepare(insert);
  if (FInsert == nullptr) return failed();
  return {};
}

void TRowStore::Close() noexcept {
  sqlite3_finalize(FInsert);
  sqlite3_finalize(FDelete);
  FDelete = nullptr;
  FPending = 0;
  sqlite3_finalize(FReadAll);
  sqlite3_finalize(FReadColumn);
  sqlite3_close_v2(FDb);
  FInsert = FReadAll = FReadColumn = nullptr;
  FDb = nullptr;
  FReadColumnIndex = -1;
}

void TRowStore::Raise() const {
  throw EDatabaseError("Cannot read database '" + FDatabase + "': cannot keep the rows it returned: " +
                       (!FBroken.empty() ? FBroken : FDb ? sqlite3_errmsg(FDb) : "out of memory"));
}

void TRowStore::RaiseReadError() const { Raise(); }

sqlite3_stmt* TRowStore::Prepare(const std::string& Sql) const {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(FDb, Sql.c_str(), static_cast<int>(Sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

void TRowStore::Append(sqlite3_stmt* Row) {
  if (!FBroken.empty()) Raise();
  sqlite3_stmt* insert = FInsert;
  const int first = FPending * FColumns + 1;
  for (int i = 0; i < FColumns; ++i)
    if (sqlite3_bind_value(insert, first + i, sqlite3_column_value(Row, i)) != SQLITE_OK) Fail(insert);
  ++FRows;
  if (++FPending == FBatchRows) Run(insert);
}

void TRowStore::Flush() {
  if (FPending == 0) return;
  sqlite3_stmt* insert = FInsert;
  const int pending = FPending;
  // A part of a batch: the rest of it padded with nulls, which go again at
  // once (a table without AUTOINCREMENT gives the next row the next rowid).
  for (int i = pending * FColumns + 1; i <= FBatchRows * FColumns; ++i) sqlite3_bind_null(insert, i);
  Run(insert);
  if (pending < FBatchRows) {
    if (FDelete == nullptr && (FDelete = Prepare("DELETE FROM r WHERE rowid > ?1")) == nullptr) Raise();
    sqlite3_bind_int64(FDelete, 1, FRows);
    Run(FDelete);
  }
}

void TRowStore::Run(sqlite3_stmt* Insert) {
  const int rc = sqlite3_step(Insert);
  sqlite3_reset(Insert);
  if (rc != SQLITE_DONE) Fail(Insert);
  FPending = 0;
}

void TRowStore::Fail(sqlite3_stmt* Insert) {
  // A failed write leaves the store in no state to trust, until Clear.
  FBroken = sqlite3_errmsg(FDb);
  sqlite3_reset(Insert);
  FPending = 0;
  Raise();
}

void TRowStore::Clear() {
  // After a failed write (a full temporary folder) the store is in no
  // state to trust: a new one is cheaper than finding out.
  Close();
  FRows = 0;
  FBroken = Open();
}

sqlite3_stmt* TRowStore::ReadAll(long long From) {
  if (!FBroken.empty()) Raise();
  Flush();
  if (FReadAll == nullptr && (FReadAll = Prepare("SELECT * FROM r WHERE rowid > ?1 ORDER BY rowid")) == nullptr)
    Raise();
  sqlite3_reset(FReadAll);
  sqlite3_bind_int64(FReadAll, 1, From);
  return FReadAll;
}

sqlite3_stmt* TRowStore::ReadColumn(int Column, long long From) {
  if (!FBroken.empty()) Raise();
  Flush();
  if (FReadColumnIndex != Column) {
    sqlite3_finalize(FReadColumn);
    FReadColumnIndex = -1;
    FReadColumn = Prepare("SELECT " + ColumnName(Column) + " FROM r WHERE rowid > ?1 ORDER BY rowid");
    if (FReadColumn == nullptr) Raise();
    FReadColumnIndex = Column;
  }
  sqlite3_reset(FReadColumn);
  sqlite3_bind_int64(FReadColumn, 1, From);
  return FReadColumn;
}

} // namespace kes::detail
