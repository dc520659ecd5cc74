#pragma once
// Reading delimited text (CSV, TSV); used by the datasets over such files
// (internal/DelimitedRows.h), not part of the layer's interface.
//
// The text (RFC 4180):
// - Records end with LF, CRLF or a lone CR (as old files have); a cell in
//   double quotes may hold the separator, quotes written twice ("") and line
//   breaks. A quote inside an unquoted cell is an ordinary character; text
//   after a closing quote is an error. Lines with no characters at all are
//   skipped; a UTF-8 byte-order mark before the first record is dropped.
// - The first record names the fields (blanks around a name are dropped).
//   An empty name and a name given twice (compared without ASCII case, as
//   fields are looked up) are errors: fields are chosen by name, so none may
//   be ambiguous. At most kMaxFields fields.
// - Every other record has as many cells as the first.
// - An empty cell is NULL. A cell is a number when the whole of it, blanks
//   around it aside, reads as a decimal number in the C locale ("-1.5e3",
//   ".5", "+7"); "inf", "nan" and hexadecimal numbers are text, and a number
//   beyond the range of a double is an error. A column whose non-empty cells
//   are all integers (that fit in 64 bits) is INTEGER, one whose non-empty
//   cells are all numbers is REAL, any other is TEXT with the cells as they
//   are. A column with no values at all is REAL.
// Errors are EDatabaseError "FILE:LINE: what is wrong", FILE being the path
// as given ("stdin" for standard input) and LINE the line where the record
// (or the unclosed quoted cell) begins; a cell a message quotes is quoted
// whole only when it is short (QuoteCell).
//
// The text is read as a stream, a block at a time, never whole: memory
// holds one block, or the longest record where that is longer. The open's
// reading (ReadShape) reads the plain part of a large block in pieces on a
// few threads, with the results of a reading in one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kes::detail {

inline constexpr std::size_t kMaxFields = 2000;

// The bytes of a delimited text: a regular file read where it lies, or
// standard input (or a pipe named by its path), which can be read once
// only and is therefore stored whole first: in memory up to a bound, then
// in a temporary file unlinked when made, as long as the temporary folder
// has room for it. Safe to read from one thread at a time.
class TTextSource {
public:
  // Path "-" is standard input, stored once per process, so that every
  // dataset over "-" reads the same text. Raises EDatabaseError "Cannot
  // read 'SHOWN': " + the reason ("no such file or folder", "it is a
  // folder, not a file", "standard input is larger than the N MiB free in
  // the temporary folder 'DIR'").
  static std::shared_ptr<const TTextSource> Open(const std::string& Path);
  // Over bytes in memory, shown as Shown.
  static std::shared_ptr<const TTextSource> FromText(std::string Text, std::string Shown);
  ~TTextSource();
  TTextSource(const TTextSource&) = delete;
  TTextSource& operator=(const TTextSource&) = delete;

  // The file as messages show it ("stdin" for standard input).
  const std::string& Shown() const noexcept { return FShown; }
  // Copies up to Bytes bytes from Offset; fewer only at the end.
  std::size_t ReadAt(std::uint64_t Offset, char* To, std::size_t Bytes) const;
  // Raises EDatabaseError "Cannot read database 'SHOWN': the data changed
  // while it was being read; open it again" when a regular file has been
  // written since it was opened.
  void CheckUnchanged() const;

  // Stores Input whole as Open does standard input, with at most
  // MemoryBytes in memory, the rest in a file of Folder.
  static std::shared_ptr<const TTextSource> Store(int Input, std::string Shown,
                                                  const std::string& Folder,
                                                  std::size_t MemoryBytes);

private:
  TTextSource() = default;

  std::string FShown;
  std::string FMemory; // the text, or its first part when FFile holds the rest
  int FFile = -1;
  bool FOwnFile = false;
  bool FRegular = false; // FFile is the user's file: it may change under us
  std::int64_t FSize = 0;
  std::int64_t FModified = 0; // nanoseconds
};

// The records of a delimited text, one by one, from its first byte.
class TDelimitedReader {
public:
  // Without Unquote, a quoted cell is given as it stands between its
  // quotes (doubled quotes kept).
  TDelimitedReader(std::shared_ptr<const TTextSource> Source, char Separator, bool Unquote = true);
  ~TDelimitedReader();
  TDelimitedReader(const TDelimitedReader&) = delete;
  TDelimitedReader& operator=(const TDelimitedReader&) = delete;

