#pragma once
// Datasets over SQLite, opened read-only: nothing here can write to the
// host's database file. A query must be one statement that only reads.
// A DatabaseName that is a PostgreSQL connection URI ("postgresql://..."
// or "postgres://...") reads from that server instead, as libpq connects
// (the password from the URI, PGPASSWORD or the password file), in a
// read-only session; see internal/ServerCursor.h. A DatabaseName that is
// delimited text (IsDelimitedText, Delimited.h) is read by the layer
// itself as one table named after the file: a TTable walks its typed
// columns (internal/DelimitedRows.h), a TQuery runs over its rows loaded
// into SQLite's own temporary database.
//
// Tuned for the statistics passes: they read one field of every record,
// ask RecordCount at every value and walk with First/Next, so Eof and the
// cached RecordCount are inline and a step allocates nothing.
//
// One state of the data per open. The statistics of one summary, or of one
// chain of getters, come from several passes (First ... Eof) and a count;
// another program committing between them would make a mean of one state
// and a variance of another. So an open dataset holds one read transaction
// from its open to its close: every pass and every count reads the snapshot
// that the open took, whatever others commit meanwhile. This costs nothing
// per record (and nothing per pass but a check that the transaction is
// still there). What it does to writers:
//   - WAL mode: writers go on writing and committing; readers opened later
//     see their changes, this dataset does not until it is opened again. A
//     checkpoint cannot go past the snapshot, so the -wal file grows while
//     the dataset stays open.
//   - Rollback-journal mode: the transaction holds a shared lock, so another
//     program cannot commit while the dataset is open; it waits its own busy
//     timeout and then fails with "database is locked". (A dataset standing
//     on a record held that lock anyway: only the moment at the end of data
//     between two passes was free of it.) Close datasets one has finished
//     with.
// Where SQLite itself ends the transaction after an error (I/O, full disk,
// no memory), the next pass takes a new one and checks with PRAGMA
// data_version that nobody has committed since the open; if somebody has,
// it raises EDatabaseError "Cannot read database 'PATH': the data changed
// while it was being read; open it again", and so does every later pass
// until the dataset is opened again.
//
// One set of rows per open. While a dataset stays open every pass sees the
// same rows in the same order and RecordCount is the count of those rows,
// even for a statement whose rows differ from one run to the next (ORDER BY
// random(), a sample, a LIMIT without ORDER BY over a view of such): the
// statement runs once per open. A pass runs it again only where that
// provably gives the same rows: a TTable over an ordinary table of the
// file, whose scan in the open's snapshot is the same every time (and
// RecordCount one count(*) in it), and a TQuery that is such a scan and
// calls no function (see TQuery::RowsRepeat). Every other dataset (a
// query, a view, a virtual table) keeps the rows as its statement returns
// them while it is open: the walk from the open and the first walk from First read the
// statement and keep each row they step onto, later walks read the kept
// rows and go on with the statement where it stopped, and RecordCount reads
// the statement to its end first (so a summary, which asks it at its first
// value, reads the statement in one go).
// A dataset on a server keeps the rows of its one execution alike, in the
// same store (see internal/ServerCursor.h).
// Memory cost: every column of every row, at 4 bytes per row plus 9 per
// value plus the bytes of texts and blobs (some 75 bytes for a row of two
// numbers and three short texts; on a server a value is its text, except
// an integer, boolean or float of a result that comes in binary, which is
// its 9 bytes alone), held in memory
// up to KeptRowsMemory() bytes (16 MiB unless set; never less than
// 512 KiB); beyond that the oldest go to a temporary file in TMPDIR (or
// /tmp), which no other program can open and which goes when the dataset
// closes, even after a crash; never beside the user's database. Reading
// them back costs no database call.
// Where a read of the statement fails before its end (a run-time error of
// its SQL, a damaged page, a full temporary folder), its rows were never
// all read, so no pass can have finished on them: they are dropped, and
// the next First runs the statement again from its first row. Where the
// kept rows cannot be read back (the temporary file fails), every pass
// fails alike until the dataset is opened again.

#include <kestrel/platform/db/Fields.h>
#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Export.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace KES_API kes {

