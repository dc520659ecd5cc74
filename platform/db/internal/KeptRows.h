#pragma once
// The rows a statement returned, kept for the later passes of one open (see
// "One set of rows per open" in DataSet.h), for a file's statement and a
// server's cursor alike; used by the dataset and the fields, not part of
// the layer's interface.
//
// Tuned for what the passes do: append every row once, in order, then walk
// them from the first (or from one record) many times. A row is one record
// of bytes: its length, then per column a class and eight bytes (the
// integer, the real, or where the text or blob lies in the record), then
// the text and blob bytes; a value that is a number and a text (a server's
// number, whose text the fields show) has its number just before its text.
// Records fill chunks of kChunkBytes (a record larger than that has a chunk
// of its own). Chunks stay in memory while all of them fit in the bound;
// beyond it the oldest full ones go to a temporary file, one made in TMPDIR
// (or /tmp) and unlinked at once, so that nothing stays behind, not even
// after a crash, and are read back one at a time into one buffer. Memory:
// the chunks in memory, the chunk being filled and the read buffer, so
// never less than two chunks.
//
// The cursor keeps its row while rows are appended: a walk that reached the
// last kept row goes on with Next once more are appended, and a row that
// goes to the file meanwhile is read on from a copy.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kes::detail {

class TKeptRows {
public:
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  // The class of a value that is a number and a text, beside SQLite's
  // storage classes (SQLITE_INTEGER ... SQLITE_NULL).
  static constexpr int kNumberText = 8;

  // Rows of Columns values, holding at most MemoryBytes in memory (but two
  // chunks at least). Database names the user's database in messages: a
  // failure to keep the rows raises EDatabaseError "Cannot read database
  // 'DATABASE': cannot keep the rows it returned: " + the reason ("no space
  // left on device", ...).
  TKeptRows(std::string Database, int Columns, std::size_t MemoryBytes);
  ~TKeptRows();
  TKeptRows(const TKeptRows&) = delete;
  TKeptRows& operator=(const TKeptRows&) = delete;

  long long Rows() const noexcept { return FRows; }
  // Bytes held in memory (the chunks there and the read buffer), and
  // written to the file.
  std::size_t MemoryBytes() const noexcept { return FInMemory; }
  std::uint64_t FileBytes() const noexcept { return FFileSize; }

  // Appends the values of the row that Row stands on. A row that does not
  // fit raises EDatabaseError "Cannot read database 'DATABASE': " and the
  // wording with the system's reason (no space left on device, ...), and
  // so does every later use until Clear.
  void Append(sqlite3_stmt* Row);
  // Appends a row value by value: BeginRow, one Put for every column in any
  // order, EndRow (which fails as Append does).
  void BeginRow() { FRecord.resize(FFixedBytes); }
  void PutNull(int Column) noexcept { PutSlot(Column, SQLITE_NULL, 0); }
  void PutInteger(int Column, long long Value) noexcept {
    PutSlot(Column, SQLITE_INTEGER, Bits(Value));
  }
  void PutFloat(int Column, double Value) noexcept { PutSlot(Column, SQLITE_FLOAT, Bits(Value)); }
  // Class is SQLITE_TEXT or SQLITE_BLOB.
  void PutBytes(int Column, int Class, const char* Data, std::size_t Length) {
    PutSlot(Column, Class, Place(Length));
    if (Length) FRecord.append(Data, Length);
  }
  void PutNumberText(int Column, double Number, const char* Text, std::size_t Length) {
    FRecord.append(reinterpret_cast<const char*>(&Number), sizeof Number);
    PutBytes(Column, kNumberText, Text, Length);
  }
  void EndRow();
  // Forgets every row (and the temporary file).
  void Clear() noexcept;
  // Forgets every row and takes rows of Columns values from now on.
  void SetColumns(int Columns) noexcept;

  // Puts the cursor on row Index (0-based); false when there is none.
  bool Seek(long long Index);
  // Puts the cursor before the first row, so that Next lands on it.
  void Rewind() noexcept {
    FRow = nullptr;
    FIndex = -1;
    FRewound = true;
  }
  // The row after the cursor's; false past the last one kept, where the
  // cursor stays on its row (Next goes on once more rows are appended).
  bool Next() {
    if (FRow != nullptr) {
      const TChunk& chunk = FChunks[FChunk];
      if (FIndex + 1 < chunk.FirstRow + chunk.RowCount) {
        std::uint32_t length;
        std::memcpy(&length, FRow, sizeof length);
        FRow += length;
        ++FIndex;
        return true;
      }
    }
    return NextOther();
  }

