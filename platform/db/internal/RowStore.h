#pragma once
// The rows a statement returned, kept for the later passes of one open (see
// "One set of rows per open" in DataSet.h); used by the dataset only, not
// part of the layer's interface.
//
// A private SQLite database of its own connection, never the user's file:
// one table of untyped columns (so every value keeps the storage class the
// statement gave it), row i at rowid i + 1. Its pages stay in the page
// cache up to a bound and go to a temporary file beyond it; SQLite makes
// that file in the system's temporary folder and unlinks it at once, so
// nothing stays behind, not even after a crash. It has no journal and no
// syncs: its content lives only as long as the dataset's open.

#include <cstddef>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kes::detail {

class TRowStore {
public:
  // A store for rows of Columns values, holding at most MemoryBytes in
  // memory. Database names the user's database in messages. Raises
  // EDatabaseError "Cannot read database 'DATABASE': cannot keep the rows
  // it returned: " + SQLite's text.
  TRowStore(const std::string& Database, int Columns, std::size_t MemoryBytes);
  ~TRowStore();
  TRowStore(const TRowStore&) = delete;
  TRowStore& operator=(const TRowStore&) = delete;

  long long Rows() const noexcept { return FRows; }
  // Appends the values of the row that Row stands on; raises as above (a
  // full temporary folder, no memory). The rows are written in batches, so
  // the failure may come with a later row than the one that did not fit.
  void Append(sqlite3_stmt* Row);
  // Forgets every row. Where no new store can be made, every later use
  // raises instead.
  void Clear();

  // A statement that reads the kept rows in order from row From (0-based):
  // every column, or only column Column as its one column. It is reset and
  // ready to step, and stays valid until the next call for the same kind
  // (or, for one column, another column).
  sqlite3_stmt* ReadAll(long long From);
  sqlite3_stmt* ReadColumn(int Column, long long From);
  // Raises the error that a read statement of this store met.
  [[noreturn]] void RaiseReadError() const;

private:
  // Makes the database, its table and the inserts; SQLite's text on
  // failure, else empty.
  std::string Open();
  // Writes the rows bound but not yet inserted.
  void Flush();
  void Run(sqlite3_stmt* Insert);
  [[noreturn]] void Fail(sqlite3_stmt* Insert);
  void Close() noexcept;
  // nullptr when Sql does not compile.
  sqlite3_stmt* Prepare(const std::string& Sql) const;
  [[noreturn]] void Raise() const;

  std::string FDatabase;
  int FColumns;
  std::size_t FMemoryBytes;
  sqlite3* FDb = nullptr;
  // Inserts FBatchRows rows: kBatchRows, fewer where the columns are many.
  static constexpr int kBatchRows = 64;
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FDelete = nullptr;  // of a batch's padding
  int FBatchRows = 1;
  int FPending = 0;  // rows bound to the batch and not yet inserted
  sqlite3_stmt* FReadAll = nullptr;
  sqlite3_stmt* FReadColumn = nullptr;
  int FReadColumnIndex = -1;
  long long FRows = 0;
  // Why the store cannot be used (a failed write, or a Clear that could
  // not make a new one); empty while it can.
  std::string FBroken;
};

} // namespace kes::detail
