/*
 * Builds real SQLite files for tests, both sound and deliberately damaged ones. TTempDir owns the
 * folder and supplies paths; TSqliteBuilder owns a connection to one file, runs SQL and inserts
 * rows through a prepared statement inside a transaction. MakeValuesDatabase and
 * MakeDamagedDatabase combine the two, and the latter edits the raw bytes once its builder has
 * closed the file. SQLite's error codes are turned into exceptions, so a builder must be closed or
 * destroyed before its file is read as bytes.
 */
#include "tests/support/SqliteFixture.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kes::test {

namespace {

// The text describes the latest call on Db, so this must run before another call on that
// connection replaces it.
[[noreturn]] void Fail(sqlite3* Db, const std::string& What) {
  throw std::runtime_error("SQLite fixture: " + What + ": " +
                           (Db ? sqlite3_errmsg(Db) : "out of memory"));
}

void Bind(sqlite3* Db, sqlite3_stmt* Stmt, int Index, const TSqlValue& Value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(Value))
    rc = sqlite3_bind_null(Stmt, Index);
  else if (const auto* i = std::get_if<long long>(&Value))
    rc = sqlite3_bind_int64(Stmt, Index, *i);
  else if (const auto* d = std::get_if<double>(&Value))
    rc = sqlite3_bind_double(Stmt, Index, *d);
  else {
    const auto& s = std::get<std::string>(Value);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the value may change afterwards. Passing the
    // length keeps zero bytes inside the string.
    rc = sqlite3_bind_text(Stmt, Index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) Fail(Db, "bind");
}

} // namespace

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kes-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder " + pattern);
  FPath = pattern;
}

TTempDir::~TTempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::string TTempDir::File(const std::string& Name) const {
  return (std::filesystem::path(FPath) / Name).string();
}

TSqliteBuilder::TSqliteBuilder(const std::string& Path) : FPath(Path) {
  if (sqlite3_open_v2(Path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed
    // here, because the destructor will not run. Without memory for a handle, FDb is null.
    const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
    sqlite3_close_v2(FDb);
    throw std::runtime_error("SQLite fixture: cannot create " + Path + ": " + message);
  }
}

TSqliteBuilder::~TSqliteBuilder() { sqlite3_close_v2(FDb); }

void TSqliteBuilder::Close() {
  sqlite3_close_v2(FDb);
  // Null makes a second Close and the destructor harmless, and makes Exec throw; Insert throws as
  // well, through its BEGIN.
  FDb = nullptr;
}

// The statements run one after another up to the first error. Those before it keep their effect
// unless a transaction is rolled back.
void TSqliteBuilder::Exec(const std::string& Sql) {
  if (FDb == nullptr) throw std::runtime_error("SQLite fixture: builder is closed");
  char* error = nullptr;
  if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before the free, because SQLite allocated the buffer.
    const std::string message = error ? error : sqlite3_errmsg(FDb);
    sqlite3_free(error);
    throw std::runtime_error("SQLite fixture: " + message + " in: " + Sql);
  }
}

void TSqliteBuilder::Insert(const std::string& Table, const std::vector<TSqlRow>& Rows) {
  if (Rows.empty()) return;
  Insert(Table, Rows.front().size(), Rows.size(),
         [&](std::size_t row, TSqlRow& values) { values = Rows[row]; });
}