  // The values of the cursor's row: Class is an SQLITE_* storage class or
  // kNumberText.
  int Class(int Column) const noexcept { return static_cast<unsigned char>(Slot(Column)[0]); }
  long long Integer(int Column) const noexcept { return Load<long long>(Column); }
  double Float(int Column) const noexcept { return Load<double>(Column); }
  // The text or blob (or a kNumberText's text); empty for a null.
  std::string_view Bytes(int Column) const noexcept {
    const auto place = Load<std::uint64_t>(Column);
    return {FRow + (place >> 32), static_cast<std::size_t>(place & 0xffffffffu)};
  }
  // The number of a value put by PutNumberText (a server cursor reads its
  // numbers from their text instead).
  double Number(int Column) const noexcept {
    double value;
    std::memcpy(&value, FRow + (Load<std::uint64_t>(Column) >> 32) - sizeof value, sizeof value);
    return value;
  }

private:
  struct TChunk {
    long long FirstRow = 0;
    long long RowCount = 0;
    std::size_t Used = 0;
    std::size_t Capacity = 0;
    std::unique_ptr<char[]> Data; // nullptr once in the file
    std::uint64_t FileOffset = 0;
  };
  static constexpr std::size_t kSlot = 9;

  template <class T> static std::uint64_t Bits(T Value) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &Value, sizeof bits);
    return bits;
  }
  std::uint64_t Place(std::size_t Length) {
    if (FRecord.size() + Length > UINT32_MAX) [[unlikely]]
      FailText("a row is larger than 4 GiB");
    return (static_cast<std::uint64_t>(FRecord.size()) << 32) | Length;
  }
  void PutSlot(int Column, int Class, std::uint64_t Payload) noexcept {
    char* slot = FRecord.data() + sizeof(std::uint32_t) + static_cast<std::size_t>(Column) * kSlot;
    slot[0] = static_cast<char>(Class);
    std::memcpy(slot + 1, &Payload, sizeof Payload);
  }
  const char* Slot(int Column) const noexcept {
    return FRow + sizeof(std::uint32_t) + static_cast<std::size_t>(Column) * kSlot;
  }
  template <class T> T Load(int Column) const noexcept {
    T value;
    std::memcpy(&value, Slot(Column) + 1, sizeof value);
    return value;
  }
  bool NextOther();
  // The bytes of chunk Index, read from the file if need be.
  const char* ChunkData(std::size_t Index);
  // Makes the read buffer hold at least Bytes.
  char* Buffer(std::size_t Bytes);
  TChunk& ChunkFor(std::size_t Bytes);
  void SpillUntil(std::size_t Needed);
  void WriteToFile(std::size_t Index);
  [[noreturn]] void Raise() const;
  [[noreturn]] void FailSystem(int Error);
  [[noreturn]] void FailText(const char* Reason);

  std::string FDatabase;
  int FColumns;
  std::size_t FFixedBytes;
  std::size_t FMemoryBytes;
  std::vector<TChunk> FChunks;
  long long FRows = 0;
  std::size_t FInMemory = 0; // bytes of the chunks in memory and of the read buffer
  std::size_t FSpilled = 0; // chunks in the file: the first FSpilled ones
  int FFile = -1;
  std::uint64_t FFileSize = 0;
  // The read buffer and which chunk it holds (-1: none).
  std::unique_ptr<char[]> FBuffer;
  std::size_t FBufferCapacity = 0;
  long long FBufferChunk = -1;
  // The cursor: its chunk and its row (nullptr: none; FRewound: before the
  // first).
  std::size_t FChunk = 0;
  long long FIndex = -1;
  const char* FRow = nullptr;
  bool FRewound = false;
  // The record being built.
  std::string FRecord;
  // Why the rows cannot be used (a failed write or read); empty while they
  // can.
  std::string FBroken;
};

} // namespace kes::detail