namespace KES_HIDDEN detail {
class TDelimitedRows;
class TKeptColumn;
class TKeptRows;
class TServerCursor;
class TStatementClock;
class TParallelScan;
struct TScanRange;
/// The kind of the value that a walk from FirstReading holds of its field
/// on the current record: Other is one that the field reads from the data
/// itself (a text, a blob, a server's text).
enum class TWalkKind : unsigned char { Null, Integer, Real, Other };
} // namespace detail

/// The database name as messages show it: a connection URI with every
/// password in it replaced by "***"; a file path as it is.
std::string DisplayDatabaseName(const std::string& Name);
/// Whether Name is a PostgreSQL connection URI rather than a file path.
bool IsServerDatabaseName(const std::string& Name) noexcept;

/// A set of records with fields, navigated in record order. Operations that
/// need an open dataset raise EDatabaseError on a closed one.
class TDataSet : public TComponent {
public:
  /// A closed dataset owned by AOwner (nullptr: by the caller).
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  /// Whether the dataset is open.
  bool Active() const noexcept {
    return FStmt != nullptr || FServer != nullptr || FText != nullptr;
  }
  /// Opens or closes; setting the current state does nothing. Opening runs
  /// the statement and lands on the first record. A failed open raises
  /// EDatabaseError and leaves the dataset closed:
  ///   "DatabaseName is empty"
  ///   "Cannot open database 'PATH': no such file or folder", "...:
  ///     permission denied", "...: read-only file system: it is in WAL
  ///     mode, ..." (the system's reason, in the words of strerror, lower
  ///     case; "...: unable to open database file" where none is known)
  ///   "Cannot open database 'PATH': file is not a database"
  ///   "Cannot open database 'PATH': it is a folder, not a file"
  ///   "Cannot open database 'PATH': it is not a regular file" (a FIFO, a
  ///     device, ...; links are followed)
  ///   "Cannot open database 'PATH': another program holds the database
  ///     locked; try again when it has finished" (after waiting
  ///     BusyTimeoutMs() for the lock; the same text follows "Cannot read
  ///     database 'PATH': " when a later pass meets the lock)
  ///   "Cannot open database 'PATH': it is in WAL mode and its folder cannot
  ///     be written, which WAL needs even for reading; copy the database to
  ///     a folder you can write and open the copy"
  ///   "Cannot open database 'PATH': an interrupted write left a hot journal
  ///     beside it; open the database once with a program that may write to
  ///     it, which rolls that write back, then read it again"
  ///   "TableName is empty", "Table 'NAME' not found in database 'PATH'"
  ///   "SQL text is empty", "SQL text holds more than one statement",
  ///   "SQL statement would write to the database",
  ///   "SQL statement returns no result set",
  ///   "SQL statement has parameters (such as ? or $1); write the values
  ///     into the statement itself" (nothing here can supply them),
  ///   "SQL error: " + SQLite's text.
  /// On a server, URI below is DisplayDatabaseName(DatabaseName()) and the
  /// text after the colon is the server's (or libpq's):
  ///   "Cannot open database 'URI': ..." (unreachable, authentication
  ///     failed, no such database, a malformed URI)
  ///   "Table 'NAME' not found in database 'URI': ...", "Cannot open table
  ///     'NAME': ...", "SQL text holds more than one statement",
  ///   "SQL statement returns no result set" (refused before it runs),
  ///   "SQL error: ..." (a faulty statement, or one that would write:
  ///     "cannot execute INSERT in a read-only transaction").
  void SetActive(bool Value);
  /// SetActive(true): opens, or raises as SetActive does.
  void Open() { SetActive(true); }
  /// SetActive(false): closes, freeing the fields; nothing on a closed one.
  void Close() { SetActive(false); }