  // Appends the next record's cells to Cells; false at the end of the text.
  // The cells stay valid until the next call. Raises "NAME:LINE: ..." for an
  // unclosed quote, text after one or a NUL byte.
  bool Next(std::vector<std::string_view>& Cells);
  // The next record, when it is plain: whole in the block at hand, without
  // quotes, of Columns cells, the last ended by a LF or a CRLF. Returns where
  // it begins, and Ends gets where each of its cells ends (a cell begins
  // one past the end of the one before). For any other record (or at the
  // end) null, having read nothing: Next reads it. The cells are as Next
  // gives them, and stay valid as long.
  const char* NextPlain(std::size_t Columns, const char** Ends);
  // The text of the block at hand not read yet, and how far into the
  // source the block reaches (which changes with every block).
  std::string_view Unread() const noexcept {
    return FPos ? std::string_view(FPos, static_cast<std::size_t>(FEnd - FPos))
                : std::string_view();
  }
  std::uint64_t BlockEnd() const noexcept { return FOffset; }
  // The line where Unread() begins.
  long long Line() const noexcept { return FLine; }
  // Past Records records of Unread(), plain ones of one line each, read by
  // other means; To is where the next begins.
  void Skip(const char* To, long long Records) noexcept {
    FPos = const_cast<char*>(To);
    if (Records == 0) return;
    FLine += Records;
    FRecordLine = FLine - 1;
  }
  // The line where the record read last begins (1 for the first line).
  long long RecordLine() const noexcept { return FRecordLine; }
  const std::string& Name() const noexcept { return FSource->Shown(); }
  // Whether the next records are unquoted.
  void SetUnquote(bool Value) noexcept { FUnquote = Value; }
  // Whether the text has no bytes at all (known once Next has said false).
  bool Empty() const noexcept { return FAtEnd && FOffset == 0 && !FNul; }

private:
  enum class TParse { Done, More, End };
  TParse Parse(std::vector<std::string_view>& Cells);
  // The steps of Parse. Done: go on; More: the text in the buffer ends
  // first; End: the text ends (SkipBlankLines only).
  TParse SkipBlankLines();
  TParse QuotedCell(std::vector<std::string_view>& Cells);
  TParse PlainCell(std::vector<std::string_view>& Cells);
  // After a cell, at a line end: past it (or More); anything else there is
  // text after a closing quote, an error.
  TParse RecordEnd();
  // Steps over the line end at FPos ("\n", "\r" or "\r\n"): Done; More
  // when a '\r' ends the block and its '\n' may come in the next; End when
  // FPos is on no line end.
  TParse TakeLineEnd();
  // Moves the record being read to the front and reads on; false at the
  // end of the text.
  bool Refill(const char* RecordStart);
  [[noreturn]] void Fail(long long Line, const std::string& What) const;
  [[noreturn]] void FailNul() const;

  std::shared_ptr<const TTextSource> FSource;
  char FSeparator;
  bool FUnquote;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FCapacity = 0;
  char* FPos = nullptr;
  char* FEnd = nullptr;
  std::uint64_t FOffset = 0; // of the source, read up to here
  bool FAtEnd = false; // nothing more to read: FEnd is the end of the text
  bool FNul = false; // ... and a NUL byte stands there
  bool FStarted = false;
  long long FLine = 1;
  long long FRecordLine = 0;
  std::vector<std::size_t> FDoubled; // the cells of this record with doubled quotes
};

// Kinds in the order a column widens through them.
enum class TCellKind : std::uint8_t { Empty, Integer, Real, Text };

struct TCellValue {
  TCellKind Kind = TCellKind::Empty;
  bool OutOfRange = false; // a number beyond a double's range: an error if the column is numeric
  long long Integer = 0;
  double Real = 0;
};

// The kind and value of a cell by the rules above.
TCellValue ClassifyCell(std::string_view Cell);

// A cell (or any value) for a message: in single quotes, whole when short,
// else its first 40 bytes (cut on a character's boundary), "...", and its
// length ("'12345...' (104857600 bytes)"). The fields' conversion errors
// quote their texts with it too.
std::string QuoteCell(std::string_view Cell);

// What a reading of the whole text finds: the field names (the header),
// the kind of each column and the number of rows.
struct TDelimitedShape {
  std::vector<std::string> Names;
  std::vector<TCellKind> Kinds; // Integer, Real or Text
  long long Rows = 0;
};

// Receives the values of the numeric-so-far columns during ReadShape,
// which writes them straight into the chunks the sink fills (see
// DelimitedRows.h): Fills holds, per column, the chunk being filled (null:
// the column's values are not taken), ChunkRows class bytes (0 null, 1
// integer, 2 real) and then ChunkRows values of eight bytes (the integer,
// or the double); InChunk is the row being read within it.
class TShapeSink {
public:
  virtual ~TShapeSink() = default;
  // The header has been read: these fields. Sets ChunkRows and Fills.
  virtual void Begin(const std::vector<std::string>& Names) = 0;
  // InChunk has reached ChunkRows: keeps the chunks, sets Fills to new
  // ones and InChunk to 0.
  virtual void ChunkFull() = 0;
  // Column Column has turned out to be text: its values are of no use
  // (and Fills[Column] is null from now on).
  virtual void Drop(std::size_t Column) = 0;

  std::vector<char*> Fills;
  std::size_t ChunkRows = 0;
  std::size_t InChunk = 0;
};

// Reads the whole text of Source once: the header, every record checked,
// the kinds; Sink (may be null) gets the numbers as they come. Raises as
// the rules above say.
TDelimitedShape ReadShape(const std::shared_ptr<const TTextSource>& Source, char Separator,
                          TShapeSink* Sink);
// The header of Reader's text (its first record), checked.
std::vector<std::string> ReadHeader(TDelimitedReader& Reader);

// Separator 0 is a tab for a name ending in .tsv, a comma otherwise. Raises
// EDatabaseError when Separator is a quote, CR or LF.
char SeparatorFor(const std::string& Path, char Separator);

// A private database of SQLite's own temporary storage (memory, then a file
// that SQLite unlinks as it makes it) holding the text of Path as the table
// DelimitedTableName(Path), read-write for the loading only. Raises as
// ReadShape does, and "Cannot load 'FILE': " + SQLite's reason.
sqlite3* LoadIntoTemporaryDatabase(const std::string& Path, char Separator);

} // namespace kes::detail
