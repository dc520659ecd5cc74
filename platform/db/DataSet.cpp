#include <kestrel/platform/db/DataSet.h>

#include <kestrel/platform/db/Delimited.h>

#include "internal/DelimitedRows.h"
#include "internal/FieldFactory.h"
#include "internal/KeptColumn.h"
#include "internal/KeptRows.h"
#include "internal/ParallelScan.h"
#include "internal/ServerCursor.h"
#include "internal/StatementClock.h"
#include <kestrel/platform/rtl/SysUtils.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

namespace kes {

namespace {

struct TDbCloser {
  void operator()(sqlite3* Db) const noexcept { sqlite3_close_v2(Db); }
};
struct TStmtFinalizer {
  void operator()(sqlite3_stmt* Stmt) const noexcept { sqlite3_finalize(Stmt); }
};
using TDbPtr = std::unique_ptr<sqlite3, TDbCloser>;
using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

std::string ErrorText(sqlite3* Db) {
  if (int seconds = 0; detail::TStatementClock::TimedOut(Db, seconds))
    return "the statement ran longer than the timeout of " + std::to_string(seconds) +
        (seconds == 1 ? " second" : " seconds");
  return Db ? sqlite3_errmsg(Db) : "out of memory";
}

// Failures of the file itself, as opposed to faults of the SQL text.
bool IsFileError(int Code) noexcept {
  switch (Code & 0xff) {
  case SQLITE_NOTADB:
  case SQLITE_CORRUPT:
  case SQLITE_IOERR:
  case SQLITE_CANTOPEN:
  case SQLITE_PERM:
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
  case SQLITE_NOLFS:
  case SQLITE_READONLY:
  case SQLITE_NOMEM:
  case SQLITE_FULL: return true;
  default: return false;
  }
}

std::string PlainFileName(const std::string& Path);

// A database in WAL mode says so in bytes 18 and 19 of its header.
bool IsWalFile(const std::string& FileName) {
  char header[20] = {};
  std::ifstream in(FileName, std::ios::binary);
  return in.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

// The system's reason for the error number Code, as the messages say it.
std::string SystemReason(int Code) {
  switch (Code) {
  case ENOENT: return "no such file or folder";
  case ENOTDIR: return "a part of the path is not a folder";
  default: {
    std::string text = std::strerror(Code);
    if (!text.empty())
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
  }
  }
}

std::string FolderOf(const std::string& FileName) {
  const std::string folder = std::filesystem::path(FileName).parent_path().string();
  return folder.empty() ? "." : folder;
}

bool OnReadOnlyFileSystem(const std::string& FileName) {
  struct statvfs info {};
  return statvfs(FolderOf(FileName).c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

constexpr const char* kWalNeedsToWrite = "it is in WAL mode and its folder cannot be written, "
                                         "which WAL needs even for reading; copy the "
                                         "database to a folder you can write and open the copy";
constexpr const char* kWalOnReadOnlyFileSystem =
    "read-only file system: it is in WAL mode, which needs to write beside the database even for "
    "reading; copy the database to a folder you can write and open the copy";

// SQLite says "unable to open database file" for every cause; the system
// can tell them apart. Asked after the fact, as SQLite's own errno may come
// from a later attempt than the one that mattered (the -shm of a WAL file).
std::string CannotOpenReason(const std::string& FileName, sqlite3* Db) {
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  ::close(fd);
  if (IsWalFile(FileName)) {
    if (OnReadOnlyFileSystem(FileName)) return kWalOnReadOnlyFileSystem;
    if (::access(FolderOf(FileName).c_str(), W_OK) != 0) return kWalNeedsToWrite;
  }
  if (const int code = Db ? sqlite3_system_errno(Db) : 0) return SystemReason(code);
  return ErrorText(Db);
}

// SQLite's text, or ours where SQLite's would mislead: a file it cannot
// open, a lock held by another program, and the two read-only cases that
// SQLite reports as "attempt to write a readonly database" although nothing
// here asked to write.
std::string FileErrorText(const std::string& FileName, sqlite3* Db) {
  const int code = Db ? sqlite3_extended_errcode(Db) : SQLITE_NOMEM;
  if ((code & 0xff) == SQLITE_CANTOPEN) return CannotOpenReason(FileName, Db);
  if ((code & 0xff) == SQLITE_BUSY)
    return "another program holds the database locked; try again when it has finished";
  if (code == SQLITE_READONLY_ROLLBACK)
    return "an interrupted write left a hot journal beside it; open the database once with a "
           "program that may write to it, which rolls that write back, then read it again";
  if ((code & 0xff) == SQLITE_READONLY && IsWalFile(FileName))
    return OnReadOnlyFileSystem(FileName) ? kWalOnReadOnlyFileSystem : kWalNeedsToWrite;
  return ErrorText(Db);
}

[[noreturn]] void RaiseFileError(const std::string& Path, sqlite3* Db) {
  throw EDatabaseError("Cannot open database '" + Path +
                       "': " + FileErrorText(PlainFileName(Path), Db));
}

// Whether Db's last call ran out of the dataset's time, which is the data's
// failure, not the SQL text's.
bool TimedOut(sqlite3* Db) noexcept {
  int seconds = 0;
  return detail::TStatementClock::TimedOut(Db, seconds);
}

// A step that failed after the dataset was open: a damaged file, or an error
// of the statement itself (integer overflow, ...).
[[noreturn]] void RaiseRunError(const std::string& Path, sqlite3* Db, int Rc) {
  if (IsFileError(Rc) || TimedOut(Db))
    throw EDatabaseError("Cannot read database '" + Path +
                         "': " + FileErrorText(PlainFileName(Path), Db));
  throw EDatabaseError("SQL error: " + ErrorText(Db));
}

// This SQLite is built to read "file:" names as URIs, and ":memory:" is a
// name of its own; a DatabaseName is always a plain file path.
std::string PlainFileName(const std::string& Path) {
  if (Path.rfind("file:", 0) == 0 || Path == ":memory:") return "./" + Path;
  return Path;
}

std::string QuoteIdentifier(const std::string& Name) {
  std::string quoted = "\"";
  for (char c : Name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

bool IsBlankText(std::string_view Text) noexcept {
  for (char c : Text)
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
  return true;
}

// PRAGMA data_version of the connection's current read transaction: it
// changes whenever another connection has committed a change.
long long ReadDataVersion(const std::string& Path, sqlite3* Db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(Db, "PRAGMA data_version", -1, &raw, nullptr) != SQLITE_OK ||
      raw == nullptr) {
    sqlite3_finalize(raw);
    RaiseRunError(Path, Db, sqlite3_errcode(Db));
  }
  TStmtPtr stmt(raw);
  const int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) RaiseRunError(Path, Db, rc);
  return sqlite3_column_int64(stmt.get(), 0);
}

int gBusyTimeoutMs = 5000;
TDataSet::TWaitObserver gWaitObserver = nullptr;
std::size_t gKeptRowsMemory = std::size_t{16} << 20;

} // namespace

void TDataSet::SetTimeout(int Seconds) {
  if (Seconds == FTimeout) return;
  CheckInactive("Timeout");
  FTimeout = Seconds > 0 ? Seconds : 0;
}

TDataSet::TWaitObserver TDataSet::WaitObserver() noexcept { return gWaitObserver; }

void TDataSet::SetWaitObserver(TWaitObserver Observer) noexcept { gWaitObserver = Observer; }

int TDataSet::BusyTimeoutMs() noexcept { return gBusyTimeoutMs; }

void TDataSet::SetBusyTimeoutMs(int Milliseconds) noexcept { gBusyTimeoutMs = Milliseconds; }

std::size_t TDataSet::KeptRowsMemory() noexcept { return gKeptRowsMemory; }

void TDataSet::SetKeptRowsMemory(std::size_t Bytes) noexcept { gKeptRowsMemory = Bytes; }

std::size_t TDataSet::KeptRowsInMemory() const noexcept {
  if (FServer) return FServer->Kept().MemoryBytes();
  if (FText) return FText->MemoryBytes();
  return FKept ? FKept->MemoryBytes() : 0;
}

long long TDataSet::KeptValueRecords() const noexcept {
  return FKeptField >= 0 ? FKeptValues->Rows() : -1;
}

bool TDataSet::KeptAhead(const unsigned char*& Kinds, const std::uint64_t*& Bits,
                         std::size_t& Count) const noexcept {
  if (FText && FWalkField && !FEof) {
    // The text's columns are kept already, in the same form.
    Count = FText->Ahead(FWalkField->Index(), Kinds, Bits);
    return true;
  }
  if (!FOnKeptValues || FEof) return false;
  Count = FKeptValues->Ahead(Kinds, Bits);
  return true;
}

void TDataSet::SkipKept(std::size_t N) noexcept {
  if (N == 0) return;
  if (FText) {
    const unsigned char* classes = nullptr;
    const std::uint64_t* payloads = nullptr;
    const int column = FWalkField->Index();
    FText->Ahead(column, classes, payloads);
    FWalkKind = static_cast<detail::TWalkKind>(classes[N - 1]);
    FWalkBits = payloads[N - 1];
    if (FWalkKind == detail::TWalkKind::Integer && FText->RealColumn(column)) {
      FWalkKind = detail::TWalkKind::Real;
      FWalkBits =
          std::bit_cast<std::uint64_t>(static_cast<double>(std::bit_cast<long long>(FWalkBits)));
    }
    FText->Skip(N);
  } else {
    const unsigned char* kinds = nullptr;
    const std::uint64_t* bits = nullptr;
    FKeptValues->Ahead(kinds, bits);
    FWalkKind = static_cast<detail::TWalkKind>(kinds[N - 1]);
    FWalkBits = bits[N - 1];
    FKeptValues->Skip(N);
  }
  const auto steps = static_cast<long long>(N);
  FRowStamp += N;
  FStepCount += N;
  FPosition += steps;
  if (FWalkSteps >= 0) FWalkSteps += steps;
}

std::size_t TDataSet::KeptValuesInMemory() const noexcept {
  return FKeptValues ? FKeptValues->MemoryBytes() : 0;
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() { DoClose(); }

void TDataSet::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value)
    DoOpen();
  else
    DoClose();
}

// ---- Opening -----------------------------------------------------------------

namespace {

// Refuses what SQLite would open badly: a folder (it fails later with "disk
// I/O error"), a FIFO (the open would block for ever) and a device (it
// reads as an empty database). stat follows links, so a link to a database
// is fine.
void CheckDatabaseFile(const std::string& Path, const std::string& FileName) {
  std::error_code ignored;
  if (std::filesystem::is_directory(FileName, ignored))
    throw EDatabaseError("Cannot open database '" + Path + "': it is a folder, not a file");
  struct stat info {};
  if (stat(FileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    throw EDatabaseError("Cannot open database '" + Path + "': it is not a regular file");
}

TDbPtr OpenConnection(const std::string& Path, const std::string& FileName) {
  sqlite3* raw = nullptr;
  // A dataset's connection is used on one thread only, so SQLite need not
  // lock it around every column read, which a pass makes for every record.
  const int rc =
      sqlite3_open_v2(FileName.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  TDbPtr db(raw);
  if (rc != SQLITE_OK) RaiseFileError(Path, db.get());
  sqlite3_busy_timeout(db.get(), TDataSet::BusyTimeoutMs());
  // Opening reads nothing; compiling against the schema reads the header,
  // so a file that is not a database fails here, before any SQL text is
  // compiled, even for "SELECT 1".
  sqlite3_stmt* probe = nullptr;
  const int probeRc =
      sqlite3_prepare_v2(db.get(), "SELECT 1 FROM sqlite_schema", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (probeRc != SQLITE_OK) RaiseFileError(Path, db.get());
  return db;
}

// Starts the read transaction that every pass of the open shares (see the
// header), which takes its snapshot at the first step, and lands Stmt on
// its first record; false when there is none.
bool LandOnFirstRecord(const std::string& Path, sqlite3* Db, sqlite3_stmt* Stmt) {
  if (sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) RaiseFileError(Path, Db);
  const int rc = sqlite3_step(Stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  if (IsFileError(rc) || TimedOut(Db)) RaiseFileError(Path, Db);
  throw EDatabaseError("SQL error: " + ErrorText(Db));
}

} // namespace

void TDataSet::DoOpen() {
  const std::string& path = DatabasePath();
  if (path.empty()) throw EDatabaseError("DatabaseName is empty");
  if (detail::IsServerUri(path))
    DoOpenServer();
  else if (IsDelimitedText(path))
    DoOpenText(path);
  else
    DoOpenFile(path);
}

void TDataSet::DoOpenFile(const std::string& Path, sqlite3* Loaded) {
  TDbPtr db(Loaded);
  // The SQL text before the file: "TableName is empty" says more than any
  // complaint about the file.
  const std::string sql = SelectSql();
  const std::string fileName = PlainFileName(Path);
  if (!db) {
    CheckDatabaseFile(Path, fileName);
    db = OpenConnection(Path, fileName);
  }
  auto clock = std::make_unique<detail::TStatementClock>();
  clock->Attach(db.get(), FTimeout, &FStepCount);
  TStmtPtr stmt(PrepareSelect(db.get(), sql));
  const bool empty = !LandOnFirstRecord(Path, db.get(), stmt.get());
  // After the landing, which took the snapshot that every pass compares
  // against (see KeepSnapshot).
  const long long dataVersion = ReadDataVersion(Path, db.get());
  // After the landing too: an expression column takes its class from its
  // first value.
  std::vector<std::unique_ptr<TField>> fields = MakeFields(db.get(), stmt.get(), empty);
  // In the snapshot, so that the answer holds for every pass of it; the
  // landing's row is the first one kept.
  std::unique_ptr<detail::TKeptRows> kept;
  if (!RowsRepeat(db.get())) {
    kept = std::make_unique<detail::TKeptRows>(Path, sqlite3_column_count(stmt.get()),
                                               gKeptRowsMemory);
    if (!empty) kept->Append(stmt.get());
  }

  // Nothing below can fail: the dataset is open only once all of it is.
  FCountSql = kept ? std::string() : CountSql();
  FDataVersion = dataVersion;
  FFields = std::move(fields);
  FKept = std::move(kept);
  FStmtDone = empty;
  FDb = db.release();
  FClock = std::move(clock);
  FStmt = stmt.release();
  FCurrent = FStmt;
  FPosition = empty ? 0 : 1;
  FWalkSteps = -1;
  FWalkedRecords = -1;
  FEof = empty;
  FRecordCount = -1;
  ++FRowStamp;
  ForgetWalk();
}

// Compiles Sql and refuses what a dataset cannot run: an empty text, a
// second statement, a write, no result set, parameters.
sqlite3_stmt* TDataSet::PrepareSelect(sqlite3* Db, const std::string& Sql) const {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(Db, Sql.c_str(), static_cast<int>(Sql.size()), &raw, &tail);
  TStmtPtr stmt(raw);
  if (rc != SQLITE_OK) {
    if (IsFileError(rc)) RaiseFileError(DatabasePath(), Db);
    RaisePrepareError(Db);
  }
  if (!stmt) throw EDatabaseError("SQL text is empty"); // comments only

  // A second statement would run unseen behind the first; preparing the
  // rest (without running it) tells comments and blanks from statements.
  if (tail && *tail) {
    sqlite3_stmt* extra = nullptr;
    const int extraRc = sqlite3_prepare_v2(Db, tail, -1, &extra, nullptr);
    sqlite3_finalize(extra);
    if (extraRc != SQLITE_OK || extra != nullptr)
      throw EDatabaseError("SQL text holds more than one statement");
  }
  // Read-only opening stops writes to this file, not VACUUM INTO or other
  // statements that write elsewhere.
  if (!sqlite3_stmt_readonly(stmt.get()))
    throw EDatabaseError("SQL statement would write to the database");
  if (sqlite3_column_count(stmt.get()) == 0)
    throw EDatabaseError("SQL statement returns no result set");
  // After the two above, which say more about a statement that has both
  // faults: a parameter would read as null, and nothing here can bind one.
  if (sqlite3_bind_parameter_count(stmt.get()) > 0)
    throw EDatabaseError(
        "SQL statement has parameters (such as ? or $1); write the values into the "
        "statement itself");
  return stmt.release();
}

std::vector<std::unique_ptr<TField>> TDataSet::MakeFields(sqlite3* Db, sqlite3_stmt* Stmt,
                                                          bool Empty) {
  const int columns = sqlite3_column_count(Stmt);
  std::vector<std::unique_ptr<TField>> fields;
  fields.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(Stmt, i);
    if (name == nullptr)
      throw EDatabaseError("Cannot open database '" + DatabasePath() + "': out of memory");
    const char* declType = sqlite3_column_decltype(Stmt, i);
    int autoInc = 0;
    const char* dbName = sqlite3_column_database_name(Stmt, i);
    const char* tableName = sqlite3_column_table_name(Stmt, i);
    const char* columnName = sqlite3_column_origin_name(Stmt, i);
    if (declType && dbName && tableName && columnName &&
        sqlite3_table_column_metadata(Db, dbName, tableName, columnName, nullptr, nullptr, nullptr,
                                      nullptr, &autoInc) != SQLITE_OK)
      autoInc = 0;
    const int storage = Empty ? SQLITE_NULL : sqlite3_column_type(Stmt, i);
    fields.push_back(detail::CreateField(*this, name, i, declType, autoInc != 0, storage));
  }
  return fields;
}

void TDataSet::DoOpenServer() {
  const std::string* table = ServerTableName();
  if (table && table->empty()) table = nullptr;
  // A query's text, or the "TableName is empty" of a table without one.
  const std::string sql = table ? std::string() : SelectSql();
  auto server = std::make_unique<detail::TServerCursor>(
      DatabasePath(), DisplayDatabaseName(DatabasePath()), table, sql, FTimeout);
  // The fields before the first row, unlike a file's: a server describes
  // the columns of a prepared statement before it runs.
  std::vector<std::unique_ptr<TField>> fields;
  const auto& columns = server->Columns();
  fields.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i)
    fields.push_back(detail::CreateServerField(*this, columns[i].Name, static_cast<int>(i),
                                               columns[i].Type, columns[i].AutoInc));
  const bool empty = !server->First();
  FFields = std::move(fields);
  FServer = std::move(server);
  FEof = empty;
  FRecordCount = -1;
  ++FRowStamp;
  ForgetWalk();
}

void TDataSet::ForgetWalk() noexcept {
  FNextWalkField = nullptr;
  FWalkField = nullptr;
  FWalkKind = detail::TWalkKind::Null;
  FKeptValues.reset();
  FKeptField = -1;
  FKeeping = false;
  FOnKeptValues = false;
}

void TDataSet::DoClose() noexcept {
  FScan.reset();
  FScanAt = nullptr;
  FFields.clear();
  FServer.reset();
  FText.reset();
  sqlite3_finalize(FPassStmt);
  FPassStmt = nullptr;
  FPassColumn = -1;
  FCurrent = nullptr;
  FNextWalk = nullptr;
  FKept.reset();
  FStmtDone = false;
  sqlite3_finalize(FStmt);
  FStmt = nullptr;
  sqlite3_close_v2(FDb);
  FDb = nullptr;
  FClock.reset();
  FEof = true;
  FRecordCount = -1;
  FCountSql.clear();
  ForgetWalk();
}

void TDataSet::RaisePrepareError(sqlite3* Db) const {
  throw EDatabaseError("SQL error: " + ErrorText(Db));
}

void TDataSet::CheckInactive(const char* /*What*/) const {
  if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckActive() const {
  if (!Active()) RaiseClosed();
}

void TDataSet::RaiseClosed() const {
  throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::GetFieldNames(TStringList& List) const {
  CheckActive();
  List.Clear();
  for (const auto& field : FFields) List.Add(field->FieldName());
}

int TDataSet::FieldCount() const {
  CheckActive();
  return static_cast<int>(FFields.size());
}

TField& TDataSet::Fields(int Index) const {
  CheckActive();
  if (Index < 0 || Index >= static_cast<int>(FFields.size()))
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return *FFields[static_cast<std::size_t>(Index)];
}

TField* TDataSet::FindField(const std::string& FieldName) const {
  CheckActive();
  for (const auto& field : FFields)
    if (SameText(field->FieldName(), FieldName)) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& FieldName) const {
  TField* field = FindField(FieldName);
  if (field == nullptr) throw EDatabaseError("Field '" + FieldName + "' not found");
  return *field;
}

void TDataSet::First() {
  CheckActive();
  FScan.reset();
  FScanAt = nullptr;
  const TField* walk = FNextWalkField;
  FNextWalkField = nullptr;
  FWalkField = walk;
  FWalkKind = detail::TWalkKind::Null;
  FOnKeptValues = false;
  if (FKeeping) { // a walk that did not reach the end of data
    FKeeping = false;
    FKeptValues->Clear();
  }
  if (FText) {
    // Its columns are kept already: the walk reads them, keeping nothing.
    FirstText();
    return;
  }
  if (walk) {
    if (FKeptField == walk->Index()) {
      FirstKeptValues();
      return;
    }
    if (FKeptValues)
      FKeptValues->Clear();
    else
      FKeptValues = std::make_unique<detail::TKeptColumn>(gKeptRowsMemory);
    FKeptField = -1;
    FKeeping = true;
  }
  if (FServer) {
    ++FRowStamp;
    FEof = true; // until the new read has a row
    FPosition = 0;
    FWalkSteps = 0;
    if (FServer->First()) {
      FEof = false;
      Landed();
      Arrived();
    } else {
      Ended(true);
    }
    return;
  }
  FClock->Restart();
  if (FKept) {
    FirstKept();
    return;
  }
  StartWalk();
  FEof = true;
  KeepSnapshot();
  FEof = false;
  FPosition = 0;
  Step();
}

void TDataSet::AfterFailedPass() noexcept {
  if (!Active()) return;
  if (FServer && FServer->Lost()) {
    DoClose();
    return;
  }
  try {
    First();
  } catch (...) {
    if (FServer && FServer->Lost()) DoClose();
  }
}

void TDataSet::KeepSnapshot() const {
  // An I/O error, a full disk or lack of memory can make SQLite roll the
  // read transaction back. A new one reads the same data if nobody has
  // committed since the open; otherwise the passes would mix two states.
  // (A server's transaction outlives the errors of a pass: see
  // internal/ServerCursor.h.)
  if (FServer || !sqlite3_get_autocommit(FDb)) return;
  if (sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    RaiseRunError(DatabasePath(), FDb, sqlite3_errcode(FDb));
  long long version = 0;
  try {
    version = ReadDataVersion(DatabasePath(), FDb);
  } catch (...) {
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (version == FDataVersion) return;
  sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  // Values kept in the snapshot would let the next pass read on as if
  // nothing had happened; every pass fails alike instead.
  auto* self = const_cast<TDataSet*>(this);
  if (self->FKeptValues) self->FKeptValues->Clear();
  self->FKeptField = -1;
  self->FKeeping = false;
  throw EDatabaseError("Cannot read database '" + DatabasePath() +
                       "': the data changed while it was being read; open it again");
}

void TDataSet::Next() {
  CheckActive();
  // Stepping a finished statement would start it again from the top.
  if (FEof) return;
  if (FScan) [[unlikely]] {
    LeaveScan(true);
    return;
  }
  FWalkKind = detail::TWalkKind::Null; // until the step lands
  Step();
}

// The step of every record of a table's pass, and of a walk over kept
// values: kept apart from the other kinds of step, whose exception handling
// would otherwise weigh on them.
void TDataSet::Step() {
  if (FOnKeptValues) {
    ++FRowStamp;
    if (FKeptValues->Next(FWalkKind, FWalkBits)) [[likely]] {
      Landed();
      return;
    }
    KeptValuesEnded();
    return;
  }
  if (FStmt == nullptr || FKept) [[unlikely]] {
    StepOther();
    return;
  }
  ++FRowStamp;
  const int rc = sqlite3_step(FCurrent);
  if (rc == SQLITE_ROW) [[likely]] {
    Landed();
    Arrived();
    return;
  }
  Ended(rc == SQLITE_DONE);
  if (rc != SQLITE_DONE) RaiseRunError(DatabasePath(), FDb, rc);
}

bool TDataSet::StepRun(const TField& Field, double* Values, std::size_t Max, double Bound,
                       std::size_t& Count, std::exception_ptr& Error) noexcept {
  Count = 0;
  Error = nullptr;
  if (FEof || FOnKeptValues || FStmt == nullptr || FKept || FText || FWalkField != &Field)
    return false;
  try {
    for (;;) {
      FWalkKind = detail::TWalkKind::Null;
      Step();
      if (FEof || Count == Max) break;
      double v = std::numeric_limits<double>::quiet_NaN();
      if (FWalkKind != detail::TWalkKind::Null) {
        if (FWalkKind == detail::TWalkKind::Other) break;
        v = detail::WalkValue(FWalkKind, FWalkBits);
        if (!(std::fabs(v) < Bound)) break;
      }
      Values[Count++] = v;
    }
  } catch (...) {
    Error = std::current_exception();
  }
  return true;
}

[[gnu::noinline]] void TDataSet::StepOther() {
  if (FText)
    StepText();
  else if (FStmt == nullptr)
    ServerStep();
  else
    StepKept();
}

// ---- Kept rows ------------------------------------------------------------------

void TDataSet::FirstKept() {
  FNextWalk = nullptr;
  FEof = true;
  // The kept rows are in memory or in a file of our own, which no error of
  // the database touches; only a walk that may go on with the statement
  // needs the snapshot.
  if (!FStmtDone) KeepSnapshot();
  FPosition = 0;
  FWalkSteps = 0;
  ++FRowStamp;
  FCurrent = nullptr;
  if (ReadKept(0)) {
    Arrived();
    return;
  }
  if (FStmtDone) {
    Ended(true);
    return;
  }
  // Nothing kept yet: after a failed read the statement runs again.
  FCurrent = FStmt;
  FEof = false;
  StepKeeping();
}

bool TDataSet::ReadKept(long long Row) {
  // The fields read the kept rows while the dataset is not at its end, so
  // it is at its end unless the cursor is on a row.
  FEof = true;
  bool landed = false;
  try {
    landed = Row < 0 ? FKept->Next() : FKept->Seek(Row);
  } catch (...) {
    Ended(false);
    throw;
  }
  if (!landed) return false;
  FEof = false;
  Landed();
  return true;
}

void TDataSet::StepKept() {
  ++FRowStamp;
  if (FCurrent == nullptr) {
    if (ReadKept(-1)) {
      Arrived();
      return;
    }
    if (FStmtDone) {
      Ended(true);
      return;
    }
    // The kept rows end here; the statement stands on the last of them
    // and goes on from there.
    FCurrent = FStmt;
    FEof = false;
  }
  StepKeeping();
}

void TDataSet::StepKeeping() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) {
    try {
      FKept->Append(FStmt);
    } catch (...) {
      Ended(false);
      DropKeptRows();
      throw;
    }
    Landed();
    Arrived();
    return;
  }
  Ended(rc == SQLITE_DONE);
  if (rc == SQLITE_DONE) {
    FStmtDone = true;
    return;
  }
  DropKeptRows();
  RaiseRunError(DatabasePath(), FDb, rc);
}

void TDataSet::KeepAllRows() {
  KeepSnapshot();
  int rc;
  try {
    while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) FKept->Append(FStmt);
  } catch (...) {
    Ended(false);
    DropKeptRows();
    throw;
  }
  if (rc != SQLITE_DONE) {
    Ended(false);
    DropKeptRows();
    RaiseRunError(DatabasePath(), FDb, rc);
  }
  FStmtDone = true;
  if (FEof) return;
  // The statement has gone past the walk's record, and keeping rows may
  // have moved the one the walk stands on to the file: the walk goes on
  // from the kept rows, on the same record.
  ++FRowStamp;
  FCurrent = nullptr;
  const long long position = FPosition - 1, steps = FWalkSteps;
  const std::uint64_t stepCount = FStepCount;
  if (!ReadKept(position))
    Ended(false);
  else if (FWalkField)
    ReadWalkValue();
  // Back on the same record: no step was made.
  FPosition = position + 1;
  FWalkSteps = steps;
  FStepCount = stepCount;
}

void TDataSet::DropKeptRows() noexcept {
  FKept->Clear();
  FCurrent = FStmt;
  FStmtDone = false;
  sqlite3_reset(FStmt);
}

void TDataSet::ServerStep() {
  ++FRowStamp;
  FEof = true; // stays so when the fetch fails
  if (FServer->Next()) {
    FEof = false;
    Landed();
    Arrived();
  } else {
    Ended(true);
  }
}

// ---- The values of one field, kept by a walk ------------------------------------

// These run at every step of a walk from FirstReading, and for every field
// of a walk that reads several: inline in the steps.
[[gnu::always_inline]] inline detail::TWalkKind TDataSet::ValueOf(
    const TField& Field, std::uint64_t& Bits) const noexcept {
  using detail::TWalkKind;
  if (FServer) {
    const detail::TServerCursor& rows = *FServer;
    if (rows.IsNull(Field.FIndex)) return TWalkKind::Null;
    if (!rows.HasNumber(Field.FIndex)) return TWalkKind::Other;
    Bits = std::bit_cast<std::uint64_t>(rows.Number(Field.FIndex));
    return TWalkKind::Real;
  }
  if (FCurrent == nullptr) { // on the kept rows
    switch (FKept->Class(Field.FIndex)) {
    case SQLITE_NULL: return TWalkKind::Null;
    case SQLITE_INTEGER:
      Bits = std::bit_cast<std::uint64_t>(FKept->Integer(Field.FIndex));
      return TWalkKind::Integer;
    case SQLITE_FLOAT:
      Bits = std::bit_cast<std::uint64_t>(FKept->Float(Field.FIndex));
      return TWalkKind::Real;
    default: return TWalkKind::Other;
    }
  }
  if (Field.FColumn < 0) return TWalkKind::Null;
  // Through the value rather than the column calls, which look the column
  // up and check the statement at every call.
  sqlite3_value* value = sqlite3_column_value(FCurrent, Field.FColumn);
  switch (sqlite3_value_type(value)) {
  case SQLITE_NULL: return TWalkKind::Null;
  case SQLITE_INTEGER:
    Bits = std::bit_cast<std::uint64_t>(static_cast<long long>(sqlite3_value_int64(value)));
    return TWalkKind::Integer;
  case SQLITE_FLOAT:
    Bits = std::bit_cast<std::uint64_t>(sqlite3_value_double(value));
    return TWalkKind::Real;
  default: return TWalkKind::Other;
  }
}

[[gnu::always_inline]] inline void TDataSet::ReadWalkValue() noexcept {
  FWalkKind = ValueOf(*FWalkField, FWalkBits);
}

namespace {

// The rows of ReadNumbers: Kind(I, Value) gives the kind of field I's value
// on the current record (and the value, where it is a number), Step lands
// on the next record, AtEnd tells the end of data. A record is written
// whole or not at all: each value goes in place and counts at once, and
// a record that stops the read takes back what it had counted.
template <class TKind, class TStep, class TAtEnd>
std::size_t ReadRows(std::size_t Count, std::size_t Max, double* const* Values,
                     std::size_t* Written, TKind&& Kind, TStep&& Step, TAtEnd&& AtEnd) {
  using detail::TWalkKind;
  constexpr std::size_t kFew = 32;
  double* fewAt[kFew];
  unsigned char fewPresent[kFew];
  std::vector<double*> manyAt(Count > kFew ? Count : 0);
  std::vector<unsigned char> manyPresent(Count > kFew ? Count : 0);
  double** const at = Count > kFew ? manyAt.data() : fewAt;
  unsigned char* const present = Count > kFew ? manyPresent.data() : fewPresent;
  for (std::size_t i = 0; i < Count; ++i) at[i] = Values[i] + Written[i];
  std::size_t records = 0;
  for (; records < Max && !AtEnd(); ++records) {
    std::size_t i = 0;
    for (; i < Count; ++i) {
      double value = 0;
      const TWalkKind kind = Kind(i, value);
      if (kind == TWalkKind::Other) [[unlikely]]
        break;
      *at[i] = value;
      present[i] = kind != TWalkKind::Null;
      at[i] += present[i];
    }
    if (i < Count) [[unlikely]] {
      while (i-- > 0) at[i] -= present[i];
      break;
    }
    Step();
  }
  for (std::size_t i = 0; i < Count; ++i) Written[i] = static_cast<std::size_t>(at[i] - Values[i]);
  return records;
}

} // namespace

std::size_t TDataSet::ReadNumbers(const TField* const* Fields, std::size_t Count, std::size_t Max,
                                  double* const* Values, std::size_t* Written) {
  using detail::TWalkKind;
  CheckActive();
  // On a one-field walk the other fields read as null, which is the
  // fields' business.
  if (FWalkField != nullptr) return 0;
  if (FScan) {
    bool read = true; // by the threads: every field is one of theirs
    for (std::size_t i = 0; i < Count; ++i)
      read = read && FScanColumn[static_cast<std::size_t>(Fields[i]->FIndex)] >= 0;
    const detail::TParallelScan::TRange* const& range = FScanAt;
    bool other = false;
    std::size_t records = 0;
    if (read && !range->Failed) {
      const std::size_t columns = FScan->Columns();
      const int* const column = FScanColumn.data();
      const auto kind = [&](std::size_t I, double& Value) {
        const std::size_t at =
            FScanRow * columns + static_cast<std::size_t>(column[Fields[I]->FIndex]);
        const auto k = static_cast<TWalkKind>(range->Kinds[at]);
        Value = range->Values[at];
        other = k == TWalkKind::Other;
        return k;
      };
      const auto step = [this] { StepScan(); };
      const auto atEnd = [&] { return FEof || range->Failed; };
      records = ReadRows(Count, Max, Values, Written, kind, step, atEnd);
      if (FEof || (!other && !range->Failed)) return records;
    }
    // The dataset's own statement reads on from here: the fields read the
    // record's values, or a range could not be read.
    LeaveScan(FScanPending);
    return records;
  }
  const auto atEnd = [this] { return FEof; };
  const auto step = [this] { Step(); };
  if (FStmt != nullptr && FCurrent == FStmt && !FKept) {
    // A file's statement, stepped: its own columns, read straight from the
    // row it stands on.
    sqlite3_stmt* const row = FCurrent;
    const auto kind = [row, Fields](std::size_t I, double& Value) {
      sqlite3_value* value = sqlite3_column_value(row, Fields[I]->FColumn);
      switch (sqlite3_value_type(value)) {
      case SQLITE_NULL: return TWalkKind::Null;
      case SQLITE_FLOAT: Value = sqlite3_value_double(value); return TWalkKind::Real;
      case SQLITE_INTEGER:
        Value = static_cast<double>(static_cast<long long>(sqlite3_value_int64(value)));
        return TWalkKind::Integer;
      default: return TWalkKind::Other;
      }
    };
    return ReadRows(Count, Max, Values, Written, kind, step, atEnd);
  }
  if (FText) {
    const auto kind = [this, Fields](std::size_t I, double& Value) {
      const int column = Fields[I]->FIndex;
      switch (FText->Class(column)) {
      case SQLITE_NULL: return TWalkKind::Null;
      case SQLITE_INTEGER:
        Value = static_cast<double>(FText->Integer(column));
        return TWalkKind::Integer;
      case SQLITE_FLOAT: Value = FText->Float(column); return TWalkKind::Real;
      default: return TWalkKind::Other;
      }
    };
    return ReadRows(Count, Max, Values, Written, kind, step, atEnd);
  }
  const auto kind = [this, Fields](std::size_t I, double& Value) {
    std::uint64_t bits = 0;
    const TWalkKind k = ValueOf(*Fields[I], bits);
    Value = detail::WalkValue(k, bits);
    return k;
  };
  return ReadRows(Count, Max, Values, Written, kind, step, atEnd);
}

[[gnu::always_inline]] inline void TDataSet::Arrived() noexcept {
  if (FWalkField == nullptr) return;
  ReadWalkValue();
  if (!FKeeping) return;
  if (FWalkKind == detail::TWalkKind::Other) { // not a number: nothing is kept
    FKeeping = false;
    FKeptValues->Clear();
    return;
  }
  FKeptValues->Append(FWalkKind, FWalkBits);
}

void TDataSet::KeepingEnded(bool Done) noexcept {
  FKeeping = false;
  if (Done && FKeptValues->Usable())
    FKeptField = FWalkField->Index();
  else
    FKeptValues->Clear();
}

void TDataSet::FirstKeptValues() {
  // The walk reads no statement: a table's lets go of the file.
  FNextWalk = nullptr;
  FNextWalkColumn = -1;
  if (FStmt != nullptr && !FKept && FCurrent != nullptr) sqlite3_reset(FCurrent);
  FOnKeptValues = true;
  FEof = false;
  FPosition = 0;
  FWalkSteps = 0;
  FKeptValues->Rewind();
  Step();
}

void TDataSet::KeptValuesEnded() {
  FWalkKind = detail::TWalkKind::Null;
  if (const int error = FKeptValues->ReadError()) {
    // The next walk reads the data itself.
    FKeptValues->Clear();
    FKeptField = -1;
    Ended(false);
    std::string reason = std::strerror(error);
    if (!reason.empty())
      reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    throw EDatabaseError("Cannot read database '" + DisplayDatabaseName(DatabasePath()) +
                         "': cannot keep the rows it returned: " + reason);
  }
  Ended(true);
}

int TDataSet::CountRecords() const {
  CheckActive();
  long long count = 0;
  if (FServer) {
    count = FServer->Count();
  } else if (FText) {
    count = FText->Rows();
  } else if (FKept) {
    // Reading the statement to its end moves the walk's record to the kept
    // rows: the dataset is the same to its user, hence a const count.
    if (!FStmtDone) const_cast<TDataSet*>(this)->KeepAllRows();
    count = FKept->Rows();
  } else {
    // The rows repeat, so a count in the snapshot counts them: by the
    // dataset's count statement, or else by stepping a copy of its own.
    KeepSnapshot();
    const std::string sql = FCountSql.empty() ? std::string(sqlite3_sql(FStmt)) : FCountSql;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
            SQLITE_OK ||
        raw == nullptr) {
      sqlite3_finalize(raw);
      RaiseRunError(DatabasePath(), FDb, sqlite3_errcode(FDb));
    }
    TStmtPtr stmt(raw);
    int rc;
    if (FCountSql.empty()) {
      while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) ++count;
      if (rc != SQLITE_DONE) RaiseRunError(DatabasePath(), FDb, rc);
    } else {
      if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) RaiseRunError(DatabasePath(), FDb, rc);
      count = sqlite3_column_int64(stmt.get(), 0);
    }
  }
  if (count > INT_MAX) throw EDatabaseError("Too many records to count (" + IntToStr(count) + ")");
  FRecordCount = static_cast<int>(count);
  return FRecordCount;
}

// ---- Passes over one field ---------------------------------------------------

namespace {

// The query plan of Sql as one text, or empty when it cannot be had.
std::string QueryPlan(sqlite3* Db, const std::string& Sql) {
  const std::string explain = "EXPLAIN QUERY PLAN " + Sql;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(Db, explain.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
    sqlite3_finalize(raw);
    return {};
  }
  TStmtPtr stmt(raw);
  std::string plan;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    const unsigned char* detail = sqlite3_column_text(stmt.get(), 3);
    plan += detail ? reinterpret_cast<const char*>(detail) : "";
    plan += '\n';
  }
  return rc == SQLITE_DONE ? plan : std::string();
}

bool EqualText(const char* A, const char* B) noexcept { return A && B && std::strcmp(A, B) == 0; }

// Whether column A of statement SA and column B of SB read the same column
// of the same table of the same database.
bool SameOrigin(sqlite3_stmt* SA, int A, sqlite3_stmt* SB, int B) noexcept {
  return EqualText(sqlite3_column_database_name(SA, A), sqlite3_column_database_name(SB, B)) &&
      EqualText(sqlite3_column_table_name(SA, A), sqlite3_column_table_name(SB, B)) &&
      EqualText(sqlite3_column_origin_name(SA, A), sqlite3_column_origin_name(SB, B));
}

} // namespace

void TDataSet::FirstReading(const TField& Field) {
  CheckActive();
  if (&Field.DataSet() == this) {
    // A server dataset streams its one statement, and kept rows and the
    // columns of delimited text are read straight from memory; only a
    // table of the file has a narrower walk, needed until the field's
    // values are kept.
    if (!FServer && !FKept && !FText && FKeptField != Field.Index()) {
      FNextWalk = FieldPassStmt(Field.Index());
      FNextWalkColumn = FNextWalk ? Field.Index() : -1;
    }
    FNextWalkField = &Field;
  }
  First();
}

void TDataSet::StartWalk() {
  sqlite3_stmt* next = FNextWalk;
  const int column = FNextWalkColumn;
  FNextWalk = nullptr;
  FNextWalkColumn = -1;
  if (next == nullptr) next = FStmt;
  Walk(next, next == FStmt ? -1 : column);
  sqlite3_reset(next);
  FWalkSteps = 0;
}

void TDataSet::Walk(sqlite3_stmt* Stmt, int Column) {
  if (FCurrent != Stmt) {
    // A statement left in mid-walk would keep its read of the file open.
    sqlite3_reset(FCurrent);
    FCurrent = Stmt;
  }
  // The fields read the columns of the statement walked.
  for (const auto& field : FFields)
    field->FColumn = Column < 0 ? field->FIndex : field->FIndex == Column ? 0 : -1;
}

std::string TDataSet::FieldPassSql(const std::string&) const { return {}; }

bool TDataSet::RowsRepeat(sqlite3*) const { return false; }

std::string TDataSet::CountSql() const { return {}; }

sqlite3_stmt* TDataSet::FieldPassStmt(int Column) {
  if (FPassColumn == Column) return FPassStmt;
  if (FPassColumn == -2) return nullptr;
  Walk(FStmt, -1); // the statement for another column goes
  sqlite3_finalize(FPassStmt);
  FPassStmt = nullptr;
  FPassColumn = -2;
  // By the name of the statement's result column (a table's own column
  // names it), and only for a column that reads a column of a table.
  const char* name = sqlite3_column_name(FStmt, Column);
  const char* origin = sqlite3_column_origin_name(FStmt, Column);
  const std::string sql = origin && name ? FieldPassSql(name) : std::string();
  if (sql.empty()) return nullptr;
  // The same plan, a scan of the table itself (no index, no virtual
  // table), reads the same rows in the same order.
  const std::string full = sqlite3_sql(FStmt);
  const std::string plan = QueryPlan(FDb, full);
  if (plan.empty() || plan.find("INDEX") != std::string::npos || plan.rfind("SCAN ", 0) != 0 ||
      QueryPlan(FDb, sql) != plan)
    return nullptr;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr ||
      sqlite3_column_count(raw) != 1 || !SameOrigin(raw, 0, FStmt, Column)) {
    // A column found by its name alone may be another one than the full
    // statement's (a view that renames its columns, an alias).
    sqlite3_finalize(raw);
    return nullptr;
  }
  FPassStmt = raw;
  FPassColumn = Column;
  return FPassStmt;
}

namespace {

// The one line of a statement's value, or empty.
std::string PragmaText(sqlite3* Db, const char* Sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(Db, Sql, -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
    sqlite3_finalize(raw);
    return {};
  }
  TStmtPtr stmt(raw);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return {};
  const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Rowids below which one thread reads the table soon enough.
constexpr unsigned long long kParallelRowids = 1u << 16;

// Whether the database's name now leads elsewhere than to the file this
// connection reads: a new copy renamed over it, say, which the threads'
// connections, opening the name, would read in its place.
bool NameMoved(sqlite3* Db) {
  int moved = 0;
  return sqlite3_file_control(Db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
      moved != 0;
}

// Stands for a range that is not to be taken, read or not.
const detail::TScanRange kUntaken{{}, {}, 0, true};

} // namespace

bool TDataSet::ReadInParallel(const TField* const* Fields, std::size_t Count, unsigned Threads) {
  CheckActive();
  // A table of the file (its rows repeat: an ordinary table), on its first
  // record of a walk of its own statement, nothing kept, no time limit: the
  // threads' connections have no clock.
  const std::string* table = ServerTableName();
  if (Threads < 2 || Count == 0 || FScan || FEof || FStmt == nullptr || FCurrent != FStmt ||
      FKept || FText || FServer || FWalkField != nullptr || FOnKeptValues || FPosition != 1 ||
      FTimeout > 0 || table == nullptr || table->empty())
    return false;
  // The open's read transaction holds the file's shared lock only in
  // rollback-journal mode, and only once it has read, as it has here.
  if (sqlite3_get_autocommit(FDb) || NameMoved(FDb)) return false;
  const std::string mode = PragmaText(FDb, "PRAGMA journal_mode");
  if (mode != "delete" && mode != "truncate" && mode != "persist") return false;
  // A plain scan of the table reads it in rowid order; a search of a range
  // of rowids reads that range in the same order. Anything else (an index,
  // a table without rowids, a column that takes the name rowid) reads alone.
  const std::string plan = QueryPlan(FDb, sqlite3_sql(FStmt));
  if (plan.rfind("SCAN ", 0) != 0 || plan.find("INDEX") != std::string::npos ||
      plan.find('\n') + 1 != plan.size())
    return false;
  std::string columns;
  for (std::size_t i = 0; i < Count; ++i) {
    const char* name = sqlite3_column_name(FStmt, Fields[i]->FColumn);
    if (name == nullptr || &Fields[i]->DataSet() != this) return false;
    columns += (i ? ", " : "") + QuoteIdentifier(name);
  }
  const std::string quoted = QuoteIdentifier(*table);
  const std::string sql =
      "SELECT " + columns + " FROM " + quoted + " NOT INDEXED WHERE rowid BETWEEN ?1 AND ?2";
  const std::string rangePlan = QueryPlan(FDb, sql);
  if (rangePlan.rfind("SEARCH ", 0) != 0 ||
      rangePlan.find("USING INTEGER PRIMARY KEY") == std::string::npos ||
      rangePlan.find('\n') + 1 != rangePlan.size())
    return false;
  {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
      sqlite3_finalize(raw);
      return false;
    }
    TStmtPtr stmt(raw);
    // Each column the very column of the table that the field reads.
    for (std::size_t i = 0; i < Count; ++i)
      if (!SameOrigin(stmt.get(), static_cast<int>(i), FStmt, Fields[i]->FColumn)) return false;
  }
  long long first = 0, last = 0;
  {
    // Each in a query of its own, which finds it at an end of the table
    // rather than scanning all of it.
    const std::string bounds =
        "SELECT (SELECT min(rowid) FROM " + quoted + "), (SELECT max(rowid) FROM " + quoted + ")";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(FDb, bounds.c_str(), -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
      sqlite3_finalize(raw);
      return false;
    }
    TStmtPtr stmt(raw);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW ||
        sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER)
      return false;
    first = sqlite3_column_int64(stmt.get(), 0);
    last = sqlite3_column_int64(stmt.get(), 1);
  }
  if (static_cast<unsigned long long>(last) - static_cast<unsigned long long>(first) <
      kParallelRowids)
    return false;
  try {
    // The name the connection opened, made whole: a relative one would
    // follow the process's current folder.
    const char* file = sqlite3_db_filename(FDb, "main");
    if (file == nullptr || *file == '\0') return false;
    FScan = std::make_unique<detail::TParallelScan>(file, sql, Count, first, last, Threads);
    FScanColumn.assign(FFields.size(), -1);
    for (std::size_t i = 0; i < Count; ++i)
      FScanColumn[static_cast<std::size_t>(Fields[i]->FIndex)] = static_cast<int>(i);
  } catch (const std::bad_alloc&) {
    FScan.reset();
    return false;
  }
  // The walk stands on the first record, the first of the first range:
  // the one of the least rowid.
  FScanRange = 0;
  FScanRow = 0;
  FScanRecords = 0;
  FScanPending = false;
  FScanAt = &FScan->Range(0);
  // Each range is taken only while the name still leads to this file, and
  // so its thread, which opened the name before reading it, read this file.
  if (FScanAt->Failed || NameMoved(FDb)) {
    FScan.reset();
    FScanAt = nullptr;
    return false;
  }
  return true;
}

void TDataSet::StepScan() {
  ++FRowStamp;
  if (++FScanRow < FScanAt->Records) [[likely]] {
    Landed();
    ++FScanRecords;
    return;
  }
  for (;;) {
    FScan->Release(FScanRange);
    if (++FScanRange == FScan->Ranges()) {
      FScan.reset();
      FScanAt = nullptr;
      // Its read is done with: the statement lets go of its record.
      sqlite3_reset(FCurrent);
      Ended(true);
      return;
    }
    FScanRow = 0;
    FScanAt = &FScan->Range(FScanRange);
    if (!FScanAt->Failed && NameMoved(FDb)) FScanAt = &kUntaken;
    if (FScanAt->Failed) {
      FScanPending = true; // the next record is the statement's to land on
      return;
    }
    if (FScanAt->Records > 0) {
      Landed();
      ++FScanRecords;
      return;
    }
  }
}

void TDataSet::LeaveScan(bool Pending) {
  const long long records = FScanRecords;
  FScan.reset();
  FScanAt = nullptr;
  // The statement stands on the first record; the walk, records after it.
  ++FRowStamp;
  for (long long k = 0; k < records; ++k) {
    const int rc = sqlite3_step(FCurrent);
    if (rc == SQLITE_ROW) continue;
    Ended(false);
    if (rc != SQLITE_DONE) RaiseRunError(DatabasePath(), FDb, rc);
    throw EDatabaseError("Cannot read database '" + DatabasePath() +
                         "': the data changed while it was being read; open it again");
  }
  if (Pending) Step();
}

// ---------------------------------------------------------------------------

void TDBDataSet::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName) return;
  CheckInactive("DatabaseName");
  FDatabaseName = Value;
}