  // Field access needs an open dataset ("Cannot perform this operation on
  // a closed dataset"). Fields(Index) outside 0..FieldCount()-1 raises
  // EListError "List index out of bounds (N)".
  /// All field names in field order; the list is cleared first.
  void GetFieldNames(TStringList& List) const;
  /// The number of fields of the open dataset.
  int FieldCount() const;
  /// The field at Index, 0..FieldCount()-1; EListError "List index out of
  /// bounds (N)" outside it.
  TField& Fields(int Index) const;
  /// The field called FieldName (case-insensitive; the first of equal
  /// names); EDatabaseError "Field 'NAME' not found" when there is none.
  TField& FieldByName(const std::string& FieldName) const;
  /// The same, or nullptr when there is none.
  TField* FindField(const std::string& FieldName) const;

  /// Back to the first record of the rows of this open (see above): a table
  /// is scanned again in the open's snapshot; other datasets read the rows
  /// they kept.
  void First();
  /// First() for a pass that reads only Field until the next First(): where
  /// a statement that reads only that column of the table provably walks
  /// the same records in the same order and reads the same column (a plain
  /// scan of one ordinary table), the walk steps it instead and the other
  /// fields read as null until the next First(); otherwise this is First().
  /// A walk from FirstReading that reaches the end of data keeps the values
  /// of Field as it read them (8 bytes and a kind a record, nulls included,
  /// in memory up to KeptRowsMemory() bytes and beyond that in a temporary
  /// file as the kept rows are), and the next FirstReading of the same field
  /// walks those instead of the data: the same records in the same order,
  /// with the same values, and no database call. On such a walk the other
  /// fields read as null, and Field's AsString gives its number (an integer
  /// in decimal, a real in the shortest form that reads back exactly). A
  /// field with a value that is not a number (a text, a blob, a server's
  /// money) is not kept, nor is anything when keeping fails (no memory, a
  /// full temporary folder): the walks read the data again. What is kept
  /// goes at Close, or when a walk from FirstReading of another field
  /// starts.
  void FirstReading(const TField& Field);
  /// Where a pass that failed half-way leaves the dataset: back on its first
  /// record, with every field reading its value (a one-field walk is left);
  /// a dataset on a server whose connection is lost is closed instead, as
  /// no later pass could read it. Where First itself fails (a damaged
  /// file), the dataset stays open at its end. Never raises.
  void AfterFailedPass() noexcept;
  /// The next record; past the last one Eof() becomes true and further
  /// calls stay there (they do not wrap round to the first record).
  /// A step that fails (First, Next, the count of RecordCount) raises
  /// EDatabaseError "SQL error: ..." or, for a damaged file, "Cannot read
  /// database 'PATH': database disk image is malformed"; the dataset stays
  /// open at its end. On a server, a lost connection raises "Cannot read
  /// database 'URI': " + libpq's text, and so does every later pass.
  void Next();
  /// True after a step past the last record, and at once when empty.
  bool Eof() const {
    if (FStmt == nullptr && FServer == nullptr && FText == nullptr) RaiseClosed();
    return FEof;
  }
  /// Number of records, nulls included: of the rows that the passes of this
  /// open walk (see "One set of rows per open"). Counted on the first call
  /// after an open, by one count(*) of a table or by reading a statement to
  /// its end, and cached until Close, so asking at every record costs
  /// nothing.
  int RecordCount() const { return FRecordCount >= 0 ? FRecordCount : CountRecords(); }