void TSqliteBuilder::Insert(const std::string& Table, std::size_t ColumnCount, std::size_t RowCount,
                            const std::function<void(std::size_t, TSqlRow&)>& Fill) {
  if (ColumnCount == 0) throw std::runtime_error("SQLite fixture: a row needs at least one value");
  std::string sql = "INSERT INTO " + QuoteIdentifier(Table) + " VALUES (?";
  // The first placeholder is already there, so three columns give VALUES (?, ?, ?).
  for (std::size_t i = 1; i < ColumnCount; ++i) sql += ", ?";
  sql += ")";

  // Outside the try block: if a transaction is already open, BEGIN fails and the caller's
  // transaction is not rolled back. A single transaction also avoids a commit for each row.
  Exec("BEGIN");
  sqlite3_stmt* stmt = nullptr;
  try {
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) Fail(FDb, sql);
    TSqlRow values(ColumnCount);
    for (std::size_t row = 0; row < RowCount; ++row) {
      Fill(row, values);
      // Fill may resize the row. A short one would make the loop below read past its end.
      if (values.size() != ColumnCount)
        throw std::runtime_error("SQLite fixture: row " + std::to_string(row) + " has " +
                                 std::to_string(values.size()) + " values, not " +
                                 std::to_string(ColumnCount));
      // SQL parameters are numbered from 1, the values from 0.
      for (std::size_t i = 0; i < ColumnCount; ++i)
        Bind(FDb, stmt, static_cast<int>(i + 1), values[i]);
      if (sqlite3_step(stmt) != SQLITE_DONE) Fail(FDb, sql);
      // A statement must be reset before new values can be bound to it.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Exec("COMMIT");
  } catch (...) {
    sqlite3_finalize(stmt);
    // Calls SQLite directly, because Exec could throw and replace the error being passed on.
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// A quote inside the name is doubled: a"b becomes "a""b".
std::string QuoteIdentifier(const std::string& Name) {
  std::string quoted = "\"";
  for (char c : Name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string MakeValuesDatabase(const TTempDir& Dir, const std::string& FileName,
                               const std::string& Table, const std::string& ColumnDecl,
                               const std::vector<std::optional<double>>& Values) {
  const std::string path = Dir.File(FileName);
  TSqliteBuilder builder(path);
  builder.Exec("CREATE TABLE " + QuoteIdentifier(Table) + " (" + ColumnDecl + ")");
  builder.Insert(Table, 1, Values.size(), [&](std::size_t row, TSqlRow& values) {
    if (Values[row])
      values[0] = *Values[row];
    else
      values[0] = std::monostate{};
  });
  return path;
}

std::string MakeDamagedDatabase(const TTempDir& Dir, const std::string& FileName, TDamage Damage) {
  // Must equal the page_size set below, since the offsets of the damage are computed from it.
  constexpr std::size_t kPage = 4096;
  const std::string path = Dir.File(FileName);
  long long indexRoot = 0;
  {
    TSqliteBuilder builder(path);
    // The page size is set first, because it takes effect only while the database is still empty.
    builder.Exec("PRAGMA page_size=4096; CREATE TABLE data (amount REAL, pad TEXT)");
    builder.Insert("data", 2, 2000, [](std::size_t row, TSqlRow& values) {
      // 7919 and 2000 share no factor, so the amounts are the numbers 0 to 1999 once each in
      // scattered order: 0, 1919, 1838 and so on. The padding spreads the rows over many pages.
      values = {static_cast<double>((row * 7919) % 2000), std::string(400, 'p')};
    });
    builder.Exec("CREATE INDEX data_amount ON data (amount)");
    sqlite3_stmt* stmt = nullptr;
    // SQLite chooses where the index goes, so its root page is looked up while the file is still
    // sound.
    if (sqlite3_prepare_v2(builder.Handle(),
                           "SELECT rootpage FROM sqlite_schema WHERE name = 'data_amount'", -1,
                           &stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(stmt) != SQLITE_ROW) {
      sqlite3_finalize(stmt);
      Fail(builder.Handle(), "index root page");
    }
    indexRoot = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  // The builder's scope has ended, so the file is closed and complete.
  std::string bytes = ReadFileBytes(path);
  // Guarantees that the page damaged at offset 100 * 4096 = 409,600 exists.
  if (bytes.size() < 200 * kPage)
    throw std::runtime_error("SQLite fixture: damaged database too small");
  std::uint32_t seed = 12345;
  const auto noise = [&](std::size_t Offset, std::size_t Length) {
    for (std::size_t i = 0; i < Length; ++i) {
      // Unsigned arithmetic wraps around, so the fixed seed gives the same bytes on every run.
      seed = seed * 1103515245u + 12345u;
      bytes[Offset + i] = static_cast<char>(seed >> 16);
    }
  };
  switch (Damage) {
  // The extra 100 bytes keep the cut off a page boundary: 250 pages, or 1,024,000 bytes, become
  // 512,100, which is 125 pages and 100 bytes.
  case TDamage::Truncated: bytes.resize(bytes.size() / 2 + 100); break;
  case TDamage::NoisePage: noise(100 * kPage, kPage); break;
  case TDamage::Header: bytes.replace(0, 16, "Not a database!"); break;
  // SQLite numbers pages from 1, so page 2 starts at byte 4096.
  case TDamage::Index: noise(static_cast<std::size_t>(indexRoot - 1) * kPage, kPage); break;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  // An unreadable file throws, so it cannot pass for an empty one in a comparison.
  if (!in) throw std::runtime_error("cannot read " + Path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kes::test