void TTable::SetTableName(const std::string& Value) {
  if (Value == FTableName) return;
  CheckInactive("TableName");
  FTableName = Value;
}

std::string TTable::SelectSql() const {
  if (FTableName.empty()) throw EDatabaseError("TableName is empty");
  return "SELECT * FROM " + QuoteIdentifier(FTableName);
}

bool TTable::RowsRepeat(sqlite3* Db) const {
  // A view or a virtual table may give other rows at every run; a table's
  // scan in one snapshot reads the same pages in the same order. SQLite
  // finds a table by its name in any ASCII case, as NOCASE compares.
  static const char* const kOrdinary =
      "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND rootpage > 0 "
      "AND name = ?1 COLLATE NOCASE";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(Db, kOrdinary, -1, &raw, nullptr) != SQLITE_OK || raw == nullptr) {
    sqlite3_finalize(raw);
    return false;
  }
  TStmtPtr stmt(raw);
  sqlite3_bind_text(stmt.get(), 1, FTableName.c_str(), static_cast<int>(FTableName.size()),
                    SQLITE_TRANSIENT);
  return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

std::string TTable::CountSql() const {
  return "SELECT count(*) FROM " + QuoteIdentifier(FTableName);
}

std::string TTable::FieldPassSql(const std::string& Name) const {
  return "SELECT " + QuoteIdentifier(Name) + " FROM " + QuoteIdentifier(FTableName) +
      " NOT INDEXED";
}