  /// How long an open or a pass waits for a lock that another program holds
  /// before it fails; for every dataset opened afterwards. 5 seconds unless
  /// set.
  static int BusyTimeoutMs() noexcept;
  /// Sets BusyTimeoutMs, in milliseconds, for datasets opened afterwards.
  static void SetBusyTimeoutMs(int Milliseconds) noexcept;
  /// Seconds that the open, or one pass from First to the next First, may
  /// take before the database call under way is interrupted; 0 (the
  /// default) for no limit. The call fails with EDatabaseError "Cannot open
  /// database 'PATH': the statement ran longer than the timeout of N
  /// seconds" at the open, "Cannot read database ..." in a pass; the dataset
  /// stays open at its end, and the next pass has the whole time again. On a
  /// server it is the session's statement_timeout, each fetch of the rows a
  /// statement of its own. Takes effect at the next open; setting it on an
  /// open dataset raises as the other setters do. Not published: form files
  /// do not store it.
  int Timeout() const noexcept { return FTimeout; }
  /// Sets Timeout, in seconds (0: no limit).
  void SetTimeout(int Seconds);
  /// Called, on the dataset's thread, about once a second while SQLite has
  /// worked for a second or more with no record reaching a pass (a statement
  /// that sorts or counts before its first row, RecordCount reading a
  /// statement to its end), or while a server has not answered for a second
  /// or more, with those seconds; nullptr (the default) for none. For every
  /// dataset on a file opened afterwards, and every wait for a server; kept
  /// apart from the statistics' progress, which counts records and has none
  /// to count while such a call runs.
  using TWaitObserver = void (*)(double Seconds);
  /// The wait observer installed, or nullptr.
  static TWaitObserver WaitObserver() noexcept;
  /// Installs Observer (nullptr: none); install it before datasets open.
  static void SetWaitObserver(TWaitObserver Observer) noexcept;
  /// How many bytes of the rows it keeps (see "One set of rows per open") a
  /// dataset, on a file or a server, holds in memory before the rest goes to
  /// a temporary file; for every dataset opened afterwards. 16 MiB unless
  /// set.
  static std::size_t KeptRowsMemory() noexcept;
  /// Sets KeptRowsMemory, in bytes, for datasets opened afterwards.
  static void SetKeptRowsMemory(std::size_t Bytes) noexcept;
  /// Bytes of memory that the rows this dataset keeps hold now: 0 when it
  /// keeps none (a table of a file, closed).
  std::size_t KeptRowsInMemory() const noexcept;
  /// Of the values kept of one field (see FirstReading): the records they
  /// cover (-1 when none are kept) and the bytes they hold in memory.
  long long KeptValueRecords() const noexcept;
  /// The bytes the kept values of one field hold in memory now.
  std::size_t KeptValuesInMemory() const noexcept;
  /// For a pass that takes the kept values of its field in a row (see
  /// FirstReading): on a walk over them (or over the typed column of
  /// delimited text, which is kept from the open), the kinds and values of the records
  /// after the current one that are held together with it (Count of them,
  /// none at the end of such a run; each kind a TWalkKind as a byte, never
  /// Other), as the field reads them there (see detail::WalkValue); false on
  /// any other walk. Valid until the next step.
  /// (Both for the statistics of this library, not part of its interface.)
  KES_HIDDEN bool KeptAhead(const unsigned char*& Kinds, const std::uint64_t*& Bits,
                            std::size_t& Count) const noexcept;
  /// Lands on the N-th of the records KeptAhead gave (N at most their
  /// count), as N calls of Next do.
  KES_HIDDEN void SkipKept(std::size_t N) noexcept;
  /// For a walk from First that reads several fields of every record (the
  /// statistics of several fields at once; not part of the interface):
  /// reads the values of the Count fields Fields (of this dataset) on the
  /// current record and the ones after it, up to Max records, and lands
  /// past them as Next does. Field i's values that are not null go to
  /// Values[i] from Values[i][Written[i]] on, as AsFloat reads them, each
  /// adding one to Written[i] (room for Max values is the caller's). Stops
  /// at the end of data, and before a record where a field's value is one
  /// that AsFloat reads from the data itself (a text, a blob, a server's
  /// text): the dataset stands on it, for the fields to read. Reads nothing
  /// on a walk from FirstReading. Returns the records read; raises as Next
  /// does, the values read before staying written.
  KES_HIDDEN std::size_t ReadNumbers(const TField* const* Fields, std::size_t Count,
                                     std::size_t Max, double* const* Values, std::size_t* Written);
  /// For such a walk, standing on its first record: has ReadNumbers of
  /// these fields take their values from Threads threads that read the
  /// table at once, where they provably read the same records in the same
  /// order (a large ordinary table of a file in rollback-journal mode,
  /// walked by a plain scan in the open's read transaction, no time limit);
  /// false, changing nothing, elsewhere. Until the walk ends, only
  /// ReadNumbers, Next, Eof, RecNo, First and Close may be called; Next
  /// (and a value, or a read, that only a field can take) goes on through
  /// the dataset's own statement, from the same record.
  KES_HIDDEN bool ReadInParallel(const TField* const* Fields, std::size_t Count, unsigned Threads);
  /// For a pass that reads Field from a table walk (see FirstReading) and
  /// that nothing watches step by step: steps on as Next does, while each
  /// record it lands on holds a null or a number (integer or real) of
  /// magnitude below Bound in Field, giving their values as AsFloat reads
  /// them (a null as a NaN) in Values, Count of them, at most Max. It
  /// stands then on a record whose value it did not give, or at the end; a
  /// step that fails leaves Error set (the dataset as Next leaves it),
  /// after the values before it. False, with nothing stepped, on any other
  /// walk or at the end.
  KES_HIDDEN bool StepRun(const TField& Field, double* Values, std::size_t Max, double Bound,
                          std::size_t& Count, std::exception_ptr& Error) noexcept;

