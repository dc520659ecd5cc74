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
  std::string insert = "INSERT INTO r VALUES (";
  for (int i = 0; i < FColumns; ++i) {
    // No declared type: no affinity, so a value is stored as it came.
    create += (i ? ", " : "") + ColumnName(i);
    insert += (i ? ", ?" : "?");
  }
  // What it holds lives only as long as the open: nothing to roll back to.
  // One transaction for all the rows: a commit per row would cost more
  // than the row.
  const std::string setup = "PRAGMA cache_size = -" + std::to_string(kib) +
                            "; PRAGMA journal_mode = OFF; " + create + "); BEGIN";
  if (sqlite3_exec(FDb, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
  FInsert = Prepare(insert + ")");
  if (FInsert == nullptr) return failed();
  return {};
}

void TRowStore::Close() noexcept {
  sqlite3_finalize(FInsert);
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
  for (int i = 0; i < FColumns; ++i)
    if (sqlite3_bind_value(FInsert, i + 1, sqlite3_column_value(Row, i)) != SQLITE_OK) Raise();
  const int rc = sqlite3_step(FInsert);
  if (rc != SQLITE_DONE) {
    const std::string text = sqlite3_errmsg(FDb);
    sqlite3_reset(FInsert);
    FBroken = text; // until Clear: a failed write leaves the store in no state to trust
    Raise();
  }
  sqlite3_reset(FInsert);
  ++FRows;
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
  if (FReadAll == nullptr && (FReadAll = Prepare("SELECT * FROM r WHERE rowid > ?1 ORDER BY rowid")) == nullptr)
    Raise();
  sqlite3_reset(FReadAll);
  sqlite3_bind_int64(FReadAll, 1, From);
  return FReadAll;
}

sqlite3_stmt* TRowStore::ReadColumn(int Column, long long From) {
  if (!FBroken.empty()) Raise();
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
