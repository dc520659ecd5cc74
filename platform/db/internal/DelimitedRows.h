#pragma once
// The rows of delimited text as a table reads them (see Delimited.h): the
// text parsed once, at the open, straight into typed columns; used by the
// dataset and the fields, not part of the layer's interface.
//
// Tuned for the statistics passes, which walk every row many times and
// read one numeric column: the open reads the text once and keeps every
// column that is numeric as compact values (a class byte and eight bytes a
// row: the integer, or the double), so no pass parses text. A text column
// is kept as its bytes only once a field reads it, by one more reading of
// the text (checked to be the same text).
// Columns are cut into chunks of a fixed number of rows. Chunks stay in
// memory while all of them fit in the bound (KeptRowsMemory()); beyond it
// the oldest go to one temporary file (internal/TemporaryFile.h), made in
// TMPDIR and unlinked at once, so that nothing of the data stays behind
// after any end of the process, and are read back a chunk at a time.

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes::detail {

class TTextSource;
enum class TCellKind : std::uint8_t;

class TDelimitedRows {
public:
  // Reads Path ("-": standard input) with Separator (0: by the name, see
  // SeparatorFor), holding at most MemoryBytes of values in memory and
  // keeping the numbers of the fields Keep names (any ASCII case; empty:
  // of every numeric field). Raises EDatabaseError as ReadShape does.
  TDelimitedRows(const std::string& Path, char Separator, std::size_t MemoryBytes,
                 const std::vector<std::string>& Keep = {});
  ~TDelimitedRows();
  TDelimitedRows(const TDelimitedRows&) = delete;
  TDelimitedRows& operator=(const TDelimitedRows&) = delete;

  const std::string& TableName() const noexcept { return FTableName; }
  const std::vector<std::string>& Names() const noexcept { return FNames; }
  // "INTEGER", "REAL" or "TEXT": the declared type of the column.
  const char* DeclaredType(int Column) const noexcept;
  long long Rows() const noexcept { return FRows; }
  // Bytes of values held in memory now.
  std::size_t MemoryBytes() const noexcept { return FInMemory; }
  std::uint64_t FileBytes() const noexcept { return FFileSize; }

  // The cursor: before First it stands on row 0.
  void First() noexcept { FRow = 0; }
  // The next row; false past the last.
  bool Next() noexcept { return ++FRow < FRows; }

  // The current row's value of Column: an SQLITE_* storage class (NULL for
  // an empty cell), then the value by the column's type. A column not kept
  // at the open (text, or not in Keep) is read from the text at the first
  // of these calls for it, with every other such column, which may raise
  // EDatabaseError (the text changed, the temporary file failed).
  // Every pass reads a value through these, so the chunk at hand is read
  // inline.
  int Class(int Column) const {
    const TCursor& c = FCursors[static_cast<std::size_t>(Column)];
    if ((FRow >> FRowShift) == c.Chunk && c.Kind != kTextKind) [[likely]] {
      const char cls = c.Data[At()];
      return cls == 0 ? SQLITE_NULL : c.Kind == kIntegerKind ? SQLITE_INTEGER : SQLITE_FLOAT;
    }
    return ClassOther(Column);
  }
  long long Integer(int Column) const { return Payload<long long>(Column); }
  // A REAL column's value, an integer cell's converted as SQLite stores it.
  double Float(int Column) const {
    const std::size_t at = At();
    const char* chunk = Numbers(Column);
    if (chunk[at] == 1) return static_cast<double>(Payload<long long>(Column));
    return Payload<double>(Column);
  }
  std::string_view Bytes(int Column) const;

  // For a pass over numeric Column once the cursor's value has been read:
  // the class bytes (0 null, 1 integer, 2 real) and the payloads of the
  // rows after the cursor's that are held with it, as many as it returns
  // (0 for a text column). Valid until the cursor leaves its chunk.
  std::size_t Ahead(int Column, const unsigned char*& Classes,
                    const std::uint64_t*& Payloads) const noexcept {
    const TCursor& c = FCursors[static_cast<std::size_t>(Column)];
    if (c.Kind == kTextKind || (FRow >> FRowShift) != c.Chunk) return 0;
    const std::size_t next = At() + 1;
    const auto left = static_cast<std::size_t>(FRows - (FRow & ~static_cast<long long>(FRowMask)));
    Classes = reinterpret_cast<const unsigned char*>(c.Data) + next;
    Payloads = reinterpret_cast<const std::uint64_t*>(c.Data + FChunkRows) + next;
    return std::min(left, FChunkRows) - next;
  }
  // Past N of the rows Ahead gave.
  void Skip(std::size_t N) noexcept { FRow += static_cast<long long>(N); }
  // Whether Column is REAL, whose integer cells read as doubles.
  bool RealColumn(int Column) const noexcept {
    return FCursors[static_cast<std::size_t>(Column)].Kind == kRealKind;
  }

private:
  struct TChunk {
    std::unique_ptr<char[]> Data; // nullptr once in the file
    std::size_t Bytes = 0;
    std::uint64_t FileOffset = 0;
  };
  struct TColumn;
  class TFiller;
  friend class TFiller;

  // What the cursor reads of a column: the chunk at hand (-1: none yet)
  // and the column's kind.
  struct TCursor {
    long long Chunk = -1;
    const char* Data = nullptr;
    int Kind = 0;
  };
  static constexpr int kIntegerKind = 1, kRealKind = 2, kTextKind = 3; // as TCellKind
  // The cursor's row within its chunk.
  std::size_t At() const noexcept { return static_cast<std::size_t>(FRow) & FRowMask; }
  // The chunk of the cursor's row in Column, read back if need be.
  const char* Chunk(std::size_t Column) const;
  // The same, the column read from the text first if it was not kept.
  const char* Loaded(std::size_t Column) const;
  int ClassOther(int Column) const;
  const char* Numbers(int Column) const {
    const TCursor& c = FCursors[static_cast<std::size_t>(Column)];
    if ((FRow >> FRowShift) == c.Chunk) [[likely]]
      return c.Data;
    return Loaded(static_cast<std::size_t>(Column));
  }
  void LoadDeferredColumns() const;
  // Its steps: the rows read so far into chunks, and undoing a failed reading.
  void FlushDeferred(const std::vector<std::size_t>& Text,
                     const std::vector<std::size_t>& Numbers) const;
  void ForgetDeferred(const std::vector<std::size_t>& Text,
                      const std::vector<std::size_t>& Numbers) const;
  // Keeps a full chunk of Column; it may go to the file at once.
  void AddChunk(std::size_t Column, std::unique_ptr<char[]> Data, std::size_t Bytes) const;
  void SpillUntilFits() const;
  template <class T> T Payload(int Column) const {
    const char* chunk = Numbers(Column);
    T value;
    std::memcpy(&value, chunk + FChunkRows + At() * 8, sizeof value);
    return value;
  }

  std::shared_ptr<const TTextSource> FSource;
  char FSeparator;
  std::string FTableName;
  std::vector<std::string> FNames;
  mutable std::vector<std::unique_ptr<TColumn>> FColumns;
  mutable std::vector<TCursor> FCursors;
  long long FRows = 0;
  long long FRow = 0;
  std::size_t FChunkRows; // a power of two
  std::size_t FRowMask;
  int FRowShift;
  std::size_t FMemoryBytes;
  mutable std::size_t FInMemory = 0;
  // Chunks in the order they were kept, the oldest first, and how many of
  // them have gone to the file.
  mutable std::vector<std::pair<std::size_t, std::size_t>> FOrder;
  mutable std::size_t FSpilled = 0;
  mutable int FFile = -1;
  // Closes FFile, also when the open fails after columns went to it.
  struct TCloser {
    const int& Fd;
    ~TCloser();
  } FCloser{FFile};
  mutable std::uint64_t FFileSize = 0;
  std::vector<std::string> FKeep;
};

} // namespace kes::detail