  /// Data-aware controls stop following the cursor; calls nest.
  void DisableControls() noexcept { ++FDisableCount; }
  /// Ends one DisableControls; more calls than DisableControls do nothing.
  void EnableControls() noexcept {
    if (FDisableCount > 0) --FDisableCount;
  }
  /// Whether a DisableControls is in force.
  bool ControlsDisabled() const noexcept { return FDisableCount > 0; }

  /// Records stepped onto by First and Next since the dataset was created
  /// (never reset, not even by Close); lets tests count passes over the
  /// data. A pass First, Next until Eof over n records adds exactly n; the
  /// landing of Open on the first record and the counting of RecordCount
  /// add nothing.
  std::uint64_t StepCount() const noexcept { return FStepCount; }
  /// Records of the last walk from First (or FirstReading) to the end of
  /// data, or -1 when none has ended since the open: what a finished pass
  /// read, without a count query.
  long long WalkedRecords() const noexcept { return FWalkedRecords; }

  /// Statement of the current record, for the fields (nullptr when closed,
  /// at the end of data, on a record of the kept rows or kept values).
  sqlite3_stmt* CurrentRow() const noexcept { return FEof || FOnKeptValues ? nullptr : FCurrent; }
  /// Changes whenever the cursor lands on a record (never 0), so that fields
  /// can keep what they read of the current one.
  std::uint64_t RowStamp() const noexcept { return FRowStamp; }
  /// The rows of a dataset on a server, for the fields (nullptr when closed,
  /// at the end of data, or over SQLite).
  detail::TServerCursor* ServerRows() const noexcept {
    return FEof || FOnKeptValues ? nullptr : FServer.get();
  }
  /// The rows a dataset keeps, standing on the current record, for the
  /// fields (nullptr when closed, at the end of data, or while the current
  /// record is the statement's: see CurrentRow).
  const detail::TKeptRows* KeptRows() const noexcept {
    return FEof || FCurrent != nullptr || FOnKeptValues ? nullptr : FKept.get();
  }
  /// The rows of a table over delimited text, standing on the current
  /// record, for the fields (nullptr when closed, at the end of data, or
  /// over anything else).
  const detail::TDelimitedRows* TextRows() const noexcept { return FEof ? nullptr : FText.get(); }

