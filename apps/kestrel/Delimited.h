// Delimited text (CSV, TSV) as a table. kestrel reads such a file by loading
// it into an SQLite database of its own, which the datasets then open
// read-only like any other: the package's datasets stay database datasets.
//
// The text (RFC 4180):
// - Records end with LF, CRLF or a lone CR (as old files have); a cell in
//   double quotes may hold the separator, quotes written twice ("") and line
//   breaks. A quote inside an unquoted cell is an ordinary character; text
//   after a closing quote is an error. Lines with no characters at all are
//   skipped; a UTF-8 byte-order mark before the first record is dropped.
// - The first record names the fields (blanks around a name are dropped).
//   An empty name and a name given twice (SQLite compares them without case)
//   are errors: fields are chosen by name, so none may be ambiguous.
// - Every other record has as many cells as the first.
// - An empty cell is NULL. A cell is a number when the whole of it, blanks
//   around it aside, reads as a decimal number in the C locale ("-1.5e3",
//   ".5", "+7"); "inf", "nan" and hexadecimal numbers are text, and a number
//   beyond the range of a double is an error. A column whose non-empty cells
//   are all integers (that fit in 64 bits) is INTEGER, one whose non-empty
//   cells are all numbers is REAL, any other is TEXT with the cells as they
//   are. A column with no values at all is REAL.
// Errors are kes::Exception "FILE:LINE: what is wrong", FILE being the path
// as given ("stdin" for standard input) and LINE the line where the record
// (or the unclosed quoted cell) begins.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes::app {

// Whether --db Path names delimited text rather than a database: "-"
// (standard input), a name ending in .csv or .tsv in any case, or an
// existing regular file that does not begin with SQLite's 16-byte header. A
// server connection (postgresql://...) never is.
bool IsDelimitedText(const std::string& Path);

// The loaded table: a private folder under TMPDIR (/tmp when it is unset),
// made for this process alone, holding one SQLite file. The folder goes
// when the table is destroyed, by an exception as well, and at exit() for a
// table still alive then; a process killed by a signal leaves it behind.
// Nothing is ever written beside the user's file.
class TDelimitedTable {
public:
  TDelimitedTable(const TDelimitedTable&) = delete;
  TDelimitedTable& operator=(const TDelimitedTable&) = delete;
  ~TDelimitedTable();

  // The SQLite file, complete and closed, for a dataset's DatabaseName.
  const std::string& DatabasePath() const noexcept { return FDatabasePath; }
  // The file's base name without its last extension ("sales" for
  // "data/sales.csv", "stdin" for "-"): the table's name in the database.
  const std::string& TableName() const noexcept { return FTableName; }
  // The cells that were read, without the header's.
  long long RowCount() const noexcept { return FRowCount; }

private:
  friend std::unique_ptr<TDelimitedTable> LoadDelimitedText(const std::string& Path,
                                                            char Separator);
  TDelimitedTable() = default;

  std::string FFolder;
  std::string FDatabasePath;
  std::string FTableName;
  long long FRowCount = 0;
};

// Reads Path ("-": standard input) whole and loads it as the table
// TableName() of a new database. Separator 0 is a tab for a name ending in
// .tsv, a comma otherwise; a quote, CR or LF cannot separate. The text is
// held in memory while it loads (and nothing else that grows with it); the
// database is a file. Exception
// "FILE:LINE: ..." for malformed text, "Cannot read 'FILE': ..." when the
// file cannot be read, "Cannot load 'FILE': ..." when the database cannot be
// written (a full disk, say); nothing is left behind on any of them.
std::unique_ptr<TDelimitedTable> LoadDelimitedText(const std::string& Path, char Separator);

namespace detail {

// The records of delimited Text, one by one. Quoted cells are unquoted in
// place, so Text is changed and the cells are views into it: they stay valid
// as long as Text does, across records. Without Unquote, Text is left as it
// is and a quoted cell is given as it stands between its quotes ("" kept).
class TDelimitedReader {
public:
  // Name is the file as messages show it.
  TDelimitedReader(char* Text, std::size_t Size, char Separator, std::string Name,
                   bool Unquote = true);

  // Appends the next record's cells to Cells; false at the end of the text.
  // Exception "NAME:LINE: ..." for an unclosed quote or text after one.
  bool Next(std::vector<std::string_view>& Cells);
  // A reader of the text this one has not read yet, counting lines on from
  // where this one is.
  TDelimitedReader Rest(bool Unquote) const;
  // The line where the record read last begins (1 for the first line).
  long long RecordLine() const noexcept { return FRecordLine; }
  const std::string& Name() const noexcept { return FName; }

private:
  [[noreturn]] void Fail(long long Line, const std::string& What) const;
  // Steps over a line end (LF, CRLF or a lone CR) if one is next.
  bool SkipLineEnd() noexcept;

  char* FPos;
  char* FEnd;
  char FSeparator;
  bool FUnquote;
  bool FEndsCell[256] = {}; // the separator, CR and LF: one test a byte
  std::string FName;
  long long FLine = 1;
  long long FRecordLine = 0;
};

} // namespace detail

} // namespace kes::app
