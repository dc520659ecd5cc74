#pragma once
// Test data as real SQLite files in a temporary folder. Every failure here
// throws std::runtime_error with SQLite's text, so a broken fixture fails
// the test loudly instead of leaving a half-made file.
//
//   kes::test::TTempDir dir;
//   std::string db = kes::test::MakeValuesDatabase(dir, "v.db", "sales", "amount REAL",
//                                                  {1.5, std::nullopt, 3.0});
//   kes::TTable t(nullptr);
//   t.SetDatabaseName(db);
//   t.SetTableName("sales");
//
// For other shapes, TSqliteBuilder: Exec any SQL, then Insert rows.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace kes::test {

// A fresh, uniquely named folder under the system temporary folder, removed
// with everything in it when the object is destroyed.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const noexcept { return FPath; }
  // Path of Name inside the folder (the file need not exist).
  std::string File(const std::string& Name) const;

private:
  std::string FPath;
};

// One SQL value: NULL, INTEGER, REAL or TEXT. (Blobs: Exec with X'..'.)
using TSqlValue = std::variant<std::monostate, long long, double, std::string>;
using TSqlRow = std::vector<TSqlValue>;

// Writes an SQLite file, creating it if it does not exist. The file is in
// rollback-journal mode, so it is complete and closed once the builder is
// closed or destroyed.
class TSqliteBuilder {
public:
  explicit TSqliteBuilder(const std::string& Path);
  ~TSqliteBuilder();
  TSqliteBuilder(const TSqliteBuilder&) = delete;
  TSqliteBuilder& operator=(const TSqliteBuilder&) = delete;

  const std::string& Path() const noexcept { return FPath; }

  // Runs one or more statements.
  void Exec(const std::string& Sql);
  // Appends the rows to Table (name quoted as an identifier) through one
  // prepared INSERT in one transaction. Every row has one value per column
  // of the table.
  void Insert(const std::string& Table, const std::vector<TSqlRow>& Rows);
  // The same for RowCount generated rows of ColumnCount values: Fill gets
  // the row number (from 0) and a row to overwrite. Quick enough for
  // millions of rows.
  void Insert(const std::string& Table, std::size_t ColumnCount, std::size_t RowCount,
              const std::function<void(std::size_t Row, TSqlRow& Values)>& Fill);
  // Closes the file; further calls throw.
  void Close();
  // The connection, for what Exec cannot do (reading a value back).
  sqlite3* Handle() const noexcept { return FDb; }

private:
  std::string FPath;
  sqlite3* FDb = nullptr;
};

// Table as a double-quoted SQL identifier.
std::string QuoteIdentifier(const std::string& Name);

// Makes Dir/FileName holding one table, CREATE TABLE "Table" (ColumnDecl),
// with one row per value (nullopt is NULL) in order, and returns its path.
// ColumnDecl declares the one column, e.g. "amount REAL" or "price MONEY";
// for more columns use TSqliteBuilder.
std::string MakeValuesDatabase(const TTempDir& Dir, const std::string& FileName,
                               const std::string& Table, const std::string& ColumnDecl,
                               const std::vector<std::optional<double>>& Values);

// Ways MakeDamagedDatabase damages a file.
enum class TDamage {
  Truncated, // cut off in the middle of a page past the schema
  NoisePage, // one page of the table's data overwritten with noise
  Header, // the header's magic string overwritten
  Index, // the root page of the index on amount overwritten with noise
};

// Makes Dir/FileName holding table "data" (amount REAL, pad TEXT) of 2,000
// rows over about 250 pages, with index "data_amount" on amount, damages it
// as Damage says and returns its path. The noise is the same every time.
std::string MakeDamagedDatabase(const TTempDir& Dir, const std::string& FileName, TDamage Damage);

// The whole content of a file, for byte-for-byte comparisons.
std::string ReadFileBytes(const std::string& Path);

} // namespace kes::test