void TTable::RaisePrepareError(sqlite3* Db) const {
  const std::string message = ErrorText(Db);
  // SQLite matches identifiers case-insensitively in ASCII, as NOCASE does.
  static const char* const kExists =
      "SELECT 1 FROM sqlite_schema WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE";
  sqlite3_stmt* raw = nullptr;
  bool exists = true;
  if (sqlite3_prepare_v2(Db, kExists, -1, &raw, nullptr) == SQLITE_OK && raw) {
    TStmtPtr stmt(raw);
    sqlite3_bind_text(stmt.get(), 1, FTableName.c_str(), static_cast<int>(FTableName.size()),
                      SQLITE_TRANSIENT);
    exists = sqlite3_step(stmt.get()) == SQLITE_ROW;
  } else {
    sqlite3_finalize(raw);
  }
  if (!exists)
    throw EDatabaseError("Table '" + FTableName + "' not found in database '" + DatabaseName() +
                         "'");
  throw EDatabaseError("Cannot open table '" + FTableName + "': " + message);
}

namespace {

// What compiling a statement touches, as SQLite's authorizer reports it.
struct TStatementReads {
  std::string Table; // the one table it reads
  bool Plain = true; // nothing but reads of one table's columns
};

int RecordReads(void* State, int Action, const char* A, const char* /*B*/, const char* /*Db*/,
                const char* /*Trigger*/) {
  auto& reads = *static_cast<TStatementReads*>(State);
  if (Action == SQLITE_SELECT) return SQLITE_OK;
  if (Action == SQLITE_READ && A != nullptr && (reads.Table.empty() || reads.Table == A)) {
    reads.Table = A;
    return SQLITE_OK;
  }
  reads.Plain = false; // a function, a second table, a pragma, ...
  return SQLITE_OK;
}

} // namespace