  /// The separator of the cells where DatabaseName is delimited text (see
  /// Delimited.h): 0, the default, is a tab for a name ending in .tsv and a
  /// comma otherwise; a quote, CR or LF fails the open. Raises
  /// EDatabaseError on an open dataset unless the value is unchanged.
  char TextSeparator() const noexcept { return FTextSeparator; }
  /// Sets TextSeparator (see above).
  void SetTextSeparator(char Value);
  /// Where a table's DatabaseName is delimited text: the fields whose
  /// numbers the open keeps as it reads the text (names in any ASCII case);
  /// every other field is read from the text when first asked for, by one
  /// more reading of it. Empty, the default, keeps every numeric field. A
  /// query keeps every field. Raises EDatabaseError on an open dataset
  /// unless the value is unchanged.
  const std::vector<std::string>& KeptTextFields() const noexcept { return FKeptTextFields; }
  /// Sets KeptTextFields (see above).
  void SetKeptTextFields(const std::vector<std::string>& Names);

protected:
  /// The statement text that opening runs.
  virtual std::string SelectSql() const = 0;
  /// Whether running SelectSql() again in the open's snapshot, on the
  /// connection Db, provably gives the same rows in the same order; false
  /// (the default) keeps the rows of its one run. Asked once per open.
  virtual bool RowsRepeat(sqlite3* Db) const;
  /// The SQL that counts the records where the rows repeat; empty (the
  /// default) counts them by walking.
  virtual std::string CountSql() const;
  /// The database file to open.
  virtual const std::string& DatabasePath() const = 0;
  /// Raises EDatabaseError "Cannot perform this operation on an open
  /// dataset" if the dataset is open (for setters); What names the property
  /// for the reader of the code only.
  void CheckInactive(const char* What) const;
  /// Raises EDatabaseError "Cannot perform this operation on a closed
  /// dataset" if the dataset is closed.
  void CheckActive() const;
  /// Where the rows repeat: the statement of a pass that reads only the
  /// column Name of the result (for a table, its column Name), as its one
  /// column; empty when there is none
  /// (the default). Taken only where its column is provably the same column
  /// of the same table as the full statement's.
  virtual std::string FieldPassSql(const std::string& Name) const;
  /// Called when SelectSql() does not compile on an open connection to Db
  /// with an error that is not the database file's; raises EDatabaseError.
  /// The default reports "SQL error: " + SQLite's text.
  [[noreturn]] virtual void RaisePrepareError(sqlite3* Db) const;
  /// The table to read whole from a server, which quotes its name itself;
  /// nullptr when the dataset is a query (its SelectSql() runs as given).
  virtual const std::string* ServerTableName() const { return nullptr; }

private:
  friend class TField;

