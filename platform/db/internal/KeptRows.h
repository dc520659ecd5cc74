#pragma once
// The rows a statement returned, kept for the later passes of one open (see
// "One set of rows per open" in DataSet.h); used by the dataset and the
// fields, not part of the layer's interface.
//
// Tuned for what the passes do: append every row once, in order, then walk
// them from the first (or from one record) many times. A row is one record
// of bytes: its length, then per column a storage class and eight bytes
// (the integer, the real, or where the text or blob lies in the record),
// then the text and blob bytes. Records fill chunks of kChunkBytes (a
// record larger than that has a chunk of its own). Chunks stay in memory
// while all of them fit in the bound; beyond it the oldest full ones go to
// a temporary file, one made in TMPDIR (or /tmp) and unlinked at once, so
// that nothing stays behind, not even after a crash, and are read back one
// at a time into one buffer. Memory: the chunks in memory, the chunk being
// filled and the read buffer, so never less than two chunks.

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

  // Rows of Columns values, holding at most MemoryBytes in memory (but two
  // chunks at least). Database names the user's database in messages.
  TKeptRows(std::string Database, int Columns, std::size_t MemoryBytes);
  ~TKeptRows();
  TKeptRows(const TKeptRows&) = delete;
  TKeptRows& operator=(const TKeptRows&) = delete;

  long long Rows() const noexcept { return FRows; }
  // Bytes held in memory: the chunks there and the read buffer.
  std::size_t InMemory() const noexcept { return FInMemory; }
  // Appends the values of the row that Row stands on. A row that does not
  // fit raises EDatabaseError "Cannot read database 'DATABASE': cannot keep
  // the rows it returned: " + the system's reason (no space left on
  // device, ...), and so does every later use until Clear.
  void Append(sqlite3_stmt* Row);
  // Forgets every row (and the temporary file).
  void Clear() noexcept;

  // Puts the cursor on row Index (0-based); false when there is none.
  // Appending may move rows to the file: seek again after it.
  bool Seek(long long Index);
  // The row after the cursor's; false past the last one.
  bool Next();

  // The values of the cursor's row: Class is an SQLITE_* storage class.
  int Class(int Column) const noexcept { return static_cast<unsigned char>(Slot(Column)[0]); }
  long long Integer(int Column) const noexcept { return Load<long long>(Column); }
  double Float(int Column) const noexcept { return Load<double>(Column); }
  std::string_view Bytes(int Column) const noexcept {
    const auto place = Load<std::uint64_t>(Column);
    return {FRow + (place >> 32), static_cast<std::size_t>(place & 0xffffffffu)};
  }

private:
  struct TChunk {
    long long FirstRow = 0;
    long long RowCount = 0;
    std::size_t Used = 0;
    std::size_t Capacity = 0;
    std::unique_ptr<char[]> Data;  // nullptr once in the file
    std::uint64_t FileOffset = 0;
  };
  static constexpr std::size_t kSlot = 9;

  const char* Slot(int Column) const noexcept {
    return FRow + sizeof(std::uint32_t) + static_cast<std::size_t>(Column) * kSlot;
  }
  template <class T> T Load(int Column) const noexcept {
    T value;
    std::memcpy(&value, Slot(Column) + 1, sizeof value);
    return value;
  }
  // The bytes of chunk Index, read from the file if need be; nullptr (and
  // FBroken set) when the read fails.
  const char* ChunkData(std::size_t Index);
  TChunk& ChunkFor(std::size_t Bytes);
  void SpillUntil(std::size_t Needed);
  void WriteToFile(TChunk& Chunk);
  [[noreturn]] void Raise() const;
  [[noreturn]] void Fail(const std::string& Reason);

  std::string FDatabase;
  int FColumns;
  std::size_t FMemoryBytes;
  std::vector<TChunk> FChunks;
  long long FRows = 0;
  std::size_t FInMemory = 0;  // bytes of the chunks in memory and of the read buffer
  std::size_t FSpilled = 0;   // chunks in the file: the first FSpilled ones
  int FFile = -1;
  std::uint64_t FFileSize = 0;
  // The read buffer and which chunk it holds (-1: none).
  std::unique_ptr<char[]> FBuffer;
  std::size_t FBufferCapacity = 0;
  long long FBufferChunk = -1;
  // The cursor: its chunk, the start of its row's record, and the row.
  std::size_t FChunk = 0;
  std::size_t FOffset = 0;
  long long FIndex = -1;
  const char* FRow = nullptr;
  // The record being built by Append.
  std::string FRecord;
  // Why the rows cannot be used (a failed write or read); empty while they
  // can.
  std::string FBroken;
};

} // namespace kes::detail
