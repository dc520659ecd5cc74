#include "internal/KeptRows.h"

#include "internal/KeptColumn.h"
#include "internal/TemporaryFile.h"

#include <kestrel/platform/rtl/SysUtils.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace kes::detail {

int OpenTemporaryFile(int& Error) { return OpenTemporaryFile(TemporaryFolder(), Error); }

TKeptRows::TKeptRows(std::string Database, int Columns, std::size_t MemoryBytes)
    : FDatabase(std::move(Database)), FColumns(Columns),
      FFixedBytes(sizeof(std::uint32_t) + static_cast<std::size_t>(Columns) * kSlot),
      FMemoryBytes(MemoryBytes) {}

TKeptRows::~TKeptRows() { Clear(); }

void TKeptRows::Clear() noexcept {
  FChunks.clear();
  FRows = 0;
  FInMemory = 0;
  FSpilled = 0;
  if (FFile >= 0) ::close(FFile);
  FFile = -1;
  FFileSize = 0;
  FBuffer.reset();
  FBufferCapacity = 0;
  FBufferChunk = -1;
  FChunk = 0;
  FIndex = -1;
  FRow = nullptr;
  FRewound = false;
  FBroken.clear();
}

void TKeptRows::SetColumns(int Columns) noexcept {
  Clear();
  FColumns = Columns;
  FFixedBytes = sizeof(std::uint32_t) + static_cast<std::size_t>(Columns) * kSlot;
}

void TKeptRows::Raise() const {
  throw EDatabaseError("Cannot read database '" + FDatabase +
                       "': cannot keep the rows it returned: " + FBroken);
}

void TKeptRows::FailSystem(int Error) {
  FBroken = std::strerror(Error);
  // The system's reason in lower case, as within a sentence.
  if (!FBroken.empty())
    FBroken[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(FBroken[0])));
  Raise();
}

void TKeptRows::FailText(const char* Reason) {
  FBroken = Reason;
  Raise();
}

void TKeptRows::Append(sqlite3_stmt* Row) {
  if (!FBroken.empty()) Raise();
  BeginRow();
  // Through the values rather than the column calls, which look the column
  // up and check the statement at every call. The values are unprotected;
  // a dataset's connection is used on one thread only.
  for (int i = 0; i < FColumns; ++i) {
    sqlite3_value* value = sqlite3_column_value(Row, i);
    switch (const int cls = sqlite3_value_type(value)) {
    case SQLITE_INTEGER: PutInteger(i, sqlite3_value_int64(value)); break;
    case SQLITE_FLOAT: PutFloat(i, sqlite3_value_double(value)); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* bytes = cls == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                             : sqlite3_value_blob(value);
      PutBytes(i, cls, static_cast<const char*>(bytes),
               static_cast<std::size_t>(sqlite3_value_bytes(value)));
      break;
    }
    default: PutNull(i); break;
    }
  }
  EndRow();
}

void TKeptRows::EndRow() {
  if (!FBroken.empty()) Raise();
  const auto length = static_cast<std::uint32_t>(FRecord.size());
  std::memcpy(FRecord.data(), &length, sizeof length);
  TChunk& chunk = ChunkFor(FRecord.size());
  std::memcpy(chunk.Data.get() + chunk.Used, FRecord.data(), FRecord.size());
  chunk.Used += FRecord.size();
  ++chunk.RowCount;
  ++FRows;
}

TKeptRows::TChunk& TKeptRows::ChunkFor(std::size_t Bytes) {
  if (!FChunks.empty()) {
    TChunk& last = FChunks.back();
    if (last.Data && last.Capacity - last.Used >= Bytes) return last;
  }
  const std::size_t capacity = std::max(kChunkBytes, Bytes);
  SpillUntil(capacity);
  TChunk chunk;
  chunk.FirstRow = FRows;
  chunk.Capacity = capacity;
  chunk.Data.reset(new (std::nothrow) char[capacity]);
  if (!chunk.Data) FailText("out of memory");
  FInMemory += capacity;
  FChunks.push_back(std::move(chunk));
  return FChunks.back();
}