  void DoOpen();
  /// Loaded: a connection to read instead of the file Path (delimited text
  /// loaded for a query); the open takes it over, failed or not.
  void DoOpenFile(const std::string& Path, sqlite3* Loaded = nullptr);
  /// A table over delimited text reads its rows itself, a query runs over
  /// them loaded into SQLite (DelimitedDataSet.cpp).
  void DoOpenText(const std::string& Path);
  /// Stages of DoOpenFile.
  sqlite3_stmt* PrepareSelect(sqlite3* Db, const std::string& Sql) const;
  std::vector<std::unique_ptr<TField>> MakeFields(sqlite3* Db, sqlite3_stmt* Stmt, bool Empty);
  void DoOpenServer();
  void ServerStep();
  void DoClose() noexcept;
  /// Steps once; at the end of data sets FEof, on an error raises.
  void Step();
  void StepOther(); ///< of a server's rows, of kept ones or of delimited text
  void FirstText();
  void StepText();
  /// The walk field's value on a row of delimited text (see FirstReading).
  void ReadTextWalkValue();
  int CountRecords() const;
  /// Makes sure the read transaction of the open is still there (see above).
  void KeepSnapshot() const;
  [[noreturn]] void RaiseClosed() const;
  /// Makes the statement of the walk that First starts current.
  void StartWalk();
  /// Makes Stmt the statement walked and the fields read its columns: every
  /// one (Column < 0), or only Column, as Stmt's one column.
  void Walk(sqlite3_stmt* Stmt, int Column);
  sqlite3_stmt* FieldPassStmt(int Column);
  /// Of a dataset that keeps its rows: First and Step.
  void FirstKept();
  void StepKept();
  /// ... the step of the statement itself, keeping the row it lands on.
  void StepKeeping();
  /// ... puts the cursor of the kept rows on Row (0-based), or on the next
  /// row when Row < 0; false past their end.
  bool ReadKept(long long Row);
  /// ... reads the statement to its end, keeping every row, and puts the
  /// walk (if any) back on its record.
  void KeepAllRows();
  /// ... drops the kept rows after a failed read of the statement.
  void DropKeptRows() noexcept;
  /// Counts the step onto a record.
  void Landed() noexcept {
    ++FStepCount;
    ++FPosition;
    if (FWalkSteps >= 0) ++FWalkSteps;
  }
  /// Ends the walk at the end of data (Done) or after an error.
  void Ended(bool Done) noexcept {
    FEof = true;
    if (Done && FWalkSteps >= 0) FWalkedRecords = FWalkSteps;
    FWalkSteps = -1;
    FWalkKind = detail::TWalkKind::Null;
    if (FKeeping) KeepingEnded(Done);
  }
  /// Of the walk field's value (see FirstReading): it is read, on landing on
  /// a record of the statement, of the kept rows or of a server, and kept.
  void ReadWalkValue() noexcept;
  /// The value of Field on the current record of a file's statement, of the
  /// kept rows or of a server, as a walk holds it.
  detail::TWalkKind ValueOf(const TField& Field, std::uint64_t& Bits) const noexcept;
  void Arrived() noexcept;
  void KeepingEnded(bool Done) noexcept;
  void FirstKeptValues();
  void KeptValuesEnded();
  void ForgetWalk() noexcept;

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FStmt = nullptr;
  /// The statement walked now: FStmt, FPassStmt during a one-field pass, or
  /// nullptr on the kept rows.
  sqlite3_stmt* FCurrent = nullptr;
  sqlite3_stmt* FPassStmt = nullptr;
  sqlite3_stmt* FNextWalk = nullptr; ///< the statement FirstReading asks First to walk
  int FNextWalkColumn = -1; ///< ... and the column it reads
  int FPassColumn = -1; ///< the column FPassStmt reads; -2: none can
  /// Records of the walk since First, or -1 when it did not start at First.
  long long FWalkSteps = -1;
  long long FWalkedRecords = -1;
  /// Records the walk has stepped onto since First or the open: the current
  /// one is record FPosition - 1.
  long long FPosition = 0;
  /// The rows of the one run of FStmt, where they do not repeat (nullptr
  /// where they do); FStmt stands on the last of them until FStmtDone.
  std::unique_ptr<detail::TKeptRows> FKept;
  bool FStmtDone = false;
  /// CountSql() as it was at open: the SQL lines may change while open.
  std::string FCountSql;
  /// PRAGMA data_version in the open's read transaction.
  long long FDataVersion = 0;
  bool FEof = true;
  std::vector<std::unique_ptr<TField>> FFields;
  mutable int FRecordCount = -1;
  int FDisableCount = 0;
  std::uint64_t FStepCount = 0;
  std::uint64_t FRowStamp = 1;
  std::unique_ptr<detail::TServerCursor> FServer;
  std::unique_ptr<detail::TDelimitedRows> FText;
  char FTextSeparator = 0;
  std::vector<std::string> FKeptTextFields;
  /// The walk from FirstReading: its field, which the next First walks
  /// (FNextWalkField) and which the current walk reads (FWalkField, nullptr
  /// on a walk from First), and that field's value on the current record
  /// (Null at the end of data).
  const TField* FNextWalkField = nullptr;
  const TField* FWalkField = nullptr;
  detail::TWalkKind FWalkKind = detail::TWalkKind::Null;
  std::uint64_t FWalkBits = 0;
  /// The values kept of one field: of FKeptField when complete (-1: none),
  /// being filled while FKeeping; FOnKeptValues while a walk reads them.
  std::unique_ptr<detail::TKeptColumn> FKeptValues;
  /// Of a walk that ReadInParallel reads: the threads' ranges, the range and
  /// the record in it that the walk stands on, the records before it, and
  /// each field's column among those read (-1: not read).
  std::unique_ptr<detail::TParallelScan> FScan;
  std::size_t FScanRange = 0, FScanRow = 0;
  long long FScanRecords = 0;
  bool FScanPending = false; ///< stepped past the record into a range not read
  const detail::TScanRange* FScanAt = nullptr; ///< the range FScanRange
  std::vector<int> FScanColumn;
  KES_HIDDEN void StepScan();
  KES_HIDDEN void LeaveScan(bool Pending);
  int FKeptField = -1;
  bool FKeeping = false;
  bool FOnKeptValues = false;
  int FTimeout = 0;
  std::unique_ptr<detail::TStatementClock> FClock; ///< of FDb
};