bool TQuery::RowsRepeat(sqlite3* Db) const {
  FCountSql.clear();
  const std::string sql = SelectSql();
  TStatementReads reads;
  sqlite3_set_authorizer(Db, RecordReads, &reads);
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(Db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  sqlite3_set_authorizer(Db, nullptr, nullptr);
  TStmtPtr stmt(raw);
  if (rc != SQLITE_OK || !stmt || !reads.Plain || reads.Table.empty()) return false;
  // One step of plan, a scan of the table itself.
  const std::string plan = QueryPlan(Db, sql);
  if (plan.rfind("SCAN ", 0) != 0 || plan.find('\n') + 1 != plan.size() ||
      plan.find("INDEX") != std::string::npos || plan.find("VIRTUAL") != std::string::npos)
    return false;
  static const char* const kOrdinary =
      "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND rootpage > 0 AND name = ?1";
  sqlite3_stmt* rawCheck = nullptr;
  if (sqlite3_prepare_v2(Db, kOrdinary, -1, &rawCheck, nullptr) != SQLITE_OK || !rawCheck) {
    sqlite3_finalize(rawCheck);
    return false;
  }
  TStmtPtr check(rawCheck);
  sqlite3_bind_text(check.get(), 1, reads.Table.c_str(), static_cast<int>(reads.Table.size()),
                    SQLITE_TRANSIENT);
  if (sqlite3_step(check.get()) != SQLITE_ROW) return false;
  // The count of its rows in the snapshot, where the text allows one.
  const std::string count =
      "SELECT count(*) FROM (\n" + std::string(sqlite3_sql(stmt.get())) + "\n)";
  sqlite3_stmt* rawCount = nullptr;
  if (sqlite3_prepare_v2(Db, count.c_str(), -1, &rawCount, nullptr) != SQLITE_OK || !rawCount) {
    sqlite3_finalize(rawCount);
    return false;
  }
  sqlite3_finalize(rawCount);
  FCountSql = count;
  return true;
}

std::string TQuery::FieldPassSql(const std::string& Name) const {
  if (FCountSql.empty()) return {}; // the rows do not repeat
  // The same text as the count's sub-query, whose rows are the statement's.
  const std::string inner = FCountSql.substr(std::string("SELECT count(*) FROM ").size());
  return "SELECT " + QuoteIdentifier(Name) + " FROM " + inner;
}

std::string TQuery::SelectSql() const {
  const std::string text = FSQL.Text();
  if (IsBlankText(text)) throw EDatabaseError("SQL text is empty");
  return text;
}

} // namespace kes