void TKeptRows::SpillUntil(std::size_t Needed) {
  // The oldest chunks go first: a pass walks from the first row, so the
  // newest are the ones it meets last, and the file is written in order.
  // Once rows go to the file, the room of one chunk is for reading them
  // back.
  const bool spilling = FSpilled > 0 || FInMemory + Needed > FMemoryBytes;
  const std::size_t reserve = spilling && FBufferCapacity == 0 ? kChunkBytes : 0;
  while (FInMemory + Needed + reserve > FMemoryBytes && FSpilled < FChunks.size()) {
    WriteToFile(FSpilled);
    ++FSpilled;
  }
}

void TKeptRows::WriteToFile(std::size_t Index) {
  TChunk& chunk = FChunks[Index];
  if (FFile < 0) {
    int error = 0;
    FFile = OpenTemporaryFile(TemporaryFolder(), error);
    if (FFile < 0) FailSystem(error);
  }
  const char* data = chunk.Data.get();
  std::size_t left = chunk.Used;
  std::uint64_t at = FFileSize;
  while (left > 0) {
    const ssize_t n = ::pwrite(FFile, data, left, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailSystem(n < 0 ? errno : ENOSPC);
    data += n;
    left -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  chunk.FileOffset = FFileSize;
  FFileSize = at;
  if (FRow != nullptr && FChunk == Index) {
    // The cursor stands in it: it reads on from a copy.
    char* copy = Buffer(chunk.Used);
    std::memcpy(copy, chunk.Data.get(), chunk.Used);
    FRow = copy + (FRow - chunk.Data.get());
    FBufferChunk = static_cast<long long>(Index);
  }
  chunk.Data.reset();
  FInMemory -= chunk.Capacity;
}

char* TKeptRows::Buffer(std::size_t Bytes) {
  if (FBufferCapacity < Bytes) {
    FInMemory -= FBufferCapacity;
    FBuffer.reset(new (std::nothrow) char[Bytes]);
    FBufferCapacity = FBuffer ? Bytes : 0;
    FBufferChunk = -1;
    if (!FBuffer) FailText("out of memory");
    FInMemory += FBufferCapacity;
  }
  return FBuffer.get();
}

const char* TKeptRows::ChunkData(std::size_t Index) {
  TChunk& chunk = FChunks[Index];
  if (chunk.Data) return chunk.Data.get();
  if (FBufferChunk == static_cast<long long>(Index)) return FBuffer.get();
  char* data = Buffer(chunk.Used);
  std::size_t left = chunk.Used;
  std::uint64_t at = chunk.FileOffset;
  FBufferChunk = -1;
  while (left > 0) {
    const ssize_t n = ::pread(FFile, data, left, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailSystem(n < 0 ? errno : EIO);
    data += n;
    left -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  FBufferChunk = static_cast<long long>(Index);
  return FBuffer.get();
}

bool TKeptRows::Seek(long long Index) {
  if (!FBroken.empty()) Raise();
  FRow = nullptr;
  FIndex = -1;
  FRewound = false;
  if (Index < 0 || Index >= FRows) return false;
  const auto chunk =
      std::upper_bound(FChunks.begin(), FChunks.end(), Index,
                       [](long long Row, const TChunk& C) { return Row < C.FirstRow; }) -
      1;
  const auto at = static_cast<std::size_t>(chunk - FChunks.begin());
  const char* row = ChunkData(at);
  for (long long i = chunk->FirstRow; i < Index; ++i) {
    std::uint32_t length;
    std::memcpy(&length, row, sizeof length);
    row += length;
  }
  FChunk = at;
  FIndex = Index;
  FRow = row;
  return true;
}

bool TKeptRows::NextOther() {
  // Rewound before any row was kept, the cursor waits for the first.
  if (FRow == nullptr) return FRewound && FRows > 0 && Seek(0);
  if (!FBroken.empty()) Raise();
  if (FChunk + 1 >= FChunks.size()) return false;
  // The first row of the next chunk; the cursor stays where it was should
  // the chunk fail to be read back.
  const char* row = ChunkData(FChunk + 1);
  ++FChunk;
  ++FIndex;
  FRow = row;
  return true;
}

} // namespace kes::detail