/// A dataset that reads an SQLite database file, given by path. The path is
/// always a file name: a relative "file:..." or ":memory:" names a file in
/// the current folder, never a URI or an in-memory database.
/// Setters raise EDatabaseError on an open dataset unless the value is
/// unchanged.
class TDBDataSet : public TDataSet {
public:
  using TDataSet::TDataSet;
  /// The database: an SQLite file's path, a PostgreSQL connection URI
  /// (postgresql://...), or a delimited text file (see Delimited.h). Empty
  /// until set; an open with it empty raises "DatabaseName is empty".
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  /// Sets DatabaseName; EDatabaseError on an open dataset unless unchanged.
  void SetDatabaseName(const std::string& Value);

protected:
  const std::string& DatabasePath() const override { return FDatabaseName; }

private:
  std::string FDatabaseName;
};

/// All columns of one table, in column order. The name is quoted as an
/// identifier, never pasted into SQL. On a server, "schema.table" (split at
/// the first dot) names a table of that schema, each part an identifier
/// quoted by libpq, so case counts as written.
class TTable : public TDBDataSet {
public:
  using TDBDataSet::TDBDataSet;
  /// The table read; an open with it empty raises "TableName is empty".
  const std::string& TableName() const noexcept { return FTableName; }
  /// Sets TableName; EDatabaseError on an open dataset unless unchanged.
  void SetTableName(const std::string& Value);

protected:
  std::string SelectSql() const override;
  /// An ordinary table of the file: not a view, not a virtual table.
  bool RowsRepeat(sqlite3* Db) const override;
  std::string CountSql() const override;
  std::string FieldPassSql(const std::string& Name) const override;
  [[noreturn]] void RaisePrepareError(sqlite3* Db) const override;
  const std::string* ServerTableName() const override { return &FTableName; }

private:
  std::string FTableName;
};

/// The result of one SQL statement; running its text is the job of a query.
/// The text runs as given; it must be a single statement that only reads
/// and returns rows (SELECT, VALUES, WITH ..., a reading PRAGMA).
class TQuery : public TDBDataSet {
public:
  using TDBDataSet::TDBDataSet;
  /// The lines of the statement. Editing them while open changes nothing
  /// until the next open.
  TStringList& SQL() noexcept { return FSQL; }
  /// The same lines, read-only.
  const TStringList& SQL() const noexcept { return FSQL; }

protected:
  std::string SelectSql() const override;
  /// A plain scan of one ordinary table of the file (one step of plan, no
  /// index, no sort) that calls no function at all: "SELECT * FROM t",
  /// "SELECT a, b FROM t WHERE a > 0 LIMIT 10". Anything else may give other
  /// rows at every run (random(), a time of 'now', a view of such) and is
  /// not taken to repeat.
  bool RowsRepeat(sqlite3* Db) const override;
  std::string CountSql() const override { return FCountSql; }
  /// The column Name of the statement's own result, taken only where it
  /// provably reads what the full statement does (see FirstReading).
  std::string FieldPassSql(const std::string& Name) const override;

private:
  TStringList FSQL;
  mutable std::string FCountSql; ///< of the open whose rows repeat
};


// The per-record reads of a field, inline: a pass makes them for every
// record. The walk from FirstReading reads its field's value as it lands on
// a record; every other read asks the data.

inline bool TField::IsNull() const {
  if (FDataSet.FWalkField == this) [[likely]]
    return FDataSet.FWalkKind == detail::TWalkKind::Null;
  return IsNullOther();
}

namespace detail {
/// A value of a walk's field as AsFloat reads it, for the kinds that the walk
/// holds itself (all but Other).
inline double WalkValue(TWalkKind Kind, std::uint64_t Bits) noexcept {
  switch (Kind) {
  case TWalkKind::Real: return std::bit_cast<double>(Bits);
  case TWalkKind::Integer: return static_cast<double>(std::bit_cast<long long>(Bits));
  default: return 0;
  }
}
} // namespace detail

inline double TField::AsFloat() const {
  if (FDataSet.FWalkField == this && FDataSet.FWalkKind != detail::TWalkKind::Other) [[likely]]
    return detail::WalkValue(FDataSet.FWalkKind, FDataSet.FWalkBits);
  return AsFloatOther();
}

} // namespace kes
